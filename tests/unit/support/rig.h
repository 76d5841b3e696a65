// A processor under test with its control registry: controls are set by
// name, as a patch sets them, and signals run through in blocks, as Pd runs
// them. Also a registry that logs every call a processor makes on it, and
// the test signals and checks that several families use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/PdUI.h"

using zelta::Element;
using zelta::PdUI;
using zelta::selectorMatches;

using Signal = std::vector<float>;

inline Signal impulse(std::size_t length, std::size_t at = 0) {
  Signal signal(length, 0.0f);
  if (at < length) signal[at] = 1.0f;
  return signal;
}

// sin(radiansPerSample · n) in single precision.
inline Signal sine(std::size_t length, float radiansPerSample) {
  Signal signal(length);
  for (std::size_t i = 0; i < length; ++i)
    signal[i] = std::sin(radiansPerSample * static_cast<float>(i));
  return signal;
}

// Deterministic white noise in −amplitude..amplitude, the same for a seed.
inline Signal noise(std::size_t length, float amplitude = 1.0f, uint32_t seed = 12345u) {
  Signal signal(length);
  for (float& sample : signal) {
    seed = seed * 1664525u + 1013904223u;
    sample = amplitude * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
  }
  return signal;
}

// The registry, noting every box, control and metadata call in order, e.g.
// "vbox 0x00", "declare QEV PARAMETER_A", "hslider Gain 1 0 2 0.01" (default,
// minimum, maximum, step), "close". A control whose cell does not hold its
// default gets " (cell not at its default)"; a declare that qualifies a cell
// other than the next control's gets " (for another cell)"; one that
// qualifies a box (no cell) reads "declare box ...".
struct CallLog : PdUI {
  using PdUI::PdUI;
  std::vector<std::string> calls;

  // False if a declare named another cell than the control after it.
  bool declaresPrecedeTheirControl() const {
    for (const std::string& call : calls)
      if (call.size() >= kMisplaced.size() &&
          call.compare(call.size() - kMisplaced.size(), kMisplaced.size(), kMisplaced) == 0)
        return false;
    return true;
  }

  // PdUI opens every kind of box as its vertical one: called directly here,
  // so that the box is logged once.
  void openTabBox(const char* label) override { box("tab", label), PdUI::openVerticalBox(label); }
  void openHorizontalBox(const char* label) override {
    box("hbox", label), PdUI::openVerticalBox(label);
  }
  void openVerticalBox(const char* label) override {
    box("vbox", label), PdUI::openVerticalBox(label);
  }
  void closeBox() override { calls.push_back("close"), PdUI::closeBox(); }
  void addButton(const char* label, float* cell) override {
    control("button", label, cell, {}), PdUI::addButton(label, cell);
  }
  void addCheckButton(const char* label, float* cell) override {
    control("checkbox", label, cell, {}), PdUI::addCheckButton(label, cell);
  }
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override {
    control("hslider", label, cell, {init, min, max, step}, &init);
    PdUI::addHorizontalSlider(label, cell, init, min, max, step);
  }
  void addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                         float step) override {
    control("vslider", label, cell, {init, min, max, step}, &init);
    PdUI::addVerticalSlider(label, cell, init, min, max, step);
  }
  void addNumEntry(const char* label, float* cell, float init, float min, float max,
                   float step) override {
    control("nentry", label, cell, {init, min, max, step}, &init);
    PdUI::addNumEntry(label, cell, init, min, max, step);
  }
  void addHorizontalBargraph(const char* label, float* cell, float min, float max) override {
    control("hbargraph", label, cell, {min, max});
    PdUI::addHorizontalBargraph(label, cell, min, max);
  }
  void addVerticalBargraph(const char* label, float* cell, float min, float max) override {
    control("vbargraph", label, cell, {min, max});
    PdUI::addVerticalBargraph(label, cell, min, max);
  }
  void declare(float* cell, const char* key, const char* value) override {
    if (cell) pending.push_back({calls.size(), cell});
    calls.push_back(std::string(cell ? "declare " : "declare box ") + key + " " + value);
  }

 private:
  inline static const std::string kMisplaced = " (for another cell)";
  struct Pending {
    std::size_t call;  // index of the declare line
    float* cell;
  };
  std::vector<Pending> pending;  // declares since the last control

  void box(const char* kind, const char* label) {
    calls.push_back(std::string(kind) + " " + label);
  }

  void control(const char* kind, const char* label, float* cell, std::vector<float> numbers,
               const float* init = nullptr) {
    for (const Pending& p : pending)
      if (p.cell != cell) calls[p.call] += kMisplaced;
    pending.clear();
    std::ostringstream line;
    line << kind << " " << label;
    for (float number : numbers) line << " " << number;
    if (init && *cell != *init) line << " (cell not at its default)";
    calls.push_back(line.str());
  }
};

// Every element's path, in declaration order.
inline std::vector<std::string> pathsOf(const PdUI& registry) {
  std::vector<std::string> paths;
  for (int i = 0; i < registry.elementCount; ++i)
    paths.push_back(registry.elements[i].path ? registry.elements[i].path : "(no path)");
  return paths;
}

// What a control should be declared as, checked element by element.
struct ExpectedControl {
  const char* path;
  int32_t kind;  // a ControlKind
  float init, min, max, step;
};

inline void expectControls(const PdUI& registry, const std::vector<ExpectedControl>& expected) {
  ASSERT_EQ(registry.elementCount, static_cast<int>(expected.size()));
  for (int i = 0; i < registry.elementCount; ++i) {
    const Element& e = registry.elements[i];
    const ExpectedControl& want = expected[i];
    EXPECT_STREQ(e.path, want.path);
    EXPECT_EQ(e.kind, want.kind) << e.path;
    EXPECT_EQ(e.init, want.init) << e.path;
    EXPECT_EQ(*e.cell, want.init) << e.path << ": cell not at its default";
    EXPECT_EQ(e.min, want.min) << e.path;
    EXPECT_EQ(e.max, want.max) << e.path;
    EXPECT_EQ(e.step, want.step) << e.path;
  }
}

template <class Processor>
struct Rig {
  // Called before each block with the block's first sample (from the start
  // of the run); it may set controls.
  using BeforeBlock = std::function<void(std::size_t start)>;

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

  void set(const char* selector, float value) { control(selector) = value; }

  std::vector<std::string> paths() const { return pathsOf(registry); }

  // Runs one signal per input (all of one length) through in blocks;
  // returns one signal per output.
  std::vector<Signal> run(std::vector<Signal> inputs, std::size_t block = 64,
                          const BeforeBlock& beforeBlock = nullptr) {
    return blocks(inputs, inputs.empty() ? 0 : inputs[0].size(), block, beforeBlock);
  }

  // The same signal into every input; returns the first output.
  Signal run(const Signal& input, std::size_t block = 64,
             const BeforeBlock& beforeBlock = nullptr) {
    return run(std::vector<Signal>(processor->getNumInputs(), input), block, beforeBlock)[0];
  }

  // An instrument (no inputs) playing length samples.
  std::vector<Signal> play(std::size_t length, std::size_t block = 64) {
    std::vector<Signal> none;
    return blocks(none, length, block, nullptr);
  }

  // One input, one output, in one buffer: each block is computed in place.
  Signal runInPlace(Signal buffer, std::size_t block = 64) {
    for (std::size_t start = 0; start < buffer.size(); start += block) {
      float* io = buffer.data() + start;
      processor->compute(static_cast<int>(std::min(block, buffer.size() - start)), &io, &io);
    }
    return buffer;
  }

  // Blocks of no samples (count 0 or below), with no buffers behind them.
  void idle(std::initializer_list<int> counts) {
    std::vector<float*> none(std::max(processor->getNumInputs(), processor->getNumOutputs()) + 1,
                             nullptr);
    for (int count : counts) processor->compute(count, none.data(), none.data());
  }

  // Every byte of the processor, to compare whole states.
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> copy(sizeof(Processor));
    std::memcpy(copy.data(), processor.get(), sizeof(Processor));
    return copy;
  }

  // Blocks of no samples must leave every byte of the processor as it was.
  void expectIdleBlocksChangeNothing(std::initializer_list<int> counts = {0, -1}) {
    const std::vector<unsigned char> before = bytes();
    idle(counts);
    EXPECT_EQ(std::memcmp(before.data(), processor.get(), sizeof(Processor)), 0)
        << "a block of no samples changed the processor";
  }

 private:
  std::vector<Signal> blocks(std::vector<Signal>& inputs, std::size_t length, std::size_t block,
                             const BeforeBlock& beforeBlock) {
    std::vector<Signal> outputs(processor->getNumOutputs(), Signal(length, 0.0f));
    std::vector<float*> in(inputs.size()), out(outputs.size());
    for (std::size_t start = 0; start < length; start += block) {
      if (beforeBlock) beforeBlock(start);
      const int count = static_cast<int>(std::min(block, length - start));
      for (std::size_t c = 0; c < inputs.size(); ++c) in[c] = inputs[c].data() + start;
      for (std::size_t c = 0; c < outputs.size(); ++c) out[c] = outputs[c].data() + start;
      processor->compute(count, in.data(), out.data());
    }
    return outputs;
  }
};

// A rig of type R (one input, one output, made by R()) gives one output for
// the input whether it runs in one block, in blocks of 37, or in place.
template <class R>
void expectBlockingChangesNothing(const Signal& input) {
  R whole, blocks, inPlace;
  const Signal reference = whole.run(input, input.size());
  EXPECT_EQ(blocks.run(input, 37), reference) << "state is lost between blocks";
  EXPECT_EQ(inPlace.runInPlace(input), reference)
      << "output written over the input changes the result";
}
