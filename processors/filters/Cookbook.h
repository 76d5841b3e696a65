// What the cookbook biquads of this family share: the frequency scaling, the
// guards on the controls, and the reset of a filter memory that ran away.
#pragma once

#include <cmath>

#include "core/blocks/Lanes.h"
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

// One block of a direct-form-II section, in passes of up to kPass samples:
// first the recursion v[n] = next(x[n], v[n-1], v[n-2]) alone, so that its
// chain of dependent operations carries as few others as it can (two
// samples a step, with no register moves between them); then the numerator
// y[n] = numerator(v[n-2], v[n-1], v[n]), four samples at a time in lanes,
// each lane the scalar operations. memory holds v[n], v[n-1], v[n-2] as
// the block before left them; in and out may be the same buffer.
constexpr int kPass = 64;

template <class Next, class Numerator>
inline void runSection(int count, const float* in, float* out, float (&memory)[3], Next next,
                       Numerator numerator) {
  float v[kPass + 2];  // [0] and [1]: v[n-2] and v[n-1] of the pass's first sample
  v[0] = memory[2];
  v[1] = memory[1];
  for (int start = 0; start < count; start += kPass) {
    const int m = count - start < kPass ? count - start : kPass;
    const float* x = in + start;
    float* y = out + start;
    float v1 = v[1];
    float v2 = v[0];
    int i = 0;
    for (; i + 2 <= m; i += 2) {
      const float va = next(x[i], v1, v2);
      const float vb = next(x[i + 1], va, v1);
      v[i + 2] = va;
      v[i + 3] = vb;
      v2 = va;
      v1 = vb;
    }
    if (i < m) v[i + 2] = next(x[i], v1, v2);
    for (i = 0; i + 4 <= m; i += 4) store4(y + i, numerator(load4(v + i), load4(v + i + 1), load4(v + i + 2)));
    for (; i < m; ++i) y[i] = numerator(v[i], v[i + 1], v[i + 2]);
    v[0] = v[m];
    v[1] = v[m + 1];
  }
  // As a sample-by-sample loop leaves them: v[n] twice, then v[n-1].
  memory[0] = v[1];
  memory[1] = v[1];
  memory[2] = v[0];
}

}  // namespace filters
}  // namespace zelta
