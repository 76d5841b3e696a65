// Envquack: the envelope wah, its follower, its mix and its guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/maths.h"
#include "processors/wah/Envquack.h"
#include "wah_fixture.h"

using namespace zelta;

using namespace wahtest;

namespace {

struct Setting {
  float wahAmount, superWah, gain;
};

Signal envelopeModel(int rate, const Signal& x, const std::function<Setting(std::size_t)>& at) {
  RefEnvelope model(rate);
  return inBlocks(x, [&](std::size_t start, const float* in, float* out, int count) {
    const Setting s = at(start);
    model.block(s.wahAmount, s.superWah, s.gain, in, out, count);
  });
}

void apply(Rig<Envquack>& rig, const Setting& s) {
  rig.control("Wah") = s.wahAmount;
  rig.control("Super-Wah") = s.superWah;
  rig.control("Gain") = s.gain;
}

}  // namespace

TEST(Envquack, MatchesTheRecurrenceBitForBit) {
  // Plucks peaking at 1.5 keep the envelope inside the stable band.
  const Setting schedule[] = {{0.6f, 0.0f, 1.0f}, {0.3f, 0.4f, 1.5f}, {0.6f, 0.8f, 0.7f},
                              {0.0f, 0.0f, 2.0f}, {1.0f, 0.8f, 1.0f}, {-0.5f, 0.2f, 1.2f}};
  auto at = [&](std::size_t start) { return schedule[(start / 4096) % 6]; };
  const Signal x = plucks(6 * 4096, 1.5f, 3000);
  for (int rate : {44100, 48000, 96000}) {
    Rig<Envquack> rig(rate);
    const Signal got = rig.run(x, 64, [&](std::size_t start) { apply(rig, at(start)); });
    EXPECT_EQ(firstDifference(got, envelopeModel(rate, x, at)), -1) << "at " << rate << " Hz";
  }
}

TEST(Envquack, EnvelopeAttacksAtOnceAndReleasesByTheRatePole) {
  for (int rate : {44100, 48000, 96000}) {
    Rig<Envquack> rig(rate);
    float* in;
    float* out;
    float x = 0.0f, y;
    in = &x;
    out = &y;
    for (int i = 0; i < 500; ++i) rig.processor->compute(1, &in, &out);
    x = -0.9f;
    rig.processor->compute(1, &in, &out);
    EXPECT_EQ(rig.processor->envelopeLevel(), 0.9f) << "attack is not instant";
    // Release: multiplied by the pole every silent sample, 1/e after 0.1 s.
    const float pole = zmath::expf(-(10.0f * (1.0f / static_cast<float>(rate))));
    float expected = 0.9f;
    x = 0.0f;
    const int tenth = rate / 10;
    for (int n = 1; n <= tenth; ++n) {
      rig.processor->compute(1, &in, &out);
      expected = pole * expected;
      ASSERT_EQ(rig.processor->envelopeLevel(), expected) << "release step " << n << " at " << rate;
    }
    EXPECT_NEAR(expected / 0.9f, std::exp(-1.0), 1e-4) << "release time at " << rate;
    // A smaller sample during the release does not pull the envelope down.
    x = 0.1f;
    rig.processor->compute(1, &in, &out);
    EXPECT_GT(rig.processor->envelopeLevel(), 0.3f);
  }
}

TEST(Envquack, MixAndGain) {
  const Signal x = plucks(20000, 1.0f, 5000);
  {
    Rig<Envquack> rig(48000);
    apply(rig, {0.0f, 0.0f, 1.7f});
    const Signal out = rig.run(x);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(out[i], x[i] * 1.7f) << "dry path, sample " << i;
  }
  {
    // A sum past 1 is limited to 1: all wet, no dry signal.
    Rig<Envquack> over(48000), full(48000);
    apply(over, {0.6f, 0.8f, 0.5f});
    apply(full, {1.0f, 0.0f, 0.5f});
    EXPECT_EQ(firstDifference(over.run(x), full.run(x)), -1) << "mix not limited to 1";
  }
  {
    Rig<Envquack> rig(48000);
    apply(rig, {0.6f, 0.0f, 0.0f});
    EXPECT_EQ(peak(rig.run(x)), 0.0f) << "gain 0 must silence";
  }
}

TEST(Envquack, PeaksBeyondTheStableBandStayBounded) {
  // Pd signals easily exceed 2.1; the plain recurrence blows up on them.
  const Signal loud = plucks(48000, 3.0f, 12000);
  EXPECT_FALSE(allFinite(envelopeModel(48000, loud, [](std::size_t) {
    return Setting{1.0f, 0.0f, 1.0f};
  })));
  for (float level : {3.0f, 10.0f, 1000.0f}) {
    Rig<Envquack> rig(48000);
    apply(rig, {1.0f, 0.0f, 1.0f});
    const Signal out = rig.run(plucks(48000, level, 12000));
    EXPECT_TRUE(allFinite(out)) << "peak " << level;
    EXPECT_LT(peak(out), 100.0f * level) << "peak " << level;
    // Once the envelope has released (0.1 s per factor e), ordinary playing
    // sounds as from an object that never saw the peaks.
    Rig<Envquack> fresh(48000);
    apply(fresh, {1.0f, 0.0f, 1.0f});
    const Signal quiet = plucks(96000, 0.5f, 6000);
    const Signal a = rig.run(quiet), b = fresh.run(quiet);
    double worst = 0;
    for (std::size_t i = 60000; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 0.01 * peak(b, 60000)) << "no recovery after peak " << level;
  }
}

TEST(Envquack, InfiniteOrNanInputIsForgotten) {
  for (float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    Rig<Envquack> rig(44100);
    Signal x = plucks(44100, 0.8f, 10000);
    x[70] = bad;
    const Signal out = rig.run(x);
    EXPECT_TRUE(allFinite(Signal(out.begin() + 128, out.end()))) << "stuck after " << bad;
    EXPECT_TRUE(std::isfinite(rig.processor->envelopeLevel()));
    EXPECT_GT(peak(out, 10000), 1e-3f) << "silent after " << bad;
  }
}
