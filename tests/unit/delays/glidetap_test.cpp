// Glidetap: unit gain straight after creation, the heard delay it settles
// on, cross-fades of Interpolation milliseconds, no clicks when the delay
// jumps, reads inside the line for any Delay, and the write position wrap.
#include "processors/delays/Glidetap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Smooth : Rig<Glidetap> {
  explicit Smooth(int rate) : Rig(rate, "Glidetap") {}
};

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

// A Feedback, Dry/Wet or Super Wet of inf or NaN, or an input of inf or
// NaN, puts inf or NaN into the line and the feedback signal, where the bare
// recursion would keep it for good (0 x NaN is NaN). Both start afresh
// instead; the taps and the fade are untouched. So with the controls back
// (and Feedback 0, so that nothing older than the heard delay is read) the
// output is exactly that of a twin that never saw the abuse, once the line
// has been refilled for the heard delay.
TEST(Glidetap, LineStartsAfreshAfterItTookInfOrNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* control;  // null: an input case
    float value;
  };
  const Case cases[] = {{"Feedback", nan}, {"Feedback", kInf}, {"Feedback", -kInf},
                        {"Dry-Wet", nan},  {"Super-Wet", kInf}, {nullptr, kInf},
                        {nullptr, -kInf},  {nullptr, nan}};
  const std::vector<float> before = noise(44096, 1.0f, 1u), after = noise(4000, 1.0f, 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control ? c.control : "input") + " " + std::to_string(c.value));
    Smooth abused(44100), twin(44100);
    for (Smooth* delay : {&abused, &twin}) {
      delay->set("Delay", 10.0f);  // 441 samples
      delay->set("Feedback", 50.0f);
      delay->set("Dry-Wet", 0.5f);
      delay->run(before);
    }
    const std::vector<float> block = noise(64, 1.0f, 3u);
    twin.run(block);
    if (c.control) abused.set(c.control, c.value);
    abused.run(c.control ? block : std::vector<float>(64, c.value));
    for (Smooth* delay : {&abused, &twin}) {
      delay->set("Feedback", 0.0f);
      delay->set("Dry-Wet", 0.5f);
      delay->set("Super-Wet", 0.0f);
    }
    const std::vector<float> got = abused.run(after), expected = twin.run(after);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_TRUE(std::isfinite(got[i])) << "sample " << i;
    EXPECT_EQ(std::vector<float>(got.begin() + 442, got.end()),
              std::vector<float>(expected.begin() + 442, expected.end()));
  }
}

// A Delay of inf, NaN or +-FLT_MAX drives the smoothed delay to inf or NaN,
// where the bare smoothing would keep it for good; an Interpolation of NaN
// or beyond about 700 s latches a fade step that is NaN or too small ever to
// finish the running fade. After either, with Delay and Interpolation back,
// the heard delay must follow Delay again: an impulse comes back once,
// whole, Delay * rate / 1000 samples later.
TEST(Glidetap, HeardDelayFollowsDelayAgainAfterAnyDelayOrInterpolation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* control;
    float value;
  };
  const Case cases[] = {{"Delay", nan},           {"Delay", kInf},
                        {"Delay", -kInf},         {"Delay", FLT_MAX},
                        {"Delay", -FLT_MAX},      {"Interpolation", nan},
                        {"Interpolation", 1e30f}, {"Interpolation", 1e9f},
                        {"Interpolation", FLT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.value));
    Smooth delay(44100);
    delay.set("Dry-Wet", 1.0f);
    delay.set("Delay", 10.0f);
    delay.run(std::vector<float>(44096, 0.0f));
    // The abuse, while the delay moves (so that a fade starts), for a tenth
    // of a second; then Delay and Interpolation back, at another delay.
    delay.set("Delay", 20.0f);
    delay.set(c.control, c.value);
    delay.run(std::vector<float>(4416, 0.0f));
    delay.set("Delay", 5.0f);  // 220.5 samples
    delay.set("Interpolation", 10.0f);
    std::vector<float> in(2 * 44100 + 400, 0.0f);
    in[2 * 44100] = 1.0f;
    const std::vector<float> out = delay.run(in);
    std::vector<size_t> heard;
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] != 0.0f) heard.push_back(i);
    ASSERT_EQ(heard.size(), 1u) << "the impulse must come back exactly once";
    EXPECT_EQ(out[heard[0]], 1.0f) << "a settled tap passes the impulse whole";
    EXPECT_NEAR(static_cast<double>(heard[0] - 2 * 44100), 220.5, 1.0);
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
    if (wrapped) delay.processor->setWriteIndex(UINT32_MAX - 3000u);
    // Four parts of 3200 samples (50 blocks), each with its own Delay.
    outputs[wrapped] = delay.run(in, 64, [&](std::size_t start) {
      if (start % 3200 != 0) return;
      delay.set("Delay", 5.0f + 30.0f * static_cast<float>(start / 3200));
      if (wrapped) delay.idle({0, -1});
    });
  }
  EXPECT_EQ(outputs[1], outputs[0]);
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
TEST(Glidetap, DeclaresItsControls) {
  Smooth delay(44100);
  EXPECT_EQ(delay.paths(),
            (std::vector<std::string>{"/Glidetap/Delay", "/Glidetap/Dry-Wet", "/Glidetap/Feedback",
                                      "/Glidetap/Interpolation", "/Glidetap/Super-Wet"}));
  EXPECT_EQ(delay.registry.calls, (std::vector<std::string>{
                                      "vbox 0x00",
                                      "declare QEV PARAMETER_A",
                                      "declare style knob",
                                      "declare unit ms",
                                      "hslider Delay 1 0.0001 500 0.1",
                                      "declare QEV PARAMETER_D",
                                      "declare style knob",
                                      "hslider Dry/Wet 0.3333 0 1 0.025",
                                      "declare QEV PARAMETER_B",
                                      "declare style knob",
                                      "hslider Feedback 0 0 100 0.1",
                                      "declare QEV PARAMETER_C",
                                      "declare style knob",
                                      "declare unit ms",
                                      "hslider Interpolation 10 1 100 0.1",
                                      "declare QEV PARAMETER_E",
                                      "declare style knob",
                                      "hslider Super Wet 0 0 0.5 0.025",
                                      "close",
                                  }));
  EXPECT_EQ(delay.processor->getInputRate(0), 1);
  EXPECT_EQ(delay.processor->getInputRate(1), -1);
  EXPECT_EQ(delay.processor->getOutputRate(-1), -1);
}

}  // namespace

namespace {

// The recursion written out one sample at a time, every choice made afresh
// in every sample, for in-range controls (nothing to restart): what the
// processor's shortcuts (a block at rest, a run inside a ramp) must give to
// the bit.
struct GlideModel {
  std::vector<float> line = std::vector<float>(131072, 0.0f);
  float smoothed = 0.0f, ramp = 0.0f, fade = 0.0f, tapA = 0.0f, tapB = 0.0f, wet = 0.0f;
  uint32_t p = 0;

  float sample(float x, float delayMs, float interpolationMs, float feedback, float dryWet,
               float superWet, int rate) {
    const float target = delayMs * (1e-06f * static_cast<float>(rate));
    const float step = (1000.0f / static_cast<float>(rate)) / interpolationMs;
    const float s = 0.999f * smoothed + target;
    float candidate = 0.0f;
    if (fade == 0.0f && s != tapA)
      candidate = step;
    else if (fade == 1.0f && s != tapB)
      candidate = -step;
    const float r = ramp == 0.0f ? candidate : (0.0f < fade && fade < 1.0f ? ramp : 0.0f);
    const float f = std::min(1.0f, std::max(0.0f, fade + r));
    const float a = fade >= 1.0f && s != tapB ? s : tapA;
    const float b = fade <= 0.0f && s != tapA ? s : tapB;
    line[p & 131071u] = (superWet + dryWet) * x + (0.01f * feedback) * wet;
    const auto behind = [&](float tap) {
      return line[(p - static_cast<uint32_t>(static_cast<int32_t>(tap))) & 131071u];
    };
    const float w = f * behind(b) + (1.0f - f) * behind(a);
    ++p;
    smoothed = s, ramp = r, fade = f, tapA = a, tapB = b, wet = w;
    return x * (1.0f - dryWet) + w;
  }
};

}  // namespace

// Every control moving between blocks, as a musician moves them: ramps
// that start and end inside a block and across blocks, a Delay held still
// long enough to come to rest, in blocks of several sizes, against the
// model sample by sample; once from the line's start, once with the write
// position passing the line's end inside ramps.
TEST(Glidetap, MovingControlsMatchTheRecursionWrittenOut) {
  const int rate = 48000;
  const std::vector<float> in = sine(9600, 0.05f);
  for (const auto& [block, start] : std::vector<std::pair<std::size_t, uint32_t>>{
           {1, 0}, {7, 0}, {64, 0}, {7, 131072 - 4001}, {64, 131072 - 4001}}) {
    Smooth delay(rate);
    GlideModel model;
    delay.processor->setWriteIndex(start);
    model.p = start;
    float controls[5] = {};
    auto settingsAt = [&](std::size_t start) {
      const std::size_t k = start / 64;  // the same settings whatever the block size
      controls[0] = k >= 100 && k < 130 ? 2.0f : 0.5f + 7.0f * static_cast<float>(k % 9);
      controls[1] = 1.0f + 0.5f * static_cast<float>(k % 5);  // ramps of 48 to 144 samples
      controls[2] = 10.0f * static_cast<float>(k % 7);
      controls[3] = 0.1f * static_cast<float>(k % 11);
      controls[4] = 0.05f * static_cast<float>(k % 3);
    };
    const std::vector<float> out = delay.run(in, block, [&](std::size_t start) {
      settingsAt(start);
      delay.set("Delay", controls[0]);
      delay.set("Interpolation", controls[1]);
      delay.set("Feedback", controls[2]);
      delay.set("Dry-Wet", controls[3]);
      delay.set("Super-Wet", controls[4]);
    });
    std::vector<float> want(in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
      // The model takes a block's settings from the block's first sample.
      if (n % block == 0) settingsAt(n);
      want[n] = model.sample(in[n], controls[0], controls[1], controls[2], controls[3],
                             controls[4], rate);
    }
    ASSERT_EQ(out, want) << "block " << block << ", start " << start;
  }
}
