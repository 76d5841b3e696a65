// Eight single-precision lanes in one AVX register, for the code that x86-64
// runs only where the processor has AVX (chosen at run time, never by a
// build flag), and the checks of what the processor runs. The helpers here
// carry no target attribute: a kernel calls them, and the wrappers of
// core/blocks/Widths.h, which carry it, compile them for AVX or AVX-512.
// No FMA: each lane of an operation is the same IEEE operation, rounded
// once, as the four-lane and scalar code does it, so the wide paths give
// the same bits.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ZELTA_HAS_LANES8 1

#include <cstdlib>
#include <cstring>

#include "core/numeric.h"

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

// AVX-512's thirty-two registers and sixteen-lane steps, run by onAvx512.
// Not on Windows, where GCC's alignment of the stack for the spills of
// wide registers is not to be relied on.
#if !defined(_WIN32)
#define ZELTA_HAS_LANES8_AVX512 1
#endif

namespace zelta {

typedef float Float8 __attribute__((vector_size(32)));

// ZELTA_FOUR_LANES in the environment keeps every object to four lanes, so
// that whole suites (the golden bits) can run both ways. Asked at each
// object's set-up, so that no state is shared between Pd instances.
inline bool wideLanesWanted() { return std::getenv("ZELTA_FOUR_LANES") == nullptr; }

// Whether this processor and its operating system run an instruction set:
// the compiler's own check (GCC's name) or, on macOS, whose libraries hold
// no __cpu_model for that check, the kernel's hw.optional.<Apple's name>.
#if defined(__APPLE__)
inline bool appleCpuHas(const char* name) {
  int value = 0;
  std::size_t size = sizeof value;
  return sysctlbyname(name, &value, &size, nullptr, 0) == 0 && value != 0;
}
#define ZELTA_CPU_HAS(gcc, apple) ::zelta::appleCpuHas("hw.optional." apple)
#else
// __builtin_cpu_init is idempotent, needed only before constructors ran.
#define ZELTA_CPU_HAS(gcc, apple) (__builtin_cpu_init(), __builtin_cpu_supports(gcc))
#endif

// True when this processor and its operating system run AVX code, for
// float lanes, and AVX2, for integer lanes too (unless kept to four).
inline bool haveLanes8() { return ZELTA_CPU_HAS("avx", "avx1_0") && wideLanesWanted(); }
// True when, besides, the processor and its operating system run AVX-512
// code with sixteen float lanes and its eight-lane forms, unless
// ZELTA_NO_AVX512 is in the environment (which keeps whole suites to the
// AVX code, as ZELTA_FOUR_LANES keeps them to four lanes).
inline bool haveLanes8Avx512() {
#if defined(ZELTA_HAS_LANES8_AVX512)
  return haveLanes8() && ZELTA_CPU_HAS("avx512f", "avx512f") &&
         ZELTA_CPU_HAS("avx512vl", "avx512vl") && std::getenv("ZELTA_NO_AVX512") == nullptr;
#else
  return false;
#endif
}
// AVX-512's doubleword and quadword forms, beside haveLanes8Avx512.
inline bool haveAvx512dq() { return ZELTA_CPU_HAS("avx512dq", "avx512dq"); }
inline bool haveIntegerLanes8() { return ZELTA_CPU_HAS("avx2", "avx2_0") && wideLanesWanted(); }

// Always inlined, so that they become the instructions of the wrapper
// they are compiled in.
#define ZELTA_LANES8_INLINE [[gnu::always_inline]] inline

ZELTA_LANES8_INLINE Float8 splat8(float v) { return Float8{v, v, v, v, v, v, v, v}; }

// Eight consecutive floats from any address, and back.
ZELTA_LANES8_INLINE Float8 load8(const float* at) {
  Float8 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
ZELTA_LANES8_INLINE void store8(float* at, Float8 v) { std::memcpy(at, &v, sizeof v); }

// Rows r[0..7] become columns: afterwards r[s] holds lane s of every row.
// Three steps of shuffles the unit does in one instruction each: pairs of
// rows interleaved, pairs of pairs, then the halves of the register.
ZELTA_LANES8_INLINE void transpose8(Float8 r[8]) {
  Float8 t[8], u[8];
  #pragma GCC unroll 8
  for (int k = 0; k < 8; k += 2) {
    t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  #pragma GCC unroll 8
  for (int k = 0; k < 8; k += 4) {
    u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) {
    r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// FiniteWatch in eight lanes, with the bound of the scalar watch it folds
// into: each lane's sum stays +-0 while every value noted in it was sound.
// Which lane a value goes to, and in what order, does not matter: a sum of
// +-0 and NaN is NaN exactly when one term is.
struct FiniteWatch8 {
  Float8 sum;
  Float8 scale;
  ZELTA_LANES8_INLINE void start(const FiniteWatch& like) {
    sum = splat8(0.0f);
    scale = splat8(like.scale);
  }
  ZELTA_LANES8_INLINE void note(Float8 v) { sum += (v * scale) * 0.0f; }
  // Two values on one add of the running sum.
  ZELTA_LANES8_INLINE void note(Float8 a, Float8 b) {
    sum += (a * scale) * 0.0f + (b * scale) * 0.0f;
  }
  // Folds the eight lanes into a scalar watch, halves added to halves.
  ZELTA_LANES8_INLINE void into(FiniteWatch& watch) const {
    const Float8 half = sum + __builtin_shufflevector(sum, sum, 4, 5, 6, 7, 4, 5, 6, 7);
    const Float8 quarter = half + __builtin_shufflevector(half, half, 2, 3, 2, 3, 2, 3, 2, 3);
    watch.merge(quarter[0] + quarter[1]);
  }
};

}  // namespace zelta

#endif
