/*
 * Builds the table of processors that sweeping tests draw from, and drives one processor at a time
 * with its own registry and buffers. An entry carries a factory and optional hooks that cast the
 * base pointer back to the concrete type. Voice calls the factory, initialises the processor, lets
 * it declare its controls and then computes block by block. The play functions write control cells
 * between blocks, reckoning time from the block number.
 */
#include "tests/unit/support/subjects.h"

#include <cstring>

#include "host/external.h"
#include "host/memory.h"
#include "processors/delays/Duorepeat.h"
#include "processors/delays/Glidetap.h"
#include "processors/delays/Monorepeat.h"
#include "processors/dynamics/Dynaquad.h"
#include "processors/filters/Basstilt.h"
#include "processors/filters/Mufflor.h"
#include "processors/filters/Trebletilt.h"
#include "processors/pitch/Tonewarp.h"
#include "processors/reverb/Roomwash.h"
#include "processors/strings/Harp.h"
#include "processors/strings/Lyrion.h"
#include "processors/strings/Selfstrum.h"
#include "processors/wah/Duoquack.h"
#include "processors/wah/Envquack.h"
#include "processors/wah/Treadquack.h"
#include "processors/wah/Vocaglide.h"

namespace {

template <class T>
Subject plain(const char* name) {
  return {name, &zelta::create<T>, nullptr, nullptr};
}

template <class T>
Subject withWriteIndex(const char* name) {
  // The cast is unchecked, so the hook must be given a processor made by the factory of the same
  // entry.
  return {name, &zelta::create<T>,
          [](dsp* p, uint32_t position) { static_cast<T*>(p)->setWriteIndex(position); },
          nullptr};
}

}  // namespace

const std::vector<Subject>& subjects() {
  static const std::vector<Subject> all = {
      withWriteIndex<Lyrion>("Lyrion"),
      withWriteIndex<Harp>("Harp"),
      withWriteIndex<Selfstrum>("Selfstrum"),
      plain<Dynaquad>("Dynaquad"),
      withWriteIndex<Roomwash>("Roomwash"),
      withWriteIndex<Monorepeat>("Monorepeat"),
      withWriteIndex<Duorepeat>("Duorepeat"),
      withWriteIndex<Glidetap>("Glidetap"),
      withWriteIndex<Tonewarp>("Tonewarp"),
      plain<Treadquack>("Treadquack"),
      plain<Envquack>("Envquack"),
      plain<Duoquack>("Duoquack"),
      {"Vocaglide", &zelta::create<Vocaglide>, nullptr,
       [](dsp* p, float s, float c) { static_cast<Vocaglide*>(p)->setSweep(s, c); }},
      plain<Mufflor>("Mufflor"),
      plain<Trebletilt>("Trebletilt"),
      plain<Basstilt>("Basstilt"),
  };
  return all;
}

// An unknown name is recorded as a test failure and yields the first entry, so the caller still
// holds a valid reference.
const Subject& subject(const std::string& name) {
  for (const Subject& s : subjects())
    if (name == s.name) return s;
  ADD_FAILURE() << "no processor named " << name;
  return subjects()[0];
}

Voice::Voice(const Subject& subject, int rate, int blockSize)
    : processor_(subject.make()), registry_(subject.name, nullptr), blockSize_(blockSize) {
  processor_->init(rate);
  processor_->buildUserInterface(&registry_);
  inputs_ = processor_->getNumInputs();
  outputs_ = processor_->getNumOutputs();
  in_.assign(inputs_, std::vector<float>(blockSize, 0.0f));
  out_.assign(outputs_, std::vector<float>(blockSize, 0.0f));
  // Pointers are taken only once the channels have their final size; resizing a channel later
  // would leave them dangling.
  for (auto& channel : in_) inPointers_.push_back(channel.data());
  for (auto& channel : out_) outPointers_.push_back(channel.data());
}

Voice::~Voice() {
  processor_->~dsp();
  zelta::release(processor_);
}

float& Voice::cell(const char* name) {
  // The slash makes the whole last part of the path count: "Wah" does not pick a control whose
  // path ends in "/Super-Wah".
  const std::string suffix = std::string("/") + name;
  for (int i = 0; i < controls(); ++i) {
    const std::string path = registry_.elements[i].path;
    if (path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return cell(i);
  }
  ADD_FAILURE() << "no control named " << name;
  static float nowhere;
  return nowhere;
}

void Voice::setDefaults() {
  for (int i = 0; i < controls(); ++i) cell(i) = control(i).init;
}

void Voice::setExtremes(bool maxima) {
  for (int i = 0; i < controls(); ++i) cell(i) = maxima ? control(i).max : control(i).min;
}

void Voice::run() { processor_->compute(blockSize_, inPointers_.data(), outPointers_.data()); }

void Voice::run(Noise& noise) {
  for (auto& channel : in_)
    for (float& sample : channel) sample = noise.next();
  run();
}

namespace {
// Whole blocks in a second, 750 at 64 samples. playSteps divides by a fifth of this, so a block
// must not exceed 9600 samples.
long blocksPerSecond(const Voice& v) { return 48000 / v.blockSize(); }
}  // namespace

void playHand(Voice& v, long block) {
  const long period = blocksPerSecond(v);
  const float t = static_cast<float>(block % period) / static_cast<float>(period);
  // At 64 samples a block this falls from 1 at block 0 to 0 at block 375, then rises until block
  // 749.
  v.cell("Hand") = std::fabs(2.0f * t - 1.0f);
}

void playSteps(Voice& v, long block) {
  v.cell("Master") = 1.0f;
  // At 64 samples a note lasts 750 / 5 = 150 blocks: block 149 gives 0, block 150 gives 1, and
  // block 750 wraps to 0.
  v.cell("Note") = static_cast<float>((block / (blocksPerSecond(v) / 5)) % 5);
}

Program programFor(const std::string& name) {
  if (name == "Lyrion" || name == "Harp") return playHand;
  if (name == "Selfstrum") return playSteps;
  return nullptr;
}
