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

// Bits of 2^(i/32), rounded to the nearest double, less i << 47: adding the
// bits of k << 47 (k = 32·n + i) then gives the bits of 2^(k/32).
alignas(64) constexpr uint64_t kFractionalPowers[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// 1.5·2^47: adding it rounds a double of magnitude below 2^46 to a multiple
// of 1/32 and leaves that multiple, k, in the low bits.
constexpr double kShift = 0x1.8p+47;

// 2^r ≈ 1 + e2·r + e1·r² + e0·r³ for |r| <= 1/64 (minimax).
constexpr double kE0 = 0x1.c6af84b912394p-5;
constexpr double kE1 = 0x1.ebfce50fac4f3p-3;
constexpr double kE2 = 0x1.62e42ff0c52d6p-1;

// cos x ≈ 1 + c1·x² + c2·x⁴ + c3·x⁶ + c4·x⁸ for |x| < 0.75 (minimax).
constexpr double kC1 = -0x1.ffffffd0c621cp-2;
constexpr double kC2 = 0x1.55553e1068f19p-5;
constexpr double kC3 = -0x1.6c087e89a359dp-10;
constexpr double kC4 = 0x1.99343027bf8c3p-16;

// True when a lane's magnitude bits reach `limit` (NaN and infinity do).
inline bool anyFrom(Float4 x, uint32_t limit) {
  Bits4 bits;
  std::memcpy(&bits, &x, sizeof bits);
  const Bits4 beyond = (bits & 0x7fffffffu) >= limit;
  return (beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0;
}

}  // namespace libm4

// Valid for any floats: each lane has the bits of exp2f of that lane.
inline Float4 exp2f4(Float4 x) {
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
inline Float4 cosf4(Float4 x) {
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
