// The control-surface interface. A processor declares its boxes and controls
// through it; each control hands over the address of its control cell, a float
// member of the processor that the surface may write between blocks.
#pragma once

namespace zelta {

class UI {
 public:
  virtual ~UI() {}
  virtual void openTabBox(const char* label) = 0;
  virtual void openHorizontalBox(const char* label) = 0;
  virtual void openVerticalBox(const char* label) = 0;
  virtual void closeBox() = 0;
  virtual void addButton(const char* label, float* cell) = 0;
  virtual void addCheckButton(const char* label, float* cell) = 0;
  virtual void addVerticalSlider(const char* label, float* cell, float init, float min,
                                 float max, float step) = 0;
  virtual void addHorizontalSlider(const char* label, float* cell, float init, float min,
                                   float max, float step) = 0;
  virtual void addNumEntry(const char* label, float* cell, float init, float min, float max,
                           float step) = 0;
  virtual void addHorizontalBargraph(const char* label, float* cell, float min, float max) = 0;
  virtual void addVerticalBargraph(const char* label, float* cell, float min, float max) = 0;
  // Metadata for the next element declared (a null cell qualifies a box).
  virtual void declare(float* cell, const char* key, const char* value) {
    (void)cell;
    (void)key;
    (void)value;
  }
};

}  // namespace zelta
