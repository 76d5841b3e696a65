// powf(10, x): 10^x as 2^(x·L), L a double near log2 10, through exp2f's
// table and cubic in double precision, rounded to float once.
//
// L is not the double nearest log2 10 but the one that glibc 2.36's powf
// arrives at for a base of 10 (its logarithm is accurate to about 2^-41,
// not to the last bit); fitted to that powf's results, and then checked
// against it for every float exponent by proofs/own_maths. With the nearest
// double instead, a few hundred thousand exponents round the other way.
#pragma once

#include "core/math/exp.h"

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

}  // namespace zmath
}  // namespace zelta
