// exp2f for four floats at once, with the bits of the C library's exp2f for
// every argument, in every floating-point mode.
//
// glibc's exp2f works in double precision: x = k/32 + r with |r| <= 1/64,
// 2^(k/32) from a table of the 32 fractional powers with the integer part of
// k/32 added to the exponent bits, 2^r from a cubic, one rounding to float at
// the end (its FMA and SSE2 builds, which fuse the cubic differently, agree
// on every float). The same steps in lanes of four doubles give the same
// bits again, at a fraction of the cost of four calls. bench/exhaustive/libm_identities
// proves it over all 2^32 floats (with and without flush-to-zero, for both
// of glibc's builds); a unit test samples it on every build, so a C library
// with another exp2f shows at once.
//
// Arguments of magnitude 128 or more, infinities and NaNs (overflow,
// underflow and errno cases) go to exp2f itself, lane by lane.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

typedef float Float4 __attribute__((vector_size(16)));

namespace exp2lanes {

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

// 2^r ≈ 1 + c2·r + c1·r² + c0·r³ for |r| <= 1/64 (minimax).
constexpr double kC0 = 0x1.c6af84b912394p-5;
constexpr double kC1 = 0x1.ebfce50fac4f3p-3;
constexpr double kC2 = 0x1.62e42ff0c52d6p-1;

// The lanes of |x| >= 128 (bits from 128.0f up, NaN included).
inline bool anyLarge(Float4 x) {
  Bits4 bits;
  std::memcpy(&bits, &x, sizeof bits);
  const Bits4 large = (bits & 0x7fffffffu) >= 0x43000000u;
  return (large[0] | large[1] | large[2] | large[3]) != 0;
}

}  // namespace exp2lanes

// Valid for any floats: each lane has the bits of exp2f of that lane.
inline Float4 exp2f4(Float4 x) {
  using namespace exp2lanes;
  if (anyLarge(x)) return Float4{exp2f(x[0]), exp2f(x[1]), exp2f(x[2]), exp2f(x[3])};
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
  const Double4 z = kC0 * r + kC1;
  const Double4 r2 = r * r;
  Double4 y = kC2 * r + 1.0;
  y = z * r2 + y;
  y = y * s;
  return __builtin_convertvector(y, Float4);               // the one rounding to float
}
