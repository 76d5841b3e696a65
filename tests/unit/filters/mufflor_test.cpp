// Mufflor: the cookbook low-pass, gain 1 at DC and Q at the cutoff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "processors/filters/Mufflor.h"
#include "tests/unit/filters/filter_harness.h"

using namespace zelta;

using filtertest::Filter;

// Checks the low-pass from outside: the controls it declares, its steady gain at two known points,
// and its slope. Each measurement sets the controls on a fresh filter, runs a signal until the
// start-up transient has faded, and compares the remaining gain with theory. The declarations are
// compared as one ordered list, so a changed range or swapped control fails.
TEST(Mufflor, DeclaresFreqAndQWithTheirMetadata) {
  EXPECT_EQ(Filter<Mufflor>(44100).registry.calls, (std::vector<std::string>{
                                                       "vbox 0x00",
                                                       "declare QEV PARAMETER_B",
                                                       "declare style knob",
                                                       "hslider Freq 1000 100 10000 1",
                                                       "declare QEV PARAMETER_C",
                                                       "declare style knob",
                                                       "hslider Q 1 0.01 100 0.01",
                                                       "close",
                                                   }));
}

TEST(Mufflor, GainIsOneAtDcAndQAtTheCutoff) {
  struct Case {
    int rate;
    float freq;
    float q;
  };
  const Case cases[] = {
      {44100, 1000, 1},   {44100, 1000, 0.707f}, {44100, 1000, 5},   {44100, 300, 100},
      {44100, 10000, 1},  {44100, 1000, 0.05f},  {48000, 5000, 0.5f}, {48000, 200, 2},
      {192000, 2000, 10}, {192000, 20000, 0.3f},
  };
  for (const Case& c : cases) {
    // High Q rings for about 2Q/omega samples, low Q leaves a slow real pole of about 1/(Q omega).
    // At 1000 Hz, 44100 and Q 0.05 the second rules: 140 samples, so settle is about 3800.
    const double omega = filtertest::radians(c.freq, c.rate);
    // Twenty time constants of the slower pole.
    const auto settle = static_cast<std::size_t>(
        20.0 * std::max(2.0 * c.q / omega, 1.0 / (c.q * omega)) + 1000.0);
    Filter<Mufflor> dc(c.rate), tone(c.rate);
    for (Filter<Mufflor>* f : {&dc, &tone}) {
      f->control("Freq") = c.freq;
      f->control("Q") = c.q;
    }
    const std::string what = std::to_string(c.freq) + " Hz, Q " + std::to_string(c.q) + " at " +
                             std::to_string(c.rate) + " Hz";
    EXPECT_NEAR(filtertest::gainAtDc(dc, settle), 1.0, 1e-4) << "DC gain, " << what;
    // Dividing by Q makes the tolerance relative: Q 100 may be off by 0.1, Q 0.05 only by 0.00005.
    EXPECT_NEAR(filtertest::gainAt(tone, omega, settle) / c.q, 1.0, 1e-3)
        << "gain at the cutoff over Q, " << what;
  }
}

TEST(Mufflor, FallsOffAboveTheCutoff) {
  // Two poles: about -12 dB per octave well above the cutoff.
  Filter<Mufflor> octave3(44100), octave4(44100);
  for (Filter<Mufflor>* f : {&octave3, &octave4}) f->control("Freq") = 500;
  // 4000 Hz is 8 times the cutoff, and 40 log10(8) is about 36 dB. The next octave has only an
  // upper bound, because the slope steepens towards half the rate.
  const double g3 = filtertest::gainAt(octave3, filtertest::radians(4000, 44100), 4096);
  const double g4 = filtertest::gainAt(octave4, filtertest::radians(8000, 44100), 4096);
  EXPECT_NEAR(filtertest::decibels(g3), -36.0, 1.5) << "three octaves above the cutoff";
  EXPECT_LT(filtertest::decibels(g4), filtertest::decibels(g3) - 10.0) << "one octave further";
}
