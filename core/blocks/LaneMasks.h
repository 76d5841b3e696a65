// Questions about a whole lane mask (the integer vector a lane-wise
// comparison gives: all ones where true, zero where false), for kernels
// written once over a lane type: four, eight or sixteen lanes.
#pragma once

#include <cstring>
#include <type_traits>

namespace zelta {

// True when some lane of the mask is set. Wider masks fold their halves
// together (one OR, no branch) down to four lanes, then the four.
template <class Mask>
[[gnu::always_inline]] inline bool anyLane(Mask m) {
  using Lane = std::remove_reference_t<decltype(m[0])>;
  constexpr int lanes = static_cast<int>(sizeof(Mask) / sizeof(Lane));
  static_assert(lanes >= 4, "masks of four lanes or more");
  if constexpr (lanes > 4) {
    typedef Lane Half __attribute__((vector_size(sizeof(Mask) / 2)));
    Half low, high;
    std::memcpy(&low, &m, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&m) + sizeof low, sizeof high);
    return anyLane(low | high);
  } else {
    return (m[0] | m[1] | m[2] | m[3]) != 0;
  }
}

// True when some lane of the mask is clear.
template <class Mask>
[[gnu::always_inline]] inline bool anyLaneClear(Mask m) {
  return anyLane(~m);
}

}  // namespace zelta
