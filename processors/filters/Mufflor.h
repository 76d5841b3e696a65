// Mufflor: resonant low-pass. One biquad section with the Audio EQ Cookbook
// low-pass coefficients for a cutoff "Freq" in hertz and a resonance "Q":
// gain 1 at DC and Q at the cutoff. The coefficients follow the controls once
// per block; the output is the filtered signal alone.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"
#include "core/numeric.h"

namespace zelta {

class Mufflor : public dsp {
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
  float filterMemory[3];  // direct-form-II signal v: [0] v[n], [1] v[n-1], [2] v[n-2]
  int sampleRate;         // as given, unclamped; not read afterwards
  float freqScale;        // radians per sample for one hertz
  float freq;             // control: cutoff in Hz
  float q;                // control: resonance, the gain at the cutoff
  // One block's section: v = x - (a2 v2 + a1 v1) r, y = (v2/2 + v1 + v0/2) g.
  struct Section {
    float r, a1, a2, g;
  };
  LastResult<Section, 2> lastSection;  // for the last block's Freq and Q
};

}  // namespace zelta
