// What the plucked-string processors share: one noise generator feeding every
// string, the excitation countdown that decides when a string is fed, and the
// write-then-read of a string's power-of-two delay line.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Passes.h"
#include "core/numeric.h"

namespace zelta {
namespace pluck {

// Full-scale noise to a sample of magnitude below 1.
constexpr float kNoiseScale = 4.65661e-10f;

// Linear congruential noise; unsigned, so it wraps modulo 2^32.
inline uint32_t nextNoise(uint32_t state) { return state * 1103515245u + 12345u; }

// n steps of the generator at once: state_n = multiplier[n] state + increment[n]
// (modulo 2^32, exactly what n single steps give). A pass in which no string
// takes noise still moves the generator on by its length.
struct NoiseJumps {
  uint32_t multiplier[kPassSamples + 1];
  uint32_t increment[kPassSamples + 1];
};
constexpr NoiseJumps makeNoiseJumps() {
  NoiseJumps j{};
  j.multiplier[0] = 1u;
  j.increment[0] = 0u;
  for (int n = 1; n <= kPassSamples; ++n) {
    j.multiplier[n] = j.multiplier[n - 1] * 1103515245u;
    j.increment[n] = j.increment[n - 1] * 1103515245u + 12345u;
  }
  return j;
}
inline constexpr NoiseJumps kNoiseJumps = makeNoiseJumps();
inline uint32_t skipNoise(uint32_t state, int n) {
  return kNoiseJumps.multiplier[n] * state + kNoiseJumps.increment[n];
}

// The per-string trigger state: the gate (1 while the string is being
// triggered) and the excitation countdown, each as (current, previous).
struct Trigger {
  int32_t gate[2];
  float burst[2];
};

// One string's recursive values during a block, in locals: the compiler
// can keep them in registers across the stores into the lines, where it must
// reload members after every store.
struct StringState {
  float previous;  // output one sample back
  float older;     // output two samples back
  float burst;     // excitation countdown
  int32_t gate;    // the previous sample's gate

  // Between blocks, current and previous values are equal.
  static StringState load(const float (&history)[3], const Trigger& t) {
    return {history[1], history[2], t.burst[1], t.gate[1]};
  }
  // Takes this sample's gate; a rising gate adds 1 to the countdown, which
  // falls by `decrement` per sample only while its previous value is above 0.
  // Returns the countdown.
  float advance(int32_t gateNow, float decrement) {
    const int32_t onset = gateNow - gate > 0;
    burst = (static_cast<float>(onset) - (burst > 0.0f ? decrement : 0.0f)) + burst;
    gate = gateNow;
    return burst;
  }
  // One sample's noise term: the countdown takes this sample's gate, and
  // the string takes the shared noise, times gain, while it is above 0.
  float feed(int32_t gateNow, float decrement, float noise, float gain) {
    return (advance(gateNow, decrement) > 0.0f ? noise : 0.0f) * gain;
  }
  // The end of a pass in which the string rested (countdown not above 0,
  // no rising gate): what its samples' steps would have left, the gate of
  // the last sample and a countdown that took +0 (falling by nothing).
  void rested(int32_t lastGate) {
    gate = lastGate;
    burst = 0.0f + burst;
  }
  // The value read from the line becomes the previous output.
  void push(float now) {
    older = previous;
    previous = now;
  }
  void store(float (&history)[3], Trigger& t) const {
    history[0] = history[1] = previous;
    history[2] = older;
    t.burst[0] = t.burst[1] = burst;
    t.gate[0] = t.gate[1] = gate;
  }
};

// The countdowns of four strings side by side, lane j string j, each lane
// StringState::feed's arithmetic for its string: a string's countdown
// depends on nothing but its gate, so the strings' chains overlap.
struct Countdown4 {
  Float4 burst;
  Int4 gate;

  // gateNow 0 or 1 per lane; returns each string's noise term.
  Float4 feed(Int4 gateNow, Float4 decrement, float noise, float gain) {
    const Float4 zero = splat4(0.0f);
    const Int4 onset = (gateNow - gate) > 0;
    const Float4 rise = select4(onset, splat4(1.0f), zero);
    burst = (rise - select4(burst > zero, decrement, zero)) + burst;
    gate = gateNow;
    return select4(burst > zero, splat4(noise), zero) * splat4(gain);
  }
};

// One string over a pass of n <= kPassSamples samples from position w:
// value[i] = fed[i] + loop(previous, older) goes into the line, and the value
// written `offset` samples before comes out as the string's output, handed
// to emit(i, four outputs from sample i on), or for the last samples of a
// pass not a multiple of four, emit(i, output in lane 0).
// A sample's output was written offset samples before, and every line is
// longer than its offset by more than 4 while the offset is more than 4: the
// outputs of four consecutive samples are in the line before any of the
// four writes, and none of those writes lands where one of them reads. So
// four samples at a time read their outputs, then work out their values in
// the lanes of Float4 (each lane the scalar arithmetic of its sample) and
// write them.
// With kFed false every sample's fed is fed[0].
template <bool kFed, class Loop, class Emit>
inline void soundPass(StringState& state, LineSlice line, uint32_t offset, uint32_t w,
                      int n, const float* fed, Loop loop, Emit emit, FiniteWatch& written) {
  float now[2];  // the outputs of the last two samples, for the tail
  FiniteWatch4 watch(written);
  const Float4 still = splat4(fed[0]);
  // The outputs of the four samples before, in registers (lanes 2 and 3 the
  // two before the pass at first): loads of what was just stored would wait.
  Float4 before = {0.0f, 0.0f, state.older, state.previous};
  int i = 0;
  for (; i + 4 <= n; i += 4, w += 4) {
    // The reads first: each sample's output was written offset samples
    // before, and the next sample's value depends on it.
    const uint32_t from = w - offset;
    Float4 out;
    if (line.runs(from, 4))
      out = load4(line.slot + (from & line.mask));
    else
      out = Float4{line.read(from), line.read(from + 1), line.read(from + 2), line.read(from + 3)};
    emit(i, out);
    const Float4 previous = __builtin_shufflevector(before, out, 3, 4, 5, 6);
    const Float4 older = __builtin_shufflevector(before, out, 2, 3, 4, 5);
    before = out;
    const Float4 value = (kFed ? load4(fed + i) : still) + loop(previous, older);
    watch.note(value);
    if (line.runs(w, 4))
      store4(line.slot + (w & line.mask), value);
    else
      for (int j = 0; j < 4; ++j) line.write(w + j, value[j]);
  }
  now[0] = before[2];
  now[1] = before[3];
  for (; i < n; ++i, ++w) {
    const Float4 value = (kFed ? splat4(fed[i]) : still) +
                         loop(splat4(now[1]), splat4(now[0]));
    line.write(w, value[0]);
    written.note(value[0]);
    const float out = line.behind(w, offset);
    emit(i, splat4(out));  // lane 0 alone is the sample's
    now[0] = now[1];
    now[1] = out;
  }
  state.older = now[0];
  state.previous = now[1];
  watch.into(written);
}

}  // namespace pluck
}  // namespace zelta
