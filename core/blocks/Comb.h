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

// Four samples of four combs, lane j comb j: u0..u3 hold what comb j read
// before samples i .. i + 3, one comb a row; the values written, one comb a
// row again, go to into[j] + i.
[[gnu::always_inline]] inline void combLanes4(Float4 u0, Float4 u1, Float4 u2, Float4 u3,
                                              float* const* into, int i, const float* x,
                                              Float4 keep, Float4 damping, Float4 feedback,
                                              Float4& damped, FiniteWatch4& watch) {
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

}  // namespace detail

// Eight combs c[0..7] with delays delay[0..7] (each at least a pass, and at
// most the line length less a pass) over the n <= kPassSamples samples from
// position w, input x[0..n-1], in two groups of four lanes whose recursions
// overlap. sums[i] receives the sum of what the combs read in sample i, in
// comb order ((c0 + c1) + c2) + ... + c7; the values written go into
// written.
template <uint32_t kSlots>
void runCombs8(Comb<kSlots>* c, const uint32_t delay[8], uint32_t w, int n, const float* x,
               const CombWeights& g, float* sums, FiniteWatch& written) {
  // Each comb's reads of the pass from one sample before it on: row[k][i]
  // is what comb k read before sample i. Where the run of slots does not
  // wrap, the line itself; else a copy. Lane 0 of the first four is the
  // comb's own memory of that read, patched in below.
  alignas(16) float copies[8][kPassSamples + 4];
  const float* row[8];
  for (int k = 0; k < 8; ++k) {
    const uint32_t first = w - 1u - delay[k];
    if (c[k].line.runs(first, static_cast<uint32_t>(n) + 1u)) {
      row[k] = c[k].line.slot + (first & DelayLine<kSlots>::kMask);
    } else {
      c[k].line.copyOut(first, n + 1, copies[k]);
      row[k] = copies[k];
    }
  }
  // The values written, straight into the lines where the pass does not
  // wrap them (the same for every comb: one length, one position).
  alignas(16) float scratch[8][kPassSamples];
  const bool direct = c[0].line.runs(w, static_cast<uint32_t>(n));
  float* into[8];
  for (int k = 0; k < 8; ++k)
    into[k] = direct ? c[k].line.slot + (w & DelayLine<kSlots>::kMask) : scratch[k];
  const Float4 keep = splat4(g.keep), damping = splat4(g.damping), feedback = splat4(g.feedback);
  Float4 dampedLow = {c[0].damped.last(), c[1].damped.last(), c[2].damped.last(),
                      c[3].damped.last()};
  Float4 dampedHigh = {c[4].damped.last(), c[5].damped.last(), c[6].damped.last(),
                       c[7].damped.last()};
  FiniteWatch4 watchLow, watchHigh;
  // sumsBefore[i + 1] = sums[i]: four rows at i give the sums of the
  // samples i - 1 .. i + 2 (the first of the pass's is its memory, unused).
  alignas(16) float sumsBefore[kPassSamples + 4];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Float4 r[8];
    for (int k = 0; k < 8; ++k) r[k] = load4(row[k] + i);
    if (i == 0)
      for (int k = 0; k < 8; ++k) r[k][0] = c[k].output.last();
    Float4 sum = r[0];
    for (int k = 1; k < 8; ++k) sum += r[k];
    store4(sumsBefore + i, sum);
    detail::combLanes4(r[0], r[1], r[2], r[3], into, i, x, keep, damping, feedback, dampedLow,
                       watchLow);
    detail::combLanes4(r[4], r[5], r[6], r[7], into + 4, i, x, keep, damping, feedback,
                       dampedHigh, watchHigh);
  }
  for (; i < n; ++i) {
    float u[8];
    for (int k = 0; k < 8; ++k) u[k] = i == 0 ? c[k].output.last() : row[k][i];
    float sum = u[0];
    for (int k = 1; k < 8; ++k) sum += u[k];
    sumsBefore[i] = sum;
    const Float4 low = {u[0], u[1], u[2], u[3]}, high = {u[4], u[5], u[6], u[7]};
    dampedLow = keep * low + damping * dampedLow;
    dampedHigh = keep * high + damping * dampedHigh;
    const Float4 vLow = feedback * dampedLow + splat4(x[i]);
    const Float4 vHigh = feedback * dampedHigh + splat4(x[i]);
    watchLow.note(vLow);
    watchHigh.note(vHigh);
    for (int k = 0; k < 4; ++k) {
      into[k][i] = vLow[k];
      into[4 + k][i] = vHigh[k];
    }
  }
  // The last sample's reads: its sum, and each comb's memory.
  float last = row[0][n];
  for (int k = 1; k < 8; ++k) last += row[k][n];
  sumsBefore[n] = last;
  for (int k = 0; k < n; ++k) sums[k] = sumsBefore[k + 1];
  for (int k = 0; k < 8; ++k) {
    c[k].output.settle(row[k][n]);
    c[k].damped.settle(k < 4 ? dampedLow[k] : dampedHigh[k - 4]);
    if (!direct) c[k].line.copyIn(w, n, scratch[k]);
  }
  watchLow.into(written);
  watchHigh.into(written);
}

}  // namespace zelta
