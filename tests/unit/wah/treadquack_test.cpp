// Treadquack: the pedal wah, its exact arithmetic, its glide and its guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/maths.h"
#include "processors/wah/Treadquack.h"
#include "wah_fixture.h"

using namespace zelta;

using namespace wahtest;

namespace {

const float kInf = std::numeric_limits<float>::infinity();

// Runs the model on the same block schedule as Rig::run (blocks of 64).
Signal pedalModel(int rate, const Signal& x, const std::function<float(std::size_t)>& position) {
  RefPedal model(rate);
  return inBlocks(x, [&](std::size_t start, const float* in, float* out, int count) {
    model.block(position(start), in, out, count);
  });
}

}  // namespace

TEST(Treadquack, MatchesTheRecurrenceBitForBit) {
  // Positions inside the stable band at all three rates, the edge included.
  const float schedule[] = {0.6f, 0.0f, 1.0f, 0.25f, 2.05f, -1.0f, 0.77f, 1.5f};
  auto position = [&](std::size_t start) { return schedule[(start / 2048) % 8]; };
  const Signal x = noise(8 * 2048, 0.7f);
  for (int rate : {44100, 48000, 96000}) {
    for (float w : schedule) {
      const RefLaw law = refLaw(w, 1413.72f / rate, 2827.43f / rate);
      ASSERT_TRUE(law.radius > -1.0f && law.radius < 1.0f) << "schedule not stable at " << w;
    }
    Rig<Treadquack> rig(rate);
    const Signal got =
        rig.run(x, 64, [&](std::size_t start) { rig.control("AhAh") = position(start); });
    EXPECT_EQ(firstDifference(got, pedalModel(rate, x, position)), -1) << "at " << rate << " Hz";
  }
}

TEST(Treadquack, FirstSampleIsTheInputTimesTheFirstGainStep) {
  for (int rate : {44100, 48000, 96000}) {
    for (float x0 : {1.0f, -0.8f, 0.3f}) {
      Rig<Treadquack> rig(rate);
      Signal in(64, 0.0f);
      in[0] = x0;
      const Signal out = rig.run(in);
      EXPECT_EQ(out[0], x0 * (0.0001f * zmath::powf(4.0f, 0.6f))) << "rate " << rate;
      EXPECT_NEAR(out[0] / x0, 2.3e-4, 1e-5);
    }
  }
}

TEST(Treadquack, ConstantInputDecaysToZero) {
  for (float w : {0.0f, 0.6f, 1.0f}) {
    Rig<Treadquack> rig(48000);
    rig.control("AhAh") = w;
    const Signal out = rig.run(Signal(96000, 0.5f));
    EXPECT_GT(peak(out), 1e-4f) << "no response at all at " << w;
    EXPECT_LT(peak(out, 90000), 1e-5f) << "DC leaks through at position " << w;
  }
}

TEST(Treadquack, PedalJumpGlidesTheGainAndCoefficients) {
  // Settle at 0, jump to 1, then probe with an impulse j samples later: the
  // first response sample is the gain, the second reveals a1.
  const float rs = 1413.72f / 48000, as = 2827.43f / 48000;
  const double a1Before = refLaw(0.0f, rs, as).a1 / 0.001, a1After = refLaw(1.0f, rs, as).a1 / 0.001;
  struct Probe {
    int delay;
    double gain, gainTolerance, a1Share;  // a1Share: fraction of the way to the new a1
  };
  const Probe probes[] = {{0, 0.1, 1e-3, 0.0},
                          {1000, 0.4 - 0.3 * std::exp(-1.0), 2e-3, 1.0 - std::exp(-1.0)},
                          {10000, 0.4, 1e-4, 1.0}};
  for (const Probe& p : probes) {
    Rig<Treadquack> rig(48000);
    rig.control("AhAh") = 0.0f;
    rig.run(Signal(64 * 600, 0.0f));
    rig.control("AhAh") = 1.0f;
    Signal in(p.delay + 64, 0.0f);
    in[p.delay] = 1.0f;
    const Signal out = rig.run(in);
    const double gain = out[p.delay];
    const double a1 = -(out[p.delay + 1] / gain) - 1.0;
    EXPECT_NEAR(gain, p.gain, p.gainTolerance) << "gain " << p.delay << " samples after the jump";
    EXPECT_NEAR((a1 - a1Before) / (a1After - a1Before), p.a1Share, 3e-3)
        << "a1 " << p.delay << " samples after the jump";
  }
}

TEST(Treadquack, UnstablePositionsStayBoundedAndRecover) {
  // The plain recurrence really does blow up at 2.2 (48 kHz).
  const Signal x = noise(96000, 1.0f);
  EXPECT_FALSE(allFinite(pedalModel(48000, x, [](std::size_t) { return 2.2f; })));
  const float positions[] = {2.2f, 3.0f, 1e6f, kInf, std::nanf(""), -10.0f, -1e6f, -kInf};
  for (float w : positions) {
    Rig<Treadquack> rig(48000), steady(48000);
    rig.control("AhAh") = w;
    const Signal wild = rig.run(x);
    EXPECT_TRUE(allFinite(wild)) << "position " << w;
    EXPECT_LT(peak(wild), 100.0f) << "position " << w;
    // Back to the default: after the ring-down it plays like a steady object,
    // up to what any history leaves (the rounding of the 0.999 smoothing
    // settles a few units in the last place apart: after position 0, a
    // stable one, the difference is 0.6 % of the peak).
    rig.control("AhAh") = 0.6f;
    steady.run(x);
    const Signal y = noise(48000, 0.5f, 4u);
    const Signal a = rig.run(y), b = steady.run(y);
    double worst = 0;
    for (std::size_t i = 40000; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 0.01 * peak(b, 40000)) << "no recovery from position " << w;
  }
}

TEST(Treadquack, VeryLowRatesStayStable) {
  for (int rate : {1, 100, 1000, 1700}) {
    for (float w : {0.0f, 0.6f, 1.0f}) {
      Rig<Treadquack> rig(rate);
      rig.control("AhAh") = w;
      const Signal out = rig.run(noise(20000, 1.0f));
      EXPECT_TRUE(allFinite(out)) << "rate " << rate << ", position " << w;
      EXPECT_LT(peak(out), 100.0f) << "rate " << rate << ", position " << w;
    }
  }
}

TEST(Treadquack, NonFiniteInputIsForgottenAfterItsBlock) {
  for (float bad : {std::nanf(""), kInf, -kInf}) {
    Rig<Treadquack> rig(44100), clean(44100);
    Signal x = noise(64 * 400, 0.5f);
    Signal y = x;
    x[100] = bad;
    const Signal a = rig.run(x), b = clean.run(y);
    EXPECT_TRUE(allFinite(Signal(a.begin() + 128, a.end()))) << "stuck after " << bad;
    EXPECT_LT(std::fabs(a.back() - b.back()), 1e-4f) << "no recovery after " << bad;
  }
}
