// exp2f and cosf for four floats at once, each lane with the bits the C
// library's call gives that float, in every floating-point mode.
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
// Always inlined, so that a caller compiled for a wider instruction set
// (the wahs' AVX2 passes) compiles them for it too.
//
// Lanes outside those ranges (exp2f: magnitude 128 or more, infinities and
// NaNs, with their overflow, underflow and errno; cosf: magnitude 0.75 or
// more, which needs the argument reduction) go to the call itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/exp.h"
#include "core/math/trig.h"

namespace zelta {

typedef float Float4 __attribute__((vector_size(16)));

namespace libm4 {

typedef uint32_t Bits4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef uint64_t Bits4x64 __attribute__((vector_size(32)));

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
inline bool anyFrom(Float4 x, uint32_t limit) {
  Bits4 bits;
  std::memcpy(&bits, &x, sizeof bits);
  const Bits4 beyond = (bits & 0x7fffffffu) >= limit;
  return (beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0;
}

}  // namespace libm4

// Valid for any floats: each lane has the bits of exp2f of that lane.
[[gnu::always_inline]] inline Float4 exp2f4(Float4 x) {
  using namespace libm4;
  if (anyFrom(x, 0x43000000u))  // 128.0f
    return Float4{zmath::exp2f(x[0]), zmath::exp2f(x[1]), zmath::exp2f(x[2]), zmath::exp2f(x[3])};
  const Double4 xd = __builtin_convertvector(x, Double4);  // exact
  Double4 kd = xd + kShift;                                // k/32 rounded into the low bits
  Bits4x64 ki;
  std::memcpy(&ki, &kd, sizeof ki);
  kd -= kShift;                                            // k/32, exact
  const Double4 r = xd - kd;                               // exact, |r| <= 1/64
  Bits4x64 t = {kFractionalPowers[ki[0] % 32], kFractionalPowers[ki[1] % 32],
                kFractionalPowers[ki[2] % 32], kFractionalPowers[ki[3] % 32]};
  t += ki << 47;                                           // the integer part of k/32 into the exponent
  Double4 s;
  std::memcpy(&s, &t, sizeof s);                           // 2^(k/32)
  const Double4 z = kE0 * r + kE1;
  const Double4 r2 = r * r;
  Double4 y = kE2 * r + 1.0;
  y = z * r2 + y;
  y = y * s;
  return __builtin_convertvector(y, Float4);               // the one rounding to float
}

// Valid for any floats: each lane has the bits of cosf of that lane.
[[gnu::always_inline]] inline Float4 cosf4(Float4 x) {
  using namespace libm4;
  if (anyFrom(x, 0x3f400000u))  // 0.75f
    return Float4{zmath::cosf(x[0]), zmath::cosf(x[1]), zmath::cosf(x[2]), zmath::cosf(x[3])};
  const Double4 xd = __builtin_convertvector(x, Double4);  // exact
  const Double4 x2 = xd * xd;
  const Double4 x4 = x2 * x2;
  const Double4 high = kC3 + x2 * kC4;
  const Double4 low = 1.0 + x2 * kC1;
  const Double4 x6 = x4 * x2;
  const Double4 c = low + x4 * kC2;
  return __builtin_convertvector(c + x6 * high, Float4);   // the one rounding to float
}

}  // namespace zelta
