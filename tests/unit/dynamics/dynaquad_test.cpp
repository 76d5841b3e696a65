// Dynaquad: the compander's gain curve, measured on steady sines, and its
// behaviour on silence, at the rate bounds and for any control value.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "processors/dynamics/CurveSine.h"
#include "processors/dynamics/Dynaquad.h"
#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

struct Compander : Rig<Dynaquad> {
  float* factor = &control("Factor");
  float* threshold = &control("Threshold");
  float* attack = &control("Attack");
  float* release = &control("Release");

  explicit Compander(int rate = 44100) : Rig(rate) {}
};

std::vector<float> sine(float amplitude, float hertz, std::size_t length) {
  std::vector<float> signal(length);
  for (std::size_t i = 0; i < length; ++i)
    signal[i] = amplitude * std::sin(6.2831853f * hertz * static_cast<float>(i) / 44100.0f);
  return signal;
}

// Largest magnitude over the last samples, where the smoothing has settled.
float settledPeak(const std::vector<float>& signal, std::size_t last = 4410) {
  float peak = 0.0f;
  for (std::size_t i = signal.size() - last; i < signal.size(); ++i)
    peak = std::max(peak, std::fabs(signal[i]));
  return peak;
}

float decibels(float level) { return 20.0f * std::log10(level); }

// Output peak in dB for a settled 1 kHz sine at the given level in dB.
float outputLevel(float inputDb, float factor, float threshold) {
  Compander c;
  *c.factor = factor;
  *c.threshold = threshold;
  return decibels(settledPeak(c.run(sine(std::pow(10.0f, inputDb / 20), 1000, 44100))));
}

}  // namespace

TEST(Dynaquad, ControlsMetadataAndPins) {
  Compander c;
  const std::vector<std::string> expected = {
      "declare box 0 ",
      "declare box tooltip " + c.registry.calls[1].substr(20),
      "vbox dynaquad",
      "declare 0 ", "declare QEV PARAMETER_A", "declare style knob", "declare unit : 1",
      "hslider Factor 3 0.8 8 0.01",
      "declare 1 ", "declare QEV PARAMETER_B", "declare style knob", "declare unit dB",
      "hslider Threshold -40 -96 -20 0.01",
      "declare 2 ", "declare QEV PARAMETER_C", "declare style knob", "declare unit ms",
      "hslider Attack 1 1 20 0.01",
      "declare 3 ", "declare QEV PARAMETER_D", "declare style knob", "declare unit ms",
      "hslider Release 20 20 1000 0.01",
      "close"};
  EXPECT_EQ(c.registry.calls, expected);
  EXPECT_GT(c.registry.calls[1].size(), 30u) << "the box tooltip is missing";

  expectControls(c.registry, {{"/dynaquad/Factor", kHorizontalSlider, 3, 0.8f, 8, 0.01f},
                              {"/dynaquad/Threshold", kHorizontalSlider, -40, -96, -20, 0.01f},
                              {"/dynaquad/Attack", kHorizontalSlider, 1, 1, 20, 0.01f},
                              {"/dynaquad/Release", kHorizontalSlider, 20, 20, 1000, 0.01f}});
  EXPECT_EQ(c.processor->getNumInputs(), 1);
  EXPECT_EQ(c.processor->getNumOutputs(), 1);
  EXPECT_EQ(c.processor->getInputRate(0), 1);
  EXPECT_EQ(c.processor->getInputRate(1), -1);
  EXPECT_EQ(c.processor->getOutputRate(0), 1);
  EXPECT_EQ(c.processor->getOutputRate(-1), -1);
}

TEST(Dynaquad, ThresholdLevelPassesAtUnityGain) {
  const struct {
    float factor, threshold;
  } cases[] = {{3, -40}, {3, -20}, {0.8f, -30}, {8, -60}, {2, -96}};
  for (const auto& c : cases) {
    const float out = outputLevel(c.threshold, c.factor, c.threshold);
    EXPECT_NEAR(out, c.threshold, 0.05f)
        << "a sine at the threshold " << c.threshold << " dB with factor " << c.factor
        << " came out at " << out << " dB";
  }
}

TEST(Dynaquad, ExpandsLowLevelsBendsOverAndHoldsOneFromTheKnee) {
  // Factor 3, threshold -40 dB: the knee 1/3 lies at -9.5 dB.
  const float atThreshold = outputLevel(-40, 3, -40);
  const float below = outputLevel(-50, 3, -40);
  const float above = outputLevel(-30, 3, -40);
  EXPECT_LT(below, atThreshold - 10.0f) << "10 dB below the threshold is not expanded";
  EXPECT_GT(above, atThreshold + 10.0f) << "10 dB above the threshold is not expanded";
  const float rise = outputLevel(-11, 3, -40) - outputLevel(-13, 3, -40);
  EXPECT_GT(rise, 0.0f) << "the curve must still rise below the knee";
  EXPECT_LT(rise, 2.0f) << "2 dB just below the knee are not compressed";
  for (float in : {-9.0f, -6.0f, 0.0f}) {
    const float out = outputLevel(in, 3, -40);
    EXPECT_NEAR(out, 0.0f, 0.1f) << "input at " << in << " dB above the knee gave " << out;
  }
}

TEST(Dynaquad, SilenceGivesExactZeros) {
  // Factor 8 with threshold -20 dB takes the smoothed curve over the top of
  // the sine while the controls settle, where the exponent must not flip to
  // -inf (an infinite gain times 0 gives NaN).
  const struct {
    float factor, threshold, attack, release;
  } cases[] = {{3, -40, 1, 20}, {8, -20, 20, 1000}, {0.8f, -96, 1, 20}, {8, -96, 20, 20},
               {6.3f, -20, 1, 20}, {8, -25, 1, 1000}};
  for (const auto& k : cases) {
    Compander c;
    *c.factor = k.factor;
    *c.threshold = k.threshold;
    *c.attack = k.attack;
    *c.release = k.release;
    const std::vector<float> out = c.run(std::vector<float>(20000));
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], 0.0f) << "sample " << i << " with factor " << k.factor << ", threshold "
                              << k.threshold;
      ASSERT_FALSE(std::signbit(out[i])) << "negative zero at sample " << i;
    }
  }
}

TEST(Dynaquad, SamplePeriodUsesTheRateClampedTo1Through192000) {
  const struct {
    int rate;
    float ms;
  } cases[] = {{-44100, 1000}, {0, 1000}, {1, 1000}, {2, 500}, {44100, 1000.0f / 44100},
               {192000, 0.0052083335f}, {192001, 0.0052083335f},
               {std::numeric_limits<int>::max(), 0.0052083335f}};
  for (const auto& k : cases) {
    Dynaquad d;
    d.init(k.rate);
    EXPECT_EQ(d.samplePeriodMs(), k.ms) << "at rate " << k.rate;
  }
}

TEST(Dynaquad, BlockSizeAndSharedBuffersDoNotChangeTheOutput) {
  std::vector<float> input = sine(0.3f, 440, 6000);
  for (std::size_t i = 3000; i < input.size(); ++i) input[i] *= 0.01f;
  expectBlockingChangesNothing<Compander>(input);
}

TEST(Dynaquad, EmptyBlockChangesNothingAndInitResets) {
  Compander c;
  const std::vector<float> input = sine(0.5f, 300, 3000);
  const std::vector<float> fresh = Compander().run(input);
  c.run(input);
  c.expectIdleBlocksChangeNothing({0, -3});

  *c.factor = 7;
  *c.threshold = -90;
  c.processor->init(44100);
  EXPECT_EQ(*c.factor, 3.0f);
  EXPECT_EQ(*c.threshold, -40.0f);
  EXPECT_EQ(c.run(input), fresh) << "init left signal state behind";
}

TEST(Dynaquad, AnyControlValueIsSafeAndInitRecovers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> input = sine(0.2f, 500, 1000);
  const std::vector<float> fresh = Compander().run(input);
  for (float bad : {nan, inf, -inf, 0.0f, -1.0f, 1e38f, -1e38f, 1e-40f}) {
    for (int control = 0; control < 4; ++control) {
      Compander c;
      *c.registry.elements[control].cell = bad;
      c.run(input);
      c.processor->init(44100);
      EXPECT_EQ(c.run(input), fresh) << "control " << control << " set to " << bad;
    }
  }
}

// Without init: a control of inf or NaN leaves a smoother inf or NaN, a
// negative Attack or Release drives the envelope or the peak follower to
// inf (the coefficient exceeds 1) and then to NaN as the smoother comes
// back through 0, a hugely negative Factor takes seconds to climb back, and
// an input of inf, NaN or FLT_MAX leaves the allpass chains non-finite. With
// the controls back, the output must be finite from the next block on and
// settle at the level of a twin that never saw the abuse.
TEST(Dynaquad, ComesBackAfterAnyControlOrInputWithoutInit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int control;  // element index (Factor, Threshold, Attack, Release), -1: the input
    float value;
  };
  const Case cases[] = {{0, -1e30f}, {0, -FLT_MAX}, {0, nan},     {1, nan},     {1, inf},
                        {2, nan},    {2, inf},      {2, -inf},    {2, -18.0f},  {2, -1e30f},
                        {2, -FLT_MAX}, {3, nan},    {3, inf},     {3, -inf},    {3, -960.0f},
                        {-1, inf},   {-1, -inf},    {-1, nan},    {-1, FLT_MAX}};
  const std::vector<float> input = sine(0.05f, 700, 44100 * 3);
  const std::size_t abuseFrom = 44096, restoreAt = abuseFrom + 11008;  // a quarter second
  for (const Case& c : cases) {
    Compander abused, twin;
    const std::string what = c.control < 0 ? std::string("input")
                                           : std::string(abused.registry.elements[c.control].path);
    std::vector<float> in = input;
    if (c.control < 0)
      for (std::size_t i = abuseFrom; i < abuseFrom + 64; ++i) in[i] = c.value;
    const std::vector<float> expected = twin.run(input);
    float* cell = c.control < 0 ? nullptr : abused.registry.elements[c.control].cell;
    const float kept = cell ? *cell : 0.0f;
    const std::vector<float> out = abused.run(in, 64, [&](std::size_t start) {
      if (cell) *cell = start >= abuseFrom && start < restoreAt ? c.value : kept;
    });
    for (std::size_t i = restoreAt; i < out.size(); ++i)
      ASSERT_TRUE(std::isfinite(out[i])) << what << " = " << c.value << ": sample " << i;
    EXPECT_NEAR(decibels(settledPeak(out)), decibels(settledPeak(expected)), 0.01f)
        << what << " = " << c.value << ": the level did not come back";
  }
}

// The curve's sine leaves out sinf where it is exactly 1: every float of that
// stretch, and the floats just outside it still go to sinf.
TEST(Dynaquad, CurveSineIsSinfAtTheCrestAndEverywhereElse) {
  int checked = 0;
  for (float x = dynamics::kCrestLow; x <= dynamics::kCrestHigh; x = std::nextafter(x, 2.0f)) {
    ASSERT_EQ(sinf(x), 1.0f) << "at " << x;
    ASSERT_EQ(dynamics::curveSine(x), 1.0f);
    ++checked;
  }
  EXPECT_GT(checked, 1000);
  for (float x : {std::nextafter(dynamics::kCrestLow, 0.0f), std::nextafter(dynamics::kCrestHigh, 2.0f),
                  0.5f, 1.0f, 3.0f, -1.5708f, std::numeric_limits<float>::quiet_NaN()}) {
    const float expected = sinf(x);
    const float got = dynamics::curveSine(x);
    EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << "at " << x;
  }
  // The crest's angles themselves: 1.5708 F (1 / F) over the Factor slider.
  for (float f = 0.8f; f <= 8.0f; f += 0.01f) {
    const float angle = 1.5708f * f * (1.0f / f);
    EXPECT_TRUE(angle >= dynamics::kCrestLow && angle <= dynamics::kCrestHigh) << "F " << f;
  }
}
