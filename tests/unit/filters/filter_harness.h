// Shared by the filter tests: test signals and steady-state gain
// measurements of a filter in its rig.
#pragma once

#include <cmath>
#include <vector>

#include "tests/unit/support/rig.h"

namespace filtertest {

// A filter under test: its controls by name, its signal run in blocks.
template <class P>
using Filter = Rig<P>;

inline std::vector<float> sine(double omega, std::size_t length) {
  std::vector<float> signal(length);
  for (std::size_t n = 0; n < length; ++n) signal[n] = static_cast<float>(std::sin(omega * n));
  return signal;
}

// The cutoff or corner in radians per sample, as the filters form it.
inline float radians(float hertz, int rate) { return 6.28319f / static_cast<float>(rate) * hertz; }

// Amplitude of the sinusoid of omega radians per sample in output[from..]:
// a least-squares fit of a sin + b cos, exact for any window length.
inline double amplitudeAt(const std::vector<float>& output, double omega, std::size_t from) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t n = from; n < output.size(); ++n) {
    const double s = std::sin(omega * n), c = std::cos(omega * n);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += output[n] * s;
    yc += output[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::hypot(a, b);
}

// Steady-state gain for a sine of omega radians per sample, after settle
// samples.
template <class P>
double gainAt(Filter<P>& filter, double omega, std::size_t settle) {
  return amplitudeAt(filter.run(sine(omega, settle + 4096)), omega, settle);
}

// Steady-state gains at DC (a constant 1) and at half the rate (+1, -1, ...).
template <class P>
double gainAtDc(Filter<P>& filter, std::size_t settle) {
  return filter.run(std::vector<float>(settle, 1.0f)).back();
}
template <class P>
double gainAtNyquist(Filter<P>& filter, std::size_t settle) {
  std::vector<float> input(settle | 1u);  // odd length: the last sample is +1
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = n % 2 ? -1.0f : 1.0f;
  return filter.run(input).back();
}

inline double decibels(double gain) { return 20.0 * std::log10(std::fabs(gain)); }

}  // namespace filtertest
