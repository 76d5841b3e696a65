#include "processors/filters/Trebletilt.h"

namespace zelta {

ShelfSection HighShelf::section(float A, float c, float beta) {
  const float a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
  const float a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
  const float a2 = (A + 1.0f) - (A - 1.0f) * c - beta;
  const float b0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta);
  const float b1 = 2.0f * A * ((1.0f - A) - (A + 1.0f) * c);
  const float b2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta);
  const float r = 1.0f / a0;
  // The factor A stays in the numerator, so the output scale is 1 / a0 too.
  return {a1, a2, r, b0, b1, b2, r};
}

}  // namespace zelta
