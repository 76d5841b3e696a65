// Tonewarp: the exact window delay at 0 semitones, the pitch of the output
// at -12, 0, +7 and +24 semitones, identical channels, a lowered window,
// a tap position that stays usable whatever the controls held, and the wrap
// of the write position.
#include "processors/pitch/Tonewarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A processor with its registry, so that controls are set by name as a
// patch would set them.
struct Shifter {
  Shifter() : dsp(std::make_unique<Tonewarp>()), ui("Tonewarp", nullptr) {
    dsp->init(44100);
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

  // The left output for one input on both channels.
  std::vector<float> run(const std::vector<float>& in) {
    std::vector<float> left, right;
    run(in, in, left, right);
    return left;
  }

  std::unique_ptr<Tonewarp> dsp;
  PdUI ui;
};

// Deterministic noise in [-1, 1).
std::vector<float> noise(size_t length, uint32_t seed) {
  std::vector<float> v(length);
  for (float& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

std::vector<float> sine(size_t length, float radiansPerSample) {
  std::vector<float> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = std::sin(radiansPerSample * static_cast<float>(i));
  return v;
}

// Cycles per sample, from the first and last upward zero crossings between
// from and to, each placed by linear interpolation.
double frequencyOf(const std::vector<float>& v, size_t from, size_t to) {
  double first = -1.0, last = -1.0;
  int cycles = -1;
  for (size_t i = from + 1; i < to; ++i)
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = at;
      last = at;
      ++cycles;
    }
  return cycles > 0 ? cycles / (last - first) : 0.0;
}

// At 0 semitones tap A stays at 0 with weight 0, so the wet signal is the
// input exactly one window earlier, at any window in range.
TEST(Tonewarp, ZeroSemitonesDelaysByExactlyTheWindow) {
  const std::vector<float> in = noise(25000, 7);
  for (float window : {50.0f, 1000.0f, 4321.0f, 10000.0f}) {
    Shifter shifter;
    shifter.set("Window", window);
    shifter.set("Dry-Wet", 1.0f);
    const std::vector<float> out = shifter.run(in);
    const size_t w = static_cast<size_t>(window);
    for (size_t n = 0; n < in.size(); ++n)
      ASSERT_EQ(out[n], n < w ? 0.0f : in[n - w]) << "window " << window << ", sample " << n;
  }
  // With the defaults: half the input and half the input 1000 samples back.
  Shifter shifter;
  const std::vector<float> out = shifter.run(in);
  for (size_t n = 0; n < in.size(); ++n)
    ASSERT_EQ(out[n], 0.5f * (n < 1000 ? 0.0f : in[n - 1000]) + 0.5f * in[n]) << "sample " << n;
}

// A 441 Hz sine (100 samples a cycle, so a window of 1000 is ten whole
// cycles and the tap change is seamless) comes out at 441 Hz times the
// ratio 2^(semitones * 0.0833333).
TEST(Tonewarp, ShiftsThePitchByTheRatio) {
  struct Case {
    float pitchShift, superPitch;
    double ratio;
  };
  const Case cases[] = {
      {-12.0f, 0.0f, 0.5}, {0.0f, 0.0f, 1.0}, {7.0f, 0.0f, 1.4983071}, {12.0f, 12.0f, 4.0}};
  const float cycle = 2.0f * 3.14159265f / 100.0f;
  const std::vector<float> in = sine(50000, cycle);
  for (const Case& c : cases) {
    Shifter shifter;
    shifter.set("Pitch-Shift", c.pitchShift);
    shifter.set("Super-Pitch", c.superPitch);
    shifter.set("Dry-Wet", 1.0f);
    const std::vector<float> out = shifter.run(in);
    const double measured = frequencyOf(out, 5000, out.size()) * 100.0;
    EXPECT_NEAR(measured, c.ratio, 1e-4 * c.ratio)
        << "shift " << c.pitchShift << " + " << c.superPitch << " semitones";
  }
}

// Both channels share one tap position: the same input gives the same
// output on both sides, while different inputs stay apart.
TEST(Tonewarp, ChannelsAreIdenticalAndSeparate) {
  const std::vector<float> in = noise(20000, 3);
  const std::vector<float> silence(in.size(), 0.0f);
  for (float shift : {-12.0f, -3.3f, 0.0f, 7.0f, 12.0f}) {
    Shifter shifter;
    shifter.set("Pitch-Shift", shift);
    shifter.set("Crossfade", 300.0f);
    std::vector<float> left, right;
    shifter.run(in, in, left, right);
    EXPECT_EQ(left, right) << "shift " << shift;
    Shifter oneSided;
    oneSided.set("Pitch-Shift", shift);
    oneSided.run(in, silence, left, right);
    EXPECT_EQ(right, silence) << "the left input reached the right output";
  }
}

// Lowering the window below the current tap position brings the tap back
// inside the new window on the first sample: the output then reads only
// the last two windows, so older sound stops at once.
TEST(Tonewarp, WindowLoweredBelowTheTap) {
  Shifter shifter;
  shifter.set("Window", 10000.0f);
  shifter.set("Pitch-Shift", -12.0f);  // tap A moves back by about 0.5 a sample
  shifter.set("Dry-Wet", 1.0f);
  std::vector<float> in = noise(16000, 11);
  std::fill(in.begin() + 12000, in.end(), 0.0f);
  std::vector<float> out = shifter.run(in);
  ASSERT_GT(shifter.dsp->tapPosition(), 6000.0f);
  ASSERT_NE(out.back(), 0.0f) << "the taps should still hear the noise";
  shifter.set("Window", 100.0f);
  out = shifter.run(std::vector<float>(640, 0.0f));
  EXPECT_GE(shifter.dsp->tapPosition(), 0.0f);
  EXPECT_LT(shifter.dsp->tapPosition(), 100.0f);
  for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0f) << "old sound at sample " << n;
}

// Controls only a message can set: the tap position stays finite and inside
// the window (0 when there is no usable window), so that the object works
// again as soon as the controls are back in range. A window that is not a
// positive finite length lets the input through unchanged.
TEST(Tonewarp, TapPositionSurvivesAnyControlValue) {
  struct Case {
    const char* name;
    float value;
  };
  const Case cases[] = {{"Window", 0.0f},      {"Window", -0.0f},       {"Window", -250.0f},
                        {"Window", kInf},      {"Window", -kInf},       {"Window", kNaN},
                        {"Window", 1e30f},     {"Pitch-Shift", kInf},   {"Pitch-Shift", kNaN},
                        {"Pitch-Shift", 1e6f}, {"Pitch-Shift", 120.0f}, {"Super-Pitch", -kInf},
                        {"Crossfade", 0.0f},   {"Crossfade", -5.0f}};
  const std::vector<float> in = noise(6400, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    Shifter shifter;
    shifter.set("Pitch-Shift", 5.0f);
    shifter.run(in);  // the tap is somewhere inside the window
    shifter.set(c.name, c.value);
    const std::vector<float> out = shifter.run(in);
    const float tap = shifter.dsp->tapPosition();
    ASSERT_TRUE(std::isfinite(tap)) << tap;
    const float window = *shifter.ui.elements[4].cell;
    if (window > 0.0f && std::isfinite(window)) {
      EXPECT_GE(tap, 0.0f);
      EXPECT_LT(tap, window);
    } else {
      EXPECT_EQ(tap, 0.0f);
      EXPECT_EQ(out, in) << "without a window the input passes through";
    }
    // Back in range: a working shifter again, with finite output.
    shifter.set(c.name, c.name[0] == 'W' ? 1000.0f : c.name[0] == 'C' ? 10.0f : 0.0f);
    for (float s : shifter.run(in)) ASSERT_TRUE(std::isfinite(s));
    EXPECT_GE(shifter.dsp->tapPosition(), 0.0f);
    EXPECT_LT(shifter.dsp->tapPosition(), 1000.0f);
  }
}

// Started just below 2^32, with the shift changing and empty or negative
// blocks in between, the output is exactly that of a fresh start.
TEST(Tonewarp, WriteIndexWrapsAroundWithoutAGlitch) {
  const std::vector<float> in = noise(12800, 9);
  std::vector<float> outputs[2];
  for (int wrapped = 0; wrapped < 2; ++wrapped) {
    Shifter shifter;
    if (wrapped) shifter.dsp->setWriteIndex(UINT32_MAX - 4000u);
    float* none[2] = {nullptr, nullptr};
    for (size_t part = 0; part < 4; ++part) {
      shifter.set("Pitch-Shift", -12.0f + 7.0f * static_cast<float>(part));
      if (wrapped) {
        shifter.dsp->compute(0, none, none);
        shifter.dsp->compute(-3, none, none);
      }
      const std::vector<float> out =
          shifter.run(std::vector<float>(in.begin() + part * 3200, in.begin() + (part + 1) * 3200));
      outputs[wrapped].insert(outputs[wrapped].end(), out.begin(), out.end());
    }
  }
  EXPECT_EQ(outputs[1], outputs[0]);
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
struct MetadataLog : PdUI {
  MetadataLog() : PdUI("Tonewarp", nullptr) {}
  void declare(float* cell, const char* key, const char* value) override {
    // Tagged with the control it precedes, checked against its cell below.
    tags.push_back({elementCount, cell, std::string(key) + "=" + value});
  }
  struct Tag {
    int element;
    float* cell;
    std::string text;
  };
  std::vector<Tag> tags;
};

TEST(Tonewarp, DeclaresItsControls) {
  Tonewarp dsp{};
  dsp.init(44100);
  MetadataLog ui;
  dsp.buildUserInterface(&ui);
  const char* paths[] = {"/Tonewarp/Crossfade", "/Tonewarp/Dry-Wet", "/Tonewarp/Pitch-Shift",
                         "/Tonewarp/Super-Pitch", "/Tonewarp/Window"};
  ASSERT_EQ(ui.elementCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(ui.elements[i].path, paths[i]);
  const std::vector<std::string> expected = {
      "0 QEV=PARAMETER_C", "0 style=knob", "1 QEV=PARAMETER_D", "2 QEV=PARAMETER_A", "2 style=knob",
      "3 QEV=PARAMETER_E", "3 style=knob", "4 QEV=PARAMETER_B", "4 style=knob"};
  std::vector<std::string> seen;
  for (const MetadataLog::Tag& tag : ui.tags) {
    seen.push_back(std::to_string(tag.element) + " " + tag.text);
    EXPECT_EQ(tag.cell, ui.elements[tag.element].cell) << tag.text << " on the wrong cell";
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(dsp.getInputRate(1), 1);
  EXPECT_EQ(dsp.getInputRate(2), -1);
  EXPECT_EQ(dsp.getOutputRate(-1), -1);
}

}  // namespace
