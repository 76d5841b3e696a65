// Bit views shared by zelta's own single-precision maths.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelta {
namespace zmath {
namespace detail {

inline uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline float floatOf(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
inline double doubleOf(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The top 12 bits of a float's magnitude (exponent and first 4 mantissa
// bits): cheap range tests.
inline uint32_t top12(float v) { return bitsOf(v) >> 20 & 0x7ff; }

// True when a double whose float is normal lies within 2^16 of its own ulps
// of a midpoint between two floats (its 29 bits below the float's last one
// near 0x10000000): the only values at which a difference of a few ulps in
// the double can change the float. Listed exceptions are looked up only
// then, so the common case pays one test.
inline bool nearFloatMidpoint(double y) {
  const uint32_t below = static_cast<uint32_t>(bitsOf(y)) & 0x1fffffffu;
  return below - (0x10000000u - 0x10000u) < 0x20000u;
}

}  // namespace detail
}  // namespace zmath
}  // namespace zelta
