// The processor interface. Every audio processor derives from dsp alone and
// adds getInputRate, getOutputRate and instanceInit as virtual operations of
// its own, in that order, after the ones below.
//
// Those three and the metadata a processor declares (UI::declare: parameter
// slots "QEV", "osc" addresses, "unit", "style", "tooltip") are part of the
// interface for other hosts than Pd, and for the unit tests that hold each
// processor to its description: getInputRate(c) and getOutputRate(c) tell a
// host whether channel c exists and runs at the audio rate (1) or not (-1),
// instanceInit is what init does, and the metadata lets a host place and label
// the controls. zelta's Pd host calls none of them: it asks getNumInputs and
// getNumOutputs for the channels, calls init (which calls instanceInit),
// buildUserInterface and compute, and its registry (host/PdUI.h) keeps UI's
// default declare, which ignores the metadata. Keep them exact all the same:
// a processor is the same whichever host runs it.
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
