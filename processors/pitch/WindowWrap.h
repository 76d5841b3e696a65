// The pitch shifter's tap wrap, in a header of its own so that
// proofs/libm_identities.cpp can check it against fmodf for every
// float sum.
#pragma once

#include <cmath>

namespace zelta {
namespace pitch {

// From this window on, every nonzero difference sum - window in the shortcut
// below is a normal float, which the flush-to-zero mode leaves as it is.
constexpr float kSmallestShortcutWindow = 0x1p-103f;

// The sum modulo the window by fmodf alone. A negative remainder is moved
// up by one window; where none is usable (see below) the result is 0.
inline float wrapByRemainder(float sum, float window) {
  const float r = fmodf(sum, window);
  if (r >= 0.0f && r < window) return r;
  if (r < 0.0f && window > 0.0f) {
    const float up = r + window;
    if (up < window) return up;
  }
  return 0.0f;
}

// The next tap position: the sum modulo the window. Inside the controls'
// ranges the sum is positive and the remainder already lies in [0, window).
// Values set by message may make the sum negative, which is moved up by one
// window, or leave no usable remainder (a step that is not finite, a sum
// that overflows, a window of 0): the tap then restarts at 0, so it never
// holds a NaN that the remainder would keep for ever.
inline float wrapIntoWindow(float sum, float window) {
  // The two cases of every sample in range, without fmodf (a loop of
  // data-dependent branches in glibc): a sum inside [0, window) is its own
  // remainder, and one in [window, 2 window) leaves sum - window, exact by
  // Sterbenz's lemma and so the very float fmodf returns (checked for every
  // float sum, with and without flush-to-zero, by
  // proofs/libm_identities.cpp).
  if (window >= kSmallestShortcutWindow) {
    if (sum >= 0.0f && sum < window) return sum;
    if (sum >= window && sum - window < window) return sum - window;
  }
  return wrapByRemainder(sum, window);
}

}  // namespace pitch
}  // namespace zelta
