// The page: pick an object, move its controls, hear it live through an
// AudioWorklet, or render the input through it offline into a WAV file.
import { Engine, imports, render, BLOCK } from './engine.js';
import { TEST_SOUNDS } from './sounds.js';
import { floatWav } from './wav.js';

const RENDER_RATE = 48000;
const STRUM_SECONDS = 1.2;     // the help patches' strum: Hand flips every 1.2 s
const INSTRUMENT_SECONDS = 7.2;  // an instrument's render: six strums

const $ = (id) => document.getElementById(id);
const state = {
  module: null,      // the compiled WebAssembly module, shared with the worklet
  engine: null,      // an instance on this thread, for listings and rendering
  objects: [],       // objects.json's entries
  current: null,     // the entry shown
  controls: [],      // its controls as listed, {index, label, ..., value}
  file: null,        // the chosen input file, {name, buffer48k}
  context: null,     // the live AudioContext while playing
  node: null,        // its AudioWorkletNode
  stream: null,      // the microphone's stream while it is the input
  strumTimer: 0,
};

function isInstrument(entry) { return entry.inputs === 0; }

function formatValue(value, step) {
  const decimals = step > 0 ? Math.min(6, Math.max(0, -Math.floor(Math.log10(step) + 1e-9))) : 4;
  return Number(value).toFixed(decimals);
}

// ---- the object and its controls ----

function showObject(name) {
  stop();
  const entry = state.objects.find((o) => o.name === name);
  state.current = entry;
  $('about').textContent = `${entry.name}~: ${entry.about}.`;
  const ins = entry.inputs === 0 ? 'no audio input (it plays itself)' : `${entry.inputs} audio input${entry.inputs > 1 ? 's' : ''}`;
  $('channels').textContent = `${ins}, ${entry.outputs} output${entry.outputs > 1 ? 's' : ''}.`;
  const help = $('help-link');
  help.href = `help/${entry.name}~-help.pd`;
  help.textContent = `${entry.name}~ help patch`;
  $('source-row').hidden = $('file-row').hidden = isInstrument(entry);
  $('strum-row').hidden = entry.play !== 'hand';

  const probe = state.engine.create(entry.name, RENDER_RATE);
  state.controls = probe.controls.map((c) => ({ ...c, value: c.init }));
  probe.destroy();
  const box = $('controls');
  box.replaceChildren();
  for (const c of state.controls) {
    const row = document.createElement('div');
    row.className = 'control';
    const id = `control-${c.index}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = c.label;
    label.title = c.path;
    const slider = document.createElement('input');
    Object.assign(slider, { type: 'range', id, min: c.min, max: c.max, step: c.step > 0 ? c.step : 'any' });
    slider.value = c.init;
    const readout = document.createElement('output');
    readout.htmlFor = id;
    readout.textContent = formatValue(c.init, c.step);
    slider.addEventListener('input', () => setControl(c, Number(slider.value)));
    c.slider = slider;
    c.readout = readout;
    row.append(label, slider, readout);
    box.append(row);
  }
  $('status').textContent = '';
}

function setControl(c, value) {
  c.value = value;
  c.slider.value = value;
  c.readout.textContent = formatValue(value, c.step);
  if (state.node) state.node.port.postMessage({ index: c.index, value });
}

function handControl() { return state.controls.find((c) => c.label === 'Hand'); }

// ---- the input ----

function sourceChannels(rate) {
  const source = $('source').value;
  if (source === 'file') return state.file ? fileChannels(state.file.buffer48k) : null;
  const sound = TEST_SOUNDS.find((s) => s.id === source);
  return sound ? sound.make(rate) : null;
}

function fileChannels(buffer) {
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c));
  return channels;
}

// The object's input c takes channel c of the sound, a mono sound repeated.
function objectInputs(channels, count) {
  const inputs = [];
  for (let c = 0; c < count; ++c) inputs.push(channels[c < channels.length ? c : 0]);
  return inputs;
}

async function chooseFile() {
  const file = $('file').files[0];
  if (!file) return;
  $('status').textContent = `Reading ${file.name}...`;
  try {
    // Decoding in a 48 kHz context converts the file to the render's rate.
    const decoder = new OfflineAudioContext(1, 1, RENDER_RATE);
    const buffer48k = await decoder.decodeAudioData(await file.arrayBuffer());
    state.file = { name: file.name, buffer48k };
    $('source').value = 'file';
    const fileOption = $('source').querySelector('option[value=file]');
    fileOption.disabled = false;
    fileOption.textContent = `File: ${file.name}`;
    $('status').textContent = `${file.name}: ${buffer48k.numberOfChannels} channel(s), ${buffer48k.duration.toFixed(2)} s.`;
    if (state.context) { stop(); await play(); }
  } catch (error) {
    $('status').textContent = `${file.name} could not be read as a sound: ${error.message}`;
  }
}

// ---- the live path ----

async function play() {
  stop();
  const entry = state.current;
  const context = new AudioContext({ latencyHint: 'interactive' });
  state.context = context;
  await context.audioWorklet.addModule('worklet.js');
  if (state.context !== context) return;  // stopped, or another object chosen, meanwhile
  const node = new AudioWorkletNode(context, 'zelta', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [entry.outputs],
    channelCountMode: 'max',
    processorOptions: { module: state.module, name: entry.name, values: state.controls.map((c) => c.value) },
  });
  state.node = node;
  const analyser = new AnalyserNode(context, { fftSize: 2048 });
  node.connect(context.destination);
  node.connect(analyser);

  if (!isInstrument(entry)) {
    if ($('source').value === 'microphone') {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      state.stream = stream;
      new MediaStreamAudioSourceNode(context, { mediaStream: stream }).connect(node);
    } else {
      const channels = sourceChannels(context.sampleRate);
      if (!channels) {
        stop();
        $('status').textContent = 'Choose a WAV file first (Input sound).';
        return;
      }
      const buffer = new AudioBuffer({ numberOfChannels: channels.length, length: channels[0].length,
                                       sampleRate: $('source').value === 'file' ? RENDER_RATE : context.sampleRate });
      channels.forEach((data, c) => buffer.copyToChannel(data, c));
      const player = new AudioBufferSourceNode(context, { buffer, loop: true });
      player.connect(node);
      player.start();
    }
  } else if (entry.play === 'hand' && $('strum').checked) {
    startStrum();
  }
  meter(analyser);
  $('play').disabled = true;
  $('stop').disabled = false;
  $('status').textContent = `Playing ${entry.name}~ at ${context.sampleRate} Hz.`;
}

function startStrum() {
  const hand = handControl();
  if (!hand || state.strumTimer) return;
  const flip = () => setControl(hand, hand.value < 0.5 ? 1 : 0);
  flip();
  state.strumTimer = setInterval(flip, STRUM_SECONDS * 1000);
}

function stopStrum() {
  clearInterval(state.strumTimer);
  state.strumTimer = 0;
}

function meter(analyser) {
  const samples = new Float32Array(analyser.fftSize);
  const tick = () => {
    if (!state.context) return;
    analyser.getFloatTimeDomainData(samples);
    let peak = 0;
    for (const s of samples) peak = Math.max(peak, Math.abs(s));
    const db = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
    $('level').value = Math.max(-60, db);
    $('level-text').textContent = db > -120 ? `${db.toFixed(1)} dB` : '-inf dB';
    requestAnimationFrame(tick);
  };
  tick();
}

function stop() {
  stopStrum();
  if (state.stream) state.stream.getTracks().forEach((t) => t.stop());
  if (state.context) state.context.close();
  state.stream = state.context = state.node = null;
  $('play').disabled = false;
  $('stop').disabled = true;
  $('level').value = -60;
  $('level-text').textContent = '-inf dB';
}

// ---- the offline render ----

// The current slider values from the first sample, and an instrument's
// strum (Hand flipped between its ends every 1.2 s).
function renderChanges(entry, frames) {
  const changes = state.controls.map((c) => ({ block: 0, index: c.index, value: c.value }));
  const hand = handControl();
  if (entry.play === 'hand' && hand && $('strum').checked) {
    const period = Math.round(STRUM_SECONDS * RENDER_RATE / BLOCK);
    let value = hand.value;
    for (let block = 0; block * BLOCK < frames; block += period) {
      value = value < 0.5 ? 1 : 0;
      changes.push({ block, index: hand.index, value });
    }
  }
  return changes;
}

async function renderWav() {
  const entry = state.current;
  let inputs = [], frames = Math.round(INSTRUMENT_SECONDS * RENDER_RATE), what = 'its own playing';
  if (!isInstrument(entry)) {
    if ($('source').value === 'microphone') {
      $('status').textContent = 'Render WAV takes a test sound or a file: choose one as the input.';
      return;
    }
    const channels = sourceChannels(RENDER_RATE);
    if (!channels) {
      $('status').textContent = 'Choose a WAV file first (Input sound).';
      return;
    }
    inputs = objectInputs(channels, entry.inputs);
    frames = channels[0].length;
    what = $('source').selectedOptions[0].textContent;
  }
  $('render').disabled = true;
  $('status').textContent = `Rendering ${entry.name}~...`;
  await new Promise((resolve) => setTimeout(resolve));  // let the status show
  const outputs = render(state.engine, entry.name, RENDER_RATE, inputs, frames, renderChanges(entry, frames));
  const link = document.createElement('a');
  link.href = URL.createObjectURL(floatWav(outputs, RENDER_RATE));
  link.download = `${entry.name}~.wav`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  $('render').disabled = false;
  $('status').textContent = `Rendered ${entry.name}~ over ${what}: ${(frames / RENDER_RATE).toFixed(2)} s, ` +
                            `${outputs.length} channel(s), 32-bit float, 48 kHz.`;
}

// ---- start ----

async function start() {
  const [list, module] = await Promise.all([
    fetch('objects.json').then((r) => r.json()),
    // From the bytes, not compileStreaming: a static host need not serve
    // .wasm as application/wasm.
    fetch('zelta.wasm').then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(`zelta.wasm: ${r.status}`)))).then((bytes) => WebAssembly.compile(bytes)),
  ]);
  state.module = module;
  state.engine = new Engine(await WebAssembly.instantiate(module, imports));
  state.objects = list.objects;
  for (const entry of state.objects) $('object').add(new Option(`${entry.name}~`, entry.name));
  for (const sound of TEST_SOUNDS) $('source').add(new Option(sound.label, sound.id));
  $('source').add(new Option('Microphone', 'microphone'));
  const fileOption = new Option('File (choose one below)', 'file');
  fileOption.disabled = true;
  $('source').add(fileOption);

  $('object').addEventListener('change', () => showObject($('object').value));
  $('source').addEventListener('change', () => { if (state.context) play(); });
  $('file').addEventListener('change', chooseFile);
  $('strum').addEventListener('change', () => {
    if (!state.context) return;
    if ($('strum').checked) startStrum(); else stopStrum();
  });
  $('play').addEventListener('click', () => play().catch((e) => { stop(); $('status').textContent = `Cannot play: ${e.message}`; }));
  $('stop').addEventListener('click', stop);
  $('render').addEventListener('click', renderWav);
  $('defaults').addEventListener('click', () => state.controls.forEach((c) => setControl(c, c.init)));
  showObject(state.objects[0].name);
  // For the tests and the curious: the engine and the offline render.
  window.zelta = { engine: state.engine, render: (...args) => render(state.engine, ...args) };
  document.body.dataset.ready = 'true';
}

start().catch((error) => {
  $('status').textContent = `The page could not start: ${error.message}`;
  console.error(error);
});
