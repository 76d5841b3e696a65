// Vocaglide: the sweeping wah, its sweep range and cycle, and the amplitude
// hold of its sine/cosine rotation over an hour.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/maths.h"
#include "processors/wah/SweepOscillator.h"
#include "processors/wah/Vocaglide.h"
#include "wah_fixture.h"

using namespace zelta;

using namespace wahtest;

namespace {

struct Setting {
  float dryWet, frequency, high, low;
};

void apply(Rig<Vocaglide>& rig, const Setting& s) {
  rig.control("Dry-Wet") = s.dryWet;
  rig.control("Frequency") = s.frequency;
  rig.control("High") = s.high;
  rig.control("Low") = s.low;
}

Signal sweepModel(int rate, const Signal& x, const std::function<Setting(std::size_t)>& at) {
  RefSweep model(rate);
  return inBlocks(x, [&](std::size_t start, const float* in, float* out, int count) {
    const Setting s = at(start);
    model.block(s.dryWet, s.frequency, s.high, s.low, in, out, count);
  });
}

// The position the processor used on its last sample, from its sine.
float position(const Vocaglide& p, float high, float low) {
  const float u = 1.0f + p.sweepSine();
  return high * (1.0f - 0.5f * u) + u * (0.5f * low);
}

}  // namespace

TEST(Vocaglide, MatchesThePlainRotationBitForBitOverTheFirstSeconds) {
  // Until the amplitude has drifted by about 1 % the hold leaves the pair
  // alone, so seconds of output equal the uncorrected recurrence exactly.
  const Setting schedule[] = {{1.0f, 4.0f, 1.0f, 0.0f}, {0.7f, 1.87f, 0.9f, 0.1f},
                              {0.5f, 12.0f, 0.2f, 1.0f}, {0.3f, 0.5f, 1.0f, 0.0f}};
  for (int rate : {44100, 48000, 96000}) {
    const std::size_t length = static_cast<std::size_t>(rate) * 4 / (rate > 48000 ? 2 : 1);
    auto at = [&](std::size_t start) { return schedule[(start * 4 / length) % 4]; };
    const Signal x = noise(length, 0.5f, 11u);
    Rig<Vocaglide> rig(rate);
    const Signal got = rig.run(x, 64, [&](std::size_t start) { apply(rig, at(start)); });
    EXPECT_EQ(firstDifference(got, sweepModel(rate, x, at)), -1) << "at " << rate << " Hz";
  }
}

TEST(Vocaglide, SweepsBetweenHighAndLowOncePerCycle) {
  struct Case {
    int rate;
    float frequency;
    double cycle;
  };
  for (const Case c : {Case{48000, 4.0f, 12000.0}, Case{44100, 4.0f, 11025.0},
                       Case{96000, 10.0f, 9600.0}}) {
    Rig<Vocaglide> rig(c.rate);
    apply(rig, {0.5f, c.frequency, 1.0f, 0.0f});
    float x = 0.0f, y;
    float* in = &x;
    float* out = &y;
    const int quarter = static_cast<int>(c.cycle / 4);
    std::vector<float> w;
    std::vector<double> rises;  // where the sine crosses 0 upwards
    float previous = 0.0f;
    for (int n = 0; n < 3 * static_cast<int>(c.cycle); ++n) {
      rig.processor->compute(1, &in, &out);
      w.push_back(position(*rig.processor, 1.0f, 0.0f));
      const float now = rig.processor->sweepSine();
      if (n > 0 && previous < 0.0f && now >= 0.0f) rises.push_back(n - now / (now - previous));
      previous = now;
    }
    EXPECT_EQ(w[0], 0.5f) << "first sample: halfway between High and Low";
    // "High" at the sine's negative peak, "Low" at its positive peak.
    const auto lowest = std::min_element(w.begin(), w.begin() + static_cast<long>(c.cycle));
    const auto highest = std::max_element(w.begin(), w.begin() + static_cast<long>(c.cycle));
    // Within the plain rotation's drift over one cycle.
    EXPECT_NEAR(*lowest, 0.0f, 1e-4) << c.rate;
    EXPECT_NEAR(*highest, 1.0f, 1e-4) << c.rate;
    EXPECT_NEAR(lowest - w.begin(), quarter, 2) << "Low a quarter cycle in";
    EXPECT_NEAR(highest - w.begin(), 3 * quarter, 2) << "High three quarters in";
    ASSERT_EQ(rises.size(), 2u);
    EXPECT_NEAR(rises[1] - rises[0], c.cycle, 0.5) << "cycle length at " << c.rate;
    EXPECT_NEAR(rises[0], c.cycle, 0.5) << "first full cycle at " << c.rate;
  }
}

TEST(Vocaglide, StillSweepAndDryPath) {
  {
    Rig<Vocaglide> rig(48000);
    apply(rig, {0.5f, 4.0f, 1.0f, 0.0f});
    rig.run(Signal(1000, 0.0f));
    const float held = rig.processor->sweepSine();
    rig.control("Frequency") = 0.0f;
    rig.run(Signal(5000, 0.0f));
    EXPECT_EQ(rig.processor->sweepSine(), held) << "Frequency 0 must stop the sweep";
  }
  {
    Rig<Vocaglide> rig(48000);
    apply(rig, {0.0f, 7.0f, 1.0f, 0.0f});
    const Signal x = noise(5000, 0.8f, 12u);
    EXPECT_EQ(firstDifference(rig.run(x), x), -1) << "Dry/Wet 0 must pass the input";
  }
}

TEST(Vocaglide, AmplitudeHoldsOverASimulatedHour) {
  // The oscillator exactly as Vocaglide runs it, in 64-sample blocks, next to
  // the plain rotation; an hour is ~173 million samples at 48 kHz.
  struct Case {
    int rate;
    float frequency;
  };
  for (const Case c : {Case{48000, 4.0f}, Case{44100, 4.0f}}) {
    float s, k;
    zmath::sincosf(c.frequency * (6.28319f * (1.0f / static_cast<float>(c.rate))), &s, &k);
    wah::SweepOscillator held{0.0f, 0.0f, 0}, plain{0.0f, 0.0f, 0};
    const long blocks = 3600L * c.rate / 64;
    double lowest = 2.0, highest = 0.0;
    for (long b = 0; b < blocks; ++b) {
      held.holdAmplitude();
      for (int i = 0; i < 64; ++i) {
        held.rotate(s, k);
        plain.rotate(s, k);
      }
      const double amplitude = std::hypot(held.sine, held.cosine);
      lowest = std::fmin(lowest, amplitude);
      highest = std::fmax(highest, amplitude);
    }
    EXPECT_GT(lowest, 0.985) << "held pair shrank at " << c.rate;
    EXPECT_LT(highest, 1.015) << "held pair grew at " << c.rate;
    const double drifted = std::hypot(plain.sine, plain.cosine);
    EXPECT_GT(std::fabs(drifted - 1.0), 0.5) << "the plain rotation should drift far in an hour";
  }
}

TEST(Vocaglide, DriftedOrBrokenPairIsRestored) {
  {
    // As after long drift: 30 % too large. One block later the sweep is back
    // inside High..Low.
    Rig<Vocaglide> rig(48000);
    apply(rig, {1.0f, 4.0f, 1.0f, 0.0f});
    rig.processor->setSweep(1.3f * std::sin(0.4f), 1.3f * std::cos(0.4f));
    rig.run(Signal(64, 0.0f));
    EXPECT_NEAR(std::hypot(rig.processor->sweepSine(), rig.processor->sweepCosine()), 1.0, 1e-5);
    float lowest = 1.0f, highest = 0.0f;
    rig.run(Signal(12000, 0.0f), 1, [&](std::size_t) {
      const float w = position(*rig.processor, 1.0f, 0.0f);
      lowest = std::fmin(lowest, w);
      highest = std::fmax(highest, w);
    });
    EXPECT_GT(lowest, -1e-4f);
    EXPECT_LT(highest, 1.0f + 1e-4f);
  }
  {
    // A non-finite frequency breaks the pair; it restarts once that is gone.
    Rig<Vocaglide> rig(48000);
    apply(rig, {1.0f, std::nanf(""), 1.0f, 0.0f});
    const Signal x = noise(64 * 40, 0.5f, 13u);
    Signal broken = rig.run(x);
    EXPECT_TRUE(allFinite(broken)) << "the resonator guard keeps the output finite";
    rig.control("Frequency") = 4.0f;
    rig.run(x);
    EXPECT_TRUE(std::isfinite(rig.processor->sweepSine()));
    // Restarted at amplitude 1; 40 blocks of plain rotation drift 4e-5 from it.
    EXPECT_NEAR(std::hypot(rig.processor->sweepSine(), rig.processor->sweepCosine()), 1.0, 1e-4);
  }
}

TEST(Vocaglide, PositionsOutsideTheBandStayBounded) {
  for (const Setting s : {Setting{1.0f, 4.0f, 4.0f, 0.0f}, Setting{1.0f, 12.0f, -6.0f, 3.0f},
                          Setting{1.0f, 4.0f, 1e9f, -1e9f}}) {
    Rig<Vocaglide> rig(44100);
    apply(rig, s);
    const Signal out = rig.run(noise(44100, 1.0f, 14u));
    EXPECT_TRUE(allFinite(out)) << "High " << s.high << ", Low " << s.low;
    EXPECT_LT(peak(out), 100.0f) << "High " << s.high << ", Low " << s.low;
  }
}
