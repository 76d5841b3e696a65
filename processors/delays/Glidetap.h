// Glidetap: mono feedback delay whose time can move without clicks. The
// delay control is smoothed; two taps at whole-sample delays take turns, a
// tap jumps to the smoothed delay only while silent, and the output
// cross-fades linearly to it over "Interpolation" milliseconds.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/blocks/DelayLine.h"
#include "core/blocks/Recent.h"
#include "core/dsp.h"

namespace zelta {

class Glidetap : public dsp {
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

 private:
  void clearLine();  // silence: every slot of delayLine 0
  // Before a block: state that a control far out of range left stuck
  // starts again; step is the block's fade step.
  void restartStuckState(float step);

  static constexpr uint32_t kLineMask = 131071;  // 2^17 slots
  static constexpr int kLineBoundExponent = 14;  // |sample| >= 2^14 clears a line
  // Each pair holds this sample's value and the previous sample's.
  DelayLine<kLineMask + 1> delayLine;  // what was written into the delay
  Recent<float> smoothedDelay;         // smoothed delay control, in samples
  Recent<float> rampStep;              // change of fadePosition per sample
  Recent<float> fadePosition;          // weight of tap B, 0..1
  Recent<float> delayA;                // delay of tap A, samples (truncated)
  Recent<float> delayB;                // delay of tap B, samples (truncated)
  Recent<float> wetSignal;             // the tap mix: output and feedback
  int sampleRate;                  // as given, unclamped; not used
  int clampedRate;                 // the rate limited to 1..192000
  float delayScale;                // smoothing input per millisecond
  float delay;                     // control: delay in ms
  float rampScale;                 // one sample in ms
  float interpolation;             // control: cross-fade time in ms
  float feedback;                  // control: percent
  float superWet;                  // control: extra input gain into the line
  float dryWet;                    // control: share of the delayed signal
  uint32_t writeIndex;             // wraps modulo 2^32
};

}  // namespace zelta
