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

}  // namespace detail
}  // namespace zmath
}  // namespace zelta
