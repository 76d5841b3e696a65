// Bit tests shared by zelta's own single-precision maths (the bit views
// themselves are core/numeric.h's).
#pragma once

#include <cstdint>

#include "core/numeric.h"

namespace zelta {
namespace zmath {
namespace detail {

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
