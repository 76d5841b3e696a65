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

  // False when the constructor could not allocate the box path.
  bool usable() const { return boxPath != nullptr; }

  const char* name;   // processor name, for unlabelled top-level items
  int elementCount;   // elements recorded
  int depth;          // boxes currently open
  Element* elements;  // owned, in declaration order
  char* boxPath;      // owned: open boxes joined by "/"

 private:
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
