// Selfstrum: a 15-step loop recorded from the "Note" control plays four
// Karplus-Strong strings (notes 1 to 4, 0 a rest), added to the input.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/dsp.h"
#include "core/numeric.h"
#include "processors/strings/Pluck.h"

namespace zelta {

// Produces the loop's initial contents: every slot a rest. It has no state.
class SelfstrumTable {
 public:
  void fill(int count, float* table);
};

// Null when out of memory.
SelfstrumTable* newSelfstrumTable();
void deleteSelfstrumTable(SelfstrumTable* table);

class Selfstrum : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: start the running write position anywhere, e.g. near 2^32.
  void setWriteIndex(uint32_t position) { writeIndex = position; }
  // Test seam: the excitation countdown of note 1..4 after the last sample;
  // the string is fed noise in every sample where it is above 0.
  float burstLevel(int note) const { return trigger[note & 3].burst[0]; }

 private:
  void clearStrings();  // silence: every line and string output 0
  static constexpr int kStringBoundExponent = 10;  // |value| >= 2^10 clears the strings

  static constexpr int kStrings = 4;
  static constexpr int kSteps = 15;
  static constexpr int kPass = 64;  // samples per pass of compute
  // What every string of a pass shares, made once per sample beforehand.
  struct Pass {
    int count;                // samples in the pass
    float previousWeight;     // feedback filter weight of the last output
    float olderWeight;        // and of the one before
    float noise[kPass];       // the shared noise, as a signed integer
    int32_t holding[kPass];   // bit k: the step plays string k's note
  };
  template <bool plucked>
  void runString(int k, const Pass& pass, float* mix, FiniteWatch& written);
  static int32_t notesHeld(float played);
  float stringLine[3 * 512 + 256];   // notes 1-3: 512 slots, note 4: 256
  float pattern[kSteps + 1];         // the steps; slot 15 takes writes that record nothing
  float stringOutput[kStrings][3];   // notes 4, 1, 2, 3: current, previous, before
  uint32_t noiseState[2];            // shared noise, wraps modulo 2^32
  int32_t noteValue[2];              // "Note" truncated toward zero
  int32_t stepCounter[2];            // samples into the step, 0..period - 1
  int32_t stepTick[2];               // 1 in the sample a step begins
  int32_t noteChange[2];             // |Note moves| since the step began, saturating
  int32_t stepIndex[2];              // step being played, 0..14
  pluck::Trigger trigger[kStrings];  // notes 4, 1, 2, 3; gate = step holds the note
  float master;                      // control: level of the strings
  float timbre;                      // control: brightness of the feedback filter
  float note;                        // control: note to record, 0 = rest/erase
  int sampleRate;                    // as given
  int halfMinuteSamples;             // 30 s at the clamped rate
  float rate;                        // control: steps per 30 s
  uint32_t writeIndex;               // common to all lines, wraps modulo 2^32
};

}  // namespace zelta
