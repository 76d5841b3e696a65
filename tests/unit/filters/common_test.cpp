// What the three cookbook filters share: pins, the guards on Freq and Q, the
// clamped rate, empty blocks, resets, and recovery from a runaway memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "processors/filters/Basstilt.h"
#include "processors/filters/Mufflor.h"
#include "processors/filters/Trebletilt.h"
#include "tests/unit/filters/filter_harness.h"

using namespace zelta;

using filtertest::Filter;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Non-default settings, with a shelf gain where there is one.
template <class P>
void setTypical(Filter<P>& filter) {
  filter.control("Freq") = 2500.0f;
  filter.control("Q") = 3.0f;
  if constexpr (!std::is_same_v<P, Mufflor>) filter.control("Gain") = 6.0f;
}

template <class P>
class CookbookFilter : public ::testing::Test {};
using Filters = ::testing::Types<Mufflor, Trebletilt, Basstilt>;
TYPED_TEST_SUITE(CookbookFilter, Filters);

}  // namespace

TYPED_TEST(CookbookFilter, OneInputOneOutput) {
  Filter<TypeParam> filter(44100);
  EXPECT_EQ(filter.processor->getNumInputs(), 1);
  EXPECT_EQ(filter.processor->getNumOutputs(), 1);
  for (int channel : {0, 1, -1, INT_MIN, INT_MAX}) {
    const int expected = channel == 0 ? 1 : -1;
    EXPECT_EQ(filter.processor->getInputRate(channel), expected) << "input " << channel;
    EXPECT_EQ(filter.processor->getOutputRate(channel), expected) << "output " << channel;
  }
}

// A guarded value must act exactly like the guard itself, both on the output
// and on the memory it leaves for the next, ordinary block.
TYPED_TEST(CookbookFilter, FreqBelowZeroActsAsZeroAndQBelowAThousandthAsAThousandth) {
  struct Case {
    const char* control;
    float value;
    float guard;
  };
  const Case cases[] = {
      {"Freq", -1.0f, 0.0f},    {"Freq", -5000.0f, 0.0f}, {"Freq", -kInf, 0.0f},
      {"Freq", kNaN, 0.0f},     {"Q", 0.0f, 0.001f},      {"Q", -2.0f, 0.001f},
      {"Q", 0.0005f, 0.001f},   {"Q", -kInf, 0.001f},     {"Q", kNaN, 0.001f},
  };
  const std::vector<float> input = noise(1024);
  const std::vector<float> first(input.begin(), input.begin() + 512);
  const std::vector<float> second(input.begin() + 512, input.end());
  auto run = [&](const char* control, float value) {
    Filter<TypeParam> filter(44100);
    setTypical(filter);
    filter.control(control) = value;
    std::vector<float> out = filter.run(first);
    setTypical(filter);
    const std::vector<float> after = filter.run(second);
    out.insert(out.end(), after.begin(), after.end());
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.control, c.value), run(c.control, c.guard))
        << c.control << " " << c.value << " does not act as " << c.guard;
  }
  EXPECT_NE(run("Q", 0.002f), run("Q", 0.001f)) << "the Q guard reaches above 0.001";
  EXPECT_NE(run("Freq", 1.0f), run("Freq", 0.0f)) << "the Freq guard reaches above 0";
}

TYPED_TEST(CookbookFilter, RateIsLimitedTo1Through192000) {
  const std::vector<float> input = noise(2048);
  auto run = [&](int rate) {
    Filter<TypeParam> filter(rate);
    setTypical(filter);
    return filter.run(input);
  };
  const std::vector<float> slowest = run(1), fastest = run(192000);
  for (int rate : {0, -44100, INT_MIN}) EXPECT_EQ(run(rate), slowest) << "rate " << rate;
  for (int rate : {192001, 1000000, INT_MAX}) EXPECT_EQ(run(rate), fastest) << "rate " << rate;
  EXPECT_NE(run(191999), fastest);
}

TYPED_TEST(CookbookFilter, EmptyBlocksChangeNothingAndInitResets) {
  Filter<TypeParam> filter(44100);
  setTypical(filter);
  filter.run(noise(100));
  filter.expectIdleBlocksChangeNothing({0, -7});

  filter.processor->init(48000);
  EXPECT_EQ(filter.control("Freq"), 1000.0f);
  EXPECT_EQ(filter.control("Q"), 1.0f);
  if constexpr (!std::is_same_v<TypeParam, Mufflor>) {
    EXPECT_EQ(filter.control("Gain"), 0.0f);
  }
  EXPECT_EQ(filter.run(std::vector<float>(256)), std::vector<float>(256))
      << "silence after init is not silent: the memory was not cleared";

  // Nothing worked out for the first rate lingers: the same controls at
  // 44100 Hz, then init at 48000, play as a filter made at 48000.
  Filter<TypeParam> used(44100), fresh(48000);
  used.run(noise(100));
  used.processor->init(48000);
  EXPECT_EQ(used.run(noise(300)), fresh.run(noise(300)))
      << "after init at another rate the filter still used the old rate's coefficients";
}

// An infinite input sample drives the memory to inf and then NaN. Once the
// input is finite again the filter must carry on as if fresh, not stay NaN
// for good.
TYPED_TEST(CookbookFilter, RecoversFromAMemoryThatWentNaN) {
  const std::vector<float> input = noise(1024);
  std::vector<float> first(input.begin(), input.begin() + 512);
  const std::vector<float> second(input.begin() + 512, input.end());
  first[500] = kInf;
  Filter<TypeParam> filter(44100), fresh(44100);
  setTypical(filter);
  setTypical(fresh);
  const std::vector<float> lost = filter.run(first);
  EXPECT_FALSE(std::isfinite(lost.back())) << "the infinite sample did not poison the block";
  EXPECT_EQ(filter.run(second), fresh.run(second));
}

// A corner at or above 99 % of half the rate (every Freq above the rate
// included, up to infinity) takes the coefficients of that limit: above it
// the cookbook sections fold back to a low corner or put their poles outside
// the unit circle. So every such Freq plays the limit's filter exactly,
// finite, and a Freq just below the limit is its own corner.
TYPED_TEST(CookbookFilter, ACornerAtOrAboveTheLimitActsAsTheLimit) {
  const std::vector<float> input = noise(8192);
  auto run = [&](int rate, float freq) {
    Filter<TypeParam> filter(rate);
    setTypical(filter);
    filter.control("Freq") = freq;
    return filter.run(input);
  };
  struct Case {
    int rate;
    std::vector<float> above;  // every one at or above the limit
  };
  const Case cases[] = {{44100, {21900, 30000, 40000, 50000, 88200, 1e9f, kInf}},
                        {22050, {11000, 19962, 22050, 30000}},
                        {8000, {3990, 5000, 7999, 8000, 8001, 12000}}};
  for (const Case& c : cases) {
    // The Freq whose corner is the limit 0.99 pi, as the filters scale it.
    const float limit = 3.1101767f / (6.28319f / static_cast<float>(c.rate));
    const std::vector<float> atLimit = run(c.rate, limit);
    for (std::size_t n = 0; n < atLimit.size(); ++n)
      ASSERT_TRUE(std::isfinite(atLimit[n])) << "sample " << n << " at " << c.rate << " Hz";
    for (float freq : c.above)
      EXPECT_EQ(run(c.rate, freq), atLimit) << "Freq " << freq << " at " << c.rate
                                            << " Hz is not the limit's filter";
    EXPECT_NE(run(c.rate, 0.98f * limit), atLimit) << "a corner below the limit was replaced";
  }
}

// Freq swept across its whole slider range in one second over noise of peak
// 1, where at low rates the range reaches past half the rate: the corner
// rises to the limit and stays there, so the output peaks within 3.5 dB of
// the same sweep at 44100 Hz, where the range never reaches the limit (the
// sweep is another noise and speed at each rate; the folded corners gave
// peaks 30 to 2000 times higher).
TYPED_TEST(CookbookFilter, ASweepPastHalfTheRateStaysAsTameAsAt44100) {
  auto sweepPeak = [](int rate, float q) {
    Filter<TypeParam> filter(rate);
    filter.control("Q") = q;
    if constexpr (!std::is_same_v<TypeParam, Mufflor>) filter.control("Gain") = 10.0f;
    const float top = std::is_same_v<TypeParam, Basstilt> ? 10000.0f : 20000.0f;
    const std::vector<float> input = noise(static_cast<std::size_t>(rate));
    float peak = 0.0f;
    const int block = 64;
    for (std::size_t at = 0; at < input.size(); at += block) {
      filter.control("Freq") = top * static_cast<float>(at) / static_cast<float>(input.size());
      const std::size_t end = std::min(input.size(), at + block);
      const std::vector<float> out =
          filter.run(std::vector<float>(input.begin() + at, input.begin() + end));
      for (float y : out) peak = std::max(peak, std::isnan(y) ? kInf : std::fabs(y));
    }
    return peak;
  };
  for (float q : {1.0f, 100.0f}) {
    const float tame = sweepPeak(44100, q);
    for (int rate : {8000, 11025, 16000, 22050})
      EXPECT_LE(sweepPeak(rate, q), 1.5f * tame)
          << "Q " << q << " at " << rate << " Hz, against " << tame << " at 44100 Hz";
  }
}
