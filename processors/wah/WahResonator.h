// The wah resonator: the two-pole section with a zero at DC that all four wah
// processors run, g·(1 − z⁻¹) / (1 + a1·z⁻¹ + a2·z⁻²), with its coefficients
// and gain glided by one-pole smoothing (pole 0.999) towards the targets that
// the coefficient law derives from a pedal position w (nominally 0..1: centre
// 450..2220 Hz, quality factor 8..2, gain 0.1..0.4).
//
// The wahs differ in two small ways that change rounding, so both are choices
// here: how the rate constants are formed (a quotient, or a product with the
// reciprocal of the rate) and the order of the terms of the feedback sum.
#pragma once

#include <cmath>

#include "core/blocks/LaneMasks.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Widths.h"
#include "core/libm4.h"
#include "core/math/maths.h"
#include "core/numeric.h"
#include "core/power2.h"

namespace zelta {
namespace wah {

// 450·π and 900·π to six significant digits, used exactly as written.
constexpr float kRadiusConstant = 1413.72f;
constexpr float kAngleConstant = 2827.43f;

// Per-sample radius and angle scales of the law for one rate.
struct Scales {
  float radius;
  float angle;
};

// The scales as quotients of the constants by the clamped rate.
inline Scales scalesByQuotient(int clampedRate) {
  const float rate = static_cast<float>(clampedRate);
  return {kRadiusConstant / rate, kAngleConstant / rate};
}

// The scales as products with the reciprocal of the clamped rate.
inline Scales scalesByReciprocal(float inverseRate) {
  return {kRadiusConstant * inverseRate, kAngleConstant * inverseRate};
}

// Smoothing inputs: the coefficient targets already multiplied by 1 − 0.999.
struct Targets {
  float a1;
  float a2;
  float gain;
};

// The law's functions on one position (V = float), or on a group of them
// in lanes, which give the same bits as the calls (see core/libm4.h).
template <class V>
[[gnu::always_inline]] inline V power2(V x) {
  if constexpr (laneCount<V> == 1) {
    return zmath::exp2f(x);
  } else {
    return exp2Lanes(x);
  }
}
template <class V>
[[gnu::always_inline]] inline V cosine(V x) {
  if constexpr (laneCount<V> == 1) {
    return zmath::cosf(x);
  } else {
    return cosLanes(x);
  }
}
template <class V>
[[gnu::always_inline]] inline V square(V x) {
  if constexpr (laneCount<V> == 1) {
    return zeltapower2_f(x);
  } else {
    return x * x;
  }
}

// The law's targets, with the pole radius that decides stability.
template <class V>
struct Law {
  V a1;
  V a2;
  V gain;
  V radius;
};

// The law as such, for a float position or a group in lanes: the same
// operations in the same order either way (lane-wise float arithmetic
// rounds as scalar arithmetic does). exp2f(x) stands for powf(2, x) and
// exp2f(w + w) for powf(4, w), at about half the cost: on glibc each pair
// was proven identical, bit for bit, over every float argument (with and
// without flush-to-zero) by proofs/libm_identities.cpp; run it
// again on another C library.
template <class V>
[[gnu::always_inline]] inline Law<V> lawOf(V w, float radiusScale, float angleScale) {
  const V f = power2(2.3f * w);                  // centre 450·f Hz, f = 2^(2.3 w)
  const V q = power2(2.0f * (w - 1.0f) - 1.0f);  // 1 / quality factor, 2^(2 (w - 1) - 1)
  const V radius = 1.0f - (q * f) * radiusScale; // below 1 for every finite w
  const V k = cosine(f * angleScale);            // cosine of the pole angle
  return {0.001f * (-((k + k) * radius)),        // target −2k·R
          0.001f * square(radius),               // target R²
          0.0001f * power2(w + w),               // target 0.1·4^w, 4^w = 2^(w + w)
          radius};
}

// The law for one position; also hands back the pole radius.
inline Targets unguardedLaw(float w, float radiusScale, float angleScale, float& radius) {
  const Law<float> law = lawOf(w, radiusScale, angleScale);
  radius = law.radius;
  return {law.a1, law.a2, law.gain};
}

// Radius at which positions outside the stable band are evaluated instead:
// close to the band's edge, yet a ring that dies out within a few hundred
// samples once the position comes back.
constexpr float kEdgeRadius = 0.99f;

// The position at which the law gives pole radius `radius` (R = 1 − 2^(4.3w − 3)·scale).
inline float edgePosition(float radius, float radiusScale) {
  return (zmath::log2f((1.0f - radius) / radiusScale) + 3.0f) / 4.3f;
}

// The coefficient law with its stability guard. Where the pole radius lies
// inside −1..1 the targets are the law's own, bit for bit. Elsewhere the
// section would grow without bound (a position above about 2.1 at 48 kHz, a
// far negative one, NaN or infinity, or a very low rate), so the law is
// evaluated at the nearest edge of the stable band instead: radius −0.99 above
// it, +0.99 below it and for NaN.
inline Targets law(float w, float radiusScale, float angleScale) {
  float radius;
  const Targets exact = unguardedLaw(w, radiusScale, angleScale, radius);
  if (radius > -1.0f && radius < 1.0f) return exact;
  const float edge = radius <= -1.0f ? -kEdgeRadius : kEdgeRadius;
  return unguardedLaw(edgePosition(edge, radiusScale), radiusScale, angleScale, radius);
}

// The guarded law for a pass of positions, a group of lanes at a time
// (lawOf on laneCount<V> lanes), so every target has the bits law() gives
// it; a position outside the stable band takes law() itself.
struct LawPass {
  static constexpr int kSize = 64;  // positions per pass, a multiple of every group

  alignas(64) float position[kSize];  // filled by the caller, then run()
  alignas(64) float a1[kSize];
  alignas(64) float a2[kSize];
  alignas(64) float gain[kSize];

  // Targets for position[0..n), n in 0..kSize, in groups of V's lanes.
  template <class V>
  [[gnu::always_inline]] void run(int n, float radiusScale, float angleScale) {
    const int groups = pad<V>(n);
    for (int g = 0; g < groups; ++g) runGroup<V>(g, n, radiusScale, angleScale);
  }

  // The same a group at a time, for a caller that interleaves the groups
  // with its own work: first the positions from n up to a whole group
  // padded with one the law takes quickly (returns the number of groups),
  // then the targets of group g, the positions N·g .. N·g + N − 1 below n
  // (N = laneCount<V>).
  template <class V>
  [[gnu::always_inline]] int pad(int n) {
    constexpr int lanes = laneCount<V>;
    const int groups = n > 0 ? (n + lanes - 1) / lanes : 0;
    for (int i = n; i < lanes * groups; ++i) position[i] = 0.0f;
    return groups;
  }
  template <class V>
  [[gnu::always_inline]] void runGroup(int g, int n, float radiusScale, float angleScale) {
    constexpr int lanes = laneCount<V>;
    const int first = lanes * g;
    const Law<V> law = lawOf(loadLanes<V>(position + first), radiusScale, angleScale);
    storeLanes(a1 + first, law.a1);
    storeLanes(a2 + first, law.a2);
    storeLanes(gain + first, law.gain);
    // Lanes whose pole radius is inside −1..1 keep the law's own targets.
    const auto inside = (law.radius > -1.0f) & (law.radius < 1.0f);
    if (anyLaneClear(inside)) {
      for (int i = first; i < first + lanes && i < n; ++i) {
        if (inside[i - first]) continue;
        const Targets edge = wah::law(position[i], radiusScale, angleScale);
        a1[i] = edge.a1;
        a2[i] = edge.a2;
        gain[i] = edge.gain;
      }
    }
  }

  Targets operator[](int i) const { return {a1[i], a2[i], gain[i]}; }
};

// A pass of n samples (1..LawPass::kSize) of a wah whose law runs every
// sample: the recursion that makes the positions (follow), the law, and
// the glide and resonator (resonate), interleaved a group of V's lanes at
// a time: the positions of group g + 1, the law of group g, the resonator
// of group g − 1. The two recursions are short chains of dependent
// operations and the law is long work on independent lanes, so side by
// side the processor overlaps them, where one after the other each chain
// waits alone. Each recursion still sees its samples in order and the law
// is a function of the position, so the results are those of the three
// run one after another. follow(begin, end) fills law.position[begin, end);
// resonate(begin, end) reads law[begin, end).
template <class V, class Follow, class Resonate>
[[gnu::always_inline]] inline void interleavedPass(LawPass& law, int n, float radiusScale,
                                                   float angleScale, Follow&& follow,
                                                   Resonate&& resonate) {
  constexpr int lanes = laneCount<V>;
  const int last = (n - 1) / lanes;  // the last group
  follow(0, last == 0 ? n : lanes);
  for (int g = 0; g < last; ++g) {
    const int next = lanes * (g + 1);
    follow(next, g + 1 == last ? n : next + lanes);
    law.runGroup<V>(g, n, radiusScale, angleScale);
    if (g > 0) resonate(next - 2 * lanes, next - lanes);
  }
  law.pad<V>(n);
  law.runGroup<V>(last, n, radiusScale, angleScale);
  if (last > 0) resonate(lanes * (last - 1), lanes * last);
  resonate(lanes * last, n);
}

// A block of count samples of such a wah, in passes of up to
// LawPass::kSize: position(x) gives the next sample's position from its
// input, output(x, targets) the next sample's output from its input and
// its targets; the law runs in groups of V's lanes. Each input sample is
// read before the output of the same index is written, so in and out may
// be one buffer.
template <class V, class Position, class Output>
[[gnu::always_inline]] inline void interleavedPasses(int count, const float* in, float* out,
                                                     float radiusScale, float angleScale,
                                                     Position&& position, Output&& output) {
  LawPass law;
  for (int done = 0; done < count;) {
    const int n = count - done < law.kSize ? count - done : law.kSize;
    const float* x = in + done;
    float* y = out + done;
    interleavedPass<V>(
        law, n, radiusScale, angleScale,
        [&](int begin, int end) __attribute__((always_inline)) {
          for (int i = begin; i < end; ++i) law.position[i] = position(x[i]);
        },
        [&](int begin, int end) __attribute__((always_inline)) {
          for (int i = begin; i < end; ++i) {
            const float v = x[i];
            y[i] = output(v, law[i]);
          }
        });
    done += n;
  }
}

// The instruction set a wah's passes run with: the widest this processor
// runs (chosen once per object), or a narrower one that is wanted.
inline Isa passIsaUpTo(Isa wanted) {
  const Isa widest = widestIsa();
  return wanted < widest ? wanted : widest;
}

// A block of a wah's passes: Kernel::run<V>(arguments...), always inlined,
// at the width of its instruction set. The lanes are the same IEEE
// operations at every width (no FMA), so every width gives the same bits.
// Eight lanes wherever there is AVX: the law's lanes of doubles are two
// registers then (one with AVX-512), enough independent work to hide each
// operation's latency, and measured fastest on each (sixteen lanes on
// AVX-512, four on AVX2, are slower by a fifth; eight with SSE2 alone by
// half, for want of registers).
template <class Kernel, class... A>
[[gnu::noinline]] void passesAtBase(A&... a) {
  runAt<Kernel, Float4>(a...);
}
template <class Kernel, class... A>
void runPasses(Isa isa, A&... a) {
  switch (isa) {
#if defined(ZELTA_HAS_LANES8_AVX512)
    case Isa::avx512:
      onAvx512<Kernel, Float8>(a...);
      return;
#endif
#if defined(ZELTA_HAS_LANES8)
    case Isa::avx2:
      onAvx2<Kernel, Float8>(a...);
      return;
    case Isa::avx:
      onAvx<Kernel, Float8>(a...);
      return;
#endif
    default:
      passesAtBase<Kernel>(a...);
  }
}

// The smoothed coefficients and gain of one block, held in locals.
// Addition commutes and negation is exact, so 0.999·s − 0.001·t and
// 0.001·(−t) + 0.999·s give the same bits: one form serves every wah.
struct Glide {
  float a1;
  float a2;
  float gain;

  static Glide load(const float (&a1)[2], const float (&a2)[2], const float (&gain)[2]) {
    return {a1[1], a2[1], gain[1]};
  }
  // One sample of the one-pole smoothing (pole 0.999, about 1000 samples).
  void step(const Targets& t) {
    a1 = 0.999f * a1 + t.a1;
    a2 = 0.999f * a2 + t.a2;
    gain = 0.999f * gain + t.gain;
  }
  // Current and previous sample are equal between blocks.
  void store(float (&a1Out)[2], float (&a2Out)[2], float (&gainOut)[2]) const {
    a1Out[0] = a1Out[1] = a1;
    a2Out[0] = a2Out[1] = a2;
    gainOut[0] = gainOut[1] = gain;
  }
};

// Order of the feedback terms in the memory update.
enum class TermOrder {
  Grouped,     // g·x − (a2·m2 + a1·m1)
  Sequential,  // g·x − a1·m1 − a2·m2
};

// One channel's resonator memory: m1 and m2, one and two samples back.
template <TermOrder order>
struct Channel {
  float m1;
  float m2;

  static Channel load(const float (&memory)[3]) { return {memory[1], memory[2]}; }

  // One sample step on input x with the glide's current values; returns y.
  float step(const Glide& c, float x) {
    float m0;
    if constexpr (order == TermOrder::Grouped) {
      m0 = c.gain * x - (c.a2 * m2 + c.a1 * m1);
    } else {
      m0 = c.gain * x - c.a1 * m1 - c.a2 * m2;
    }
    const float y = m0 - m1;  // the zero at DC
    m2 = m1;
    m1 = m0;
    return y;
  }

  // Once per block: a non-finite input (or an overflow) would otherwise stay
  // in the memory for good, and a huge one ring on far above any sound;
  // start the channel afresh instead. The bound, 2^16: the memory's gain
  // is largest near DC, about gain / angle^2, some 460 for a full-scale
  // input at the lowest centre and 192 kHz; the pole radius loses at least
  // a thousandth a sample, so a memory left just below the bound is gone
  // within a tenth of a second.
  static constexpr int kMemoryBoundExponent = 16;
  void recover() {
    if (!(isSound(m1, kMemoryBoundExponent) && isSound(m2, kMemoryBoundExponent))) m1 = m2 = 0.0f;
  }

  void store(float (&memory)[3]) const {
    memory[0] = m1;
    memory[1] = m1;
    memory[2] = m2;
  }
};

}  // namespace wah
}  // namespace zelta
