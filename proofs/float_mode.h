// The floating-point mode of the proofs' second sweep: flush-to-zero and
// denormals-are-zero (MXCSR bits 15 and 6), for one thread, until the end
// of the scope, where the mode it found comes back.
#pragma once

#include <xmmintrin.h>

namespace proofs {

class FlushToZero {
 public:
  explicit FlushToZero(bool on) : saved_(_mm_getcsr()) {
    if (on) _mm_setcsr(saved_ | 0x8040u);
  }
  ~FlushToZero() { _mm_setcsr(saved_); }
  FlushToZero(const FlushToZero&) = delete;
  FlushToZero& operator=(const FlushToZero&) = delete;

 private:
  unsigned saved_;
};

}  // namespace proofs
