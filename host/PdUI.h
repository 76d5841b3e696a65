// PdUI: the control registry. It records every control a processor declares
// as an element (kind, full path, cell address, default, range, step); the
// paths, built from the box and control labels, are the message selectors by
// which a patch reads and sets the controls.
#pragma once

#include <cstdint>

#include "core/UI.h"

namespace zelta {

enum ControlKind : int32_t {
  kButton = 0,
  kCheckButton = 1,
  kVerticalSlider = 2,
  kHorizontalSlider = 3,
  kNumEntry = 4,
  kVerticalBargraph = 5,
  kHorizontalBargraph = 6,
};

struct Element {
  int32_t kind;  // a ControlKind
  char* path;    // owned, normal form; null if the copy failed
  float* cell;   // borrowed from the processor
  float init;
  float min;
  float max;
  float step;
};

// The elements one message selector matches, remembered so that a control
// moved by a message every block is found without testing every path again.
constexpr int kMatchesPerEntry = 6;
struct SelectorMatches {
  const void* key;  // the selector's interned symbol; null in an empty slot
  int32_t count;    // matching elements, or -1: more than an entry holds
  int32_t index[kMatchesPerEntry];  // their element indices, in registry order
};

class PdUI : public UI {
 public:
  PdUI();
  PdUI(const char* name, const char* instanceName);
  ~PdUI() override;

  void openTabBox(const char* label) override;
  void openHorizontalBox(const char* label) override;
  void openVerticalBox(const char* label) override;
  void closeBox() override;
  void addButton(const char* label, float* cell) override;
  void addCheckButton(const char* label, float* cell) override;
  void addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                         float step) override;
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override;
  void addNumEntry(const char* label, float* cell, float init, float min, float max,
                   float step) override;
  void addHorizontalBargraph(const char* label, float* cell, float min, float max) override;
  void addVerticalBargraph(const char* label, float* cell, float min, float max) override;
  virtual void run() {}

  // The elements whose path the selector matches, in registry order, as
  // indices into elements. key stands for the selector text and must name
  // the same text for the registry's life: a Pd symbol, which is interned and
  // never freed. The answer is remembered per key in a small fixed table (no
  // allocation), filled on the first message and forgotten when a control is
  // recorded. Null when more elements match than an entry holds: the caller
  // then tests every element with selectorMatches.
  const SelectorMatches* matchesOf(const void* key, const char* selector) {
    SelectorMatches* set = matchCache[matchSet(key)];
    if (key && set[0].key == key) return set[0].count < 0 ? nullptr : &set[0];
    return searchMatches(set, key, selector);
  }

  // False when the constructor could not allocate the box path.
  bool usable() const { return boxPath != nullptr; }

  const char* name;   // processor name, for unlabelled top-level items
  int elementCount;   // elements recorded
  int depth;          // boxes currently open
  Element* elements;  // owned, in declaration order
  char* boxPath;      // owned: open boxes joined by "/"

 private:
  // Two ways per set, the more recent first: a few selectors that fall in
  // one set do not keep pushing each other out.
  static constexpr int kMatchSets = 16;
  SelectorMatches matchCache[kMatchSets][2];

  static unsigned matchSet(const void* key) {
    // Symbols lie a few dozen bytes apart: a multiplicative hash spreads them
    // (the top four bits of the product pick one of the sixteen sets).
    static_assert(kMatchSets == 16, "the hash keeps four bits");
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<unsigned>((bits * 0x9E3779B97F4A7C15ull) >> 60);
  }
  const SelectorMatches* searchMatches(SelectorMatches* set, const void* key, const char* selector);
  void forgetMatches();
  void record(int32_t kind, const char* label, float* cell, float init, float min, float max,
              float step);
};

// One path component made from a label (see the .cpp). Both return text
// allocated through the host's seam (release with zelta::release), or null
// when the allocation fails.
char* mangle(const char* name, int depth, const char* label);
char* normpath(const char* path);

// Whether a message selector names the control at path: a selector starting
// with "/" must be the whole path; any other must spell the path's last one
// or more whole components; an empty selector or path matches everything.
bool selectorMatches(const char* selector, const char* path);

}  // namespace zelta
