// The sweep oscillator of Vocaglide: a sine/cosine pair rotated by a fixed
// step angle every sample, started at sine 0, cosine 1 by a one-sample pulse.
#pragma once

#include <cmath>

namespace zelta {
namespace wah {

// The pair of one block, held in locals.
struct SweepOscillator {
  float sine;
  float cosine;
  int started;  // the start pulse one sample back: 0 only before the first sample

  // One sample: rotate by the step angle whose sine is s and cosine k.
  void rotate(float s, float k) {
    const float nextSine = k * sine + s * cosine;
    // 1 − started injects the cosine 1 on the first sample.
    const float nextCosine = (1.0f - static_cast<float>(started)) + k * cosine - s * sine;
    started = 1;
    sine = nextSine;
    cosine = nextCosine;
  }

  // The rounding of s, k and the products makes the pair's amplitude drift
  // exponentially (about +1.5 % per million samples at 48 kHz and 4 Hz), so
  // over hours the sweep would leave its range. Called once per block: when
  // the squared amplitude is off by more than kTolerance (the amplitude by
  // about 1 %) the pair is scaled back to amplitude 1; until then it is the
  // plain rotation, bit for bit: for 0..12 Hz that lasts at least about
  // 250000 samples (over 5 s at 48 kHz). A pair made non-finite (by a
  // non-finite frequency) restarts at sine 0, cosine 1 on the next sample.
  static constexpr float kTolerance = 0.02f;
  void holdAmplitude() {
    if (!started) return;  // not running yet: nothing to correct
    const float power = sine * sine + cosine * cosine;
    if (std::fabs(power - 1.0f) <= kTolerance) return;
    if (std::isfinite(power) && power > 0.0f) {
      const float scale = 1.0f / sqrtf(power);
      sine *= scale;
      cosine *= scale;
    } else {
      sine = cosine = 0.0f;
      started = 0;
    }
  }
};

}  // namespace wah
}  // namespace zelta
