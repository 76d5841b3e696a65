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
// by side in the lanes of a lane type V (four combs in a Float4, eight in a
// Float8; a float holds one, for the one-sample reference), the same maths
// at every width, a pass at a time: each group
// of samples reads its slots before it writes them, and no slot is read
// after a later sample wrote it (the delay is at least a pass).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/blocks/DelayLine.h"
#include "core/blocks/LaneMoves.h"
#include "core/blocks/Lanes.h"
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

// One sample of the recursion of the combs in V's lanes (a comb a lane):
// what each read from its line in, what it feeds back into the line, before
// the input, out. The maths of every width.
template <class V>
[[gnu::always_inline]] inline V combStep(V read, V keep, V damping, V feedback, V& damped) {
  damped = keep * read + damping * damped;  // the damping low-pass
  return feedback * damped;                 // its share that goes round again
}

// The eight combs of a pass in the lanes of V: W = laneCount<V> combs a
// group, 8 / W groups, and W samples a step, each group's W rows of W
// samples turned into W registers of one sample each (a float: one comb,
// one sample).
template <class V, uint32_t kCapacity>
struct CombLanes {
  static constexpr int W = laneCount<V>;
  static constexpr int kGroups = 8 / W;
  static_assert(kGroups * W == 8, "one, two, four or eight combs a lane type");

  Combs8<kCapacity>& c;
  float* row[8];
  V keep, damping, feedback, gain;
  float gainOne;      // gain, for one sample at a time
  V damped[kGroups];  // each group's low-pass memories

  [[gnu::always_inline]] CombLanes(Combs8<kCapacity>& combs, const CombsPass<kCapacity>& p,
                                   const CombWeights& g, float inputGain)
      : c(combs),
        keep(splatLanes<V>(g.keep)),
        damping(splatLanes<V>(g.damping)),
        feedback(splatLanes<V>(g.feedback)),
        gain(splatLanes<V>(inputGain)),
        gainOne(inputGain) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) row[k] = p.row[k];
#pragma GCC unroll 8
    for (int h = 0; h < kGroups; ++h) damped[h] = loadLanes<V>(c.damped + h * W);
  }
  [[gnu::always_inline]] void finish() {
#pragma GCC unroll 8
    for (int h = 0; h < kGroups; ++h) storeLanes<V>(c.damped + h * W, damped[h]);
  }

  // The reads of the W samples from i: u[h][s], group h's reads before
  // sample i + s. At the pass's start (first), each comb's memory is its
  // first read.
  [[gnu::always_inline]] void reads(int i, bool first, V u[kGroups][W]) const {
#pragma GCC unroll 8
    for (int h = 0; h < kGroups; ++h) {
#pragma GCC unroll 8
      for (int j = 0; j < W; ++j) u[h][j] = loadLanes<V>(row[h * W + j] + i);
      transposeLanes(u[h]);  // one sample a register
      if (first) u[h][0] = loadLanes<V>(c.output + h * W);
    }
  }

  // The recursion over those W samples, in sample order: each read becomes
  // its feedback product.
  [[gnu::always_inline]] void chain(V u[kGroups][W]) {
#pragma GCC unroll 8
    for (int s = 0; s < W; ++s) {
#pragma GCC unroll 8
      for (int h = 0; h < kGroups; ++h)
        u[h][s] = combStep(u[h][s], keep, damping, feedback, damped[h]);
    }
  }

  // The writes of the W samples from i: the products v turned back into one
  // comb a row, the input added (gain * in, formed as each sample enters).
  template <class Watch>
  [[gnu::always_inline]] void writes(int i, const float* in, V v[kGroups][W], Watch& watch) {
    const V xs = gain * loadLanes<V>(in + i);
#pragma GCC unroll 8
    for (int h = 0; h < kGroups; ++h) {
      transposeLanes(v[h]);
#pragma GCC unroll 8
      for (int j = 0; j < W; ++j) v[h][j] += xs;
#pragma GCC unroll 8
      for (int j = 0; j < W; ++j) {
        if constexpr (W == 1) {
          watch.note(v[h][j]);
        } else if (j % 2 == 0) {
          watch.note(v[h][j], v[h][j + 1]);
        }
        storeLanes<V>(row[h * W + j] + i, v[h][j]);
      }
    }
  }

  // What the combs give out in the W samples from i, summed in comb order
  // (((c0 + c1) + c2) + ... + c7): the reads before samples i + 1 .. i + W,
  // loaded again before the writes reach their rows (rather than stored as
  // sums and read back across two stores, which the processor cannot
  // forward).
  [[gnu::always_inline]] V outputs(int i) const {
    V sum = loadLanes<V>(row[0] + i + 1);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) sum += loadLanes<V>(row[k] + i + 1);
    return sum;
  }

  // Sample i alone, the groups' combs in lanes: sums[i] receives the sum of
  // its reads, in comb order.
  template <class Watch>
  [[gnu::always_inline]] void one(int i, const float* in, float* sums, Watch& watch) {
    float u[8], v[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) u[k] = i == 0 ? c.output[k] : row[k][i];
    float sum = u[0];
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) sum += u[k];
    sums[i] = sum;
    const V x = splatLanes<V>(gainOne * in[i]);
#pragma GCC unroll 8
    for (int h = 0; h < kGroups; ++h) {
      const V written =
          combStep(loadLanes<V>(u + h * W), keep, damping, feedback, damped[h]) + x;
      watch.note(written);
      storeLanes<V>(v + h * W, written);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) row[k][i] = v[k];
  }
};

// Eight combs over a pass of n samples, their input gain * in[i], in the
// lanes of V; the values written go into watch. As the outputs of the W
// samples from j are known, after(j, first, outputs) may work on them (the
// caller's next stage, which then overlaps the combs' recursion; first is a
// constant, true for j == 0). Each W samples' reads are loaded, turned and
// run through the recursion while the W before them are written, so that
// the work around the chain overlaps it. Returns how many samples from the
// start after has seen; sums[j + 1] receives the outputs of each sample j
// after those (sums holds kPassSamples + 4 values, sums[n] the last).
// With V a float, every sample by itself, through the eight combs in turn:
// the reference every width is held to, bit for bit.
template <class V, uint32_t kCapacity, class Watch, class After>
[[gnu::always_inline]] inline int runCombs(Combs8<kCapacity>& c, const uint32_t delay[8], int n,
                                           const float* in, float gain, const CombWeights& g,
                                           float* sums, Watch& watch, After after) {
  using Lanes = CombLanes<V, kCapacity>;
  constexpr int W = Lanes::W;
  CombsPass<kCapacity> p;
  p.begin(c, delay, n);
  Lanes lanes(c, p, g, gain);
  int i = 0;
  // One lane (the reference) takes every sample by itself, below.
  if (W > 1 && n >= W) {
    V u[Lanes::kGroups][W], v[Lanes::kGroups][W];
    lanes.reads(0, true, v);
    lanes.chain(v);  // the products of the first W samples
    // W samples from i whose next W are whole: the next reads and their
    // chain, the outputs (before the writes reach their rows), the writes,
    // then after.
    const auto step = [&](int i, auto first) __attribute__((always_inline)) {
      lanes.reads(i + W, false, u);
      lanes.chain(u);
      const V outputs = lanes.outputs(i);
      lanes.writes(i, in, v, watch);
      after(i, first, outputs);
#pragma GCC unroll 8
      for (int h = 0; h < Lanes::kGroups; ++h) {
#pragma GCC unroll 8
        for (int s = 0; s < W; ++s) v[h][s] = u[h][s];
      }
    };
    if (n >= 2 * W) {
      step(0, std::true_type{});
      for (i = W; i + 2 * W <= n; i += W) step(i, std::false_type{});
    }
    const V outputs = lanes.outputs(i);  // row[k][i + W]: the last read or the next
    lanes.writes(i, in, v, watch);
    if (i == 0)
      after(i, std::true_type{}, outputs);
    else
      after(i, std::false_type{}, outputs);
    i += W;
  }
  const int seen = i;
  for (; i < n; ++i) lanes.one(i, in, sums, watch);
  lanes.finish();
  p.end(c, delay, n, sums);
  return seen;
}

}  // namespace zelta
