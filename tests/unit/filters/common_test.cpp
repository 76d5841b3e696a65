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

// An infinite Freq makes every coefficient NaN. Once it is finite again the
// filter must carry on as if fresh, not stay NaN for good.
TYPED_TEST(CookbookFilter, RecoversFromAMemoryThatWentNaN) {
  const std::vector<float> input = noise(1024);
  const std::vector<float> first(input.begin(), input.begin() + 512);
  const std::vector<float> second(input.begin() + 512, input.end());
  Filter<TypeParam> filter(44100), fresh(44100);
  setTypical(filter);
  filter.control("Freq") = kInf;
  const std::vector<float> lost = filter.run(first);
  EXPECT_TRUE(std::isnan(lost.back())) << "the setting did not poison the block";
  setTypical(filter);
  setTypical(fresh);
  EXPECT_EQ(filter.run(second), fresh.run(second));
}

// A corner in a band the section cannot hold (sin w < 0: above half the
// rate, folded back modulo the rate) put the poles outside the unit circle,
// and the filter blew up within every block. The corner just below half the
// rate stands in for every such Freq: the output stays finite, is the same
// for each of them, and is that of a Freq at 99 % of half the rate. A Freq
// that folds back to where sin w > 0 is a stable section and is kept.
TYPED_TEST(CookbookFilter, ACornerTheSectionCannotHoldActsAsTheCornerJustBelowHalfTheRate) {
  const std::vector<float> input = noise(8192);
  auto run = [&](int rate, float freq) {
    Filter<TypeParam> filter(rate);
    setTypical(filter);
    filter.control("Freq") = freq;
    return filter.run(input);
  };
  auto largestDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.0f, peak = 0.0f;
    for (std::size_t n = 0; n < a.size(); ++n) {
      largest = std::max(largest, std::fabs(a[n] - b[n]));
      peak = std::max(peak, std::fabs(b[n]));
    }
    return largest / peak;  // relative to the reference's peak
  };
  struct Case {
    int rate;
    float freq, other;  // both with sin w < 0
  };
  const Case cases[] = {{44100, 30000, 40000}, {22050, 19962, 11100}, {8000, 5000, 7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Freq " + std::to_string(c.freq) + " at " + std::to_string(c.rate) + " Hz");
    const std::vector<float> out = run(c.rate, c.freq);
    for (std::size_t n = 0; n < out.size(); ++n)
      ASSERT_TRUE(std::isfinite(out[n])) << "sample " << n;
    EXPECT_EQ(out, run(c.rate, c.other)) << "differs from Freq " << c.other;
    EXPECT_LT(largestDifference(out, run(c.rate, 0.495f * c.rate)), 1e-3f)
        << "not the corner just below half the rate";
  }
  // 50000 Hz at 44100 Hz folds back to 5900 Hz, where sin w > 0.
  EXPECT_LT(largestDifference(run(44100, 50000), run(44100, 5900)), 1e-3f)
      << "a stable aliased corner was replaced";
}
