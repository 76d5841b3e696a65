// What the plucked-string processors share: one noise generator feeding every
// string, the excitation countdown that decides when a string is fed, and the
// write-then-read of a string's power-of-two delay line.
#pragma once

#include <cstdint>

#include "core/numeric.h"

namespace pluck {

// Full-scale noise to a sample of magnitude below 1.
constexpr float kNoiseScale = 4.65661e-10f;

// Linear congruential noise; unsigned, so it wraps modulo 2^32.
inline uint32_t nextNoise(uint32_t state) { return state * 1103515245u + 12345u; }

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

// Writes this sample's value into a line of mask + 1 slots starting at line,
// then returns the value written `offset` samples ago (offset > 0, so never
// the one just written). Both slots stay inside the line for any position.
inline float writeThenRead(float* line, uint32_t mask, uint32_t offset, uint32_t position,
                           float value) {
  line[position & mask] = value;
  return line[(position - offset) & mask];
}

// One sample of a string: value goes into its line (and into watch, for the
// block's look for inf and NaN), and the value written offset samples ago
// comes out as the string's output, which it returns.
inline float sound(StringState& state, float* line, uint32_t mask, uint32_t offset,
                   uint32_t position, float value, FiniteWatch& watch) {
  const float now = writeThenRead(line, mask, offset, position, value);
  state.push(now);
  watch.note(value);
  return now;
}

}  // namespace pluck
