#include "processors/filters/Basstilt.h"

namespace zelta {

ShelfSection LowShelf::section(float A, float c, float beta) {
  const float a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
  const float a1 = 2.0f * ((1.0f - A) - (A + 1.0f) * c);
  const float a2 = (A + 1.0f) + (A - 1.0f) * c - beta;
  // The numerator without its factor A, which goes into the output scale.
  const float b0 = (A + 1.0f) - (A - 1.0f) * c + beta;
  const float b1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
  const float b2 = (A + 1.0f) - (A - 1.0f) * c - beta;
  return {a1, a2, 1.0f / a0, b0, b1, b2, A / a0};
}

}  // namespace zelta
