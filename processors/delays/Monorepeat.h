// Monorepeat: mono feedback echo, y[n] = x[n] + g * y[n - (D + 1)], with the
// interval set in milliseconds and rounded down to whole samples.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/blocks/DelayLine.h"
#include "core/dsp.h"

namespace zelta {

class Monorepeat : public dsp {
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

  static constexpr uint32_t kLineMask = 131071;  // 2^17 slots
  static constexpr int kLineBoundExponent = 14;  // |sample| >= 2^14 clears the line
  // The slots in use. The interval is at most 2^16 samples and a slot is
  // read before it is written, so the line modulo 2^16 holds every sample an
  // interval can reach, the same values as modulo 2^17 (2^16 divides the
  // running position's 2^32 wrap too), and the echo streams through half
  // the memory: 32 instances' lines then stay in cache beside a patch.
  static constexpr uint32_t kUsedMask = 65535;
  DelayLine<kLineMask + 1> delayLine;     // past output samples
  float feedback;                                // control: percent
  int sampleRate;                                // as given, unclamped
  float msScale;                                 // samples per millisecond
  float millisecond;                             // control: interval in ms
  uint32_t writeIndex;                           // wraps modulo 2^32
};

}  // namespace zelta
