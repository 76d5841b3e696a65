// exp2f and cosf for four, eight or sixteen floats at once, each lane with
// the bits the C library's call gives that float, in every floating-point
// mode.
//
// glibc computes both in double precision and rounds to float once at the
// end: exp2f as x = k/32 + r with |r| <= 1/64, 2^(k/32) from a table of the
// 32 fractional powers with the integer part of k/32 added to the exponent
// bits, and 2^r from a cubic; cosf, for |x| below 0.75, as an even
// polynomial in x of degree 8. Its FMA and SSE2 builds, which fuse these
// differently, agree on every such float. The same steps in lanes of
// doubles give the same bits again, at a fraction of the cost of the calls.
// proofs/libm_identities proves it over all 2^32 floats (with and
// without flush-to-zero, against both of glibc's builds); a unit test
// samples it on every build, so a C library that rounds otherwise shows.
//
// Templates over the lane type, always inlined and without a target
// attribute, so that a kernel run by a wrapper of core/blocks/Widths.h
// compiles them for that wrapper's instruction set.
//
// Lanes outside those ranges (exp2f: magnitude 128 or more, infinities and
// NaNs, with their overflow, underflow and errno; cosf: magnitude 0.75 or
// more, which needs the argument reduction) go to the call itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/blocks/LaneMasks.h"
#include "core/blocks/Lanes.h"
#include "core/math/exp.h"
#include "core/math/trig.h"

namespace zelta {

namespace libm4 {

// The vectors beside a lane type V of `lanes` floats: its bits, and its
// lanes widened to doubles with their bits.
template <int lanes>
struct Wide {
  typedef uint32_t Bits __attribute__((vector_size(4 * lanes)));
  typedef double Doubles __attribute__((vector_size(8 * lanes)));
  typedef uint64_t DoubleBits __attribute__((vector_size(8 * lanes)));
};

// The table and polynomials of the single-value functions of core/math,
// so that a lane computes exactly what the single value does.
using zmath::detail::kC1;
using zmath::detail::kC2;
using zmath::detail::kC3;
using zmath::detail::kC4;
using zmath::detail::kE0;
using zmath::detail::kE1;
using zmath::detail::kE2;
using zmath::detail::kFractionalPowers;
using zmath::detail::kShift;

// True when a lane's magnitude bits reach `limit` (NaN and infinity do).
template <class V>
[[gnu::always_inline]] inline bool anyFrom(V x, uint32_t limit) {
  typename Wide<laneCount<V>>::Bits bits;
  std::memcpy(&bits, &x, sizeof bits);
  return anyLane((bits & 0x7fffffffu) >= limit);
}

// The table's entries at each lane's index modulo 32, built as one vector.
template <class Bits, std::size_t... lane>
[[gnu::always_inline]] inline Bits tableAt(Bits index, std::index_sequence<lane...>) {
  return Bits{kFractionalPowers[index[lane] % 32]...};
}

// f on each lane of x, one call at a time.
template <class V, class F, std::size_t... lane>
[[gnu::always_inline]] inline V eachLane(V x, F f, std::index_sequence<lane...>) {
  return V{f(x[lane])...};
}

}  // namespace libm4

// Valid for any floats, in lanes of any width: each lane has the bits of
// exp2f of that lane.
template <class V>
[[gnu::always_inline]] inline V exp2Lanes(V x) {
  using namespace libm4;
  using Doubles = typename Wide<laneCount<V>>::Doubles;
  using DoubleBits = typename Wide<laneCount<V>>::DoubleBits;
  if (anyFrom(x, 0x43000000u))  // 128.0f
    return eachLane(x, zmath::exp2f, std::make_index_sequence<laneCount<V>>());
  const Doubles xd = __builtin_convertvector(x, Doubles);  // exact
  Doubles kd = xd + kShift;                                // k/32 rounded into the low bits
  DoubleBits ki;
  std::memcpy(&ki, &kd, sizeof ki);
  kd -= kShift;                                            // k/32, exact
  const Doubles r = xd - kd;                               // exact, |r| <= 1/64
  DoubleBits t = tableAt(ki, std::make_index_sequence<laneCount<V>>());  // 2^((k mod 32)/32)
  t += ki << 47;                                           // the integer part of k/32 into the exponent
  Doubles s;
  std::memcpy(&s, &t, sizeof s);                           // 2^(k/32)
  const Doubles z = kE0 * r + kE1;
  const Doubles r2 = r * r;
  Doubles y = kE2 * r + 1.0;
  y = z * r2 + y;
  y = y * s;
  return __builtin_convertvector(y, V);                    // the one rounding to float
}

// Valid for any floats, in lanes of any width: each lane has the bits of
// cosf of that lane.
template <class V>
[[gnu::always_inline]] inline V cosLanes(V x) {
  using namespace libm4;
  using Doubles = typename Wide<laneCount<V>>::Doubles;
  if (anyFrom(x, 0x3f400000u))  // 0.75f
    return eachLane(x, zmath::cosf, std::make_index_sequence<laneCount<V>>());
  const Doubles xd = __builtin_convertvector(x, Doubles);  // exact
  const Doubles x2 = xd * xd;
  const Doubles x4 = x2 * x2;
  const Doubles high = kC3 + x2 * kC4;
  const Doubles low = 1.0 + x2 * kC1;
  const Doubles x6 = x4 * x2;
  const Doubles c = low + x4 * kC2;
  return __builtin_convertvector(c + x6 * high, V);        // the one rounding to float
}

// The four-lane forms, by the names the proof and tests know them.
[[gnu::always_inline]] inline Float4 exp2f4(Float4 x) { return exp2Lanes(x); }
[[gnu::always_inline]] inline Float4 cosf4(Float4 x) { return cosLanes(x); }

}  // namespace zelta
