// The built-in test sounds, made at any rate and the same at every run:
// each returns one Float32Array per channel.

const SECONDS = 4;

// A repeatable noise in -1..1.
function noise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2147483648 - 1;
  };
}

function plucks(rate) {
  const out = new Float32Array(SECONDS * rate);
  const notes = [220, 330, 262, 392, 294, 440, 349, 523];
  notes.forEach((f, n) => {
    const start = Math.round(n * 0.5 * rate);
    for (let i = 0; start + i < out.length && i < rate; ++i) {
      const t = i / rate;
      const phase = 2 * Math.PI * f * t;
      out[start + i] += 0.4 * Math.exp(-5 * t) * (Math.sin(phase) + 0.4 * Math.sin(2 * phase) + 0.2 * Math.sin(3 * phase));
    }
  });
  return [out];
}

function drums(rate) {
  const out = new Float32Array(SECONDS * rate);
  const random = noise(7);
  const beat = Math.round(rate * 0.25);  // 240 beats a minute
  for (let start = 0, b = 0; start < out.length; start += beat, ++b) {
    for (let i = 0; start + i < out.length && i < beat; ++i) {
      const t = i / rate;
      if (b % 4 === 0) out[start + i] += 0.8 * Math.exp(-18 * t) * Math.sin(2 * Math.PI * (50 * t + 60 * (1 - Math.exp(-30 * t)) / 30));
      if (b % 4 === 2) out[start + i] += 0.5 * Math.exp(-25 * t) * random();
      out[start + i] += 0.15 * Math.exp(-90 * t) * random();
    }
  }
  return [out];
}

function chord(rate) {
  const out = new Float32Array(SECONDS * rate);
  const notes = [131, 165, 196, 247];
  for (let i = 0; i < out.length; ++i) {
    const t = i / rate;
    const envelope = Math.min(1, t / 0.05, (SECONDS - t) / 0.3);
    let sum = 0;
    for (const f of notes) sum += ((f * t) % 1) * 2 - 1;  // sawtooth
    out[i] = 0.12 * envelope * sum;
  }
  return [out];
}

// Clicks that alternate between the left and right channels.
function pingPong(rate) {
  const left = new Float32Array(SECONDS * rate), right = new Float32Array(SECONDS * rate);
  const gap = Math.round(rate * 0.4);
  for (let start = 0, n = 0; start < left.length; start += gap, ++n) {
    const out = n % 2 === 0 ? left : right;
    for (let i = 0; start + i < out.length && i < gap; ++i) {
      const t = i / rate;
      out[start + i] = 0.6 * Math.exp(-40 * t) * Math.sin(2 * Math.PI * 880 * t);
    }
  }
  return [left, right];
}

export const TEST_SOUNDS = [
  { id: 'plucks', label: 'Test sound: plucked notes', make: plucks },
  { id: 'drums', label: 'Test sound: drum loop', make: drums },
  { id: 'chord', label: 'Test sound: sawtooth chord', make: chord },
  { id: 'pingpong', label: 'Test sound: stereo clicks', make: pingPong },
];
