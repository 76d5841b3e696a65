// A scope guard for the floating-point mode the objects run in.
#pragma once

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zeltatest {

// Flush-to-zero and denormals-are-zero for the life of one scope, as Pd runs:
// MXCSR bits 15 and 6 on x86, the FZ bit (24) of FPCR on arm64 and of FPSCR
// on 32-bit ARM, which flushes both inputs and results.
#if defined(__SSE__)
struct FlushToZero {
  unsigned saved = _mm_getcsr();
  explicit FlushToZero(bool on) { if (on) _mm_setcsr(saved | 0x8040u); }
  ~FlushToZero() { _mm_setcsr(saved); }
};
#elif defined(__aarch64__)
struct FlushToZero {
  uint64_t saved;
  explicit FlushToZero(bool on) {
    asm volatile("mrs %0, fpcr" : "=r"(saved)::"memory");
    if (on) asm volatile("msr fpcr, %0" ::"r"(saved | (1ull << 24)) : "memory");
  }
  ~FlushToZero() { asm volatile("msr fpcr, %0" ::"r"(saved) : "memory"); }
};
#elif defined(__arm__) && defined(__ARM_FP)
struct FlushToZero {
  uint32_t saved;
  explicit FlushToZero(bool on) {
    asm volatile("vmrs %0, fpscr" : "=r"(saved)::"memory");
    if (on) asm volatile("vmsr fpscr, %0" ::"r"(saved | (1u << 24)) : "memory");
  }
  ~FlushToZero() { asm volatile("vmsr fpscr, %0" ::"r"(saved) : "memory"); }
};
#else
struct FlushToZero {  // no flush mode known here: both runs are the same
  explicit FlushToZero(bool) {}
};
#endif

}  // namespace zeltatest
