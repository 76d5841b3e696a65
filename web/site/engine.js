// The WebAssembly module of every zelta object, wrapped for the page and for
// the AudioWorklet alike: nothing here needs more than the worklet's scope
// has (no TextDecoder, no fetch, no DOM).

// The module's one import: it is told when its memory grows (our views
// notice by themselves).
export const imports = { env: { emscripten_notify_memory_growth() {} } };

// Samples per block: the AudioWorklet's render quantum, and the offline
// render's block too, so that both hear the controls at the same moments.
export const BLOCK = 128;

export class Engine {
  constructor(instance) {
    this.x = instance.exports;
    this.x._initialize();
    this.names = [];
    for (let k = 0; k < this.x.zw_object_count(); ++k) this.names.push(this.text(this.x.zw_object_name(k)));
  }

  // A NUL-terminated ASCII text of the module's memory (paths and names are ASCII).
  text(address) {
    const bytes = new Uint8Array(this.x.memory.buffer);
    let text = '';
    for (let i = address; bytes[i] !== 0; ++i) text += String.fromCharCode(bytes[i]);
    return text;
  }

  // A processor of the named object ("Roomwash") at the rate, taking blocks
  // of up to capacity samples.
  create(name, rate, capacity = BLOCK) {
    const k = this.names.indexOf(name);
    const handle = k < 0 ? 0 : this.x.zw_create(k, rate, capacity);
    if (!handle) throw new Error(`cannot create ${name}`);
    return new Processor(this, handle, capacity);
  }
}

export class Processor {
  constructor(engine, handle, capacity) {
    const x = engine.x;
    this.x = x;
    this.handle = handle;
    this.capacity = capacity;
    this.inputs = x.zw_inputs(handle);
    this.outputs = x.zw_outputs(handle);
    // As the bang listing gives them; label is the path's last part.
    this.controls = [];
    for (let i = 0; i < x.zw_control_count(handle); ++i) {
      const path = engine.text(x.zw_control_path(handle, i));
      this.controls.push({
        index: i, path, label: path.slice(path.lastIndexOf('/') + 1), kind: x.zw_control_kind(handle, i),
        init: x.zw_control_init(handle, i), min: x.zw_control_min(handle, i),
        max: x.zw_control_max(handle, i), step: x.zw_control_step(handle, i),
      });
    }
    this.inputViews = [];
    this.outputViews = [];
    this.buffer = null;
    this.views();
  }

  // Views of the module's buffers, made again only when its memory has grown.
  views() {
    if (this.buffer === this.x.memory.buffer) return;
    this.buffer = this.x.memory.buffer;
    for (let c = 0; c < this.inputs; ++c) {
      this.inputViews[c] = new Float32Array(this.buffer, this.x.zw_input(this.handle, c), this.capacity);
    }
    for (let c = 0; c < this.outputs; ++c) {
      this.outputViews[c] = new Float32Array(this.buffer, this.x.zw_output(this.handle, c), this.capacity);
    }
  }

  labelIndex(label) { return this.controls.findIndex((c) => c.label === label); }
  set(index, value) { this.x.zw_set_control(this.handle, index, value); }
  value(index) { return this.x.zw_control_value(this.handle, index); }
  // One block of count samples from inputViews into outputViews.
  compute(count) { this.x.zw_compute(this.handle, count); }
  destroy() { this.x.zw_destroy(this.handle); this.handle = 0; }
}

// The object run over whole signals, a block at a time: inputs holds one
// Float32Array per object input (frames samples each), changes the control
// values to set, {block, index, value}, in block order (block 0 is set before
// the first sample). Returns one Float32Array per object output.
export function render(engine, name, rate, inputs, frames, changes) {
  const p = engine.create(name, rate, BLOCK);
  const outputs = [];
  for (let c = 0; c < p.outputs; ++c) outputs.push(new Float32Array(frames));
  let next = 0;
  for (let start = 0, block = 0; start < frames; start += BLOCK, ++block) {
    while (next < changes.length && changes[next].block <= block) {
      p.set(changes[next].index, changes[next].value);
      ++next;
    }
    const n = Math.min(BLOCK, frames - start);
    p.views();
    for (let c = 0; c < p.inputs; ++c) p.inputViews[c].set(inputs[c].subarray(start, start + n));
    p.compute(n);
    for (let c = 0; c < p.outputs; ++c) outputs[c].set(p.outputViews[c].subarray(0, n), start);
  }
  p.destroy();
  return outputs;
}
