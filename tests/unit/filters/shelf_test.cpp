// Trebletilt and Basstilt: the cookbook shelves, mirror images of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "processors/filters/Basstilt.h"
#include "processors/filters/Trebletilt.h"
#include "tests/unit/filters/filter_harness.h"

using namespace zelta;

using filtertest::decibels;
using filtertest::Filter;

namespace {

// Checks both shelves with shared templates, so the two filters face the same settings and
// tolerances. One part compares the controls each declares with an expected list; the other
// measures gain in dB at DC, at the corner and at half the rate, where theory gives exact values.
// Two further checks compare the shelves with each other and with the plain input at 0 dB. Every
// measurement starts from a fresh filter, since a run leaves memory behind.
template <class P>
std::vector<std::string> tree() {
  // The rig is a temporary that dies with this statement, so the list must be returned by value.
  return Filter<P>(44100).registry.calls;
}

// The top of the Freq slider is the only difference allowed between the two shelves' declarations.
std::vector<std::string> expectedTree(const char* freqMax) {
  return {
      "vbox 0x00",
      "declare QEV PARAMETER_B",
      "declare style knob",
      std::string("hslider Freq 1000 100 ") + freqMax + " 1",
      "declare QEV PARAMETER_A",
      "declare style knob",
      "declare unit dB",
      "hslider Gain 0 -10 10 0.1",
      "declare QEV PARAMETER_C",
      "declare style knob",
      "hslider Q 1 0.01 100 0.01",
      "close",
  };
}

// The rows below fill this by position, so the field order matters: swapping gain and q would
// still compile.
struct Setting {
  int rate;
  float freq;
  float gain;  // dB
  float q;
};

// Lifts and cuts, with Q on both sides of 1. The 0.1 dB row shows that a tiny gain is still halved
// at the corner: 0.05 dB is told from 0 and 0.1 by the 0.01 tolerance.
const Setting kSettings[] = {
    {44100, 1000, 6, 0.707f}, {44100, 3000, -10, 1},  {44100, 8000, 10, 0.707f},
    {48000, 200, 10, 0.5f},   {48000, 500, -3, 4},    {192000, 5000, -6, 2},
    {192000, 1000, 3, 0.707f}, {44100, 1000, 0.1f, 1},
};

// 131072 samples, far beyond the longest ring in the table: 500 Hz with Q 4 at 48000 Hz has a time
// constant near 2Q/omega, about 120 samples.
constexpr std::size_t kSettle = 1 << 17;

std::string describe(const Setting& s) {
  return std::to_string(s.gain) + " dB at " + std::to_string(s.freq) + " Hz, Q " +
         std::to_string(s.q) + ", rate " + std::to_string(s.rate);
}

// Measured gains in dB at DC, at the corner and at half the rate.
struct Response {
  double dc, corner, nyquist;
};

template <class P>
Response measure(const Setting& s) {
  Filter<P> dc(s.rate), corner(s.rate), nyquist(s.rate);
  for (Filter<P>* f : {&dc, &corner, &nyquist}) {
    f->control("Freq") = s.freq;
    f->control("Gain") = s.gain;
    f->control("Q") = s.q;
  }
  return {decibels(filtertest::gainAtDc(dc, kSettle)),
          decibels(filtertest::gainAt(corner, filtertest::radians(s.freq, s.rate), kSettle)),
          decibels(filtertest::gainAtNyquist(nyquist, kSettle))};
}

// About 0.12 % in amplitude.
constexpr double kDbTolerance = 0.01;

}  // namespace

TEST(Trebletilt, DeclaresFreqUpTo20000GainAndQ) {
  EXPECT_EQ(tree<Trebletilt>(), expectedTree("20000"));
}

TEST(Basstilt, DeclaresFreqUpTo10000GainAndQ) {
  EXPECT_EQ(tree<Basstilt>(), expectedTree("10000"));
}

TEST(Trebletilt, ZeroDbAtDcGainAtNyquistHalfOfItAtFreq) {
  for (const Setting& s : kSettings) {
    // At the corner the section's numerator and denominator differ only by a factor 10^(gain/40),
    // whatever Q is, which is half the gain in dB. A 6 dB row thus expects 0, 3 and 6.
    const Response shelf = measure<Trebletilt>(s);
    EXPECT_NEAR(shelf.dc, 0.0, kDbTolerance) << "at DC, " << describe(s);
    EXPECT_NEAR(shelf.corner, s.gain / 2.0, kDbTolerance) << "at Freq, " << describe(s);
    EXPECT_NEAR(shelf.nyquist, s.gain, kDbTolerance) << "at half the rate, " << describe(s);
  }
}

TEST(Basstilt, GainAtDcZeroDbAtNyquistHalfOfItAtFreq) {
  for (const Setting& s : kSettings) {
    const Response shelf = measure<Basstilt>(s);
    EXPECT_NEAR(shelf.dc, s.gain, kDbTolerance) << "at DC, " << describe(s);
    EXPECT_NEAR(shelf.corner, s.gain / 2.0, kDbTolerance) << "at Freq, " << describe(s);
    EXPECT_NEAR(shelf.nyquist, 0.0, kDbTolerance) << "at half the rate, " << describe(s);
  }
}

// The two are mirror images: a lift of one at a corner matches a cut of the
// other plus the whole gain, at every frequency.
TEST(Basstilt, MirrorsTrebletilt) {
  for (double omega : {0.01, 0.1, 0.5, 1.5, 3.0}) {
    Filter<Trebletilt> high(44100);
    Filter<Basstilt> low(44100);
    // Freq and Q stay at their defaults so that both corners coincide. The cut runs from -8 dB at
    // DC to 0 at half the rate; adding 8 gives 0 to 8, the treble lift.
    high.control("Gain") = 8;
    low.control("Gain") = -8;
    const double highDb = decibels(filtertest::gainAt(high, omega, 20000));
    const double lowDb = decibels(filtertest::gainAt(low, omega, 20000));
    EXPECT_NEAR(highDb, lowDb + 8.0, kDbTolerance) << "at " << omega << " radians per sample";
  }
}

// Numerator and denominator are then equal; what is left is rounding, which
// grows as the corner nears DC but stays 80 dB below full scale here.
template <class P>
void expectZeroGainPassesTheInput(const char* name) {
  const std::vector<float> input = noise(8192);
  // The last row puts Freq above the rate itself, so the pass-through must also hold for a limited
  // corner.
  const Setting settings[] = {
      {44100, 1000, 0, 1},     {44100, 100, 0, 0.01f}, {48000, 20000, 0, 100},
      {192000, 1000, 0, 0.5f},  {44100, 5000, 0, 3},    {8000, 10000, 0, 1},
  };
  for (const Setting& s : settings) {
    // Gain is left at its default of 0 dB, so the gain column must stay 0 for the failure text to
    // be true.
    Filter<P> filter(s.rate);
    filter.control("Freq") = s.freq;
    filter.control("Q") = s.q;
    const std::vector<float> output = filter.run(input);
    float worst = 0.0f;
    for (std::size_t n = 0; n < input.size(); ++n)
      worst = std::max(worst, std::fabs(output[n] - input[n]));
    EXPECT_LE(worst, 1e-4f) << name << " at 0 dB, " << describe(s);
  }
}

TEST(Trebletilt, ZeroGainPassesTheInput) { expectZeroGainPassesTheInput<Trebletilt>("Trebletilt"); }
TEST(Basstilt, ZeroGainPassesTheInput) { expectZeroGainPassesTheInput<Basstilt>("Basstilt"); }
