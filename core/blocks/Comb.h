// A feedback comb with a one-pole damping low-pass in its loop (the room
// reverb's comb): per sample
//   damped = keep * read + damping * damped
//   line[w] = feedback * damped + x
//   read = line[w - delay]
// where read is the value the previous sample took from the line, so an
// echo re-enters one sample after it reappears at the read point.
//
// Combs of one reverb share their input and a running write position and
// nothing else, so four of them run side by side in the lanes of Float4,
// a pass at a time: the reads of the pass first (the line is at least a
// pass longer than the delay, and the delay at least a pass, so no read of
// a pass sees a write of the same pass), then the damping recursion of all
// four in lanes, then the writes.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Passes.h"
#include "core/blocks/Recent.h"
#include "core/numeric.h"

namespace zelta {

template <uint32_t kSlots>
struct Comb {
  DelayLine<kSlots> line;
  Recent<float> damped;  // damping low-pass memory
  Recent<float> output;  // value read from the line

  void clear() {
    line.clear();
    damped.clear();
    output.clear();
  }
};

// The loop weights of a pass, the same for every comb.
struct CombWeights {
  float keep;      // weight of the previous read
  float damping;   // weight of the low-pass memory
  float feedback;  // of the low-pass into the line
};

namespace detail {

// Four samples of four combs, lane j comb j: rows[j] + i holds what comb j
// read before samples i .. i + 3; the values to write go to into[j] + i.
[[gnu::always_inline]] inline void combLanes4(float* const* rows, float* const* into, int i, const float* x,
                       Float4 keep, Float4 damping, Float4 feedback, Float4& damped,
                       FiniteWatch4& watch) {
  Float4 u0 = load4(rows[0] + i), u1 = load4(rows[1] + i);
  Float4 u2 = load4(rows[2] + i), u3 = load4(rows[3] + i);
  transpose4(u0, u1, u2, u3);  // u<s>: the reads before sample i + s
  damped = keep * u0 + damping * damped;
  Float4 v0 = feedback * damped + splat4(x[i]);
  damped = keep * u1 + damping * damped;
  Float4 v1 = feedback * damped + splat4(x[i + 1]);
  damped = keep * u2 + damping * damped;
  Float4 v2 = feedback * damped + splat4(x[i + 2]);
  damped = keep * u3 + damping * damped;
  Float4 v3 = feedback * damped + splat4(x[i + 3]);
  watch.note(v0);
  watch.note(v1);
  watch.note(v2);
  watch.note(v3);
  transpose4(v0, v1, v2, v3);  // back to one comb a row
  store4(into[0] + i, v0);
  store4(into[1] + i, v1);
  store4(into[2] + i, v2);
  store4(into[3] + i, v3);
}

// One sample of four combs, as above.
[[gnu::always_inline]] inline void combLanes1(float* const* rows, float* const* into, int i, const float* x,
                       Float4 keep, Float4 damping, Float4 feedback, Float4& damped,
                       FiniteWatch4& watch) {
  const Float4 u = {rows[0][i], rows[1][i], rows[2][i], rows[3][i]};
  damped = keep * u + damping * damped;
  const Float4 v = feedback * damped + splat4(x[i]);
  watch.note(v);
  for (int j = 0; j < 4; ++j) into[j][i] = v[j];
}

}  // namespace detail

// Eight combs c[0..7] with delays delay[0..7] (each at least a pass, and at
// most the line length less a pass) over the n <= kPassSamples samples from
// position w, input x[0..n-1], in two groups of four lanes whose recursions
// overlap. reads[k][i + 1] receives what comb k read in sample i; the
// values written go into written.
template <uint32_t kSlots>
void runCombs8(Comb<kSlots>* c, const uint32_t delay[8], uint32_t w, int n, const float* x,
               const CombWeights& g, float (*reads)[kPassSamples + 1], FiniteWatch& written) {
  for (int k = 0; k < 8; ++k) {
    reads[k][0] = c[k].output.last();
    c[k].line.copyOut(w - delay[k], n, reads[k] + 1);
  }
  const Float4 keep = splat4(g.keep), damping = splat4(g.damping), feedback = splat4(g.feedback);
  Float4 dampedLow = {c[0].damped.last(), c[1].damped.last(), c[2].damped.last(),
                      c[3].damped.last()};
  Float4 dampedHigh = {c[4].damped.last(), c[5].damped.last(), c[6].damped.last(),
                       c[7].damped.last()};
  FiniteWatch4 watchLow, watchHigh;
  alignas(16) float into[8][kPassSamples];
  float* const rowsLow[4] = {reads[0], reads[1], reads[2], reads[3]};
  float* const rowsHigh[4] = {reads[4], reads[5], reads[6], reads[7]};
  float* const intoLow[4] = {into[0], into[1], into[2], into[3]};
  float* const intoHigh[4] = {into[4], into[5], into[6], into[7]};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    detail::combLanes4(rowsLow, intoLow, i, x, keep, damping, feedback, dampedLow, watchLow);
    detail::combLanes4(rowsHigh, intoHigh, i, x, keep, damping, feedback, dampedHigh, watchHigh);
  }
  for (; i < n; ++i) {
    detail::combLanes1(rowsLow, intoLow, i, x, keep, damping, feedback, dampedLow, watchLow);
    detail::combLanes1(rowsHigh, intoHigh, i, x, keep, damping, feedback, dampedHigh, watchHigh);
  }
  for (int k = 0; k < 8; ++k) {
    c[k].line.copyIn(w, n, into[k]);
    c[k].damped.settle(k < 4 ? dampedLow[k] : dampedHigh[k - 4]);
    c[k].output.settle(reads[k][n]);
  }
  watchLow.into(written);
  watchHigh.into(written);
}

}  // namespace zelta
