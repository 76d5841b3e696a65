// powf(10, x): 10^x as 2^(x·L), L a double near log2 10, through exp2f's
// table and cubic in double precision, rounded to float once.
//
// L is not the double nearest log2 10 (3772 ulps above it) but the one that
// glibc 2.36's powf arrives at for a base of 10 (its logarithm is accurate to
// about 2^-41, not to the last bit): powf's L(x) below at x = 10, which
// proofs/pow10_log writes (build-proofs/proofs/pow10_log prints this line;
// a diff against it shows nothing). It is thus as derivable as powLog2's
// constants are (the quintic is not: see there). proofs/own_maths checks it
// against the C library for every float exponent. With the nearest double
// instead, a few hundred thousand exponents round the other way.
//
// powf(x, y): 2^(y·L(x)) with L(x) a double logarithm of x to base 2, the
// product y·L rounded to double and 2^t by the same table and cubic (their
// sums fused), rounded to float once. L is glibc 2.36's to the last bit
// (its base-2 logarithm, which pow10f's L comes from too), and so is the
// float as far as proofs/own_powf looks.
#pragma once


#include "core/math/exp.h"
#include "core/math/fma.h"
#include "core/math/log.h"

namespace zelta {
namespace zmath {
namespace detail {

constexpr double kLog2Of10 = 0x1.a934f0979b22dp+1;

// 2^t for a double t of magnitude below 2^46 (the table splits off 32nds).
inline double exp2Kernel(double t) {
  double kd = t + kShift;  // t rounded to 32nds, k in the low bits
  const uint64_t ki = bitsOf(kd);
  kd -= kShift;
  return scaledPower(ki, t - kd, kE0, kE1, kE2);  // t − k/32 is exact
}

// powf(10, x) before its rounding to float, for |x| below 38.
inline double pow10Wide(float x) { return exp2Kernel(static_cast<double>(x) * kLog2Of10); }

}  // namespace detail

// 10^x, the bits of powf(10, x): +inf above the float range, +0 below it.
inline float pow10f(float x) {
  using namespace detail;
  if ((bitsOf(x) & 0x7fffffffu) >= 0x7f800000u) {
    if (x != x) return x + x;             // NaN, quieted
    return x > 0.0f ? x : 0.0f;           // 10^inf, 10^-inf
  }
  const double t = static_cast<double>(x) * kLog2Of10;
  if (t >= 128.0) return __builtin_inff();
  if (t <= -150.0) return 0.0f;
  return static_cast<float>(exp2Kernel(t));  // the one rounding to float
}

namespace detail {

// log2 x for powf: x = 2^k · z with z in [0.699, 1.398) (split at the bits
// of 0x3f330000, as log2f's), 16 subintervals by the top 4 bits of z's
// offset, each with a c near its middle: log2 x = k + log2 c + log2(1 + r),
// r = z/c − 1 with one rounding, log2(1 + r) by a quintic in r (absolute
// error near 2^-41). Every multiply-add is fused (zmath::fma: one rounding
// on every platform), as in the library whose results this follows.
//
// The constants were recovered from glibc's results, never its source: the
// double L(x) of about 3000 floats x, each pinned by a few dozen powf(x, y)
// with y chosen so that y·L falls next to a rounding midpoint of the result;
// the quintic from the subinterval holding 1 (c = 1, r exact), then each
// other subinterval's 1/c and log2 c by a search, and the quintic refined
// over all of them. c turned out to be the midpoint of the subinterval's
// first and last float, 1/c rounded to double, and log2 c the double nearest
// -log2 of that double, for every subinterval but the one above 1's, whose
// c (near 1.0534233) only the search finds; its log2 c follows the rule.
// proofs/pow_cells writes pow_cells.inc: the rule's cells, and the one
// above 1 by that search again (glibc's L pinned at 96 x of the cell, then
// the one 1/c, of all in the cell's range, that gives them with the
// quintic below; its comment has the steps), in about a minute of CPU
// (build-proofs/proofs/pow_cells 4 > core/math/pow_cells.inc, then git diff
// shows nothing). Not derivable in the tree: the quintic kP1..kP5, whose
// search (fitted to the pinned L of about 3000 x and refined over all the
// cells) is not kept and does not pin its last coefficients to the bit;
// proofs/own_powf checks it against the C library.
constexpr LogCell kPowCells[16] = {  // log2f's cell type, its own values
#include "core/math/pow_cells.inc"
};

// log2(1 + r) ≈ kP1·r + kP2·r² + kP3·r³ + kP4·r⁴ + kP5·r⁵, |r| below 1/30.
constexpr double kP1 = 0x1.71547652ab82bp+0;
constexpr double kP2 = -0x1.7154748bef6c8p-1;
constexpr double kP3 = 0x1.ec70a6ca7bae4p-2;
constexpr double kP4 = -0x1.71969a075c991p-2;
constexpr double kP5 = 0x1.27616c94a07p-2;

// L(x) for the bits of a positive normal float (or a scaled subnormal's,
// as splitForLog takes them).
inline double powLog2(uint32_t bits) {
  const LogSplit x = splitForLog(bits);
  const double r = zmath::fma(x.z, kPowCells[x.cell].inverse, -1.0);  // |r| < 1/30
  const double y0 = kPowCells[x.cell].log2c + static_cast<double>(x.k);
  const double r2 = r * r;
  const double high = zmath::fma(kP5, r, kP4);
  const double middle = zmath::fma(kP3, r, kP2);
  const double r4 = r2 * r2;
  double q = zmath::fma(kP1, r, y0);
  q = zmath::fma(middle, r2, q);
  return zmath::fma(high, r4, q);
}

// 2^t for powf: exp2Kernel's table and cubic with every multiply-add fused,
// as glibc's powf evaluates them (the unfused sums of exp2Kernel part from
// them at a few t whose value lies next to a rounding midpoint, as for
// powf(0x1.afe6eep+36, -0x1.88f5c2p-5)).
inline double exp2KernelFused(double t) {
  double kd = t + kShift;  // t rounded to 32nds, k in the low bits
  const uint64_t ki = bitsOf(kd);
  kd -= kShift;
  const double r = t - kd;  // exact, |r| <= 1/64
  const double s = doubleOf(kFractionalPowers[ki % 32] + (ki << 47));  // 2^(k/32)
  const double z = zmath::fma(kE0, r, kE1);
  const double r2 = r * r;
  double y = zmath::fma(kE2, r, 1.0);
  y = zmath::fma(z, r2, y);
  return y * s;
}

// 0 for a y that is not an integer, 1 for an odd, 2 for an even one (y
// finite and non-zero).
inline int integerKind(uint32_t ybits) {
  const int e = static_cast<int>(ybits >> 23 & 0xff);
  if (e < 0x7f) return 0;
  if (e > 0x7f + 23) return 2;
  const uint32_t unit = 1u << (0x7f + 23 - e);
  if (ybits & (unit - 1)) return 0;
  return (ybits & unit) ? 1 : 2;
}

// True for a signaling NaN's bits.
inline bool isSignaling(uint32_t b) { return 2 * (b ^ 0x00400000u) > 2u * 0x7fc00000u; }

// True for ±0, ±inf and NaN.
inline bool zeroInfNan(uint32_t b) { return 2 * b - 1 >= 2u * 0x7f800000u - 1; }

}  // namespace detail

// x^y with the special values of C's powf: x^±0 = 1 and 1^y = 1 (NaN
// too), NaN for a negative x and a non-integer y, the sign of x for an odd
// integer y.
inline float powf(float x, float y) {
  using namespace detail;
  uint32_t ix = bitsOf(x);
  const uint32_t iy = bitsOf(y);
  bool negative = false;
  if (ix - 0x00800000u >= 0x7f800000u - 0x00800000u || zeroInfNan(iy)) {
    if (zeroInfNan(iy)) {
      // x^±0 and 1^y are 1, but for a signaling NaN (quieted).
      if (2 * iy == 0) return isSignaling(ix) ? floatOf(ix | 0x00400000u) : 1.0f;
      if (ix == 0x3f800000u) return isSignaling(iy) ? floatOf(iy | 0x00400000u) : 1.0f;
      // A NaN: x's if it is one, else y's, quieted (what x + y gives on
      // x86; ARM would prefer a signaling y to a quiet x).
      if (2 * ix > 2u * 0x7f800000u || 2 * iy > 2u * 0x7f800000u)
        return floatOf((2 * ix > 2u * 0x7f800000u ? ix : iy) | 0x00400000u);
      if (2 * ix == 2u * 0x3f800000u) return 1.0f;                      // (-1)^±inf
      if ((2 * ix < 2u * 0x3f800000u) == !(iy & 0x80000000u)) return 0.0f;  // |x|<1 ^ inf, |x|>1 ^ -inf
      return y * y;                                                     // +inf
    }
    if (zeroInfNan(ix)) {
      float x2 = x * x;                                                 // ±0 or inf, NaN
      if ((ix & 0x80000000u) && integerKind(iy) == 1) x2 = -x2;
      return (iy & 0x80000000u) ? 1.0f / x2 : x2;
    }
    // x and y finite and non-zero.
    if (ix & 0x80000000u) {
      const int kind = integerKind(iy);
      if (kind == 0) return floatOf(0xffc00000u);  // the invalid operation's NaN
      negative = kind == 1;
      ix &= 0x7fffffffu;
    }
    if (ix < 0x00800000u) {
      // Subnormal: scaled into the normal range (with denormals-are-zero
      // the product is 0, and the bits that follow are the library's too).
      ix = bitsOf(floatOf(ix) * 0x1p23f) & 0x7fffffffu;
      ix -= 23u << 23;
    }
  }
  const double t = static_cast<double>(y) * powLog2(ix);
  const uint64_t tb = bitsOf(t);
  if ((tb >> 47 & 0xffff) >= (bitsOf(126.0) >> 47)) {
    // |t| >= 126 (or so): overflow above the largest float's rounding
    // edge, underflow to 0 at or below -150.
    if (t > 0x1.fffffffd1d571p+6) return negative ? -__builtin_inff() : __builtin_inff();
    if (t <= -150.0) return negative ? -0.0f : 0.0f;
  }
  const float magnitude = static_cast<float>(exp2KernelFused(t));  // the one rounding
  return negative ? -magnitude : magnitude;
}

}  // namespace zmath
}  // namespace zelta
