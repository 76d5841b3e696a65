// The sine of the compander's gain curve, sin(1.5708 F min(1 / F, E)).
#pragma once

#include <cmath>

#include "core/math/maths.h"

namespace zelta {
namespace dynamics {

// From an envelope E of 1 / F up, the angle is 1.5708 F (1 / F): within a
// few ulps of 1.5708, where the sine is flat. sinf gives exactly 1 for every
// float from kCrestLow to kCrestHigh (the unit tests check each of them), so
// the call is left out there; with Factor moving, the angle is a new one
// every sample and would otherwise cost a call each.
constexpr float kCrestLow = 1.5707f;
constexpr float kCrestHigh = 1.5709f;

inline float curveSine(float angle) {
  return angle >= kCrestLow && angle <= kCrestHigh ? 1.0f : zmath::sinf(angle);
}

}  // namespace dynamics
}  // namespace zelta
