// Shared by the filter tests: a processor with its registry, block-wise
// running, test signals, and steady-state gain measurements.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"

namespace filtertest {

template <class P>
struct Filter {
  std::unique_ptr<P> processor = std::make_unique<P>();
  PdUI registry;

  explicit Filter(int rate) {
    processor->init(rate);
    processor->buildUserInterface(&registry);
  }

  // The cell of the control labelled name.
  float& control(const char* name) {
    const std::string suffix = std::string("/") + name;
    for (int i = 0; i < registry.elementCount; ++i) {
      const std::string path = registry.elements[i].path;
      if (path.size() >= suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return *registry.elements[i].cell;
    }
    ADD_FAILURE() << "no control " << name;
    static float none;
    return none;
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

// Uniform pseudo-random samples in -1..1, the same for every call.
inline std::vector<float> noise(std::size_t length) {
  std::vector<float> signal(length);
  uint32_t state = 12345u;
  for (float& sample : signal) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
  return signal;
}

inline std::vector<float> sine(double omega, std::size_t length) {
  std::vector<float> signal(length);
  for (std::size_t n = 0; n < length; ++n) signal[n] = static_cast<float>(std::sin(omega * n));
  return signal;
}

// The cutoff or corner in radians per sample, as the filters form it.
inline float radians(float hertz, int rate) { return 6.28319f / static_cast<float>(rate) * hertz; }

// Amplitude of the sinusoid of omega radians per sample in output[from..]:
// a least-squares fit of a sin + b cos, exact for any window length.
inline double amplitudeAt(const std::vector<float>& output, double omega, std::size_t from) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t n = from; n < output.size(); ++n) {
    const double s = std::sin(omega * n), c = std::cos(omega * n);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += output[n] * s;
    yc += output[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::hypot(a, b);
}

// Steady-state gain for a sine of omega radians per sample, after settle
// samples.
template <class P>
double gainAt(Filter<P>& filter, double omega, std::size_t settle) {
  return amplitudeAt(filter.run(sine(omega, settle + 4096)), omega, settle);
}

// Steady-state gains at DC (a constant 1) and at half the rate (+1, -1, ...).
template <class P>
double gainAtDc(Filter<P>& filter, std::size_t settle) {
  return filter.run(std::vector<float>(settle, 1.0f)).back();
}
template <class P>
double gainAtNyquist(Filter<P>& filter, std::size_t settle) {
  std::vector<float> input(settle | 1u);  // odd length: the last sample is +1
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = n % 2 ? -1.0f : 1.0f;
  return filter.run(input).back();
}

inline double decibels(double gain) { return 20.0 * std::log10(std::fabs(gain)); }

// A surface that writes down the tree a processor declares, one line per
// call; metadata lines name the control whose cell they qualify.
class RecordingUI : public UI {
 public:
  std::vector<std::string> calls;

  void openTabBox(const char* label) override { calls.push_back(std::string("tab ") + label); }
  void openHorizontalBox(const char* label) override {
    calls.push_back(std::string("hbox ") + label);
  }
  void openVerticalBox(const char* label) override {
    calls.push_back(std::string("vbox ") + label);
  }
  void closeBox() override { calls.push_back("close"); }
  void addButton(const char* label, float*) override {
    calls.push_back(std::string("button ") + label);
  }
  void addCheckButton(const char* label, float*) override {
    calls.push_back(std::string("checkbox ") + label);
  }
  void addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                         float step) override {
    slider("vslider", label, cell, init, min, max, step);
  }
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override {
    slider("hslider", label, cell, init, min, max, step);
  }
  void addNumEntry(const char* label, float* cell, float init, float min, float max,
                   float step) override {
    slider("nentry", label, cell, init, min, max, step);
  }
  void addHorizontalBargraph(const char* label, float*, float, float) override {
    calls.push_back(std::string("hbargraph ") + label);
  }
  void addVerticalBargraph(const char* label, float*, float, float) override {
    calls.push_back(std::string("vbargraph ") + label);
  }
  void declare(float* cell, const char* key, const char* value) override {
    pending.push_back({cell, std::string(key) + " " + value});
  }

 private:
  struct Metadata {
    float* cell;
    std::string text;
  };
  std::vector<Metadata> pending;

  void slider(const char* kind, const char* label, float* cell, float init, float min, float max,
              float step) {
    for (const Metadata& m : pending)
      calls.push_back((m.cell == cell ? std::string(label) : std::string("another cell")) + ": " +
                      m.text);
    pending.clear();
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " %g %g %g %g", init, min, max, step);
    calls.push_back(std::string(kind) + " " + label + numbers +
                    (*cell == init ? "" : " (cell not at its default)"));
  }
};

}  // namespace filtertest
