// The live path: one zelta object inside an AudioWorklet. The page compiles
// the module and hands it over; everything a block needs is allocated here,
// in the constructor, so that process() only copies and computes.
import { Engine, imports } from './engine.js';

class ZeltaProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, name, values } = options.processorOptions;
    this.engine = new Engine(new WebAssembly.Instance(module, imports));
    this.processor = this.engine.create(name, sampleRate);
    values.forEach((value, index) => this.processor.set(index, value));
    this.port.onmessage = (event) => this.processor.set(event.data.index, event.data.value);
  }

  process(inputs, outputs) {
    const p = this.processor;
    const input = inputs.length > 0 ? inputs[0] : inputs;
    const output = outputs[0];
    p.views();
    // Object input c takes channel c of what arrives, a mono signal repeated;
    // nothing connected is silence.
    for (let c = 0; c < p.inputs; ++c) {
      if (input.length === 0) p.inputViews[c].fill(0);
      else p.inputViews[c].set(input[c < input.length ? c : 0]);
    }
    p.compute(p.capacity);
    for (let c = 0; c < output.length && c < p.outputs; ++c) output[c].set(p.outputViews[c]);
    return true;
  }
}

registerProcessor('zelta', ZeltaProcessor);
