// The web's cost per block: every object's compute timed in Chromium (the
// WebAssembly module on the page's thread, and the whole AudioWorklet path
// through an OfflineAudioContext) and natively (the same web host built by
// g++), 128-sample blocks at 48 kHz, the controls at their defaults, fed
// the same second of noise.
// Run by `tests/web/run.sh <work-dir> bench`; prints a Markdown table.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { serve } from '../tests/web/server.mjs';

const { chromium } = createRequire(import.meta.url)(process.env.ZELTA_PLAYWRIGHT);
const BLOCKS = 20000;
const RUNS = 5;  // the machine is shared: each figure is the least of five runs

const native = new Map();
for (let run = 0; run < RUNS; ++run) {
  for (const line of execFileSync(process.env.ZELTA_WEB_REFERENCE, ['bench', String(BLOCKS), '128']).toString().trim().split('\n')) {
    const [name, ns] = line.split(' ');
    native.set(name, Math.min(native.get(name) ?? Infinity, Number(ns)));
  }
}

const server = await serve(process.env.ZELTA_WEB_SITE);
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-quic'],
});
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
await page.waitForSelector('body[data-ready=true]');
const version = browser.version();

// In the page: [compute alone, the AudioWorklet path], nanoseconds a block.
async function timeInPage([name, blocks]) {
  // The compute loop alone, as in the worklet's process().
  const p = window.zelta.engine.create(name, 48000);
  // The reference's second of noise, a block of it copied in before each
  // compute.
  const noise = new Float32Array(48000);
  let seed = 1;
  for (let i = 0; i < noise.length; ++i) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    noise[i] = ((seed >>> 8) - (1 << 23)) / (1 << 25);
  }
  const pieces = [];  // the blocks' views made first: none made while timing
  for (let at = 0; at < noise.length - 128; at += 128) pieces.push(noise.subarray(at, at + 128));
  const run = (from, count) => {
    for (let b = from; b < from + count; ++b) {
      const piece = pieces[b % pieces.length];
      for (const view of p.inputViews) view.set(piece);
      p.compute(128);
    }
  };
  run(0, blocks / 10);
  const start = performance.now();
  run(blocks / 10, blocks);
  const wasm = (performance.now() - start) * 1e6 / blocks;
  const outputs = p.outputs;
  p.destroy();
  // The AudioWorklet path whole: the graph, the copies, the compute.
  const frames = blocks * 128;
  const context = new OfflineAudioContext(outputs, frames, 48000);
  await context.audioWorklet.addModule('worklet.js');
  const module = await WebAssembly.compileStreaming(fetch('zelta.wasm'));
  const node = new AudioWorkletNode(context, 'zelta', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [outputs], channelCountMode: 'max',
    processorOptions: { module, name, values: [] } });
  const sound = new AudioBuffer({ numberOfChannels: 2, length: 48000, sampleRate: 48000 });
  for (let c = 0; c < 2; ++c) sound.copyToChannel(noise, c);
  const source = new AudioBufferSourceNode(context, { buffer: sound, loop: true });
  source.connect(node);
  node.connect(context.destination);
  source.start();
  const begin = performance.now();
  await context.startRendering();
  return [wasm, (performance.now() - begin) * 1e6 / blocks];
}

const rows = [];
for (const name of native.keys()) {
  let wasm = Infinity, worklet = Infinity;
  for (let run = 0; run < RUNS; ++run) {
    const [w, k] = await page.evaluate(timeInPage, [name, BLOCKS]);
    wasm = Math.min(wasm, w);
    worklet = Math.min(worklet, k);
  }
  rows.push([name, native.get(name), wasm, worklet]);
}
await browser.close();
server.close();

const us = (ns) => (ns / 1000).toFixed(2);
console.log(`Chromium ${version}, ${BLOCKS} blocks of 128 samples at 48 kHz per object (a block lasts 2667 µs), the least of ${RUNS} runs.\n`);
console.log('| object | native µs/block | wasm µs/block | wasm / native | AudioWorklet path µs/block |');
console.log('|---|---:|---:|---:|---:|');
for (const [name, n, w, k] of rows) console.log(`| ${name}~ | ${us(n)} | ${us(w)} | ${(w / n).toFixed(2)} | ${us(k)} |`);
