// Tonewarp's samples a group at a time, written once over a lane type V:
// Float4 and Float8 hold one channel of four or eight samples, Float16
// holds eight samples with channel 0 in lanes 0-7 and channel 1 in lanes
// 8-15 (so that the weights, fade and mix run once for both channels).
// Each lane is its sample's scalar arithmetic (Tonewarp.cpp's one-sample
// form) in the scalar order, so every width gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/blocks/LanePicks.h"
#include "core/blocks/Lanes.h"
#include "processors/pitch/WideGroups.h"

namespace zelta {
namespace pitch {

constexpr uint32_t kLineMask = 65535;

// Samples of a group, and vectors per channel pair (two where V holds one
// channel, one where it holds both).
template <class V>
constexpr int kGroupSamples = laneCount<V> == 16 ? 8 : laneCount<V>;
template <class V>
constexpr int kChannelVectors = laneCount<V> == 16 ? 1 : 2;

// Both channels of a group's samples in the layout of V.
template <class V>
struct Channels {
  V v[kChannelVectors<V>];
};

// The per-block values in V's lanes, made once above the loop.
template <class V>
struct Splats {
  using U = UnsignedLanes<V>;
  V span, fadeScale, wet, dry, one;
  U steps;  // each lane's sample within the group
  // The far and near slot's float within a row of (far 0, far 1, near 0,
  // near 1), for each lane's channel (Float16 only).
  SignedLanes<V> farOffset, nearOffset;
  // 0 where each group's tap slots never fall from one sample to the
  // next (see readSlots16); else a bit that puts every distance it is
  // or-ed into beyond the reach of the picks. They do not where the drift
  // is at most 1/2 (every shift from -12 semitones up): from one sample to
  // the next a position, and tap B's too, moves by at most 1/2, so its
  // truncation by at most one slot, while the write position moves on one.
  uint32_t unlessRising;

  explicit Splats(const DriftGroups& g)
      : span(broadcastLanes<V>(g.span)),
        fadeScale(broadcastLanes<V>(g.fadeScale)),
        wet(broadcastLanes<V>(g.wetGain)),
        dry(broadcastLanes<V>(g.dryGain)),
        one(broadcastLanes<V>(1.0f)),
        steps(laneIndices() % kGroupSamples<V>),
        farOffset(reinterpret_cast<SignedLanes<V>>(laneIndices() / kGroupSamples<V>)),
        nearOffset(farOffset + 2),
        unlessRising(g.drift <= 0.5f ? 0u : 0x80000000u) {}

  // 0, 1, 2, ... in the lanes.
  static U laneIndices() {
    static constexpr uint32_t kIndices[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    U u;
    std::memcpy(&u, kIndices, sizeof u);
    return u;
  }
};

// A tap at each lane's delay d: the nearer slot d truncated behind the
// write position, weighted (i + 1) - d, and the one further back, d - i.
template <class V>
struct TapLanes {
  UnsignedLanes<V> back;
  V nearWeight, farWeight;
};

// The tap at delays from 0 up to below 2^24, as every tap of a window of at
// most 32000 is: the plain conversion truncates, and i + 1 is exact in a
// float as in the scalar Tap's 64 bits.
template <class V>
[[gnu::always_inline]] inline TapLanes<V> tapInRange(V d, const Splats<V>& k) {
  const SignedLanes<V> i = __builtin_convertvector(d, SignedLanes<V>);
  const V below = __builtin_convertvector(i, V);
  return {reinterpret_cast<UnsignedLanes<V>>(i), (below + k.one) - d, d - below};
}

// The slots this group wrote, for the Float16 reads near the write
// position (see readSlots16).
template <class V>
struct Written {
  const float* line;
  uint32_t at;  // the group's first slot
  V slots;      // its slots, as stored
};

// Far and near slot of both channels of a tap whose near slots are
// `slots`, for lanes of Float16 (lanes 8-15 repeat 0-7): channel 0 in
// lanes 0-7, channel 1 in 8-15. Where the slots do not fall from sample
// to sample, all of them lie between the first's and the last's (a
// group's positions lie within one window of at most 32000, so its slots
// span less than the line and none wraps past another), and those two
// alone tell which registers hold them all:
// - near the write position, the 32 slots up to the group's last, the
//   last eight from the register stored (a load straddling the store, or
//   one still on its way to the cache, would wait for it to be written);
// - within 15 slots of the first, the 16 slots before and from it, two
//   registers, from which one pick takes the far slots and one the near;
// - within 31 (shifts up to two octaves), the 32 before and from it;
// otherwise each lane's row is read as the eight-lane groups read it.
// (A template, so that only a build that runs sixteen lanes compiles it.)
template <class V>
[[gnu::always_inline]] inline void readSlots16(const float* history, const Splats<V>& k,
                                               const Written<V>& written, UnsignedLanes<V> slots,
                                               V& far, V& near) {
  static_assert(laneCount<V> == 16, "readSlots16: sixteen lanes");
  using Float16 = V;
  using S = SignedLanes<V>;
  const uint32_t first = slots[0], last = slots[7] | k.unlessRising;
  const uint32_t at = written.at;
  if (__builtin_expect(((at - first) & kLineMask) <= 23 && at >= 24, 0) &&
      last - (at - 23) <= 30) {
    // Twice each far slot's distance from slot at - 24, plus its channel's
    // float.
    const S twice = reinterpret_cast<S>(slots - (at - 23)) * 2;
    const float* const from = written.line + 2 * static_cast<std::size_t>(at - 24);
    const Float16 r0 = loadLanes<Float16>(from), r1 = loadLanes<Float16>(from + 16);
    const Float16 r2 = loadLanes<Float16>(from + 32);
    far = pickLanes(r0, r1, r2, written.slots, twice + k.farOffset);
    near = pickLanes(r0, r1, r2, written.slots, twice + k.nearOffset);
    return;
  }
  // Float 2 j + c of the slots from the first's far one is slot j's
  // channel c.
  const S twice = reinterpret_cast<S>(slots - first) * 2;
  const float* const from = history + 2 * static_cast<std::size_t>(first);
  if (__builtin_expect(last - first <= 14, 1)) {
    const Float16 low = loadLanes<Float16>(from), high = loadLanes<Float16>(from + 16);
    far = pickLanes(low, high, twice + k.farOffset);
    near = pickLanes(low, high, twice + k.nearOffset);
    return;
  }
  if (last - first <= 30) {
    const Float16 r0 = loadLanes<Float16>(from), r1 = loadLanes<Float16>(from + 16);
    const Float16 r2 = loadLanes<Float16>(from + 32), r3 = loadLanes<Float16>(from + 48);
    far = pickLanes(r0, r1, r2, r3, twice + k.farOffset);
    near = pickLanes(r0, r1, r2, r3, twice + k.nearOffset);
    return;
  }
  UnsignedLanes<HalfLanes<Float16>> rows;  // the eight samples' near slots
  std::memcpy(&rows, &slots, sizeof rows);
  HalfLanes<Float16> column[4];  // far 0, far 1, near 0, near 1
  loadColumns4(history, 2, rows, column);
  far = joinLanes<Float16>(column[0], column[1]);
  near = joinLanes<Float16>(column[2], column[3]);
}

// The tap read in both channels and weighted: each lane's near slot by
// the near weight plus its far slot by the far weight. `history` is the
// line with the two floats before it, so that the row from a near slot's
// index is (far 0, far 1, near 0, near 1).
template <class V>
[[gnu::always_inline]] inline Channels<V> readTap(const float* history, const Splats<V>& k,
                                                  const Written<V>& written, uint32_t p,
                                                  const TapLanes<V>& tap) {
  const UnsignedLanes<V> slots = (k.steps + p - tap.back) & kLineMask;
  if constexpr (kChannelVectors<V> == 1) {
    V far, near;
    readSlots16(history, k, written, slots, far, near);
    return {{near * tap.nearWeight + far * tap.farWeight}};
  } else {
    V column[4];  // far 0, far 1, near 0, near 1
    loadColumns4(history, 2, slots, column);
    return {{column[2] * tap.nearWeight + column[0] * tap.farWeight,
             column[3] * tap.nearWeight + column[1] * tap.farWeight}};
  }
}

// Both channels' inputs of the group from sample i.
template <class V>
[[gnu::always_inline]] inline Channels<V> loadInputs(const DriftGroups& g, int i) {
  if constexpr (kChannelVectors<V> == 1) {
    return {{joinLanes<V>(loadLanes<HalfLanes<V>>(g.inLeft + i),
                          loadLanes<HalfLanes<V>>(g.inRight + i))}};
  } else {
    return {{loadLanes<V>(g.inLeft + i), loadLanes<V>(g.inRight + i)}};
  }
}

// One group from sample i, at write position p (its slots short of the
// line's last, so that nothing need be copied before the line), with tap
// A at each lane's delay `where` and tap B one window further back, given
// by tapA() and tapB(): the inputs into the line, then each tap read,
// faded and mixed as the scalar sample does. No tap reaches a slot a later
// sample of the group writes. Each tap is asked for where it is read, so
// that tap B's values need not be held (in memory, for want of registers)
// across tap A's reads.
template <class V, class TapA, class TapB>
[[gnu::always_inline]] inline void runGroup(const DriftGroups& g, const Splats<V>& k, uint32_t p,
                                            int i, V where, TapA tapA, TapB tapB) {
  // The inputs, channels side by side, into the group's slots.
  float* const line = g.history + 2;
  const uint32_t at = p & kLineMask;
  const Channels<V> x = loadInputs<V>(g, i);
  Written<V> written{line, at, {}};
  if constexpr (kChannelVectors<V> == 1) {
    written.slots = interleaveHalves(x.v[0]);
    storeLanes(line + 2 * static_cast<std::size_t>(at), written.slots);
  } else {
    storeInterleaved(line + 2 * static_cast<std::size_t>(at), x.v[0], x.v[1]);
  }
  const Channels<V> a = readTap(g.history, k, written, p, tapA());
  const Channels<V> b = readTap(g.history, k, written, p, tapB());
  // Tap A's weight: it fades out over the last Crossfade samples before
  // delay 0 (a NaN product counts as 1).
  const V fade = lesserLanes(where * k.fadeScale, k.one);
  const V rest = k.one - fade;
  // The inputs loaded again rather than held across the taps (both before
  // either output is stored: they may share memory).
  const Channels<V> dry = loadInputs<V>(g, i);
  Channels<V> out;
  #pragma GCC unroll 2
  for (int c = 0; c < kChannelVectors<V>; ++c)
    out.v[c] = k.wet * (fade * a.v[c] + rest * b.v[c]) + k.dry * dry.v[c];
  if constexpr (kChannelVectors<V> == 1) {
    storeLanes(g.outLeft + i, lowerLanes(out.v[0]));
    storeLanes(g.outRight + i, upperLanes(out.v[0]));
  } else {
    storeLanes(g.outLeft + i, out.v[0]);
    storeLanes(g.outRight + i, out.v[1]);
  }
}

// Lanes 0, 1, ... of V holding the floats x[0], x[1], ...
template <class V, int... k>
[[gnu::always_inline]] inline V lanesOf(const float (&x)[sizeof...(k)],
                                        std::integer_sequence<int, k...>) {
  return V{x[k]...};
}

// The drifting groups (see Tonewarp::compute): from sample i on, while a
// whole group remains, its slots are short of the line's last and its
// last sum lies in [span, 2 span) (its first is known to), one group at a
// time. Returns where it stopped; g's position, sum and p move on.
struct DriftRun {
  template <class V>
  [[gnu::always_inline]] static int run(DriftGroups& state, int i, int count) {
    constexpr int n = kGroupSamples<V>;
    // A copy, so that the line's stores need not be taken to change it.
    const DriftGroups g = state;
    const float span = g.span, drift = g.drift;
    Splats<V> k(g);
    // For sixteen lanes, the drift in the lanes of samples j + 1 on, 0
    // below (see below).
    V driftFrom[n - 1];
    if constexpr (laneCount<V> == 16) {
      #pragma GCC unroll 16
      for (int j = 0; j < n - 1; ++j)
        driftFrom[j] = k.steps > static_cast<uint32_t>(j) ? broadcastLanes<V>(drift) : V{};
    }
    // Opaque, so that the fade's minimum stays one instruction.
    keepInRegister(k.one);
    uint32_t p = g.p;
    float sum = g.sum, last = 0.0f;
    const int from = i;
    for (; i + n <= count && (p & kLineMask) <= kLineMask - n; i += n) {
      // The group's sums, one after another on the chain from group to
      // group; its last must lie in [span, 2 span).
      float sums[n];
      sums[0] = sum;
      #pragma GCC unroll 16
      for (int j = 1; j < n; ++j) sums[j] = sums[j - 1] + drift;
      if (!(sums[n - 1] >= span && sums[n - 1] - span < span)) break;
      last = sums[n - 1];
      // The sums in the lanes. Sixteen lanes, two for each sample, take
      // them again from the first, sample j's adding the drift j times one
      // add at a time as the chain does (an add of 0 leaves a sum as it
      // is, but for -0, which no sum kept has): seven adds, off the chain,
      // where sixteen lanes made of the sums would take as many shuffles.
      V s;
      if constexpr (laneCount<V> == 16) {
        s = splatLanes<V>(sum);
        #pragma GCC unroll 16
        for (int j = 0; j < n - 1; ++j) s += driftFrom[j];
      } else {
        s = lanesOf<V>(sums, std::make_integer_sequence<int, n>());
      }
      // Each position the sum less one window, exact (Sterbenz).
      const V where = s - k.span;
      sum = last + drift;
      runGroup(
          g, k, p, i, where, [&] { return tapInRange(where, k); },
          [&] { return tapInRange(k.span + where, k); });
      p += n;
    }
    state.p = p;
    state.sum = sum;
    if (i != from) state.position = last - span;  // the last group's last position
    return i;
  }
};

}  // namespace pitch
}  // namespace zelta
