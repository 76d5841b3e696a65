// What the cookbook biquads of this family share: the frequency scaling, the
// guards on the controls, and the reset of a filter memory that ran away.
#pragma once

#include <cmath>

#include "host/numeric.h"

namespace filters {

// Radians per sample for one hertz at a rate limited to 1..192000. The
// constant is 2π to six figures, used as written (not the float nearest 2π).
inline float radiansPerHertz(int samplingRate) {
  return 6.28319f / static_cast<float>(clampRate(samplingRate));
}

// The larger of value and least; a NaN control acts as least too.
inline float atLeast(float value, float least) { return value > least ? value : least; }

// Settings beyond the slider ranges (or above half the rate) can make the
// section unstable or feed it inf/NaN; a memory holding inf or NaN would
// then stay so for good. Starting again from silence lets the filter recover
// once the controls are sane again; finite memories are never touched.
inline void clearIfNotFinite(float (&memory)[3]) {
  if (std::isfinite(memory[0]) && std::isfinite(memory[1]) && std::isfinite(memory[2])) return;
  memory[0] = memory[1] = memory[2] = 0.0f;
}

}  // namespace filters
