// Duoquack: the stereo wah, its position limit and its two channels.
#include <gtest/gtest.h>

#include <cmath>

#include "processors/wah/Duoquack.h"
#include "processors/wah/Treadquack.h"
#include "wah_fixture.h"

using namespace zelta;

using namespace wahtest;

namespace {

struct Setting {
  float wahPosition, aah, dryWet;
};

void apply(Rig<Duoquack>& rig, const Setting& s) {
  rig.control("Wah") = s.wahPosition;
  rig.control("Aah") = s.aah;
  rig.control("Dry-Wet") = s.dryWet;
}

// Computes the expected stereo output in steps of 64 samples, asking for the setting once at the
// start of each. A rig compared with it must also run in blocks of 64, or the controls would
// change at other samples.
std::vector<Signal> stereoModel(int rate, const std::vector<Signal>& x,
                                const std::function<Setting(std::size_t)>& at) {
  // Shared smoothing, separate memories: two pedal models fed the same
  // position glide identically.
  RefPedal left(rate), right(rate);
  std::vector<Signal> y(2, Signal(x[0].size()));
  for (std::size_t start = 0; start < x[0].size(); start += 64) {
    const int count = static_cast<int>(std::min<std::size_t>(64, x[0].size() - start));
    const Setting s = at(start);
    const float sum = s.wahPosition + s.aah;
    // Written so that a NaN sum, which fails the comparison, becomes 1; 0.7 + 0.6 = 1.3 becomes 1
    // too, while negative sums pass unchanged.
    const float w = sum < 1.0f ? sum : 1.0f;
    const float dry = 1.0f - s.dryWet;
    float wetL[64], wetR[64];
    left.block(w, x[0].data() + start, wetL, count);
    right.block(w, x[1].data() + start, wetR, count);
    for (int i = 0; i < count; ++i) {
      // The results are compared exactly, so the order of operations matters: regrouping these
      // products can change the rounding of the last bit.
      y[0][start + i] = wetL[i] * s.dryWet + x[0][start + i] * dry;
      y[1][start + i] = wetR[i] * s.dryWet + x[1][start + i] * dry;
    }
  }
  return y;
}

}  // namespace

TEST(Duoquack, MatchesTheRecurrenceBitForBit) {
  // The sums take in 0.8, 1.3 and 2, which cross or stay under the limit, and a negative one,
  // -0.3; the mix runs from all dry to all wet. Each setting holds for 2048 samples, or 32 whole
  // blocks, so changes fall on block starts and the 12288 samples play all six once.
  const Setting schedule[] = {{0.0f, 0.0f, 0.5f}, {0.5f, 0.3f, 0.8f}, {0.7f, 0.6f, 1.0f},
                              {0.2f, 0.0f, 0.0f}, {-0.4f, 0.1f, 0.3f}, {1.0f, 1.0f, 0.65f}};
  auto at = [&](std::size_t start) { return schedule[(start / 2048) % 6]; };
  const std::vector<Signal> x = {noise(6 * 2048, 0.6f, 1u), sine(6 * 2048, 700.0f, 48000)};
  for (int rate : {44100, 48000, 96000}) {
    Rig<Duoquack> rig(rate);
    const auto got = rig.run(x, 64, [&](std::size_t start) { apply(rig, at(start)); });
    const auto expected = stereoModel(rate, x, at);
    EXPECT_EQ(firstDifference(got[0], expected[0]), -1) << "left at " << rate << " Hz";
    EXPECT_EQ(firstDifference(got[1], expected[1]), -1) << "right at " << rate << " Hz";
  }
}

TEST(Duoquack, PositionIsTheSumLimitedTo1) {
  const std::vector<Signal> x = {noise(8000, 0.5f, 2u), noise(8000, 0.5f, 3u)};
  struct Case {
    Setting limited, plain;
  };
  const Case cases[] = {
      {{0.7f, 0.6f, 1.0f}, {1.0f, 0.0f, 1.0f}},           // 1.3 is taken as 1
      {{1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},           // 2 as well
      {{std::nanf(""), 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},  // NaN fails "below 1": 1
  };
  // Both rigs are the processor itself, all wet, so only the position can make them differ and no
  // reference model is involved.
  for (const Case& c : cases) {
    Rig<Duoquack> a(48000), b(48000);
    apply(a, c.limited);
    apply(b, c.plain);
    const auto ya = a.run(x), yb = b.run(x);
    EXPECT_EQ(firstDifference(ya[0], yb[0]), -1) << "Wah " << c.limited.wahPosition << " + Aah "
                                                 << c.limited.aah;
  }
}

TEST(Duoquack, ChannelsNeverMix) {
  const Signal music = noise(20000, 0.7f, 5u), silence(20000, 0.0f);
  {
    Rig<Duoquack> rig(44100);
    apply(rig, {0.8f, 0.1f, 0.9f});
    const auto y = rig.run({music, silence});
    // The silent side must be exactly zero, not merely quiet; the check on the left peak shows
    // that the wah was sounding meanwhile.
    EXPECT_EQ(peak(y[1]), 0.0f) << "left leaks into right";
    EXPECT_GT(peak(y[0]), 0.1f);
  }
  {
    Rig<Duoquack> straight(44100), swapped(44100);
    const Signal other = sine(20000, 300.0f, 44100);
    // Both rigs keep their default controls, so the order of the inputs is the only difference
    // between them.
    const auto a = straight.run({music, other}), b = swapped.run({other, music});
    EXPECT_EQ(firstDifference(a[0], b[1]), -1) << "swapping the inputs must swap the outputs";
    EXPECT_EQ(firstDifference(a[1], b[0]), -1);
    const auto same = Rig<Duoquack>(44100).run({music, music});
    EXPECT_EQ(firstDifference(same[0], same[1]), -1) << "same input, different outputs";
  }
}

TEST(Duoquack, DryWetEnds) {
  const std::vector<Signal> x = {noise(10000, 0.5f, 6u), noise(10000, 0.5f, 7u)};
  {
    Rig<Duoquack> rig(48000);
    apply(rig, {0.6f, 0.2f, 0.0f});
    const auto y = rig.run(x);
    EXPECT_EQ(firstDifference(y[0], x[0]), -1) << "Dry/Wet 0 must pass the input";
    EXPECT_EQ(firstDifference(y[1], x[1]), -1);
  }
  {
    // All wet: each channel is exactly the pedal wah at the same position.
    Rig<Duoquack> rig(48000);
    Rig<Treadquack> pedal(48000);
    apply(rig, {0.6f, 0.2f, 1.0f});
    // The sum is formed in single precision from the same two values, so the pedal gets the very
    // float that the model's addition gives.
    pedal.control("AhAh") = 0.6f + 0.2f;
    EXPECT_EQ(firstDifference(rig.run(x)[0], pedal.run(x[0])), -1);
  }
}

// The position is limited only from above, so these values reach the filter law as they are, even
// minus infinity. Each gets a fresh rig and one second of sound, a constant on the left and
// full-scale noise on the right. The bound of 100 is loose: it catches runaway growth, not a wrong
// level.
TEST(Duoquack, NegativePositionsStayBounded) {
  for (float w : {-8.0f, -1e6f, -std::numeric_limits<float>::infinity()}) {
    Rig<Duoquack> rig(48000);
    apply(rig, {w, 0.0f, 1.0f});
    const auto y = rig.run({Signal(48000, 0.25f), noise(48000, 1.0f, 8u)});
    for (const Signal& channel : y) {
      EXPECT_TRUE(allFinite(channel)) << "position " << w;
      EXPECT_LT(peak(channel), 100.0f) << "position " << w;
    }
  }
}
