// The web page in headless Chromium, against the same web host built
// natively (tests/web/run.sh builds both): every object's samples, offline
// and through the AudioWorklet; the listing behind the sliders; the layout
// at a laptop's and a phone's width; Render WAV end to end through the
// button and the download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { serve } from './server.mjs';

const { chromium } = createRequire(import.meta.url)(process.env.ZELTA_PLAYWRIGHT);
const SITE = process.env.ZELTA_WEB_SITE;
const REFERENCE = process.env.ZELTA_WEB_REFERENCE;
const WORK = process.env.ZELTA_WEB_WORK;
const OBJECTS = JSON.parse(readFileSync(join(SITE, 'objects.json'), 'utf8')).objects;
const RATE = 48000;
const BLOCK = 128;
// WebAssembly keeps denormals, and so does the reference: the samples are
// the same bits. (A reference built with flush-to-zero differs from the
// browser by amounts below 2^-120 wherever a tail decays; bit equality is
// what tells it apart.)
const SMALLEST_NORMAL = 2 ** -126;

let server, browser, page;
const problems = [];  // console errors and failed loads of the page

before(async () => {
  server = await serve(SITE);
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
  browser = await chromium.launch({
    executablePath,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required',
           // A microphone that plays a tone, granted without asking.
           '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
  page = await browser.newPage({ viewport: { width: 1366, height: 768 }, acceptDownloads: true });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// ---- the native side ----

function listing(name) {
  return execFileSync(REFERENCE, ['list', name]).toString().trim().split('\n').filter(Boolean).map((line) => {
    const [path, init, min, max, step] = line.split(' ');
    return { path, label: path.slice(path.lastIndexOf('/') + 1), init: Math.fround(init),
             min: Math.fround(min), max: Math.fround(max), step: Math.fround(step) };
  });
}

// The reference's samples: inputs and outputs one Float32Array per channel.
function nativeRender(name, inputs, frames, changes, tag) {
  const inputFile = join(WORK, `${tag}.in.f32`), scheduleFile = join(WORK, `${tag}.schedule`);
  const outputFile = join(WORK, `${tag}.out.f32`);
  const planar = new Float32Array(inputs.length * frames);
  inputs.forEach((channel, c) => planar.set(channel, c * frames));
  writeFileSync(inputFile, planar);
  writeFileSync(scheduleFile, changes.map((c) => `${c.block} ${c.index} ${c.value.toPrecision(9)}\n`).join(''));
  execFileSync(REFERENCE, ['render', name, String(RATE), String(BLOCK), String(frames),
                           inputs.length ? inputFile : '-', scheduleFile, outputFile]);
  const all = new Float32Array(readFileSync(outputFile).buffer.slice(0));
  const outputs = [];
  for (let c = 0; c * frames < all.length; ++c) outputs.push(all.subarray(c * frames, (c + 1) * frames));
  return outputs;
}

// The samples whose bits differ, as "channel:index expected actual".
function differences(expected, actual) {
  assert.equal(actual.length, expected.length, 'channels');
  const found = [];
  expected.forEach((channel, c) => {
    assert.equal(actual[c].length, channel.length, 'frames');
    for (let i = 0; i < channel.length; ++i) {
      const a = channel[i], b = actual[c][i];
      if (!Object.is(a, b) && !(Number.isNaN(a) && Number.isNaN(b))) found.push(`${c}:${i} ${a} ${b}`);
    }
  });
  return found;
}

// ---- a fixed input and every control moving ----

const FRAMES = RATE;  // one second
// Sound, then a long silence in which the objects' tails decay into
// denormals (where flush-to-zero would show), then sound again.
function fixedInput(channels) {
  const out = [];
  let state = 12345;
  for (let c = 0; c < channels; ++c) {
    const x = new Float32Array(FRAMES);
    for (let i = 0; i < FRAMES; ++i) {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      const sounding = i < 12000 || i >= 40000;
      x[i] = sounding ? 0.5 * Math.sin(2 * Math.PI * (220 + 110 * c) * i / RATE) + 0.25 * (state / 2 ** 31 - 1) : 0;
    }
    out.push(x);
  }
  return out;
}

// Every 12 blocks one control moves, in turn, to a value along its range.
function movingControls(controls) {
  const fractions = [0.9, 0.1, 0.6, 1, 0, 0.35];
  const changes = [];
  for (let block = 12, n = 0; block * BLOCK < FRAMES; block += 12, ++n) {
    const i = n % controls.length, c = controls[i];
    const f = fractions[Math.floor(n / controls.length) % fractions.length];
    changes.push({ block, index: i, value: Math.fround(c.min + (c.max - c.min) * f) });
  }
  return changes;
}

function decode(base64) {
  return new Float32Array(Uint8Array.from(Buffer.from(base64, 'base64')).buffer);
}
function split(all, frames) {
  const out = [];
  for (let c = 0; c * frames < all.length; ++c) out.push(all.subarray(c * frames, (c + 1) * frames));
  return out;
}

// In the page: outputs of a render, all channels one after another, base64.
const PAGE_HELPERS = `
  window.packOutputs = (outputs) => {
    const frames = outputs[0].length, all = new Float32Array(outputs.length * frames);
    outputs.forEach((o, c) => all.set(o, c * frames));
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };`;

test('the page loads with no console error and lists every object of objects.json', async () => {
  const options = await page.getByLabel('Object', { exact: true }).locator('option').allTextContents();
  assert.deepEqual(options, OBJECTS.map((o) => `${o.name}~`));
  // Every link leads somewhere on the same static site: the help patch, the
  // page of help patches and packages and what it links, the README.
  const broken = await page.evaluate(async () => {
    const status = async (url) => (await fetch(url)).status;
    const links = [...document.querySelectorAll('a[href]')].map((a) => a.href);
    const index = new DOMParser().parseFromString(await (await fetch('help/index.html')).text(), 'text/html');
    const base = new URL('help/index.html', location.href);
    links.push(...[...index.querySelectorAll('a[href]')].map((a) => new URL(a.getAttribute('href'), base).href));
    const bad = [];
    for (const url of links) if (await status(url) !== 200) bad.push(url);
    return bad;
  });
  assert.deepEqual(broken, []);
  assert.deepEqual(problems, []);
});

test('every object renders a fixed input with moving controls to the native samples', async () => {
  await page.evaluate(PAGE_HELPERS);
  const failures = [], withDenormals = [];
  for (const entry of OBJECTS) {
    const inputs = fixedInput(entry.inputs);
    const changes = movingControls(listing(entry.name));
    const expected = nativeRender(entry.name, inputs, FRAMES, changes, `render-${entry.name}`);
    const packed = await page.evaluate(([name, rate, inputs, frames, changes]) =>
      window.packOutputs(window.zelta.render(name, rate, inputs.map((x) => new Float32Array(x)), frames, changes)),
      [entry.name, RATE, inputs.map((x) => Array.from(x)), FRAMES, changes]);
    const actual = split(decode(packed), FRAMES);
    const peak = Math.max(...expected.map((ch) => ch.reduce((m, s) => Math.max(m, Math.abs(s)), 0)));
    if (!(peak > 1e-3)) failures.push(`${entry.name}: the reference is silent (peak ${peak})`);
    if (expected.some((ch) => ch.some((s) => s !== 0 && Math.abs(s) < SMALLEST_NORMAL))) withDenormals.push(entry.name);
    const found = differences(expected, actual);
    if (found.length) failures.push(`${entry.name}: ${found.length} samples differ, first ${found[0]}`);
  }
  assert.deepEqual(failures, []);
  // The silence in the input is there for this: tails decaying into denormals.
  assert.ok(withDenormals.length >= 4, `denormal outputs only in ${withDenormals}`);
});

test('every object in the AudioWorklet (an OfflineAudioContext) gives the native samples', async () => {
  const failures = [];
  for (const entry of OBJECTS) {
    const controls = listing(entry.name);
    // Values away from the defaults, set before the first block.
    const values = controls.map((c) => Math.fround(c.min + (c.max - c.min) * 0.7));
    const inputs = fixedInput(2);  // a stereo sound: a one-input object takes channel 0
    const expected = nativeRender(entry.name, inputs.slice(0, entry.inputs), FRAMES,
                                  values.map((value, index) => ({ block: 0, index, value })), `worklet-${entry.name}`);
    const packed = await page.evaluate(async ([name, outputs, inputs, frames, values]) => {
      const context = new OfflineAudioContext(outputs, frames, 48000);
      await context.audioWorklet.addModule('worklet.js');
      const module = await WebAssembly.compileStreaming(fetch('zelta.wasm'));
      const node = new AudioWorkletNode(context, 'zelta', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [outputs], channelCountMode: 'max',
        processorOptions: { module, name, values } });
      const buffer = new AudioBuffer({ numberOfChannels: 2, length: frames, sampleRate: 48000 });
      inputs.forEach((x, c) => buffer.copyToChannel(new Float32Array(x), c));
      const source = new AudioBufferSourceNode(context, { buffer });
      source.connect(node);
      node.connect(context.destination);
      source.start();
      const rendered = await context.startRendering();
      const channels = [];
      for (let c = 0; c < outputs; ++c) channels.push(rendered.getChannelData(c));
      return window.packOutputs(channels);
    }, [entry.name, entry.outputs, inputs.map((x) => Array.from(x)), FRAMES, values]);
    const found = differences(expected, split(decode(packed), FRAMES));
    if (found.length) failures.push(`${entry.name}: ${found.length} samples differ, first ${found[0]}`);
  }
  assert.deepEqual(failures, []);
});

test('each object shows a slider per listed control, named, ranged and set as listed', async () => {
  const failures = [];
  for (const entry of OBJECTS) {
    await page.getByLabel('Object', { exact: true }).selectOption(entry.name);
    const about = await page.locator('#about').textContent();
    if (!about.includes(entry.about)) failures.push(`${entry.name}: about line "${about}"`);
    const listed = listing(entry.name);
    const shown = await page.getByRole('slider').count();
    if (shown !== listed.length) failures.push(`${entry.name}: ${shown} sliders for ${listed.length} controls`);
    for (const c of listed) {
      const slider = page.getByRole('slider', { name: c.label, exact: true });
      if (await slider.count() !== 1) {
        failures.push(`${entry.name}: no slider named ${c.label}`);
        continue;
      }
      const [min, max, step, value] = await slider.evaluate((s) => [s.min, s.max, s.step, s.value].map(Number));
      if (Math.fround(min) !== c.min || Math.fround(max) !== c.max || Math.fround(step) !== c.step) {
        failures.push(`${entry.name}/${c.label}: range ${min}..${max} step ${step}`);
      }
      // The browser snaps a default between two steps to one of them.
      if (!(Math.abs(value - c.init) <= c.step / 2 + 1e-6)) failures.push(`${entry.name}/${c.label}: value ${value}`);
    }
  }
  assert.deepEqual(failures, []);
});

test('the page fits a laptop screen and a phone width, nothing clipped', async () => {
  const screens = join(WORK, 'screens');
  mkdirSync(screens, { recursive: true });
  const failures = [];
  for (const [width, height, oneScreen] of [[1366, 768, true], [390, 844, false]]) {
    await page.setViewportSize({ width, height });
    for (const entry of OBJECTS) {
      await page.getByLabel('Object', { exact: true }).selectOption(entry.name);
      const box = await page.evaluate(() => {
        const root = document.documentElement;
        // Anything reaching past the window's right edge is cut off.
        const beyond = [...document.querySelectorAll('body *')].filter((e) => {
          const r = e.getBoundingClientRect();
          return r.width > 0 && (r.right > root.clientWidth + 0.5 || r.left < -0.5);
        }).map((e) => e.id || e.tagName);
        return { scrollWidth: root.scrollWidth, clientWidth: root.clientWidth, scrollHeight: root.scrollHeight, beyond };
      });
      if (box.scrollWidth > box.clientWidth || box.beyond.length) {
        failures.push(`${entry.name} at ${width}: wider than the window (${box.beyond.join(' ')})`);
      }
      if (oneScreen && box.scrollHeight > height) failures.push(`${entry.name} at ${width}x${height}: ${box.scrollHeight} px high`);
      if (['Roomwash', 'Glidetap', 'Lyrion'].includes(entry.name)) {
        await page.screenshot({ path: join(screens, `${entry.name}-${width}.png`), fullPage: true });
      }
    }
  }
  await page.setViewportSize({ width: 1366, height: 768 });
  assert.deepEqual(failures, []);
});

test('Tab alone reaches the object picker, the input, the buttons and every slider', async () => {
  await page.getByLabel('Object', { exact: true }).selectOption('Tonewarp');
  await page.locator('body').focus();
  await page.evaluate(() => document.activeElement.blur());
  const reached = new Set();
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
  }
  const sliders = await page.getByRole('slider').evaluateAll((all) => all.map((s) => s.id));
  for (const id of ['object', 'source', 'file', 'play', 'render', 'defaults', ...sliders]) {
    assert.ok(reached.has(id), `Tab never reaches ${id}`);
  }
});

// A WAV file's format and samples, one Float32Array per channel.
function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (o) => String.fromCharCode(...bytes.subarray(o, o + 4));
  assert.equal(tag(0), 'RIFF');
  assert.equal(tag(8), 'WAVE');
  let format = null, data = null;
  for (let o = 12; o + 8 <= bytes.length; o += 8 + view.getUint32(o + 4, true) + (view.getUint32(o + 4, true) & 1)) {
    if (tag(o) === 'fmt ') {
      format = { code: view.getUint16(o + 8, true), channels: view.getUint16(o + 10, true),
                 rate: view.getUint32(o + 12, true), bits: view.getUint16(o + 22, true) };
    }
    if (tag(o) === 'data') data = { offset: o + 8, size: view.getUint32(o + 4, true) };
  }
  const frames = data.size / (format.channels * format.bits / 8);
  const channels = [];
  for (let c = 0; c < format.channels; ++c) {
    const x = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
      const at = data.offset + (i * format.channels + c) * format.bits / 8;
      x[i] = format.code === 3 ? view.getFloat32(at, true) : view.getInt16(at, true) / 32768;
    }
    channels.push(x);
  }
  return { ...format, frames, samples: channels };
}

// A 16-bit PCM WAV file of the channels.
function pcmWav(channels, rate) {
  const frames = channels[0].length, n = channels.length, view = new DataView(new ArrayBuffer(44 + frames * n * 2));
  const tag = (o, t) => [...t].forEach((ch, i) => view.setUint8(o + i, ch.charCodeAt(0)));
  tag(0, 'RIFF'); view.setUint32(4, 36 + frames * n * 2, true); tag(8, 'WAVE'); tag(12, 'fmt ');
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, n, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * n * 2, true); view.setUint16(32, n * 2, true);
  view.setUint16(34, 16, true); tag(36, 'data'); view.setUint32(40, frames * n * 2, true);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < n; ++c) view.setInt16(44 + (i * n + c) * 2, Math.max(-32768, Math.min(32767, Math.round(channels[c][i] * 32768))), true);
  }
  return new Uint8Array(view.buffer);
}

// Clicks Render WAV, or with byKeyboard focuses it and presses Enter.
async function renderThroughButton(file, byKeyboard = false) {
  const button = page.getByRole('button', { name: 'Render WAV' });
  const press = byKeyboard ? button.focus().then(() => page.keyboard.press('Enter')) : button.click();
  const [download] = await Promise.all([page.waitForEvent('download'), press]);
  const path = join(WORK, file);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), wav: readWav(readFileSync(path)) };
}

test('Render WAV of a mono file through a stereo object, sliders moved by keyboard', async () => {
  // A float file, whose samples the browser decodes as they are (16-bit
  // ones it scales by 1/32767 or 1/32768 by sign).
  const input = fixedInput(1)[0].subarray(0, 60000);
  const file = join(WORK, 'mono-48k.wav');
  const { floatWav } = await import(join(SITE, 'wav.js'));
  writeFileSync(file, new Uint8Array(await floatWav([input], RATE).arrayBuffer()));
  await page.getByLabel('Object', { exact: true }).selectOption('Duorepeat');
  await page.getByLabel('Input sound').setInputFiles(file);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('mono-48k.wav:'));
  // Keyboard alone: focus a slider and step it.
  const moved = [];
  for (const [label, presses] of [['Delay', 25], ['Feedback', 12]]) {
    const slider = page.getByRole('slider', { name: label, exact: true });
    await slider.focus();
    for (let i = 0; i < presses; ++i) await page.keyboard.press('ArrowRight');
    moved.push({ label, value: Math.fround(Number(await slider.inputValue())) });
  }
  const { name, wav } = await renderThroughButton('duorepeat.wav');
  assert.equal(name, 'Duorepeat~.wav');
  assert.deepEqual([wav.code, wav.channels, wav.rate, wav.bits, wav.frames], [3, 2, RATE, 32, input.length]);
  const controls = listing('Duorepeat');
  const changes = moved.map((m) => ({ block: 0, index: controls.findIndex((c) => c.label === m.label), value: m.value }));
  assert.ok(changes.every((c) => c.value !== controls[c.index].init), 'the keys moved the sliders');
  const expected = nativeRender('Duorepeat', [input, input], input.length, changes, 'button-duorepeat');
  assert.deepEqual(differences(expected, wav.samples).slice(0, 5), []);
});

test('Render WAV of a 44.1 kHz stereo file: converted to 48 kHz, one channel per output', async () => {
  const frames = 44100;
  const channels = [new Float32Array(frames), new Float32Array(frames)];
  for (let i = 0; i < frames; ++i) {
    channels[0][i] = 0.3 * Math.sin(2 * Math.PI * 440 * i / 44100);
    channels[1][i] = 0.3 * Math.sin(2 * Math.PI * 660 * i / 44100);
  }
  const file = join(WORK, 'stereo-44k.wav');
  writeFileSync(file, pcmWav(channels, 44100));
  await page.getByLabel('Object', { exact: true }).selectOption('Roomwash');
  await page.getByLabel('Input sound').setInputFiles(file);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('stereo-44k.wav:'));
  const { wav } = await renderThroughButton('roomwash.wav');
  assert.deepEqual([wav.code, wav.channels, wav.rate], [3, 1, RATE]);
  assert.ok(Math.abs(wav.frames - RATE) <= 1, `${wav.frames} frames for one second`);
  const peak = wav.samples[0].reduce((m, s) => Math.max(m, Math.abs(s)), 0);
  assert.ok(peak > 0.05, `peak ${peak}`);
});

test('Render WAV of an instrument: its strum, a fixed length, the native samples', async () => {
  await page.getByLabel('Object', { exact: true }).selectOption('Lyrion');
  assert.equal(await page.getByLabel('Strum: Hand swept across the strings every 1.2 s').isChecked(), true);
  const { wav } = await renderThroughButton('lyrion.wav', true);
  const frames = 7.2 * RATE;
  assert.deepEqual([wav.code, wav.channels, wav.rate, wav.frames], [3, 2, RATE, frames]);
  // The help patch's strum: Hand flips between 0 and 1 every 1.2 s, from the start.
  const hand = listing('Lyrion').findIndex((c) => c.label === 'Hand');
  const changes = [];
  for (let block = 0, value = 1; block * BLOCK < frames; block += 450, value = 1 - value) {
    changes.push({ block, index: hand, value });
  }
  const expected = nativeRender('Lyrion', [], frames, changes, 'button-lyrion');
  assert.deepEqual(differences(expected, wav.samples).slice(0, 5), []);
  assert.ok(expected[0].some((s) => Math.abs(s) > 0.01), 'the strum sounds');
});

test('Play runs the object live on each kind of input: the level meter moves, Stop silences it', async () => {
  for (const [name, source] of [['Roomwash', 'drums'], ['Duorepeat', 'microphone'], ['Lyrion', null]]) {
    await page.getByLabel('Object', { exact: true }).selectOption(name);
    if (source) await page.getByLabel('Input', { exact: true }).selectOption(source);
    await page.getByRole('button', { name: 'Play' }).click();
    await page.waitForFunction(() => Number(document.getElementById('level').value) > -40, null, { timeout: 10000 });
    await page.getByRole('button', { name: 'Stop' }).click();
    assert.equal(await page.locator('#level').evaluate((m) => m.value), -60, name);
  }
  assert.deepEqual(problems, []);
});
