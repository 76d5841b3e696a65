// Dynaquad: the compander's gain curve, measured on steady sines, and its
// behaviour on silence, at the rate bounds and for any control value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"
#include "processors/dynamics/Dynaquad.h"

namespace {

// The registry, also noting every box, metadata and slider call in order.
struct RecordingUI : PdUI {
  std::vector<std::string> calls;
  void openVerticalBox(const char* label) override {
    calls.push_back(std::string("open ") + label);
    PdUI::openVerticalBox(label);
  }
  void closeBox() override {
    calls.push_back("close");
    PdUI::closeBox();
  }
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override {
    calls.push_back(std::string("hslider ") + label);
    PdUI::addHorizontalSlider(label, cell, init, min, max, step);
  }
  void declare(float* cell, const char* key, const char* value) override {
    calls.push_back(std::string(cell ? "declare " : "declare box ") + key + " " + value);
  }
};

struct Compander {
  std::unique_ptr<Dynaquad> processor = std::make_unique<Dynaquad>();
  RecordingUI registry;
  float* factor;
  float* threshold;
  float* attack;
  float* release;

  explicit Compander(int rate = 44100) {
    processor->init(rate);
    processor->buildUserInterface(&registry);
    factor = registry.elements[0].cell;
    threshold = registry.elements[1].cell;
    attack = registry.elements[2].cell;
    release = registry.elements[3].cell;
  }

  // Runs the input through in blocks of the given size.
  std::vector<float> run(std::vector<float> input, std::size_t block = 64) {
    std::vector<float> output(input.size());
    for (std::size_t start = 0; start < input.size(); start += block) {
      const int count = static_cast<int>(std::min(block, input.size() - start));
      float* in = input.data() + start;
      float* out = output.data() + start;
      processor->compute(count, &in, &out);
    }
    return output;
  }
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
      "open dynaquad",
      "declare 0 ", "declare QEV PARAMETER_A", "declare style knob", "declare unit : 1",
      "hslider Factor",
      "declare 1 ", "declare QEV PARAMETER_B", "declare style knob", "declare unit dB",
      "hslider Threshold",
      "declare 2 ", "declare QEV PARAMETER_C", "declare style knob", "declare unit ms",
      "hslider Attack",
      "declare 3 ", "declare QEV PARAMETER_D", "declare style knob", "declare unit ms",
      "hslider Release",
      "close"};
  EXPECT_EQ(c.registry.calls, expected);
  EXPECT_GT(c.registry.calls[1].size(), 30u) << "the box tooltip is missing";

  struct Control {
    const char* path;
    float init, min, max;
  };
  const Control controls[] = {{"/dynaquad/Factor", 3, 0.8f, 8},
                              {"/dynaquad/Threshold", -40, -96, -20},
                              {"/dynaquad/Attack", 1, 1, 20},
                              {"/dynaquad/Release", 20, 20, 1000}};
  ASSERT_EQ(c.registry.elementCount, 4);
  for (int i = 0; i < 4; ++i) {
    const Element& e = c.registry.elements[i];
    EXPECT_STREQ(e.path, controls[i].path);
    EXPECT_EQ(e.kind, kHorizontalSlider) << e.path;
    EXPECT_EQ(e.init, controls[i].init) << e.path;
    EXPECT_EQ(*e.cell, controls[i].init) << e.path << ": cell not at its default";
    EXPECT_EQ(e.min, controls[i].min) << e.path;
    EXPECT_EQ(e.max, controls[i].max) << e.path;
    EXPECT_EQ(e.step, 0.01f) << e.path;
  }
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
  Compander whole, blocks, inPlace;
  const std::vector<float> reference = whole.run(input, input.size());
  EXPECT_EQ(blocks.run(input, 37), reference) << "state is lost between blocks";
  std::vector<float> buffer = input;
  for (std::size_t start = 0; start < buffer.size(); start += 64) {
    float* io = buffer.data() + start;
    inPlace.processor->compute(static_cast<int>(std::min<std::size_t>(64, buffer.size() - start)),
                               &io, &io);
  }
  EXPECT_EQ(buffer, reference) << "output written over the input changes the result";
}

TEST(Dynaquad, EmptyBlockChangesNothingAndInitResets) {
  Compander c;
  const std::vector<float> input = sine(0.5f, 300, 3000);
  const std::vector<float> fresh = Compander().run(input);
  c.run(input);
  std::vector<unsigned char> before(sizeof(Dynaquad));
  std::memcpy(before.data(), c.processor.get(), sizeof(Dynaquad));
  float* none = nullptr;
  c.processor->compute(0, &none, &none);
  c.processor->compute(-3, &none, &none);
  EXPECT_EQ(std::memcmp(before.data(), c.processor.get(), sizeof(Dynaquad)), 0);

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
