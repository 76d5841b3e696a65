// Tonewarp: the exact window delay at 0 semitones, the pitch of the output
// at -12, 0, +7 and +24 semitones, identical channels, a lowered window,
// a tap position that stays usable whatever the controls held, and the wrap
// of the write position.
#include "processors/pitch/Tonewarp.h"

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
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Given one signal, the rig feeds it to both channels and returns the left
// output.
struct Shifter : Rig<Tonewarp> {
  Shifter() : Rig(44100, "Tonewarp") {}
};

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
  const std::vector<float> in = noise(25000, 1.0f, 7u);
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
  const std::vector<float> in = noise(20000, 1.0f, 3u);
  const std::vector<float> silence(in.size(), 0.0f);
  for (float shift : {-12.0f, -3.3f, 0.0f, 7.0f, 12.0f}) {
    Shifter shifter;
    shifter.set("Pitch-Shift", shift);
    shifter.set("Crossfade", 300.0f);
    const std::vector<Signal> both = shifter.run({in, in});
    EXPECT_EQ(both[0], both[1]) << "shift " << shift;
    Shifter oneSided;
    oneSided.set("Pitch-Shift", shift);
    EXPECT_EQ(oneSided.run({in, silence})[1], silence) << "the left input reached the right output";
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
  std::vector<float> in = noise(16000, 1.0f, 11u);
  std::fill(in.begin() + 12000, in.end(), 0.0f);
  std::vector<float> out = shifter.run(in);
  ASSERT_GT(shifter.processor->tapPosition(), 6000.0f);
  ASSERT_NE(out.back(), 0.0f) << "the taps should still hear the noise";
  shifter.set("Window", 100.0f);
  out = shifter.run(std::vector<float>(640, 0.0f));
  EXPECT_GE(shifter.processor->tapPosition(), 0.0f);
  EXPECT_LT(shifter.processor->tapPosition(), 100.0f);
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
  const std::vector<float> in = noise(6400, 1.0f, 5u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    Shifter shifter;
    shifter.set("Pitch-Shift", 5.0f);
    shifter.run(in);  // the tap is somewhere inside the window
    shifter.set(c.name, c.value);
    const std::vector<float> out = shifter.run(in);
    const float tap = shifter.processor->tapPosition();
    ASSERT_TRUE(std::isfinite(tap)) << tap;
    const float window = *shifter.registry.elements[4].cell;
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
    EXPECT_GE(shifter.processor->tapPosition(), 0.0f);
    EXPECT_LT(shifter.processor->tapPosition(), 1000.0f);
  }
}

// Started just below 2^32, with the shift changing and empty or negative
// blocks in between, the output is exactly that of a fresh start.
TEST(Tonewarp, WriteIndexWrapsAroundWithoutAGlitch) {
  const std::vector<float> in = noise(12800, 1.0f, 9u);
  std::vector<float> outputs[2];
  for (int wrapped = 0; wrapped < 2; ++wrapped) {
    Shifter shifter;
    if (wrapped) shifter.processor->setWriteIndex(UINT32_MAX - 4000u);
    // Four parts of 3200 samples (50 blocks), each with its own shift.
    outputs[wrapped] = shifter.run(in, 64, [&](std::size_t start) {
      if (start % 3200 != 0) return;
      shifter.set("Pitch-Shift", -12.0f + 7.0f * static_cast<float>(start / 3200));
      if (wrapped) shifter.idle({0, -3});
    });
  }
  EXPECT_EQ(outputs[1], outputs[0]);
}

// Blocks of one sample run every sample on its own; longer blocks take four
// at a time in lanes, except where a tap reaches back to within four slots
// of the line's length (a later sample of the four writes what it reads); a
// near slot that is the line's first has a copy of the last slot before it
// in memory; windows up to 32000 take a shorter
// path whose positions are checked afterwards, and a shift far out of range
// (set by message) makes those checks fail; among those, windows from 1 on
// with a step within a factor of two of the window move each sum by one add
// (step - window) a sample, until a sum leaves [window, 2 windows). Windows
// either side of those edges (small windows where the step is not within a
// factor of two, shifts whose sums fall below one window or climb to two),
// from write positions either side of the line's end, give the same bits
// both ways, in both channels.
TEST(Tonewarp, FourSamplesAtATimeMatchOneAtATime) {
  const std::vector<float> left = noise(140000, 1.0f, 3u), right = noise(140000, 1.0f, 4u);
  for (float window : {0.75f, 1.0f, 2.0f, 3.0f, 50.0f, 1000.0f, 31999.5f, 32000.0f, 32000.5f,
                       32766.5f, 65531.5f, 65532.5f, 65534.0f, 65535.5f, 70000.0f}) {
    for (float shift : {0.0f, 7.0f, 12.0f, 19.0f, -11.9f, -12.0f, 200.0f}) {
      std::vector<Signal> outputs[2];
      for (int lanes = 0; lanes < 2; ++lanes) {
        Shifter shifter;
        shifter.processor->setWriteIndex(65533u);
        shifter.set("Window", window);
        shifter.set("Pitch-Shift", shift);
        outputs[lanes] = shifter.run({left, right}, lanes ? 64 : 1);
      }
      SCOPED_TRACE("window " + std::to_string(window) + ", shift " + std::to_string(shift));
      ASSERT_EQ(outputs[1][0], outputs[0][0]);
      ASSERT_EQ(outputs[1][1], outputs[0][1]);
    }
  }
}

// Where AVX2 runs, the drifting groups go eight samples at a time, until a
// group's last sum leaves [window, 2 windows) or its slots reach the
// line's last. Eight lanes, four lanes and one sample at a time give the
// same bits in both channels: shifts whose sums fall below one window or
// climb to two, windows from 2 to 31999.5, write positions whose groups
// reach the line's end and 2^32, blocks that are and are not multiples of
// eight, and shift, window and cross-fade held or moved every block.
TEST(Tonewarp, EightLanesMatchFourAndOne) {
  {
    Shifter probe;
    if (!probe.processor->useWideLanes(true)) GTEST_SKIP() << "no eight-lane groups here";
  }
  const std::vector<float> left = noise(30000, 1.0f, 5u), right = noise(30000, 1.0f, 6u);
  for (float window : {1000.0f, 50.0f, 4321.5f, 31999.5f, 2.0f})
    for (float shift : {7.0f, -12.0f, 12.0f, 19.0f, -5.3f})
      for (uint32_t start : {0u, 65500u, UINT32_MAX - 20000u})
        for (std::size_t block : {64u, 13u})
          for (bool moving : {false, true}) {
            std::vector<Signal> outputs[3];  // eight lanes, four, one sample at a time
            for (int way = 0; way < 3; ++way) {
              Shifter shifter;
              ASSERT_EQ(shifter.processor->useWideLanes(way == 0), way == 0);
              shifter.processor->setWriteIndex(start);
              shifter.set("Window", window);
              shifter.set("Pitch-Shift", shift);
              // Controls change only at the starts of the longer blocks, so
              // that every way sees the same ones.
              outputs[way] = shifter.run({left, right}, way == 2 ? 1 : block, [&](std::size_t at) {
                if (!moving || at % block != 0) return;
                const float k = static_cast<float>(at / block % 17);
                shifter.set("Pitch-Shift", shift + 0.37f * k);
                shifter.set("Window", window + 3.5f * k);
                shifter.set("Crossfade", 1.0f + 40.0f * k);
              });
            }
            SCOPED_TRACE("window " + std::to_string(window) + ", shift " + std::to_string(shift) +
                         ", start " + std::to_string(start) + ", block " + std::to_string(block) +
                         (moving ? ", moving" : ", held"));
            ASSERT_EQ(outputs[0][0], outputs[1][0]);
            ASSERT_EQ(outputs[0][1], outputs[1][1]);
            ASSERT_EQ(outputs[0][0], outputs[2][0]);
            ASSERT_EQ(outputs[0][1], outputs[2][1]);
          }
}

// Where AVX-512 runs, the groups of eight take each tap's slots by
// permutes out of the sixteen from the first where all eight lie there, out
// of the 32 where they lie there, and slot by slot where not (shifts beyond
// two octaves, a group whose slots cross the line's end). AVX-512, AVX2 and
// four lanes give the same bits in both channels: no shift (tap A reading
// the slots just written), shifts whose slots spread to the last of the
// sixteen (12) or of the 32 (24) and just beyond each, shifts below an
// octave down (whose slots the groups read slot by slot, as the permutes
// are chosen only where slots never fall from sample to sample), groups
// reading more than one way within a block, windows that are and are not
// whole numbers, write positions whose groups reach the line's end and
// 2^32, and controls held or moved every block.
TEST(Tonewarp, AvxFiveTwelveGroupsMatchAvxTwoAndFourLanes) {
  {
    Shifter probe;
    if (probe.processor->useGroups(pitch::Groups::avx512) != pitch::Groups::avx512)
      GTEST_SKIP() << "no AVX-512 here";
  }
  const pitch::Groups ways[] = {pitch::Groups::avx512, pitch::Groups::avx2, pitch::Groups::four};
  const std::vector<float> left = noise(20000, 1.0f, 11u), right = noise(20000, 1.0f, 12u);
  for (float window : {1000.0f, 50.0f, 4321.5f, 31999.5f, 2.0f, 999.75f})
    for (float shift : {0.0f, 7.0f, 12.0f, 12.05f, 12.3f, 19.0f, 24.0f, 24.05f, 30.0f, -12.0f, -5.3f,
                        -12.05f, -24.0f})
      for (uint32_t start : {0u, 65500u, UINT32_MAX - 9000u})
        for (bool moving : {false, true}) {
          std::vector<Signal> outputs[3];
          for (int way = 0; way < 3; ++way) {
            Shifter shifter;
            ASSERT_EQ(shifter.processor->useGroups(ways[way]), ways[way]);
            shifter.processor->setWriteIndex(start);
            shifter.set("Window", window);
            shifter.set("Pitch-Shift", shift);
            outputs[way] = shifter.run({left, right}, 64, [&](std::size_t at) {
              if (!moving || at % 64 != 0) return;
              const float k = static_cast<float>(at / 64 % 13);
              shifter.set("Pitch-Shift", shift + 0.11f * k);
              shifter.set("Window", window + 0.5f * k);
              shifter.set("Crossfade", 1.0f + 25.0f * k);
            });
          }
          SCOPED_TRACE("window " + std::to_string(window) + ", shift " + std::to_string(shift) +
                       ", start " + std::to_string(start) + (moving ? ", moving" : ", held"));
          for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(outputs[0][c], outputs[1][c]) << "AVX-512 against AVX2, channel " << c;
            ASSERT_EQ(outputs[0][c], outputs[2][c]) << "AVX-512 against four lanes, channel " << c;
          }
        }
}

// The bang listing shows paths and ranges; the metadata Pd ignores is only
// visible here.
TEST(Tonewarp, DeclaresItsControls) {
  Shifter shifter;
  EXPECT_EQ(shifter.paths(),
            (std::vector<std::string>{"/Tonewarp/Crossfade", "/Tonewarp/Dry-Wet",
                                      "/Tonewarp/Pitch-Shift", "/Tonewarp/Super-Pitch",
                                      "/Tonewarp/Window"}));
  EXPECT_EQ(shifter.registry.calls, (std::vector<std::string>{
                                        "vbox 0x00",
                                        "declare QEV PARAMETER_C",
                                        "declare style knob",
                                        "hslider Crossfade 10 1 10000 1",
                                        "declare QEV PARAMETER_D",
                                        "hslider Dry/Wet 0.5 0 1 0.01",
                                        "declare QEV PARAMETER_A",
                                        "declare style knob",
                                        "hslider Pitch Shift 0 -12 12 0.1",
                                        "declare QEV PARAMETER_E",
                                        "declare style knob",
                                        "hslider Super Pitch 0 0 12 0.01",
                                        "declare QEV PARAMETER_B",
                                        "declare style knob",
                                        "hslider Window 1000 50 10000 1",
                                        "close",
                                    }));
  EXPECT_EQ(shifter.processor->getInputRate(1), 1);
  EXPECT_EQ(shifter.processor->getInputRate(2), -1);
  EXPECT_EQ(shifter.processor->getOutputRate(-1), -1);
}

}  // namespace
