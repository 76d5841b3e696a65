// The processor interface. Every audio processor derives from dsp alone and
// adds getInputRate, getOutputRate and instanceInit as virtual operations of
// its own, in that order, after the ones below.
#pragma once

namespace zelta {

class UI;

class dsp {
 public:
  virtual ~dsp() {}
  virtual int getNumInputs() = 0;
  virtual int getNumOutputs() = 0;
  // Declares every control to the surface; called once, after init.
  virtual void buildUserInterface(UI* ui) = 0;
  // Resets controls to their defaults and clears all signal state.
  virtual void init(int samplingRate) = 0;
  // One block: reads every control cell once, then count samples.
  virtual void compute(int count, float** inputs, float** outputs) = 0;
  // Time-stamped variant; the date is not used.
  virtual void compute(double date, int count, float** inputs, float** outputs) {
    (void)date;
    compute(count, inputs, outputs);
  }
};

}  // namespace zelta
