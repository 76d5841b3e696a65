// A recursive value and its history: value[0] this sample's, value[1] the
// previous sample's, value[2] the one before (for a depth of 3). At the end
// of every sample each moves one place back; between blocks the current and
// the previous value are equal, so a block starts from last() and ends by
// settling on its last sample's value.
#pragma once

namespace zelta {

template <class T, int kDepth = 2>
struct Recent {
  static_assert(kDepth >= 2, "a current and a previous value at least");
  T value[kDepth];

  // The previous sample's value: where the next sample starts.
  T last() const { return value[1]; }
  // The sample before that (depth 3).
  T older() const { return value[2]; }
  // The end of a block whose last sample left v: current and previous v.
  void settle(T v) { value[0] = value[1] = v; }
  // The same with the one before too (depth 3).
  void settle(T v, T before) {
    value[0] = value[1] = v;
    value[kDepth - 1] = before;
  }
  void clear() {
    for (T& v : value) v = T{};
  }
  // Moves every value one place back: value[k] = value[k - 1], oldest first.
  void shift() {
    for (int k = kDepth - 1; k > 0; --k) value[k] = value[k - 1];
  }
};

}  // namespace zelta
