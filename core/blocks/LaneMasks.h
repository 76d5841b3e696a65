// Questions about a whole lane mask (the integer vector a lane-wise
// comparison gives: all ones where true, zero where false), for kernels
// written once over a lane type: four, eight or sixteen lanes.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zelta {

// True when some lane of the mask is set. Wider masks fold their halves
// together (one OR, no branch) down to 128 bits, whose two 64-bit halves
// are then tested at once: fewer moves than taking out each lane.
template <class Mask>
[[gnu::always_inline]] inline bool anyLane(Mask m) {
  using Lane = std::remove_reference_t<decltype(m[0])>;
  static_assert(sizeof(Mask) >= 16, "masks of 128 bits or more");
  if constexpr (sizeof(Mask) > 16) {
    typedef Lane Half __attribute__((vector_size(sizeof(Mask) / 2)));
    Half low, high;
    std::memcpy(&low, &m, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&m) + sizeof low, sizeof high);
    return anyLane(low | high);
  } else {
    uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }
}

// True when some lane of the mask is clear.
template <class Mask>
[[gnu::always_inline]] inline bool anyLaneClear(Mask m) {
  return anyLane(~m);
}

}  // namespace zelta
