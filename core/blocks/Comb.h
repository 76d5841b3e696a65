// A feedback comb with a one-pole damping low-pass in its loop (the room
// reverb's comb): per sample
//   damped = keep * read + damping * damped
//   line[w] = feedback * damped + x
//   read = line[w - delay]
// where read is the value the previous sample took from the line, so an
// echo re-enters one sample after it reappears at the read point.
//
// Each comb's line holds exactly delay + 1 slots, so the slot a sample
// reads (the value written delay + 1 samples before) is the one it then
// writes: one run of slots a pass, read and written in place, and the
// fewest cache lines between a write and its echo.
//
// Combs of one reverb share their input and nothing else, so they run side
// by side in the lanes of Float4 (or Float8), a pass at a time: each group
// of samples reads its slots before it writes them, and no slot is read
// after a later sample wrote it (the delay is at least a pass).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Lanes8.h"
#include "core/blocks/Passes.h"
#include "core/numeric.h"

namespace zelta {

// Eight such combs with delays of at least a pass and below kCapacity, the
// memories of all eight side by side so that the lanes load and store them
// at once. Comb k's line is its first delay[k] + 1 slots.
template <uint32_t kCapacity>
struct Combs8 {
  float slot[8][kCapacity];
  uint32_t at[8];   // the slot comb k writes next, below its length
  float damped[8];  // each comb's damping low-pass memory
  float output[8];  // what each comb last read from its line

  void clear() {
    for (int k = 0; k < 8; ++k) {
      for (float& v : slot[k]) v = 0.0f;
      at[k] = 0;
      damped[k] = output[k] = 0.0f;
    }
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
// before samples i .. i + 3, one comb a row; xs the four samples' inputs.
// The values written, one comb a row again, go to to0 .. to3. The feedback
// products are turned back into rows before the input is added: row by
// row that adds the same input to the same product as lane by lane.
[[gnu::always_inline]] inline void combLanes4(Float4 u0, Float4 u1, Float4 u2, Float4 u3,
                                              float* to0, float* to1, float* to2, float* to3,
                                              Float4 xs, Float4 keep, Float4 damping,
                                              Float4 feedback, Float4& damped,
                                              FiniteWatch4& watch) {
  transpose4(u0, u1, u2, u3);  // u<s>: the reads before sample i + s
  damped = keep * u0 + damping * damped;
  Float4 v0 = feedback * damped;
  damped = keep * u1 + damping * damped;
  Float4 v1 = feedback * damped;
  damped = keep * u2 + damping * damped;
  Float4 v2 = feedback * damped;
  damped = keep * u3 + damping * damped;
  Float4 v3 = feedback * damped;
  transpose4(v0, v1, v2, v3);  // back to one comb a row
  v0 += xs;
  v1 += xs;
  v2 += xs;
  v3 += xs;
  watch.note(v0);
  watch.note(v1);
  watch.note(v2);
  watch.note(v3);
  store4(to0, v0);
  store4(to1, v1);
  store4(to2, v2);
  store4(to3, v3);
}

}  // namespace detail

// The slots of one pass of eight combs with delays delay[0..7] over
// n <= kPassSamples samples. row[k][i] is what comb k reads before sample
// i, and sample i writes over it: the line itself where its run of n + 1
// slots does not wrap, else a copy, copied back by end. row[k][0] stands
// in for the comb's own memory of that read, which the loops put in its
// place.
template <uint32_t kCapacity>
struct CombsPass {
  alignas(32) float copies[8][kPassSamples + 4];
  float* row[8];
  float lastRead[8];  // the pass's last sample's reads, before any write
  bool copied[8];

  // Inlined and unrolled, so that the delays are constants.
  [[gnu::always_inline]] void begin(Combs8<kCapacity>& c, const uint32_t delay[8], int n) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint32_t length = delay[k] + 1u, at = c.at[k];
      copied[k] = at + static_cast<uint32_t>(n) + 1u > length;
      if (__builtin_expect(!copied[k], 1)) {
        row[k] = c.slot[k] + at;
      } else {
        copyOut(c.slot[k], length, at, n, copies[k]);
        row[k] = copies[k];
      }
      lastRead[k] = row[k][n];
    }
  }

  // The last sample's reads: its sum, and each comb's memory; the copies
  // back, and each comb's next slot.
  [[gnu::always_inline]] void end(Combs8<kCapacity>& c, const uint32_t delay[8], int n,
                                  float* sums) {
    float last = lastRead[0];
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) last += lastRead[k];
    sums[n] = last;
    std::memcpy(c.output, lastRead, sizeof lastRead);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const uint32_t length = delay[k] + 1u, at = c.at[k];
      if (__builtin_expect(copied[k], 0)) copyIn(copies[k], length, at, n, c.slot[k]);
      const uint32_t next = at + static_cast<uint32_t>(n);
      c.at[k] = next >= length ? next - length : next;
    }
  }

  // The n + 1 slots from at, wrapping round the line's end, out of the line
  // and (the first n) back in.
  [[gnu::noinline]] static void copyOut(const float* line, uint32_t length, uint32_t at, int n,
                                        float* into) {
    const int head = static_cast<int>(length - at);
    LineSlice::copyRun(line + at, head, into);
    LineSlice::copyRun(line, n + 1 - head, into + head);
  }
  [[gnu::noinline]] static void copyIn(const float* from, uint32_t length, uint32_t at, int n,
                                       float* line) {
    const int head = static_cast<int>(length - at) < n ? static_cast<int>(length - at) : n;
    LineSlice::copyRun(from, head, line + at);
    LineSlice::copyRun(from + head, n - head, line);
  }
};

// Eight combs over a pass, input gain * in[i] for i in 0..n-1 (the product
// formed as each sample enters), in two groups of four lanes whose
// recursions overlap. sums[i + 1] receives the sum of what the combs read
// in sample i, in comb order ((c0 + c1) + c2) + ... + c7 (sums holds
// kPassSamples + 4 values; sums[0] is left undefined); the values written
// go into written.
template <uint32_t kCapacity>
void runCombs8(Combs8<kCapacity>& c, const uint32_t delay[8], int n, const float* in,
               float gain, const CombWeights& g, float* sums, FiniteWatch& written) {
  CombsPass<kCapacity> p;
  p.begin(c, delay, n);
  float* const* row = p.row;
  const Float4 keep = splat4(g.keep), damping = splat4(g.damping), feedback = splat4(g.feedback);
  Float4 dampedLow = load4(c.damped), dampedHigh = load4(c.damped + 4);
  FiniteWatch4 watch(written);
  // The pass's samples, writing through into(k, i), the slot comb k writes
  // in sample i. Four at a time: the first group's rows r0..r3 (one comb
  // each), their part of the sums, its lanes; then the same for the second
  // group, so that few values are live at once.
  const auto pass = [&](auto into) __attribute__((always_inline)) {
    const auto four = [&](int i, bool first) __attribute__((always_inline)) {
      const Float4 xs = splat4(gain) * load4(in + i);
      Float4 r0 = load4(row[0] + i), r1 = load4(row[1] + i), r2 = load4(row[2] + i),
             r3 = load4(row[3] + i);
      if (first) {  // each comb's memory as its first read
        r0[0] = c.output[0];
        r1[0] = c.output[1];
        r2[0] = c.output[2];
        r3[0] = c.output[3];
      }
      Float4 sum = ((r0 + r1) + r2) + r3;
      detail::combLanes4(r0, r1, r2, r3, into(0, i), into(1, i), into(2, i), into(3, i), xs, keep,
                         damping, feedback, dampedLow, watch);
      Float4 r4 = load4(row[4] + i), r5 = load4(row[5] + i), r6 = load4(row[6] + i),
             r7 = load4(row[7] + i);
      if (first) {
        r4[0] = c.output[4];
        r5[0] = c.output[5];
        r6[0] = c.output[6];
        r7[0] = c.output[7];
      }
      sum = (((sum + r4) + r5) + r6) + r7;
      store4(sums + i, sum);  // the sums of the samples i - 1 .. i + 2
      detail::combLanes4(r4, r5, r6, r7, into(4, i), into(5, i), into(6, i), into(7, i), xs, keep,
                         damping, feedback, dampedHigh, watch);
    };
    int i = 0;
    if (n >= 4) {
      four(0, true);
      for (i = 4; i + 4 <= n; i += 4) four(i, false);
    }
    for (; i < n; ++i) {
      float u[8];
      for (int k = 0; k < 8; ++k) u[k] = i == 0 ? c.output[k] : row[k][i];
      float sum = u[0];
      for (int k = 1; k < 8; ++k) sum += u[k];
      sums[i] = sum;
      const Float4 low = {u[0], u[1], u[2], u[3]}, high = {u[4], u[5], u[6], u[7]};
      dampedLow = keep * low + damping * dampedLow;
      dampedHigh = keep * high + damping * dampedHigh;
      const float x = gain * in[i];
      const Float4 vLow = feedback * dampedLow + splat4(x);
      const Float4 vHigh = feedback * dampedHigh + splat4(x);
      watch.note(vLow);
      watch.note(vHigh);
      for (int k = 0; k < 4; ++k) {
        *into(k, i) = vLow[k];
        *into(4 + k, i) = vHigh[k];
      }
    }
  };
  pass([&](int k, int i) { return row[k] + i; });
  store4(c.damped, dampedLow);
  store4(c.damped + 4, dampedHigh);
  p.end(c, delay, n, sums);
  watch.into(written);
}

#if defined(ZELTA_HAS_LANES8)
namespace detail {

// The reads of eight samples from i of the wide pass: the eight combs'
// rows loaded and turned into u[s], the eight combs' reads before sample
// i + s.
ZELTA_AVX_INLINE void combReads8(const float* const row[8], int i, Float8 u[8]) {
  #pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) u[k] = load8(row[k] + i);
  transpose8(u);
}

// The damping recursion, all eight combs in one register, over the reads
// u[s] of eight samples; each becomes its sample's feedback products.
ZELTA_AVX_INLINE void combChain8(Float8 u[8], Float8 keep, Float8 damping, Float8 feedback,
                                 Float8& damped) {
  #pragma GCC unroll 8
  for (int s = 0; s < 8; ++s) {
    damped = keep * u[s] + damping * damped;
    u[s] = feedback * damped;
  }
}

// The writes of eight samples from i, comb k's at into(k, i): the
// feedback products v[s] turned back into rows, the input added.
template <class Into>
ZELTA_AVX_INLINE void combWrites8(Float8 v[8], int i, const float* in, Float8 gain, Into into,
                                  FiniteWatch8& watch) {
  const Float8 xs = gain * load8(in + i);
  transpose8(v);  // one comb a row
  #pragma GCC unroll 8
  for (int k = 0; k < 8; k += 2) {
    v[k] += xs;
    v[k + 1] += xs;
    watch.note(v[k], v[k + 1]);
    store8(into(k, i), v[k]);
    store8(into(k + 1, i), v[k + 1]);
  }
}

// The comb outputs of the eight samples from i, summed in comb order: the
// reads before samples i + 1 .. i + 8, loaded again (the rows of i + 8
// come from the next eight's load) rather than stored as sums and read
// back across two stores, which the processor cannot forward.
ZELTA_AVX_INLINE Float8 combOutputs8(const float* const row[8], int i) {
  Float8 sum = load8(row[0] + i + 1);
  #pragma GCC unroll 8
  for (int k = 1; k < 8; ++k) sum += load8(row[k] + i + 1);
  return sum;
}

// The wide pass's samples: eight at a time, each eight's reads loaded and
// turned while the eight before run their recursion (so that the work
// around the chain overlaps it), then one at a time. Once the comb outputs
// of the eight samples from j are known, after(j, first, outputs) runs on
// them (first: j == 0, a constant). Returns how many samples from the
// pass's start after has seen; sums[j + 1] receives the outputs of the
// samples j from there on (sums holds kPassSamples + 4 values).
template <uint32_t kCapacity, class After>
ZELTA_AVX_INLINE int combLoop8(Combs8<kCapacity>& c, const CombsPass<kCapacity>& p, int n,
                               const float* in, float gain, const CombWeights& g, float* sums,
                               FiniteWatch8& watch, After after) {
  const Float8 gain8 = splat8(gain), keep = splat8(g.keep), damping = splat8(g.damping),
               feedback = splat8(g.feedback);
  float* const row[8] = {p.row[0], p.row[1], p.row[2], p.row[3],
                         p.row[4], p.row[5], p.row[6], p.row[7]};
  const auto into = [&](int k, int i) __attribute__((always_inline)) { return row[k] + i; };
  Float8 damped = load8(c.damped);
  int i = 0;
  if (n >= 8) {
    Float8 u[8], v[8];
    combReads8(row, 0, u);
    u[0] = load8(c.output);  // each comb's memory as its first read
    // Eight samples from i whose next eight are whole: the chain, the
    // next reads, the outputs (before the writes reach their rows), the
    // writes, then after.
    combChain8(u, keep, damping, feedback, damped);  // the products of the first eight
    #pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) v[s] = u[s];
    const auto eight = [&](int i, auto first) __attribute__((target("avx"), always_inline)) {
      combReads8(row, i + 8, u);
      combChain8(u, keep, damping, feedback, damped);
      const Float8 outputs = combOutputs8(row, i);
      combWrites8(v, i, in, gain8, into, watch);
      after(i, first, outputs);
      #pragma GCC unroll 8
      for (int s = 0; s < 8; ++s) v[s] = u[s];
    };
    if (n >= 16) {
      eight(0, std::true_type{});
      for (i = 8; i + 16 <= n; i += 8) eight(i, std::false_type{});
    }
    const Float8 outputs = combOutputs8(row, i);  // row[k][i + 8]: the last read or the next
    combWrites8(v, i, in, gain8, into, watch);
    if (i == 0)
      after(i, std::true_type{}, outputs);
    else
      after(i, std::false_type{}, outputs);
    i += 8;
  }
  const int seen = i;
  for (; i < n; ++i) {
    Float8 u;
    #pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) u[k] = i == 0 ? c.output[k] : row[k][i];
    float sum = u[0];
    #pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) sum += u[k];
    sums[i] = sum;
    damped = keep * u + damping * damped;
    const Float8 v = feedback * damped + splat8(gain * in[i]);
    watch.note(v);
    #pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) *into(k, i) = v[k];
  }
  store8(c.damped, damped);
  return seen;
}

}  // namespace detail

// runCombs8 with the eight combs in the lanes of one AVX register: the
// same operations on the same values in the same order, so the same bits.
// The values written go into watch. As the comb outputs of each eight
// samples from j are known, after(j, first, outputs) may work on them (the
// caller's next stage, which then overlaps the combs' recursion; first is
// a constant, true for j == 0); returns how many samples from the start it
// has seen, and sums[j + 1] holds the outputs of each sample j after those
// (sums[n] the last). Only for a processor that has AVX (haveLanes8).
template <uint32_t kCapacity, class After>
ZELTA_AVX_INLINE int runCombs8Wide(Combs8<kCapacity>& c, const uint32_t delay[8], int n,
                                   const float* in, float gain, const CombWeights& g,
                                   float* sums, FiniteWatch8& watch, After after) {
  CombsPass<kCapacity> p;
  p.begin(c, delay, n);
  const int seen = detail::combLoop8(c, p, n, in, gain, g, sums, watch, after);
  p.end(c, delay, n, sums);
  return seen;
}
#endif

}  // namespace zelta
