// Roomwash: mono room reverb. Eight parallel feedback combs, each with a
// one-pole damping low-pass in its loop, feed four all-pass stages in series;
// the result is mixed with the dry input. All delay lengths are fixed sample
// counts, independent of the sampling rate.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/blocks/Allpass.h"
#include "core/blocks/Comb.h"
#include "core/numeric.h"
#include "core/dsp.h"

namespace zelta {

class Roomwash : public dsp {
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

  static constexpr int kCombs = 8;
  static constexpr int kAllpasses = 4;

 private:
  // Silence: every line and memory 0, as after instanceInit.
  void clearSignal();

  using Comb = zelta::Comb<2048>;  // 2^11 slots per comb
  Comb comb[kCombs];                                      // fed in parallel
  zelta::Allpass<1024, 556> allpass0;                     // then in series
  zelta::Allpass<512, 441> allpass1;
  zelta::Allpass<512, 341> allpass2;
  zelta::Allpass<256, 225> allpass3;
  float dryWet;                           // control: 0 dry only, 1 reverb only
  float roomSize;                         // control: comb feedback 0.7..0.98
  float damp;                             // control: damping amount
  uint32_t writeIndex;                    // shared by all lines; wraps modulo 2^32
  int sampleRate;                         // as given; not used
};

}  // namespace zelta
