// a·b + c rounded once, the same on every platform.
//
// glibc's fma and the multiply-add instruction of arm64 round once, as IEEE
// says; MinGW-w64's fma, on Windows, evaluates in x87 extended precision
// and so rounds twice, which moves the last bit of about one result in a
// thousand. Where the platform's is not known to be exact, zelta computes
// its own: the product split exactly into two doubles (Dekker), c added to
// its high part exactly (Knuth), the two small parts summed with rounding
// to odd, and the whole rounded to nearest once. Rounding the small sum to
// odd keeps a sticky last bit, so the final rounding to nearest sees on
// which side of a midpoint the exact value lies (Boldo and Melquiond,
// "Emulation of FMA and correctly rounded sums: proved algorithms using
// rounding to odd", 2008). Valid while no partial result overflows or
// falls below 2^-969, as everywhere zelta's maths uses it.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/numeric.h"

#if defined(__GLIBC__) || defined(__aarch64__)
#define ZELTA_LIBRARY_FMA_IS_EXACT 1
#endif

namespace zelta {
namespace zmath {
namespace detail {

// x + y = s + e exactly, s the rounded sum (Knuth's two-sum).
inline void exactSum(double x, double y, double& s, double& e) {
  s = x + y;
  const double yPart = s - x;
  const double xPart = s - yPart;
  e = (x - xPart) + (y - yPart);
}

// a·b = p + e exactly, p the rounded product (Dekker's, with Veltkamp's
// split of each factor into halves of 26 bits).
inline void exactProduct(double a, double b, double& p, double& e) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ta = kSplit * a, tb = kSplit * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// x + y rounded to odd: the rounded-to-nearest sum where it is exact, else
// whichever of the two doubles around the exact sum has an odd last bit.
inline double sumRoundedToOdd(double x, double y) {
  double s, e;
  exactSum(x, y, s, e);
  if (e == 0.0) return s;
  const uint64_t b = bitsOf(s);
  if (b & 1u) return s;
  // The exact sum lies beyond s in the direction of e: one step that way.
  return doubleOf((e > 0.0) == (s > 0.0) ? b + 1u : b - 1u);
}

inline double ownFma(double a, double b, double c) {
  double high, low;
  exactProduct(a, b, high, low);
  double sum, error;
  exactSum(c, high, sum, error);
  return sum + sumRoundedToOdd(error, low);
}

}  // namespace detail

// a·b + c with one rounding.
inline double fma(double a, double b, double c) {
#if defined(ZELTA_LIBRARY_FMA_IS_EXACT)
  return std::fma(a, b, c);
#else
  return detail::ownFma(a, b, c);
#endif
}

}  // namespace zmath
}  // namespace zelta
