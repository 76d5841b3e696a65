// Basstilt: low-shelving equaliser. Lifts or cuts everything below "Freq"
// by "Gain" dB (half of it at Freq itself); 0 dB at half the rate.
#pragma once

#include "processors/filters/Shelf.h"

namespace zelta {

struct LowShelf {
  static constexpr float kFreqMax = 10000.0f;
  // A = 10^(gain/40), c = cos ω, beta = 2 sqrt(A) α.
  static ShelfSection section(float A, float c, float beta);
};

class Basstilt final : public Shelf<LowShelf> {};

}  // namespace zelta
