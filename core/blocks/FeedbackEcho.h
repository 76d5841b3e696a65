// A feedback echo through a delay line: per sample, read before write,
//   y = line[p - interval] * gain + x;   line[p] = y;   out = y
// with interval >= 1 samples (1 reads the slot written the sample before).
//
// Where the interval is 4 or more, none of four consecutive samples reads
// a slot that another of them writes first, so they run four at a time in
// the lanes of Float4, each lane its sample's scalar arithmetic; up to an interval of 16 the outputs
// the four read stay in registers. Shorter intervals (1, 2, 3) feed a
// sample from one just computed: they run as that many recursions side by
// side, the last outputs of each kept in registers. Either way no sample
// waits for a store to the line to be read back.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/numeric.h"

namespace zelta {

// The short intervals, kBack = 1, 2 or 3, for kChannels lines that share the
// position, interval and gain (their samples interleaved, so the channels'
// recursions overlap). Sample i of a channel reads the output of sample
// i - kBack: recent[c][j] holds the last output of the recursion through
// samples j, j + kBack, j + 2 kBack, ... Each channel's watch is kBack sums
// (one per recursion, so the watch is no longer a chain than the echo's),
// folded into written[c] at the end: a sum of +-0 stays +-0 in any order.
template <int kBack, int kChannels>
__attribute__((always_inline)) inline void feedbackEchoShort(const LineSlice* lines, uint32_t p,
                                                             float gain, const float* const* ins,
                                                             float* const* outs, int n,
                                                             FiniteWatch* written) {
  // Everything a sample touches in locals, the loops over channels and
  // recursions unrolled, so that recent and watch live in registers.
  LineSlice line[kChannels];
  const float* in[kChannels];
  float* out[kChannels];
  float recent[kChannels][kBack];
  float watch[kChannels][kBack];
  float scale[kChannels];
#pragma GCC unroll 4
  for (int c = 0; c < kChannels; ++c) {
    scale[c] = written[c].scale;
    line[c] = lines[c];
    in[c] = ins[c];
    out[c] = outs[c];
#pragma GCC unroll 4
    for (int j = 0; j < kBack; ++j) {
      recent[c][j] = line[c].read(p - kBack + j);
      watch[c][j] = 0.0f;
    }
  }
  // Sample i of every channel, its recursion j: in[c][i] is read before
  // out[c][i] is written, and an output shares memory with no other
  // channel's input.
#define ZELTA_ECHO_STEP(i, j)                                 \
  _Pragma("GCC unroll 4") for (int c = 0; c < kChannels; ++c) { \
    const float y = recent[c][j] * gain + in[c][i];           \
    line[c].write(p + (i), y);                                \
    out[c][i] = y;                                            \
    watch[c][j] += (y * scale[c]) * 0.0f;                     \
    recent[c][j] = y;                                         \
  }
  int i = 0;
  for (; i + kBack <= n; i += kBack) {
#pragma GCC unroll 4
    for (int j = 0; j < kBack; ++j) ZELTA_ECHO_STEP(i + j, j)
  }
#pragma GCC unroll 4
  for (int j = 0; j < kBack - 1; ++j)
    if (i + j < n) ZELTA_ECHO_STEP(i + j, j)
#undef ZELTA_ECHO_STEP
#pragma GCC unroll 4
  for (int c = 0; c < kChannels; ++c)
#pragma GCC unroll 4
    for (int j = 0; j < kBack; ++j) written[c].merge(watch[c][j]);
}

// The intervals 4 to 16, kBack, for kChannels lines as above: four samples
// at a time, the four read being among the last kGroups * 4 outputs, which
// stay in registers (recent[c][0] the newest four, recent[c][1] the four
// before, ...) rather than being read back from the line soon after their
// stores, a read that waits for the stores to land (and for two when it
// straddles them). The n % 4 samples left over run one at a time.
template <int kBack, int kChannels>
__attribute__((always_inline)) inline void feedbackEchoNear(const LineSlice* lines, uint32_t p,
                                                            float gain, const float* const* ins,
                                                            float* const* outs, int n,
                                                            FiniteWatch* written) {
  static_assert(kBack >= 4 && kBack <= 16, "four samples, none feeding another");
  // Sample i + j reads output i - kBack + j: lanes 0 and 3 of the four read
  // lie in group (kBack - 1) / 4 and group (kBack - 4) / 4 (the same one, or
  // the next newer), at lanes kOffset .. kOffset + 3 of the two end to end.
  constexpr int kOlder = (kBack - 1) / 4;
  constexpr int kNewer = kOlder > 0 ? kOlder - 1 : 0;
  constexpr int kOffset = 4 * (kOlder + 1) - kBack;
  constexpr int kGroups = kOlder + 1;
  LineSlice line[kChannels];
  const float* in[kChannels];
  float* out[kChannels];
  Float4 recent[kChannels][kGroups];
  FiniteWatch4 watch[kChannels];
  const Float4 gain4 = splat4(gain);
#pragma GCC unroll 4
  for (int c = 0; c < kChannels; ++c) {
    watch[c] = FiniteWatch4(written[c]);
    line[c] = lines[c];
    in[c] = ins[c];
    out[c] = outs[c];
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      const uint32_t first = p - 4u * static_cast<uint32_t>(g + 1);
      recent[c][g] = Float4{line[c].read(first), line[c].read(first + 1),
                            line[c].read(first + 2), line[c].read(first + 3)};
    }
  }
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t at = p + static_cast<uint32_t>(i);
#pragma GCC unroll 4
    for (int c = 0; c < kChannels; ++c) {
      const Float4 read = __builtin_shufflevector(recent[c][kOlder], recent[c][kNewer], kOffset,
                                                  kOffset + 1, kOffset + 2, kOffset + 3);
      const Float4 y = read * gain4 + load4(in[c] + i);
      if (line[c].runs(at, 4))
        store4(line[c].slot + (at & line[c].mask), y);
      else
        for (int j = 0; j < 4; ++j) line[c].write(at + j, y[j]);
      store4(out[c] + i, y);
      watch[c].note(y);
#pragma GCC unroll 4
      for (int g = kGroups - 1; g > 0; --g) recent[c][g] = recent[c][g - 1];
      recent[c][0] = y;
    }
  }
#pragma GCC unroll 4
  for (int c = 0; c < kChannels; ++c) {
    watch[c].into(written[c]);
    for (int k = i; k < n; ++k) {
      const uint32_t at = p + static_cast<uint32_t>(k);
      const float y = line[c].behind(at, kBack) * gain + in[c][k];
      line[c].write(at, y);
      out[c][k] = y;
      written[c].note(y);
    }
  }
}

// The intervals 1 to 16 for kChannels lines; false (nothing done) for any
// other.
template <int kChannels>
__attribute__((always_inline)) inline bool feedbackEchoNearOrShort(
    uint32_t back, const LineSlice* lines, uint32_t p, float gain, const float* const* in,
    float* const* out, int n, FiniteWatch* written) {
#define ZELTA_NEAR(k) \
  case k: feedbackEchoNear<k, kChannels>(lines, p, gain, in, out, n, written); return true;
  switch (back) {
    case 1: feedbackEchoShort<1, kChannels>(lines, p, gain, in, out, n, written); return true;
    case 2: feedbackEchoShort<2, kChannels>(lines, p, gain, in, out, n, written); return true;
    case 3: feedbackEchoShort<3, kChannels>(lines, p, gain, in, out, n, written); return true;
    ZELTA_NEAR(4) ZELTA_NEAR(5) ZELTA_NEAR(6) ZELTA_NEAR(7) ZELTA_NEAR(8) ZELTA_NEAR(9)
    ZELTA_NEAR(10) ZELTA_NEAR(11) ZELTA_NEAR(12) ZELTA_NEAR(13) ZELTA_NEAR(14) ZELTA_NEAR(15)
    ZELTA_NEAR(16)
    default: return false;
  }
#undef ZELTA_NEAR
}

// The n samples of in from position p through line; the values written
// (the outputs) go into written. Each input sample is read before the
// output of the same index is written, so in and out may be one buffer.
inline void feedbackEcho(LineSlice line, uint32_t p, uint32_t interval, float gain,
                         const float* in, float* out, int n, FiniteWatch& written) {
  const uint32_t back = interval & line.mask;  // the same slots, modulo the line
  {
    const float* ins[1] = {in};
    float* outs[1] = {out};
    if (feedbackEchoNearOrShort<1>(back, &line, p, gain, ins, outs, n, &written)) return;
  }
  int i = 0;
  // Intervals 4 and more, and the line's whole length or within 3 of it
  // (back 0, or -3 .. -1 modulo the line): then a sample reads a slot that a
  // later one of its four writes, or its own, and each of the four loads
  // before the four stores.
  if (back == 0 || back >= 4) {
    const Float4 gain4 = splat4(gain);
    FiniteWatch4 watch(written);
    for (; i + 4 <= n; i += 4, p += 4) {
      const uint32_t from = p - back;
      const Float4 read = line.runs(from, 4) ? load4(line.slot + (from & line.mask))
                                             : Float4{line.read(from), line.read(from + 1),
                                                      line.read(from + 2), line.read(from + 3)};
      const Float4 y = read * gain4 + load4(in + i);
      if (line.runs(p, 4))
        store4(line.slot + (p & line.mask), y);
      else
        for (int j = 0; j < 4; ++j) line.write(p + j, y[j]);
      store4(out + i, y);
      watch.note(y);
    }
    watch.into(written);
  }
  for (; i < n; ++i, ++p) {
    const float y = line.behind(p, back) * gain + in[i];
    line.write(p, y);
    out[i] = y;
    written.note(y);
  }
}

// Two channels' echoes with the same position, interval and gain, each
// through its own line, with the bits feedbackEcho gives each alone: the
// intervals up to 16 run both channels in one loop (so that each one's
// recursion overlaps the other's), the rest channel by channel (four
// samples at a time, reading the line, already keeps the core busy).
inline void feedbackEchoPair(LineSlice left, LineSlice right, uint32_t p, uint32_t interval,
                             float gain, const float* const* in, float* const* out, int n,
                             FiniteWatch* written) {
  const LineSlice lines[2] = {left, right};
  const uint32_t back = interval & left.mask;
  if (left.mask == right.mask &&
      feedbackEchoNearOrShort<2>(back, lines, p, gain, in, out, n, written))
    return;
  feedbackEcho(left, p, interval, gain, in[0], out[0], n, written[0]);
  feedbackEcho(right, p, interval, gain, in[1], out[1], n, written[1]);
}

}  // namespace zelta
