// A processor under test with its control registry: controls are set by
// name, as a patch sets them, and signals run through in blocks, as Pd runs
// them. Also a registry that logs every call a processor makes on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"

using Signal = std::vector<float>;

inline Signal impulse(std::size_t length, std::size_t at = 0) {
  Signal signal(length, 0.0f);
  if (at < length) signal[at] = 1.0f;
  return signal;
}

// The registry, noting every box, metadata and control call in order, e.g.
// "open 0x00", "declare QEV PARAMETER_A", "hslider Gain", "close".
struct CallLog : PdUI {
  using PdUI::PdUI;
  std::vector<std::string> calls;

  void openTabBox(const char* label) override { log("open", label), PdUI::openTabBox(label); }
  void openHorizontalBox(const char* label) override {
    log("open", label), PdUI::openHorizontalBox(label);
  }
  void openVerticalBox(const char* label) override {
    log("open", label), PdUI::openVerticalBox(label);
  }
  void closeBox() override { calls.push_back("close"), PdUI::closeBox(); }
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override {
    log("hslider", label), PdUI::addHorizontalSlider(label, cell, init, min, max, step);
  }
  void addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                         float step) override {
    log("vslider", label), PdUI::addVerticalSlider(label, cell, init, min, max, step);
  }
  void declare(float* cell, const char* key, const char* value) override {
    calls.push_back(std::string(cell ? "declare " : "declare box ") + key + " " + value);
  }

 private:
  void log(const char* what, const char* label) { calls.push_back(std::string(what) + " " + label); }
};

template <class Processor>
struct Rig {
  std::unique_ptr<Processor> processor = std::make_unique<Processor>();  // zero-filled
  CallLog registry;

  explicit Rig(int rate = 44100, const char* name = "", const char* instance = nullptr)
      : registry(name, instance) {
    processor->init(rate);
    processor->buildUserInterface(&registry);
  }

  // The one control cell that the selector names.
  float& control(const char* selector) {
    float* found = nullptr;
    int matches = 0;
    for (int i = 0; i < registry.elementCount; ++i)
      if (registry.elements[i].path && selectorMatches(selector, registry.elements[i].path)) {
        found = registry.elements[i].cell;
        ++matches;
      }
    EXPECT_EQ(matches, 1) << "controls named " << selector;
    static float nowhere;
    return found ? *found : nowhere;
  }

  // Runs one signal per input (all of one length; none for an instrument:
  // give the length) through in blocks; returns one signal per output.
  std::vector<Signal> run(std::vector<Signal> inputs, std::size_t length = 0,
                          std::size_t block = 64) {
    if (!inputs.empty()) length = inputs[0].size();
    std::vector<Signal> outputs(processor->getNumOutputs(), Signal(length, 0.0f));
    std::vector<float*> in(inputs.size()), out(outputs.size());
    for (std::size_t start = 0; start < length; start += block) {
      const int count = static_cast<int>(std::min(block, length - start));
      for (std::size_t c = 0; c < inputs.size(); ++c) in[c] = inputs[c].data() + start;
      for (std::size_t c = 0; c < outputs.size(); ++c) out[c] = outputs[c].data() + start;
      processor->compute(count, in.data(), out.data());
    }
    return outputs;
  }

  // One input, one output.
  Signal run(const Signal& input, std::size_t block = 64) { return run({input}, 0, block)[0]; }
};
