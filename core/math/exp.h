// exp2f and expf, computed in double and rounded to float once.
//
// x = (k + r)/32 in units of the result's octave fraction: 2^(k/32) comes from
// a table of the 32 fractional powers, with the integer part of k/32 added to
// the exponent bits, and 2^(r/32) from a cubic in r. The cubic's error,
// below 2^-30 of the result, lies well under the float rounding step, so the
// one rounding at the end gives the float nearest the double for all but the
// rare arguments whose double falls within that error of a rounding midpoint;
// there the float is the one glibc 2.36 gives (which is what zelta's outputs
// are pinned to): proofs/own_maths checks every float argument.
#pragma once

#include "core/math/bits.h"

namespace zelta {
namespace zmath {
namespace detail {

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

// 2^r ≈ 1 + kE2·r + kE1·r² + kE0·r³ for |r| <= 1/64 (minimax).
constexpr double kE0 = 0x1.c6af84b912394p-5;
constexpr double kE1 = 0x1.ebfce50fac4f3p-3;
constexpr double kE2 = 0x1.62e42ff0c52d6p-1;

// 32 / ln 2, the double of 1/ln 2 scaled exactly; and the same split into
// a head of 27 significant bits and the rest, so that a float times either
// part is exact.
constexpr double kInvLn2x32 = 0x1.71547652b82fep0 * 32;
constexpr double kInvLn2x32Head = 0x1.7154764p0 * 32;
constexpr double kInvLn2x32Tail = kInvLn2x32 - kInvLn2x32Head;

// 2^(k/32) · p(r) for the double k/32 (a multiple of 1/32 in the low bits of
// kd = k/32 + shift) and r; p is the cubic with coefficients c0, c1, c2.
inline double scaledPower(uint64_t ki, double r, double c0, double c1, double c2) {
  const uint64_t t = kFractionalPowers[ki % 32] + (ki << 47);
  const double s = doubleOf(t);  // 2^(k/32)
  const double z = c0 * r + c1;
  const double r2 = r * r;
  double y = c2 * r + 1.0;
  y = z * r2 + y;
  return y * s;
}

// exp2f and expf before their rounding to float, for |x| below 128 and 88.
inline double exp2Wide(float x) {
  const double xd = x;                        // exact
  double kd = xd + kShift;                    // k/32 rounded into the low bits
  const uint64_t ki = bitsOf(kd);
  kd -= kShift;                               // k/32, exact
  const double r = xd - kd;                   // exact, |r| <= 1/64
  return scaledPower(ki, r, kE0, kE1, kE2);
}
inline double expWide(float x) {
  const double xd = x;
  const double z = kInvLn2x32 * xd;            // x in 32nds of an octave
  double kd = z + 0x1.8p+52;                   // k = round(z) in the low bits
  const uint64_t ki = bitsOf(kd);
  kd -= 0x1.8p+52;
  // r = x·32/ln 2 − k with a single rounding, as a fused multiply-add
  // gives it: head·x and tail·x are exact, and so is head·x − k (within an
  // ulp of head·x of 0), leaving only the final sum to round.
  const double r = (kInvLn2x32Head * xd - kd) + kInvLn2x32Tail * xd;  // |r| <= 1/2
  return scaledPower(ki, r, kE0 / 32768.0, kE1 / 1024.0, kE2 / 32.0);
}

}  // namespace detail

// 2^x. Correctly rounded except where noted above; overflow gives +inf,
// underflow +0 (subnormal results from a single rounding).
inline float exp2f(float x) {
  using namespace detail;
  if (top12(x) >= top12(128.0f)) {
    // |x| >= 128, inf or NaN.
    if (bitsOf(x) == bitsOf(-__builtin_inff())) return 0.0f;
    if (top12(x) >= top12(__builtin_inff())) return x + x;  // +inf, NaN (quieted)
    if (x > 0.0f) return __builtin_inff();
    if (x <= -150.0f) return 0.0f;
  }
  return static_cast<float>(exp2Wide(x));  // the one rounding
}

// e^x, as 2^(x·32/ln 2 / 32): the same table, the cubic scaled to r in
// 32nds of an octave.
inline float expf(float x) {
  using namespace detail;
  if (top12(x) >= top12(88.0f)) {
    if (bitsOf(x) == bitsOf(-__builtin_inff())) return 0.0f;
    if (top12(x) >= top12(__builtin_inff())) return x + x;
    if (x > 0x1.62e42ep6f) return __builtin_inff();   // above ln(FLT_MAX)
    if (x < -0x1.9fe368p6f) return 0.0f;              // below ln(2^-150)
  }
  return static_cast<float>(expWide(x));  // the one rounding
}

}  // namespace zmath
}  // namespace zelta
