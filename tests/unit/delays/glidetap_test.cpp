// Glidetap: unit gain straight after creation, the heard delay it settles
// on, cross-fades of Interpolation milliseconds, no clicks when the delay
// jumps, reads inside the line for any Delay, and the write position wrap.
#include "processors/delays/Glidetap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/PdUI.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A processor with its registry, so that controls are set by name as a
// patch would set them.
struct Smooth {
  explicit Smooth(int rate) : dsp(std::make_unique<Glidetap>()), ui("Glidetap", nullptr) {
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

  // Runs the input through in blocks of 64 samples.
  std::vector<float> run(std::vector<float> input) {
    std::vector<float> output(input.size());
    for (size_t at = 0; at < input.size(); at += 64) {
      const int n = static_cast<int>(std::min<size_t>(64, input.size() - at));
      float* in = &input[at];
      float* out = &output[at];
      dsp->compute(n, &in, &out);
    }
    return output;
  }

  std::unique_ptr<Glidetap> dsp;
  PdUI ui;
};

std::vector<float> sine(size_t length, float radiansPerSample) {
  std::vector<float> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = std::sin(radiansPerSample * static_cast<float>(i));
  return v;
}

// Before the first cross-fade ends both taps read delay 0, so the dry part
// 1 - 0.3333 and the line's 0.3333 add back up to the input.
TEST(Glidetap, UnitGainRightAfterCreation) {
  Smooth delay(44100);
  const std::vector<float> in = sine(400, 0.05f);
  const std::vector<float> out = delay.run(in);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_NEAR(out[i], in[i], 1e-6f * std::fabs(in[i]) + 1e-9f) << "gain differs at sample " << i;
}

// Once the smoothing has settled, an impulse comes back once, whole, after
// Delay * rate / 1000 samples (rounded down, to within 10^-4), at every rate and up to the longest
// slider setting (96000 samples at 192000 Hz).
TEST(Glidetap, HeardDelaySettlesAtDelayTimesRate) {
  for (int rate : {44100, 48000, 192000}) {
    for (float ms : {1.0f, 10.0f, 500.0f}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + ", Delay " + std::to_string(ms));
      Smooth delay(rate);
      delay.set("Delay", ms);
      delay.set("Dry-Wet", 1.0f);
      const size_t settle = static_cast<size_t>(rate);
      const double expected = ms * rate / 1000.0;
      std::vector<float> in(settle + static_cast<size_t>(expected) + 100, 0.0f);
      in[settle] = 1.0f;
      const std::vector<float> out = delay.run(in);
      std::vector<size_t> echoes;
      for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f) echoes.push_back(i);
      ASSERT_EQ(echoes.size(), 1u) << "the impulse must come back exactly once";
      EXPECT_EQ(out[echoes[0]], 1.0f) << "a settled tap passes the impulse whole";
      // Single-precision smoothing settles a few parts in 10^5 short.
      EXPECT_NEAR(static_cast<double>(echoes[0] - settle), expected, 1.0 + 1e-4 * expected);
    }
  }
}

// Settled at Delay 1 (44 samples), then Delay 500: the new tap jumps at once
// to the smoothed delay (66 samples) and the output fades over to it, at
// Interpolation 1 and 44100 Hz in steps of 1000 / 44100 per sample, so that
// the fade is complete in the 45th sample and not before.
TEST(Glidetap, CrossFadeEndsInThe45thSampleAtInterpolation1) {
  Smooth delay(44100);
  delay.set("Interpolation", 1.0f);
  delay.set("Dry-Wet", 1.0f);
  const size_t settle = 44096;  // a whole number of blocks
  std::vector<float> ramp(settle + 128);
  // A ramp through 0 at the switch, where floats are finest.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) - settle;
  std::vector<float> first(ramp.begin(), ramp.begin() + settle);
  std::vector<float> out = delay.run(first);
  ASSERT_EQ(out[settle - 1], ramp[settle - 1 - 44]) << "not settled at 44 samples";
  delay.set("Delay", 500.0f);
  const std::vector<float> second =
      delay.run(std::vector<float>(ramp.begin() + settle, ramp.end()));
  const float step = 1000.0f / 44100.0f;
  for (size_t k = 0; k < 45; ++k) {
    const size_t n = settle + k;
    const float oldTap = ramp[n - 44], newTap = ramp[n - 66];
    // The weight of the new tap, from the output's place between the taps.
    const float weight = (oldTap - second[k]) / (oldTap - newTap);
    if (k < 44) {
      EXPECT_NEAR(weight, static_cast<float>(k + 1) * step, 1e-5f) << "fade sample " << k + 1;
      EXPECT_NE(second[k], newTap) << "the fade ended early, in sample " << k + 1;
    } else {
      EXPECT_EQ(second[k], newTap) << "the fade has not ended in the 45th sample";
    }
  }
}

// A jump of the Delay control from 1 to 500 ms while a sine plays: every
// change of delay is a cross-fade, so no output step exceeds the sine's own
// largest step plus the fade's 2 * s; a hard tap jump would step by up to 2.
// The heard delay then arrives near 22050 samples.
TEST(Glidetap, NoDiscontinuityWhenDelayJumpsFrom1To500Ms) {
  Smooth delay(44100);
  delay.set("Dry-Wet", 1.0f);
  const float radians = 2.0f * 3.14159265f * 200.0f / 44100.0f;
  const std::vector<float> in = sine(44100 * 4, radians);
  std::vector<float> before(in.begin(), in.begin() + 44096);
  std::vector<float> out = delay.run(before);
  delay.set("Delay", 500.0f);
  const std::vector<float> after = delay.run(std::vector<float>(in.begin() + 44096, in.end()));
  out.insert(out.end(), after.begin(), after.end());
  const float limit = radians + 2.0f * (1000.0f / 44100.0f / 10.0f) + 1e-5f;
  float largest = 0.0f;
  size_t at = 0;
  for (size_t i = 44096; i < out.size(); ++i) {
    const float jump = std::fabs(out[i] - out[i - 1]);
    if (jump > largest) largest = jump, at = i;
  }
  EXPECT_LE(largest, limit) << "a click of " << largest << " at sample " << at;
  // Settled: the output is the sine 22050 samples late.
  for (size_t i = out.size() - 100; i < out.size(); ++i)
    ASSERT_EQ(out[i], in[i - 22050]) << "heard delay at sample " << i;
}

// The line takes the input times Super Wet + Dry/Wet and, one sample after
// each tap read, the wet signal times Feedback / 100: so with the heard delay
// settled at 440 samples the repeats come every 441 samples.
TEST(Glidetap, FeedbackRepeatsEveryHeardDelayPlusOneSample) {
  Smooth delay(44100);
  delay.set("Delay", 10.0f);
  delay.set("Feedback", 50.0f);
  delay.set("Dry-Wet", 0.5f);
  delay.set("Super-Wet", 0.25f);
  const size_t settle = 44100;
  std::vector<float> in(settle + 1400, 0.0f);
  in[settle] = 1.0f;
  const std::vector<float> out = delay.run(in);
  std::vector<std::pair<size_t, float>> heard;
  for (size_t i = settle; i < out.size(); ++i)
    if (out[i] != 0.0f) heard.push_back({i - settle, out[i]});
  const std::vector<std::pair<size_t, float>> expected = {
      {0, 0.5f}, {440, 0.75f}, {881, 0.375f}, {1322, 0.1875f}};
  EXPECT_EQ(heard, expected) << "(sample, level) of the dry impulse and its repeats";
}

TEST(Glidetap, DryOnlyPassesTheInputExactly) {
  Smooth delay(48000);
  delay.set("Dry-Wet", 0.0f);
  delay.set("Delay", 20.0f);
  delay.set("Feedback", 50.0f);
  const std::vector<float> in = sine(5000, 0.3f);
  EXPECT_EQ(delay.run(in), in);
}

// Delays only a message can set, beyond the line or not finite: each tap's
// conversion to a slot is defined and stays in the line, so with Dry/Wet 1
// and no feedback the output is a blend of past inputs, never larger.
TEST(Glidetap, AnyDelayReadsInsideTheLine) {
  for (float ms : {-1e9f, 1e9f, 5000.0f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN()}) {
    Smooth delay(44100);
    delay.set("Dry-Wet", 1.0f);
    delay.set("Interpolation", 1.0f);
    delay.set("Delay", ms);
    const std::vector<float> in = sine(20000, 0.01f);
    const std::vector<float> out = delay.run(in);
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_LE(std::fabs(out[i]), 1.0f + 1e-6f) << "Delay " << ms << ", sample " << i;
  }
}

// Started just below 2^32, with the delay moving and empty or negative
// blocks in between, the output is exactly that of a fresh start.
TEST(Glidetap, WriteIndexWrapsAroundWithoutAGlitch) {
  const std::vector<float> in = sine(12800, 0.07f);
  std::vector<float> outputs[2];
  for (int wrapped = 0; wrapped < 2; ++wrapped) {
    Smooth delay(44100);
    delay.set("Feedback", 60.0f);
    delay.set("Super-Wet", 0.5f);
    if (wrapped) delay.dsp->setWriteIndex(UINT32_MAX - 3000u);
    float* none = nullptr;
    for (size_t part = 0; part < 4; ++part) {
      delay.set("Delay", 5.0f + 30.0f * static_cast<float>(part));
      if (wrapped) {
        delay.dsp->compute(0, &none, &none);
        delay.dsp->compute(-1, &none, &none);
      }
      const std::vector<float> out =
          delay.run(std::vector<float>(in.begin() + part * 3200, in.begin() + (part + 1) * 3200));
      outputs[wrapped].insert(outputs[wrapped].end(), out.begin(), out.end());
    }
  }
  EXPECT_EQ(outputs[1], outputs[0]);
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
struct MetadataLog : PdUI {
  MetadataLog() : PdUI("Glidetap", nullptr) {}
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

TEST(Glidetap, DeclaresItsControls) {
  Glidetap dsp{};
  dsp.init(44100);
  MetadataLog ui;
  dsp.buildUserInterface(&ui);
  const char* paths[] = {"/Glidetap/Delay", "/Glidetap/Dry-Wet", "/Glidetap/Feedback",
                         "/Glidetap/Interpolation", "/Glidetap/Super-Wet"};
  ASSERT_EQ(ui.elementCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(ui.elements[i].path, paths[i]);
  const std::vector<std::string> expected = {
      "0 QEV=PARAMETER_A", "0 style=knob",      "0 unit=ms",         "1 QEV=PARAMETER_D",
      "1 style=knob",      "2 QEV=PARAMETER_B", "2 style=knob",      "3 QEV=PARAMETER_C",
      "3 style=knob",      "3 unit=ms",         "4 QEV=PARAMETER_E", "4 style=knob"};
  std::vector<std::string> seen;
  for (const MetadataLog::Tag& tag : ui.tags) {
    seen.push_back(std::to_string(tag.element) + " " + tag.text);
    EXPECT_EQ(tag.cell, ui.elements[tag.element].cell) << tag.text << " on the wrong cell";
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(dsp.getInputRate(0), 1);
  EXPECT_EQ(dsp.getInputRate(1), -1);
  EXPECT_EQ(dsp.getOutputRate(-1), -1);
}

}  // namespace
