// Duorepeat: the echo interval in samples at every rate, the separation of
// the two channels, defined intervals for any Delay, and the wrap of the
// write position.
#include "processors/delays/Duorepeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A processor with its registry, so that controls are set by name as a
// patch would set them.
struct Echo {
  explicit Echo(int rate) : dsp(std::make_unique<Duorepeat>()), ui("Duorepeat", nullptr) {
    dsp->init(rate);
    dsp->buildUserInterface(&ui);
  }

  void set(const char* name, float value) {
    int matched = 0;
    for (int i = 0; i < ui.elementCount; ++i)
      if (selectorMatches(name, ui.elements[i].path)) {
        *ui.elements[i].cell = value;
        ++matched;
      }
    ASSERT_EQ(matched, 1) << name;
  }

  // Runs both channels through in blocks of 64 samples.
  void run(const std::vector<float>& left, const std::vector<float>& right,
           std::vector<float>& outLeft, std::vector<float>& outRight) {
    outLeft.assign(left.size(), 0.0f);
    outRight.assign(right.size(), 0.0f);
    for (size_t at = 0; at < left.size(); at += 64) {
      const int n = static_cast<int>(std::min<size_t>(64, left.size() - at));
      float* in[2] = {const_cast<float*>(&left[at]), const_cast<float*>(&right[at])};
      float* out[2] = {&outLeft[at], &outRight[at]};
      dsp->compute(n, in, out);
    }
  }

  std::unique_ptr<Duorepeat> dsp;
  PdUI ui;
};

std::vector<float> impulseAt(size_t length, size_t at) {
  std::vector<float> v(length, 0.0f);
  v[at] = 1.0f;
  return v;
}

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
      const std::vector<float> in = impulseAt(2 * c.interval + 1, 0);
      std::vector<float> left, right;
      echo.run(in, in, left, right);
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
  std::vector<float> outLeft, outRight;
  echo.run(left, right, outLeft, outRight);
  EXPECT_EQ(outLeft, left);
  EXPECT_EQ(outRight, right);
}

TEST(Duorepeat, ChannelsNeverMix) {
  Echo echo(48000);
  echo.set("Delay", 10.0f);  // interval 481
  echo.set("Feedback", 0.5f);
  // Left impulse at 0, right impulse at 100: each channel echoes only its own.
  std::vector<float> outLeft, outRight;
  echo.run(impulseAt(2000, 0), impulseAt(2000, 100), outLeft, outRight);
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
  fresh.run(impulseAt(5000, 0), std::vector<float>(5000, 0.0f), outLeft, outRight);
  for (size_t i = 0; i < outRight.size(); ++i) ASSERT_EQ(outRight[i], 0.0f) << "sample " << i;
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
    const std::vector<float> in = impulseAt(c.interval + 10, 0);
    std::vector<float> left, right;
    echo.run(in, in, left, right);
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
  std::vector<float> referenceLeft, referenceRight, wrappedLeft, wrappedRight;
  Echo reference(44100), wrapped(44100);
  for (Echo* echo : {&reference, &wrapped}) {
    echo->set("Delay", 10.0f);
    echo->set("Feedback", 0.7f);
  }
  reference.run(left, right, referenceLeft, referenceRight);
  wrapped.dsp->setWriteIndex(UINT32_MAX - 1000u);
  float* none[2] = {nullptr, nullptr};
  wrapped.dsp->compute(0, none, none);
  wrapped.dsp->compute(-5, none, none);
  wrapped.run(left, right, wrappedLeft, wrappedRight);
  EXPECT_EQ(wrappedLeft, referenceLeft);
  EXPECT_EQ(wrappedRight, referenceRight);
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
struct MetadataLog : PdUI {
  MetadataLog() : PdUI("Duorepeat", nullptr) {}
  void declare(float* cell, const char* key, const char* value) override {
    log.push_back({elementCount, cell, std::string(key) + "=" + value});
  }
  struct Entry {
    int beforeElement;
    float* cell;
    std::string text;
  };
  std::vector<Entry> log;
};

TEST(Duorepeat, DeclaresItsControls) {
  Duorepeat dsp{};
  dsp.init(44100);
  MetadataLog ui;
  dsp.buildUserInterface(&ui);
  ASSERT_EQ(ui.elementCount, 2);
  EXPECT_STREQ(ui.elements[0].path, "/duorepeat/Delay");
  EXPECT_STREQ(ui.elements[1].path, "/duorepeat/Feedback");
  ASSERT_EQ(ui.log.size(), 2u);
  const char* expected[] = {"QEV=PARAMETER_A", "QEV=PARAMETER_B"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ui.log[i].beforeElement, i);
    EXPECT_EQ(ui.log[i].cell, ui.elements[i].cell);
    EXPECT_EQ(ui.log[i].text, expected[i]);
  }
  EXPECT_EQ(dsp.getInputRate(1), 1);
  EXPECT_EQ(dsp.getInputRate(2), -1);
  EXPECT_EQ(dsp.getOutputRate(-1), -1);
}

}  // namespace
