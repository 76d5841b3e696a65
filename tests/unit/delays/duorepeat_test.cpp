// Duorepeat: the echo interval in samples at every rate, the separation of
// the two channels, defined intervals for any Delay, and the wrap of the
// write position.
#include "processors/delays/Duorepeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Echo : Rig<Duorepeat> {
  explicit Echo(int rate) : Rig(rate, "Duorepeat") {}
};

// Index of the first nonzero sample after `after`, or -1.
long firstNonzeroAfter(const std::vector<float>& v, size_t after) {
  for (size_t i = after + 1; i < v.size(); ++i)
    if (v[i] != 0.0f) return static_cast<long>(i);
  return -1;
}

TEST(Duorepeat, IntervalIsTruncated48TimesDelayPlusOneAtEveryRate) {
  struct Case {
    float delay;
    long interval;
  };
  const Case cases[] = {{0.0f, 1},      {0.1f, 5},       {0.5f, 25},      {1.0f, 49},
                        {100.0f, 4801}, {999.9f, 47996}, {1000.0f, 48001}};
  for (int rate : {44100, 48000, 192000}) {
    for (const Case& c : cases) {
      Echo echo(rate);
      echo.set("Delay", c.delay);
      echo.set("Feedback", 0.5f);
      const Signal in = impulse(2 * c.interval + 1);
      const std::vector<Signal> out = echo.run({in, in});
      const Signal &left = out[0], &right = out[1];
      SCOPED_TRACE("rate " + std::to_string(rate) + ", Delay " + std::to_string(c.delay));
      EXPECT_EQ(firstNonzeroAfter(left, 0), c.interval) << "first echo at the wrong sample";
      EXPECT_EQ(left[c.interval], 0.5f) << "first echo not scaled by the feedback";
      EXPECT_EQ(firstNonzeroAfter(left, c.interval), 2 * c.interval) << "second echo misplaced";
      EXPECT_EQ(left[2 * c.interval], 0.25f);
      EXPECT_EQ(left, right) << "identical inputs must give identical channels";
    }
  }
}

TEST(Duorepeat, DefaultsPassBothChannelsThroughExactly) {
  Echo echo(44100);
  std::vector<float> left(1000), right(1000);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = std::sin(0.01f * static_cast<float>(i));
    right[i] = 0.3f - 0.001f * static_cast<float>(i);
  }
  const std::vector<Signal> out = echo.run({left, right});
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
}

TEST(Duorepeat, ChannelsNeverMix) {
  Echo echo(48000);
  echo.set("Delay", 10.0f);  // interval 481
  echo.set("Feedback", 0.5f);
  // Left impulse at 0, right impulse at 100: each channel echoes only its own.
  const std::vector<Signal> out = echo.run({impulse(2000), impulse(2000, 100)});
  const Signal &outLeft = out[0], &outRight = out[1];
  for (size_t i = 0; i < outLeft.size(); ++i) {
    const bool leftEcho = i % 481 == 0;
    const bool rightEcho = i >= 100 && (i - 100) % 481 == 0;
    EXPECT_EQ(outLeft[i] != 0.0f, leftEcho) << "left channel at sample " << i;
    EXPECT_EQ(outRight[i] != 0.0f, rightEcho) << "right channel at sample " << i;
  }
  // Silence on one channel stays silence while the other one rings.
  Echo fresh(48000);
  fresh.set("Delay", 10.0f);
  fresh.set("Feedback", 0.5f);
  const Signal silent = fresh.run({impulse(5000), Signal(5000, 0.0f)})[1];
  for (size_t i = 0; i < silent.size(); ++i) ASSERT_EQ(silent[i], 0.0f) << "sample " << i;
}

// Delay values only a message can set: the offset is defined for any float
// and the echo lands (d mod 65536) + 1 samples later, inside the line.
TEST(Duorepeat, AnyDelayGivesADefinedInterval) {
  struct Case {
    float delay;
    long interval;
  };
  const Case cases[] = {
      {-5.0f, 65297},                                // d = -240
      {2000.0f, 30465},                              // d = 96000 wraps
      {1e10f, 65536},                                // saturates to 2^31 - 1
      {kInf, 65536},                                 // likewise
      {-kInf, 1},                                    // saturates to -2^31
      {std::numeric_limits<float>::quiet_NaN(), 1},  // counts as 0
  };
  for (const Case& c : cases) {
    Echo echo(44100);
    echo.set("Delay", c.delay);
    echo.set("Feedback", 0.5f);
    const Signal left = echo.run(impulse(c.interval + 10));
    EXPECT_EQ(firstNonzeroAfter(left, 0), c.interval) << "Delay " << c.delay;
    EXPECT_EQ(left[c.interval], 0.5f) << "Delay " << c.delay;
  }
}

// Started just below 2^32, the echoes are exactly those of a fresh start,
// and an empty or negative block in between changes nothing.
TEST(Duorepeat, WriteIndexWrapsAroundWithoutAGlitch) {
  std::vector<float> left(4000), right(4000);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = i < 300 ? std::sin(0.05f * static_cast<float>(i)) : 0.0f;
    right[i] = i < 200 ? 0.5f : 0.0f;
  }
  Echo reference(44100), wrapped(44100);
  for (Echo* echo : {&reference, &wrapped}) {
    echo->set("Delay", 10.0f);
    echo->set("Feedback", 0.7f);
  }
  const std::vector<Signal> expected = reference.run({left, right});
  wrapped.processor->setWriteIndex(UINT32_MAX - 1000u);
  wrapped.idle({0, -5});
  const std::vector<Signal> got = wrapped.run({left, right});
  EXPECT_EQ(got[0], expected[0]);
  EXPECT_EQ(got[1], expected[1]);
}

// A Feedback beyond +-1 makes the echoes overflow to inf; a Feedback of
// inf or NaN, or an input of inf or NaN, puts inf or NaN into a line. Under
// the bare recurrence the line would stay so for good (0 x NaN is NaN).
// Instead each channel whose line took inf or NaN starts afresh: with the
// controls back it runs exactly as a fresh echo (after an overflow, once the
// finite remnant of the last growth, which is the recurrence's own, has
// faded), while the other channel carries on untouched.
TEST(Duorepeat, AChannelStartsAfreshAfterItsLineOverflowsOrTakesNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float feedback;     // during the abuse
    float leftInput;    // every left sample of the abuse, 0: noise
    bool bothChannels;  // the abuse reaches both lines
    size_t settle;      // samples after the restore before the outputs agree
  };
  const Case cases[] = {{"Feedback 2 (overflow)", 2.0f, 0.0f, true, 1000},
                        {"Feedback NaN", nan, 0.0f, true, 0},
                        {"Feedback -inf", -kInf, 0.0f, true, 0},
                        {"left input inf", 0.5f, kInf, false, 0},
                        {"left input NaN", 0.5f, nan, false, 0}};
  const Signal before = noise(3200, 1.0f, 1u), abuseRight = noise(3200, 1.0f, 4u);
  const Signal after = noise(20000, 1.0f, 2u), afterRight = noise(20000, 1.0f, 3u);
  auto tail = [](const Signal& s, size_t from) { return Signal(s.begin() + from, s.end()); };
  for (const Case& c : cases) {
    Echo abused(48000), untouched(48000), fresh(48000);
    for (Echo* echo : {&abused, &untouched, &fresh}) {
      echo->set("Delay", 0.0f);  // one sample: an overflow takes some 130 samples
      echo->set("Feedback", 0.5f);
    }
    const Signal abuseLeft = c.leftInput != 0.0f ? Signal(3200, c.leftInput) : abuseRight;
    for (Echo* echo : {&abused, &untouched}) echo->run({before, before});
    untouched.run({abuseLeft, abuseRight});
    abused.set("Feedback", c.feedback);
    abused.run({abuseLeft, abuseRight});
    abused.set("Feedback", 0.5f);
    const std::vector<Signal> got = abused.run({after, afterRight});
    const std::vector<Signal> anew = fresh.run({after, afterRight});
    EXPECT_EQ(tail(got[0], c.settle), tail(anew[0], c.settle))
        << c.what << ": the left line did not start afresh";
    if (c.bothChannels)
      EXPECT_EQ(tail(got[1], c.settle), tail(anew[1], c.settle))
          << c.what << ": the right line did not start afresh";
    else
      EXPECT_EQ(got[1], untouched.run({after, afterRight})[1])
          << c.what << ": the right channel was disturbed";
  }
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
TEST(Duorepeat, DeclaresItsControls) {
  Echo echo(44100);
  EXPECT_EQ(echo.registry.calls, (std::vector<std::string>{
                                     "vbox duorepeat",
                                     "declare QEV PARAMETER_A",
                                     "hslider Delay 0 0 1000 0.1",
                                     "declare QEV PARAMETER_B",
                                     "hslider Feedback 0 0 1 0.01",
                                     "close",
                                 }));
  EXPECT_EQ(echo.paths(), (std::vector<std::string>{"/duorepeat/Delay", "/duorepeat/Feedback"}));
  EXPECT_EQ(echo.processor->getInputRate(1), 1);
  EXPECT_EQ(echo.processor->getInputRate(2), -1);
  EXPECT_EQ(echo.processor->getOutputRate(-1), -1);
}

}  // namespace

// The echo runs four samples at a time where no sample of the four feeds
// another (intervals of 4 and more, short of the line length less 3), the
// outputs the shortest of those read kept in registers; intervals 1 to 3 as
// that many recursions held in registers, and one sample at a time
// otherwise: every interval either side of those edges, in blocks that split
// the groups of four anywhere, against the recursion written out sample by
// sample.
TEST(Duorepeat, EveryIntervalMatchesTheRecursionWrittenOut) {
  const long intervals[] = {1,  2,  3,  4,  5,  6,  7,  8,     9,     10,    11,    12,
                            13, 14, 15, 16, 17, 18, 65532, 65533, 65534, 65535, 65536};
  for (long interval : intervals) {
    // Past two trips round the line where the interval is near its length.
    const std::size_t length = interval < 100 ? 3000 : 140000;
    const Signal left = noise(length, 1.0f, 7u), right = noise(length, 1.0f, 8u);
    for (std::size_t block : {1, 3, 7, 64, 100}) {
      Echo echo(48000);
      // Truncate(48 Delay) = interval - 1, well clear of a rounding edge.
      echo.set("Delay", (static_cast<float>(interval - 1) + 0.5f) / 48.0f);
      echo.set("Feedback", 0.5f);
      const std::vector<Signal> out = echo.run({left, right}, block);
      SCOPED_TRACE("interval " + std::to_string(interval) + ", block " + std::to_string(block));
      for (int c = 0; c < 2; ++c) {
        const Signal& x = c == 0 ? left : right;
        Signal y(x.size());
        for (std::size_t n = 0; n < x.size(); ++n) {
          const float back = n >= static_cast<std::size_t>(interval) ? y[n - interval] : 0.0f;
          y[n] = back * 0.5f + x[n];
        }
        ASSERT_EQ(out[c], y) << "channel " << c;
      }
    }
  }
}

// A Delay that moves between blocks: each path reads what the others wrote
// into the line (a short interval's block after a long one's and back), with
// the running position crossing its 2^32 wrap, against the recursion written
// out with each block's interval.
TEST(Duorepeat, IntervalsChangingBetweenBlocksMatchTheRecursion) {
  const long intervals[] = {1, 300, 2, 3, 1, 4, 2, 65536, 3, 5, 1, 1, 7, 2, 65534, 3, 9};
  const std::size_t count = sizeof intervals / sizeof intervals[0];
  for (std::size_t block : {5, 64}) {
    const std::size_t length = 40 * block;
    const Signal left = noise(length, 1.0f, 11u), right = noise(length, 1.0f, 12u);
    Echo echo(48000);
    echo.processor->setWriteIndex(UINT32_MAX - 3 * static_cast<uint32_t>(block));
    echo.set("Feedback", 0.75f);
    auto intervalAt = [&](std::size_t n) { return intervals[(n / block) % count]; };
    const std::vector<Signal> out = echo.run({left, right}, block, [&](std::size_t start) {
      echo.set("Delay", (static_cast<float>(intervalAt(start) - 1) + 0.5f) / 48.0f);
    });
    SCOPED_TRACE("block " + std::to_string(block));
    for (int c = 0; c < 2; ++c) {
      const Signal& x = c == 0 ? left : right;
      Signal y(x.size());
      for (std::size_t n = 0; n < x.size(); ++n) {
        const long interval = intervalAt(n);
        const float back = n >= static_cast<std::size_t>(interval) ? y[n - interval] : 0.0f;
        y[n] = back * 0.75f + x[n];
      }
      ASSERT_EQ(out[c], y) << "channel " << c;
    }
  }
}
