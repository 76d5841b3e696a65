// Every processor of the library, for the tests that sweep them all (the
// golden-bits, robustness and object-list suites link it as the
// zelta_subjects library, with every processor family). The table is
// objects.json's, in its order.
//
// Voice: one processor with its registry, run block by block: controls by
// index or by name, signals from a small deterministic noise source.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/PdUI.h"
#include "core/dsp.h"

using zelta::dsp;
using zelta::Element;
using zelta::PdUI;

struct Subject {
  const char* name;
  dsp* (*make)();                               // zero-filled, not yet initialised
  void (*setWriteIndex)(dsp*, uint32_t);        // null: no running write position
  void (*setSweep)(dsp*, float sine, float cosine);  // null: no sweep oscillator
  int inputs, outputs;                          // audio channels, as the list gives them
  const char* play;                             // control program: "hand", "steps" or ""
};

// Every object, in the order of objects.json.
const std::vector<Subject>& subjects();
const Subject& subject(const std::string& name);

// Deterministic noise in -amplitude..amplitude.
struct Noise {
  uint32_t state;
  float amplitude;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state)) * 4.656613e-10f * amplitude;
  }
};

class Voice;

// An in-range control program, applied before every block: how a player
// keeps an instrument sounding (times reckoned at 48 kHz). Null where the
// defaults do.
using Program = void (*)(Voice&, long block);
// The hand sweeps across all eight strings and back once a second.
void playHand(Voice& v, long block);
// The strings at full level, "Note" walking through 0..4, a new value every
// fifth of a second, so the loop keeps being recorded and played.
void playSteps(Voice& v, long block);
// The program that keeps the named processor sounding (its "play" in
// objects.json).
Program programFor(const std::string& name);

class Voice {
 public:
  Voice(const Subject& subject, int rate, int blockSize = 64);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  dsp& processor() { return *processor_; }
  int controls() const { return registry_.elementCount; }
  const Element& control(int i) const { return registry_.elements[i]; }
  float& cell(int i) { return *registry_.elements[i].cell; }
  // The one control whose path ends in /name.
  float& cell(const char* name);
  void setDefaults();
  // Every control at its minimum (false) or maximum (true).
  void setExtremes(bool maxima);

  int inputs() const { return inputs_; }
  int outputs() const { return outputs_; }
  int blockSize() const { return blockSize_; }
  // Input channel c of the next block; the caller fills it.
  float* input(int c) { return in_[c].data(); }
  // Runs one block; output channel c is output(c) afterwards.
  void run();
  // Runs one block on noise, filling the input channels one after another.
  void run(Noise& noise);
  const float* output(int c) const { return out_[c].data(); }

 private:
  dsp* processor_;
  PdUI registry_;
  int inputs_, outputs_, blockSize_;
  std::vector<std::vector<float>> in_, out_;
  std::vector<float*> inPointers_, outPointers_;
};
