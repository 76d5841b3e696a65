// A delay line of power-of-two length, addressed by a running 32-bit
// position through a mask: any position, however it wraps, names a slot
// inside the line, and the line's length divides the position's 2^32 wrap,
// so a position that wraps keeps every distance between slots.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelta {

// The slots of a line that lives elsewhere (several strings share one
// array): the first slot and the mask, length - 1.
struct LineSlice {
  float* slot;
  uint32_t mask;

  void write(uint32_t position, float value) const { slot[position & mask] = value; }
  float read(uint32_t position) const { return slot[position & mask]; }
  // The value written `back` samples before position.
  float behind(uint32_t position, uint32_t back) const { return slot[(position - back) & mask]; }
  // True when the n slots from position on lie in one run, not wrapping.
  bool runs(uint32_t position, uint32_t n) const { return (position & mask) <= mask + 1 - n; }
  // Copies the n values at positions first, first + 1, ... (wrapping) out of
  // the line, or into it: four at a time within one run (a short loop, where
  // a memcpy of a run this size costs its set-up many times over).
  void copyOut(uint32_t first, int n, float* into) const {
    const uint32_t at = first & mask;
    const int head = mask + 1 - at < static_cast<uint32_t>(n) ? static_cast<int>(mask + 1 - at) : n;
    copyRun(slot + at, head, into);
    copyRun(slot, n - head, into + head);
  }
  void copyIn(uint32_t first, int n, const float* from) const {
    const uint32_t at = first & mask;
    const int head = mask + 1 - at < static_cast<uint32_t>(n) ? static_cast<int>(mask + 1 - at) : n;
    copyRun(from, head, slot + at);
    copyRun(from + head, n - head, slot);
  }
  static void copyRun(const float* from, int n, float* to) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      float four[4];
      std::memcpy(four, from + i, sizeof four);
      std::memcpy(to + i, four, sizeof four);
    }
    for (; i < n; ++i) to[i] = from[i];
  }
};

// A line that holds its own kSlots slots (a power of two).
template <uint32_t kSlots>
struct DelayLine {
  static_assert(kSlots > 0 && (kSlots & (kSlots - 1)) == 0, "a power of two");
  static constexpr uint32_t kMask = kSlots - 1;

  float slot[kSlots];

  void clear() {
    for (float& s : slot) s = 0.0f;
  }
  LineSlice slice() { return {slot, kMask}; }
  void write(uint32_t position, float value) { slot[position & kMask] = value; }
  float read(uint32_t position) const { return slot[position & kMask]; }
  float behind(uint32_t position, uint32_t back) const { return slot[(position - back) & kMask]; }
  bool runs(uint32_t position, uint32_t n) const { return (position & kMask) <= kSlots - n; }
  void copyOut(uint32_t first, int n, float* into) const {
    LineSlice{const_cast<float*>(slot), kMask}.copyOut(first, n, into);
  }
  void copyIn(uint32_t first, int n, const float* from) { slice().copyIn(first, n, from); }
};

}  // namespace zelta
