// A control surface that writes down every call, so tests can check the
// boxes, controls and metadata a processor declares, in order.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "host/UI.h"

// Turns the calls of a UI description into lines of text in calls, in the order they arrive. Boxes
// and declares are logged directly, while buttons, sliders, entries and bargraphs go through
// control(), which also stores the cell. A declare leaves its cell pending until the next control
// arrives and compares it with its own.
class RecordingUI : public UI {
 public:
  std::vector<std::string> calls;  // one line per call
  // Boxes and declares add to calls but not here, so the two vectors' indexes differ.
  std::vector<float*> cells;       // the cell of every control, in order
  // Starts true and is never set back, so one mismatch marks the whole recording.
  bool declaresPrecedeTheirControl = true;

  void openTabBox(const char* label) override { log("open " + std::string(label)); }
  void openHorizontalBox(const char* label) override { log("open " + std::string(label)); }
  void openVerticalBox(const char* label) override { log("open " + std::string(label)); }
  void closeBox() override { log("close"); }
  void addButton(const char* label, float* cell) override { control("button", label, cell); }
  void addCheckButton(const char* label, float* cell) override {
    control("checkbox", label, cell);
  }
  void addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                         float step) override {
    control("vslider", label, cell, {init, min, max, step});
  }
  void addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                           float step) override {
    control("hslider", label, cell, {init, min, max, step});
  }
  void addNumEntry(const char* label, float* cell, float init, float min, float max,
                   float step) override {
    control("nentry", label, cell, {init, min, max, step});
  }
  void addHorizontalBargraph(const char* label, float* cell, float min, float max) override {
    control("hbargraph", label, cell, {min, max});
  }
  void addVerticalBargraph(const char* label, float* cell, float min, float max) override {
    control("vbargraph", label, cell, {min, max});
  }
  void declare(float* cell, const char* key, const char* value) override {
    // The logged text omits the cell, so this list is what ties a declare to its control.
    pendingCells.push_back(cell);
    log("declare " + std::string(key) + " " + value);
  }

 private:
  std::vector<float*> pendingCells;

  void log(const std::string& line) { calls.push_back(line); }

  void control(const char* kind, const char* label, float* cell,
               std::vector<float> numbers = {}) {
    for (float* declared : pendingCells)
      if (declared != cell) declaresPrecedeTheirControl = false;
    // Without this, the next control would be compared with this one's declares too.
    pendingCells.clear();
    cells.push_back(cell);
    std::ostringstream line;
    line << kind << " " << label;
    // Default stream formatting keeps six significant digits, so 0.005f reads 0.005 and 1.0f reads
    // 1.
    for (float number : numbers) line << " " << number;
    log(line.str());
  }
};
