// Tonewarp's samples a group at a time, written once over a lane type V:
// Float4 and Float8 hold one channel of four or eight samples, Float16
// holds eight samples with channel 0 in lanes 0-7 and channel 1 in lanes
// 8-15 (so that the weights, fade and mix run once for both channels).
// Each lane is its sample's scalar arithmetic (Tonewarp.cpp's one-sample
// form) in the scalar order, so every width gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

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
  // True where each group's tap slots rise with its samples, never by
  // more than one slot a sample (see readTap).
  bool risingSlots;

  explicit Splats(const DriftGroups& g)
      : span(splatLanes<V>(g.span)),
        fadeScale(splatLanes<V>(g.fadeScale)),
        wet(splatLanes<V>(g.wetGain)),
        dry(splatLanes<V>(g.dryGain)),
        one(splatLanes<V>(1.0f)),
        risingSlots(g.drift <= 0.5f) {
    for (int k = 0; k < laneCount<V>; ++k) {
      steps[k] = static_cast<uint32_t>(k % kGroupSamples<V>);
      farOffset[k] = k / kGroupSamples<V>;
      nearOffset[k] = 2 + k / kGroupSamples<V>;
    }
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
// position (see readTap).
template <class V>
struct Written {
  const float* line;
  uint32_t at;  // the group's first slot
  V slots;      // its slots, as stored
};

// Far and near slot of both channels of a tap whose near slots are
// `slots`, for lanes of Float16 (lanes 8-15 repeat 0-7): channel 0 in
// lanes 0-7, channel 1 in 8-15. Where the slots rise by at most one a
// sample, all of them lie between the first's and the last's, so those
// two alone tell which registers hold them all:
// - near the write position, the 32 slots up to the group's last, the
//   last eight from the register stored (a load straddling the store, or
//   one still on its way to the cache, would wait for it to be written);
// - within 15 slots of the first, the 16 slots before and from it, two
//   registers, from which one pick takes the far slots and one the near;
// - within 31 (shifts up to two octaves), the 32 before and from it;
// otherwise each lane's row is read as the eight-lane groups read it.
[[gnu::always_inline]] inline void readSlots16(const float* history, const Splats<Float16>& k,
                                               const Written<Float16>& written,
                                               UnsignedLanes<Float16> slots, Float16& far,
                                               Float16& near) {
  using S = SignedLanes<Float16>;
  const uint32_t first = slots[0], last = slots[7];
  if (k.risingSlots) {
    const uint32_t at = written.at;
    if (__builtin_expect(((at - first) & kLineMask) <= 23 && at >= 24, 0) &&
        last - (at - 23) <= 30) {
      // Twice each far slot's distance from slot at - 24, plus its
      // channel's float.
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
  }
  uint32_t at[8];
  std::memcpy(at, &slots, sizeof at);
  HalfLanes<Float16> column[4];  // far 0, far 1, near 0, near 1
  loadColumns4(history, 2, at, column);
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
    uint32_t at[laneCount<V>];
    std::memcpy(at, &slots, sizeof at);
    V column[4];  // far 0, far 1, near 0, near 1
    loadColumns4(history, 2, at, column);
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
// A and tap B one window further back, at each lane's delay `where`: the
// inputs into the line, then each tap read, faded and mixed as the scalar
// sample does. No tap reaches a slot a later sample of the group writes.
template <class V>
[[gnu::always_inline]] inline void runGroup(const DriftGroups& g, const Splats<V>& k, uint32_t p,
                                            int i, V where, const TapLanes<V>& a,
                                            const TapLanes<V>& b) {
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
  const Channels<V> tapA = readTap(g.history, k, written, p, a);
  const Channels<V> tapB = readTap(g.history, k, written, p, b);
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
    out.v[c] = k.wet * (fade * tapA.v[c] + rest * tapB.v[c]) + k.dry * dry.v[c];
  if constexpr (kChannelVectors<V> == 1) {
    storeLanes(g.outLeft + i, lowerLanes(out.v[0]));
    storeLanes(g.outRight + i, upperLanes(out.v[0]));
  } else {
    storeLanes(g.outLeft + i, out.v[0]);
    storeLanes(g.outRight + i, out.v[1]);
  }
}

// The drifting groups (see Tonewarp::compute): from sample i on, while a
// whole group remains, its slots are short of the line's last and its
// last sum lies in [span, 2 span) (its first is known to), one group at a
// time. Returns where it stopped; g's position, sum and p move on.
struct DriftRun {
  template <class V>
  [[gnu::always_inline]] static int run(DriftGroups& g, int i, int count) {
    constexpr int n = kGroupSamples<V>;
    const float span = g.span, drift = g.drift;
    Splats<V> k(g);
    // The drift in the lanes of samples j + 1 on, 0 below: sample j's sum
    // is the group's first with the drift added j times, one add at a time
    // as the scalar chain adds it (an add of 0 leaves a sum as it is, but
    // for -0, which no sum kept has).
    V driftFrom[n - 1];
    for (int j = 0; j < n - 1; ++j) {
      for (int l = 0; l < laneCount<V>; ++l) driftFrom[j][l] = l % n > j ? drift : 0.0f;
      if constexpr (laneCount<V> == 16) keepInRegister(driftFrom[j]);
    }
    if constexpr (laneCount<V> == 16) {
      keepInRegister(k.one), keepInRegister(k.farOffset), keepInRegister(k.nearOffset);
    }
    uint32_t p = g.p;
    float sum = g.sum, position = g.position;
    for (; i + n <= count && (p & kLineMask) <= kLineMask - n; i += n) {
      // The group's last sum, on the chain from group to group.
      float last = sum;
      #pragma GCC unroll 16
      for (int j = 0; j < n - 1; ++j) last += drift;
      if (!(last >= span && last - span < span)) break;
      // Every sum, from the first, in the lanes (off the chain).
      V s = splatLanes<V>(sum);
      #pragma GCC unroll 16
      for (int j = 0; j < n - 1; ++j) s += driftFrom[j];
      // Each position the sum less one window, exact (Sterbenz).
      const V where = s - k.span;
      position = last - span;
      sum = last + drift;
      runGroup(g, k, p, i, where, tapInRange(where, k), tapInRange(k.span + where, k));
      p += n;
    }
    g.p = p;
    g.sum = sum;
    g.position = position;
    return i;
  }
};

}  // namespace pitch
}  // namespace zelta
