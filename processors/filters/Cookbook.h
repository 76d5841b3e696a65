// What the cookbook biquads of this family share: the frequency scaling, the
// guards on the controls, and the reset of a filter memory that ran away.
#pragma once

#include <cmath>

#include "core/math/maths.h"
#include "core/numeric.h"

namespace zelta {
namespace filters {

// Radians per sample for one hertz at a rate limited to 1..192000. The
// constant is 2π to six figures, used as written (not the float nearest 2π).
inline float radiansPerHertz(int samplingRate) {
  return 6.28319f / static_cast<float>(clampRate(samplingRate));
}

// The larger of value and least; a NaN control acts as least too.
inline float atLeast(float value, float least) { return value > least ? value : least; }

// The corner at 0.99 pi radians per sample, just below half the rate.
constexpr float kEdgeRadians = 3.1101767f;

// s = sin omega and c = cos omega of a corner. A corner at or above
// kEdgeRadians (just below half the rate) takes the coefficients of
// kEdgeRadians itself: above half the rate the cookbook sections fold back
// to a low corner or put their poles outside the unit circle, so a Freq
// swept past the limit (easily done at low rates, where the slider reaches
// beyond the rate) would jump down or blow up. This way the corner rises
// with Freq up to the limit and stays there, for any Freq up to infinity;
// every corner below the limit is used as it is.
inline void cornerSinCos(float omega, float& s, float& c) {
  zmath::sincosf(omega < kEdgeRadians ? omega : kEdgeRadians, &s, &c);
}

// Settings beyond the slider ranges (an infinite Freq, say) can feed the
// section inf or NaN; a memory holding inf or NaN would then stay so for
// good. Starting again from silence lets the filter recover once the
// controls are sane again; finite memories are never touched.
inline void clearIfNotFinite(float (&memory)[3]) {
  if (std::isfinite(memory[0]) && std::isfinite(memory[1]) && std::isfinite(memory[2])) return;
  memory[0] = memory[1] = memory[2] = 0.0f;
}

}  // namespace filters
}  // namespace zelta
