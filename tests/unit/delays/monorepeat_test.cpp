// Monorepeat: the echo recurrence y[n] = x[n] + g * y[n - interval].
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "processors/delays/Monorepeat.h"
#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

struct Echo : Rig<Monorepeat> {
  explicit Echo(int rate)
      : Rig(rate, "Monorepeat"), feedback(&control("feedback")),
        millisecond(&control("millisecond")) {}
  float* feedback;
  float* millisecond;
};

// Samples at which a unit impulse reappears.
std::vector<std::size_t> echoes(const std::vector<float>& output) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < output.size(); ++i)
    if (output[i] != 0.0f) at.push_back(i);
  return at;
}

}  // namespace

TEST(Monorepeat, ControlsAndPins) {
  Echo echo(44100);
  ASSERT_EQ(echo.paths(), (std::vector<std::string>{"/echo-simple/echo-1000/feedback",
                                                     "/echo-simple/echo-1000/millisecond"}));
  EXPECT_EQ(echo.registry.elements[1].max, 1000.0f);
  EXPECT_EQ(echo.registry.elements[1].step, 0.1f);
  EXPECT_EQ(echo.processor->getInputRate(0), 1);
  EXPECT_EQ(echo.processor->getInputRate(1), -1);
  EXPECT_EQ(echo.processor->getOutputRate(-1), -1);
}

TEST(Monorepeat, IntervalIsTruncatedMillisecondsWrappingAt65536) {
  struct Case {
    int rate;
    float millisecond;
    std::size_t interval;
  };
  const Case cases[] = {
      {44100, 100, 4410}, {44100, 1000, 44100}, {48000, 1, 48},   {96000, 1000, 30464},
      {44100, 0, 65536},  {0, 5000, 5},            {250000, 1, 192}, {44100, 0.01f, 65536},
  };
  for (const Case& c : cases) {
    Echo echo(c.rate);
    *echo.feedback = 100;
    *echo.millisecond = c.millisecond;
    const std::vector<std::size_t> at = echoes(echo.run(impulse(c.interval + 10)));
    ASSERT_GE(at.size(), 2u) << c.millisecond << " ms at " << c.rate << " Hz";
    EXPECT_EQ(at[1], c.interval) << c.millisecond << " ms at " << c.rate << " Hz";
  }
}

TEST(Monorepeat, RepeatsFadeByTheFeedback) {
  Echo echo(44100);
  *echo.feedback = 50;
  const std::vector<float> out = echo.run(impulse(131073));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[65536], 0.5f);
  EXPECT_EQ(out[131072], 0.25f);
  EXPECT_EQ(echoes(out).size(), 3u);
}

TEST(Monorepeat, DefaultsPassTheInputAndSilenceStaysSilent) {
  Echo echo(44100);
  std::vector<float> input(1000);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05f * i);
  EXPECT_EQ(echo.run(input), input);
  Echo quiet(44100);
  *quiet.feedback = 90;
  *quiet.millisecond = 1;
  EXPECT_TRUE(echoes(quiet.run(std::vector<float>(5000))).empty());
}

TEST(Monorepeat, EmptyBlockChangesNothingAndInitResets) {
  Echo echo(44100);
  *echo.feedback = 50;
  *echo.millisecond = 1;
  echo.run(impulse(100));
  echo.expectIdleBlocksChangeNothing({0, -5});

  echo.processor->init(44100);
  EXPECT_EQ(*echo.feedback, 0.0f);
  EXPECT_EQ(*echo.millisecond, 0.0f);
  EXPECT_TRUE(echoes(echo.run(std::vector<float>(200))).empty()) << "the line was not cleared";
}

TEST(Monorepeat, WritePositionWrapsAround2To32WithoutAGlitch) {
  Echo fresh(44100), late(44100);
  late.processor->setWriteIndex(0xFFFFFFFFu - 100);
  for (Echo* echo : {&fresh, &late}) {
    *echo->feedback = 70;
    *echo->millisecond = 1;
  }
  std::vector<float> input(2000);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::cos(0.3f * i);
  EXPECT_EQ(late.run(input), fresh.run(input));
}

TEST(Monorepeat, AnyControlValueIsSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float ms : {nan, inf, -inf, 1e30f, -1e30f, -1.0f, 3e9f, -3e9f}) {
    Echo echo(44100);
    *echo.feedback = 50;
    *echo.millisecond = ms;
    const std::vector<float> out = echo.run(impulse(70000));
    EXPECT_EQ(out[0], 1.0f) << ms;
    EXPECT_LE(echoes(out).size(), 3u) << ms;
  }
}

// A feedback of inf or NaN, or one block of inf or NaN input, would leave the
// line inf or NaN for good under the bare recurrence (0 x NaN is NaN). The
// line starts afresh instead: with the controls back, the echo runs exactly
// as a fresh one fed the same signal.
TEST(Monorepeat, StartsAfreshAfterANonFiniteFeedbackOrInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float feedback;  // during the abusive block
    float input;     // every sample of the abusive block, 0: noise
  };
  const Case cases[] = {{"feedback NaN", nan, 0.0f},  {"feedback inf", inf, 0.0f},
                        {"feedback -inf", -inf, 0.0f}, {"input inf", 50.0f, inf},
                        {"input -inf", 50.0f, -inf},   {"input NaN", 50.0f, nan}};
  const std::vector<float> before = noise(640, 1.0f, 1u), after = noise(20000, 1.0f, 2u);
  for (const Case& c : cases) {
    Echo abused(44100), fresh(44100);
    for (Echo* echo : {&abused, &fresh}) {
      *echo->feedback = 50;
      *echo->millisecond = 10;
    }
    abused.run(before);
    *abused.feedback = c.feedback;
    abused.run(c.input != 0.0f ? std::vector<float>(64, c.input) : noise(64, 1.0f, 3u));
    *abused.feedback = 50;
    EXPECT_EQ(abused.run(after), fresh.run(after)) << c.what << ": the echo did not start afresh";
  }
}

// One NaN anywhere in a block is enough, whichever sample of the block it
// falls on (blocks of 64 and of 67, so a sample past the last four too).
TEST(Monorepeat, OneNonFiniteSampleAnywhereInABlockStartsItAfresh) {
  const std::vector<float> before = noise(640, 1.0f, 1u), after = noise(5000, 1.0f, 2u);
  for (std::size_t length : {64u, 67u}) {
    for (std::size_t at = 0; at < length; ++at) {
      Echo abused(44100), fresh(44100);
      for (Echo* echo : {&abused, &fresh}) {
        *echo->feedback = 50;
        *echo->millisecond = 10;
      }
      abused.run(before);
      std::vector<float> block = noise(length, 1.0f, 3u);
      block[at] = std::numeric_limits<float>::quiet_NaN();
      abused.run(block, length);
      ASSERT_EQ(abused.run(after), fresh.run(after))
          << "a NaN at sample " << at << " of a block of " << length << " stayed in the line";
    }
  }
}

// Values below the line's bound (2^14) are the recurrence's own and stay:
// at feedback 100 an echo of 10000 repeats at 10000. A value at the bound or
// beyond (as an overflow to inf) clears the line, from the next block on,
// where the bare recurrence would ring on far above any sound.
TEST(Monorepeat, KeepsValuesBelowItsBoundAndClearsFromIt) {
  for (const float loud : {10000.0f, FLT_MAX}) {
    Echo echo(44100);
    *echo.feedback = 100;     // gain exactly 1
    *echo.millisecond = 1;    // every 44 samples
    std::vector<float> in(2000, 0.0f);
    const float below = loud == FLT_MAX ? 16383.0f : loud;
    in[0] = below;
    in[440] = loud;  // meets the 10th echo: together past the bound
    const std::vector<float> out = echo.run(in);
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(out[44 * k], below) << "echo " << k;
    EXPECT_EQ(out[440], below + loud);
    for (std::size_t i = 448; i < out.size(); ++i)  // 448: the block after
      ASSERT_EQ(out[i], 0.0f) << loud << ", sample " << i << ": the line was not cleared";
  }
}
