// Four single-precision lanes, through the compilers' vector extensions:
// SSE on x86-64, NEON on arm, from the same code. Each lane of an operation
// is the scalar operation on that lane's values (one rounding per lane, no
// contraction under -ffp-contract=off), so lanes that run independent
// recursions side by side give each one the bits it has alone.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/numeric.h"

namespace zelta {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t UInt4 __attribute__((vector_size(16)));

// Sixteen lanes: one AVX-512 register, for kernels run by onAvx512.
typedef float Float16 __attribute__((vector_size(64)));

// For kernels written once over a lane type V (float, Float4, Float8,
// Float16): how many floats V holds, and V's loads, stores and broadcast.
// No target attribute: inlined into a wrapper of core/blocks/Widths.h,
// they become that instruction set's moves.
template <class V>
constexpr int laneCount = static_cast<int>(sizeof(V) / sizeof(float));

template <class V>
[[gnu::always_inline]] inline V loadLanes(const float* at) {
  V v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class V>
[[gnu::always_inline]] inline void storeLanes(float* at, V v) {
  std::memcpy(at, &v, sizeof v);
}
// A broadcast as a shuffle of lane 0, which GCC makes one instruction
// (shufps, vbroadcastss) at every width; filling the lanes one by one
// becomes an insert per lane where the value is computed in a loop.
template <class V>
[[gnu::always_inline]] inline V splatLanes(float x) {
  if constexpr (laneCount<V> == 1) {
    return x;
  } else {
    const V v = {x};
    if constexpr (laneCount<V> == 4) return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    else if constexpr (laneCount<V> == 8)
      return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    else return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

inline Float4 splat4(float v) { return Float4{v, v, v, v}; }
inline UInt4 splat4u(uint32_t v) { return UInt4{v, v, v, v}; }

// Four consecutive floats from any address, and back.
inline Float4 load4(const float* at) {
  Float4 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
inline void store4(float* at, Float4 v) { std::memcpy(at, &v, sizeof v); }

// Lane-wise: where a lane of `is` is all ones, that lane of a, else of b.
inline Float4 select4(Int4 is, Float4 a, Float4 b) {
  Int4 ai, bi;
  std::memcpy(&ai, &a, sizeof ai);
  std::memcpy(&bi, &b, sizeof bi);
  const Int4 r = (ai & is) | (bi & ~is);
  Float4 out;
  std::memcpy(&out, &r, sizeof out);
  return out;
}

// saturatingTruncate lane by lane: truncation toward zero, NaN to 0, beyond
// the int32 range its nearest end. Only in-range lanes are converted.
inline Int4 saturatingTruncate4(Float4 v) {
  const Int4 high = v >= splat4(2147483648.0f);
  const Int4 low = v < splat4(-2147483648.0f);
  const Int4 defined = (v == v) & ~high & ~low;  // not NaN, and in range
  const Float4 safe = select4(defined, v, splat4(0.0f));
  const Int4 t = __builtin_convertvector(safe, Int4);
  return (t & defined) | (high & Int4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}) |
         (low & Int4{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
}

// Rows a, b, c, d become columns: afterwards a holds the first lane of each
// row, b the second, and so on.
inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d) {
  const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);  // a0 b0 a1 b1
  const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);  // a2 b2 a3 b3
  const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// FiniteWatch in four lanes, with the bound of the scalar watch it folds
// into: each lane's sum stays +-0 while every value noted in it was sound.
struct FiniteWatch4 {
  Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
  Float4 scale = {1.0f, 1.0f, 1.0f, 1.0f};  // by default, inf and NaN alone
  FiniteWatch4() = default;
  explicit FiniteWatch4(const FiniteWatch& like) : scale(splat4(like.scale)) {}
  void note(Float4 v) { sum += (v * scale) * 0.0f; }
  // Folds the four lanes into a scalar watch.
  void into(FiniteWatch& watch) const {
    for (int k = 0; k < 4; ++k) watch.merge(sum[k]);
  }
};

}  // namespace zelta
