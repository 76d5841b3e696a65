// A WAV file of 32-bit float samples, channels interleaved.
export function floatWav(channels, rate) {
  const frames = channels[0].length, count = channels.length;
  const dataBytes = frames * count * 4;
  const view = new DataView(new ArrayBuffer(58 + dataBytes));
  const tag = (offset, text) => { for (let i = 0; i < 4; ++i) view.setUint8(offset + i, text.charCodeAt(i)); };
  tag(0, 'RIFF');
  view.setUint32(4, 50 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  view.setUint32(16, 18, true);
  view.setUint16(20, 3, true);  // IEEE float
  view.setUint16(22, count, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  view.setUint16(36, 0, true);  // no extension
  tag(38, 'fact');  // a non-PCM format names its length in frames
  view.setUint32(42, 4, true);
  view.setUint32(46, frames, true);
  tag(50, 'data');
  view.setUint32(54, dataBytes, true);
  let offset = 58;
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < count; ++c, offset += 4) view.setFloat32(offset, channels[c][i], true);
  }
  return new Blob([view.buffer], { type: 'audio/wav' });
}
