// FiniteWatch (core/numeric.h) in the lanes of V (float, Float4, Float8,
// Float16), for kernels written once over a lane type, with the bound of
// the scalar watch it folds into: each lane's sum stays +-0 while every
// value noted in it was sound. Which lane a value goes to, and in what
// order, does not matter: a sum of +-0 and NaN is NaN exactly when one
// term is.
#pragma once

#include <cstring>

#include "core/blocks/Lanes.h"
#include "core/numeric.h"

namespace zelta {

template <class V>
struct FiniteWatchLanes {
  V sum;
  V scale;
  [[gnu::always_inline]] explicit FiniteWatchLanes(const FiniteWatch& like)
      : sum(splatLanes<V>(0.0f)), scale(splatLanes<V>(like.scale)) {}
  [[gnu::always_inline]] void note(V v) { sum += (v * scale) * 0.0f; }
  // Two values on one add of the running sum.
  [[gnu::always_inline]] void note(V a, V b) { sum += (a * scale) * 0.0f + (b * scale) * 0.0f; }
  // Folds the lanes into a scalar watch, halves added to halves (a short
  // chain of adds).
  [[gnu::always_inline]] void into(FiniteWatch& watch) const {
    if constexpr (laneCount<V> == 1) {
      watch.merge(sum);
    } else {
      float lanes[laneCount<V>];
      std::memcpy(lanes, &sum, sizeof lanes);
#pragma GCC unroll 16
      for (int half = laneCount<V> / 2; half >= 1; half /= 2) {
#pragma GCC unroll 16
        for (int k = 0; k < half; ++k) lanes[k] += lanes[k + half];
      }
      watch.merge(lanes[0]);
    }
  }
};

}  // namespace zelta
