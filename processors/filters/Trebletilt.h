// Trebletilt: high-shelving equaliser. Lifts or cuts everything above "Freq"
// by "Gain" dB (half of it at Freq itself); 0 dB at DC.
#pragma once

#include "processors/filters/Shelf.h"

namespace zelta {

struct HighShelf {
  static constexpr float kFreqMax = 20000.0f;
  // A = 10^(gain/40), c = cos ω, beta = 2 sqrt(A) α.
  static ShelfSection section(float A, float c, float beta);
};

class Trebletilt final : public Shelf<HighShelf> {};

}  // namespace zelta
