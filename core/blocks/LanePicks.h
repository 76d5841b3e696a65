// Lane operations for reading a line at many places at once, for kernels
// written over a lane type V (Float4, Float8, Float16): short rows of
// memory turned into columns, two vectors interleaved into memory, and
// lanes picked out of registers by index. Written with GCC's generic vector
// operations and no target attribute, so that a kernel may call them:
// inlined into a wrapper of core/blocks/Widths.h they become that
// instruction set's loads, shuffles and permutes (AVX-512's two-register
// permute for a pick out of sixteen-lane registers); elsewhere the same
// source is the portable form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/blocks/Lanes.h"

namespace zelta {

// The 32-bit integer lanes beside float lanes V (what a comparison gives),
// their unsigned form, and the float lanes of half of V.
template <class V>
using SignedLanes = decltype(V{} < V{});
template <class V>
struct LaneTypes {
  typedef uint32_t Unsigned __attribute__((vector_size(sizeof(V))));
  typedef float Half __attribute__((vector_size(sizeof(V) / 2)));
};
template <class V>
using UnsignedLanes = typename LaneTypes<V>::Unsigned;
template <class V>
using HalfLanes = typename LaneTypes<V>::Half;

// a < b ? a : b lane by lane (a NaN in a gives b): one minimum instruction
// on SSE, AVX and AVX-512 (where b is a known constant GCC may rather
// compare and blend: keepInRegister(b) before the loop keeps it one).
template <class V>
[[gnu::always_inline]] inline V lesserLanes(V a, V b) {
  return a < b ? a : b;
}

// Keeps GCC from folding v back into the constant it was made from (and so
// from making it again inside a loop that uses it, where it stays in a
// register otherwise).
template <class V>
[[gnu::always_inline]] inline void keepInRegister(V& v) {
// Clang needs no such help, and takes no register constraint for a vector
// wider than the function's own instruction set.
#if defined(__clang__)
  (void)v;
#elif defined(__x86_64__) || defined(__i386__)
  __asm__("" : "+v"(v));
#elif defined(__aarch64__)
  __asm__("" : "+w"(v));
#else
  (void)v;
#endif
}

// x in every lane, as one broadcast: where splatLanes' value is stored
// into a struct or built beside other splats, GCC may build it lane by
// lane (or pairs of floats at a time, through memory); from a vector it
// cannot see into, the shuffle of lane 0 stays one instruction.
template <class V>
[[gnu::always_inline]] inline V broadcastLanes(float x) {
  V v = {x};
  keepInRegister(v);
  if constexpr (laneCount<V> == 4) return __builtin_shufflevector(v, v, 0, 0, 0, 0);
  else if constexpr (laneCount<V> == 8) return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
  else return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Two vectors of half of V's lanes, one after the other.
template <class V>
[[gnu::always_inline]] inline V joinLanes(HalfLanes<V> low, HalfLanes<V> high) {
  if constexpr (laneCount<V> == 16) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                   15);
  } else if constexpr (laneCount<V> == 8) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
  } else {
    static_assert(laneCount<V> == 4, "joinLanes: four, eight or sixteen lanes");
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
  }
}

// The lower and upper half of V's lanes.
template <class V>
[[gnu::always_inline]] inline HalfLanes<V> lowerLanes(V v) {
  HalfLanes<V> h;
  std::memcpy(&h, &v, sizeof h);
  return h;
}
template <class V>
[[gnu::always_inline]] inline HalfLanes<V> upperLanes(V v) {
  HalfLanes<V> h;
  std::memcpy(&h, reinterpret_cast<const char*>(&v) + sizeof h, sizeof h);
  return h;
}

// a0 b0 a1 b1 ... into memory from `at` (twice V's lanes of floats).
template <class V>
[[gnu::always_inline]] inline void storeInterleaved(float* at, V a, V b) {
  if constexpr (laneCount<V> == 8) {
    storeLanes(at, __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
    storeLanes(at + 8, __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15));
  } else {
    static_assert(laneCount<V> == 4, "storeInterleaved: four or eight lanes");
    storeLanes(at, __builtin_shufflevector(a, b, 0, 4, 1, 5));
    storeLanes(at + 4, __builtin_shufflevector(a, b, 2, 6, 3, 7));
  }
}

// The two halves of sixteen lanes interleaved, x0 x8 x1 x9 ...: what
// storeInterleaved would store of them, in one register.
[[gnu::always_inline]] inline Float16 interleaveHalves(Float16 x) {
  return __builtin_shufflevector(x, x, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Four floats from each of base + stride * at[k], k < lanes of V, as
// columns: afterwards lane k of column[r] is float r of row k.
//
// The row indices go out of their vector lanes through memory, which the
// empty asm keeps GCC from turning into lane extractions, one instruction
// each, where a load of each is as fast.
template <class V>
[[gnu::always_inline]] inline void loadColumns4(const float* base, std::size_t stride,
                                                UnsignedLanes<V> indices, V (&column)[4]) {
  UnsignedLanes<V> at = indices;
  __asm__("" : "+m"(at));
  const auto row = [&](int k) __attribute__((always_inline)) {
    return loadLanes<Float4>(base + stride * at[k]);
  };
  if constexpr (laneCount<V> == 8) {
    // Row k beside row k + 4 in one register; then each half transposed
    // as four rows are (the unit's in-lane unpacks and shuffles).
    V r[4];
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) r[k] = joinLanes<V>(row(k), row(k + 4));
    const V t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const V t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const V t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const V t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    column[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    column[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    column[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    column[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  } else {
    static_assert(laneCount<V> == 4, "loadColumns4: four or eight lanes");
    column[0] = row(0), column[1] = row(1), column[2] = row(2), column[3] = row(3);
    transpose4(column[0], column[1], column[2], column[3]);
  }
}

// Lane k: lane index[k] of the lanes of low followed by those of high
// (index[k] taken modulo twice V's lanes). AVX-512's two-register permute.
template <class V>
[[gnu::always_inline]] inline V pickLanes(V low, V high, SignedLanes<V> index) {
#if defined(__clang__)
  // Clang has no permute by a variable index vector: lane by lane.
  V out;
  for (int k = 0; k < laneCount<V>; ++k) {
    const int j = index[k] & (2 * laneCount<V> - 1);
    out[k] = j < laneCount<V> ? low[j] : high[j - laneCount<V>];
  }
  return out;
#else
  return __builtin_shuffle(low, high, index);
#endif
}

// The same out of four registers' lanes, r0's first (index[k] modulo four
// times V's lanes): a pick from each pair, and the second pair's where the
// index is in its half.
template <class V>
[[gnu::always_inline]] inline V pickLanes(V r0, V r1, V r2, V r3, SignedLanes<V> index) {
  const SignedLanes<V> second = (index & (2 * laneCount<V>)) != 0;
  return second ? pickLanes(r2, r3, index) : pickLanes(r0, r1, index);
}

}  // namespace zelta
