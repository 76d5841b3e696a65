// Duoquack: stereo wah. "Wah" plus "Aah" (at most 1) is the pedal position of
// one set of smoothed resonator coefficients shared by both channels; each
// channel keeps its own memory, and "Dry/Wet" blends in the dry input.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"
#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

class Duoquack : public dsp {
 public:
  int getNumInputs() override { return 2; }
  int getNumOutputs() override { return 2; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

 private:
  float leftMemory[3];   // left resonator memory: [0] this sample, [1], [2] back
  float rightMemory[3];  // right resonator memory, same layout
  float smoothA1[2];     // smoothed a1, shared: [0] this sample, [1] previous
  float smoothA2[2];     // smoothed a2, shared, same layout
  float smoothGain[2];   // smoothed input gain, shared, same layout
  float dryWet;          // control: share of the filtered signal
  int sampleRate;        // as given, unclamped
  int clampedRate;       // limited to 1..192000
  float radiusScale;     // 1413.72 / clampedRate
  float aah;             // control: second position, added to wahPosition
  float wahPosition;     // control: position ("Wah")
  float angleScale;      // 2827.43 / clampedRate
  LastResult<wah::Targets> lastLaw;  // the law at the last block's position
};

}  // namespace zelta
