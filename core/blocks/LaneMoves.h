// Moves of values between lanes, for kernels written once over a lane type
// V (float, Float4, Float8): no arithmetic, so no rounding, and no target
// attribute (inlined into a wrapper of core/blocks/Widths.h, they become
// that instruction set's shuffles).
#pragma once

#include "core/blocks/Lanes.h"
#include "core/blocks/Lanes8.h"

namespace zelta {

// Rows r[0 .. W - 1] of W lanes each become columns: afterwards r[s] holds
// lane s of every row. One lane is its own transpose.
template <class V>
[[gnu::always_inline]] inline void transposeLanes(V* r) {
  if constexpr (laneCount<V> == 4) {
    transpose4(r[0], r[1], r[2], r[3]);
#if defined(ZELTA_HAS_LANES8)
  } else if constexpr (laneCount<V> == 8) {
    transpose8(r);
#endif
  } else {
    static_assert(laneCount<V> == 1, "a transpose of one, four or eight lanes");
  }
}

// v with its first lane (the whole of a float) replaced by x.
template <class V>
[[gnu::always_inline]] inline V withFirstLane(V v, float x) {
  if constexpr (laneCount<V> == 1) {
    return x;
  } else {
    v[0] = x;
    return v;
  }
}

}  // namespace zelta
