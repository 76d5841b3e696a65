// Treadquack: pedal wah. The "AhAh" pedal position (0..1) drives the wah
// resonator; the output is the filtered signal alone.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"
#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

class Treadquack : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

 private:
  float resonatorMemory[3];  // [0] this sample, [1] one back, [2] two back
  float smoothA1[2];         // smoothed a1: [0] this sample, [1] previous
  float smoothA2[2];         // smoothed a2, same layout
  float smoothGain[2];       // smoothed input gain, same layout
  int sampleRate;            // as given, unclamped
  int clampedRate;           // limited to 1..192000
  float radiusScale;         // 1413.72 / clampedRate
  float ahAh;                // control: pedal position
  float angleScale;          // 2827.43 / clampedRate
  LastResult<wah::Targets> lastLaw;  // the law at the last block's position
};

}  // namespace zelta
