// Duorepeat: stereo feedback echo, y[n] = x[n] + g * y[n - (d + 1)] in each
// channel, with d = truncate(48 * Delay) whatever the sampling rate.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/blocks/DelayLine.h"
#include "core/dsp.h"

namespace zelta {

class Duorepeat : public dsp {
 public:
  int getNumInputs() override { return 2; }
  int getNumOutputs() override { return 2; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: start the running write position anywhere, e.g. near 2^32.
  void setWriteIndex(uint32_t position) { writeIndex = position; }

 private:
  static constexpr uint32_t kLineMask = 65535;  // 2^16 slots per channel
  static constexpr int kLineBoundExponent = 14;  // |sample| >= 2^14 clears a line

  DelayLine<kLineMask + 1> lineLeft;     // past outputs, channel 0
  DelayLine<kLineMask + 1> lineRight;    // past outputs, channel 1
  float feedback;                               // control: gain, unscaled
  float delay;                                  // control: ms at 48 samples/ms
  uint32_t writeIndex;                          // shared by both lines, wraps
  int sampleRate;                               // as given; not used
};

}  // namespace zelta
