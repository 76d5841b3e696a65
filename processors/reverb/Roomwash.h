// Roomwash: mono room reverb. Eight parallel feedback combs, each with a
// one-pole damping low-pass in its loop, feed four all-pass stages in series;
// the result is mixed with the dry input. All delay lengths are fixed sample
// counts, independent of the sampling rate.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/numeric.h"
#include "core/dsp.h"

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
  // Runs combs first..first + 3 over n samples; see the .cpp.
  template <int first>
  void combGroup(int n, const float* scaledInput, float* sums, float keep, float damping,
                 float feedback, FiniteWatch& written);

  static constexpr int kPass = 64;  // samples per pass of compute

  static constexpr uint32_t kCombMask = 2047;  // 2^11 slots per comb
  // Each pair holds [0] this sample's value and [1] the previous sample's.
  struct CombMemory {
    float dampState[2];   // damping low-pass memory
    float combOutput[2];  // value read from the comb's line
  };
  float combLine[kCombs][kCombMask + 1];  // comb delay memories
  float allpassLine0[1024];               // all-pass stage 0 memory
  float allpassLine1[512];                // all-pass stage 1 memory
  float allpassLine2[512];                // all-pass stage 2 memory
  float allpassLine3[256];                // all-pass stage 3 memory
  CombMemory comb[kCombs];                // per-comb recursive values
  float allpassOutput[kAllpasses][2];     // value each stage read from its line
  float dryWet;                           // control: 0 dry only, 1 reverb only
  float roomSize;                         // control: comb feedback 0.7..0.98
  float damp;                             // control: damping amount
  uint32_t writeIndex;                    // shared by all lines; wraps modulo 2^32
  int sampleRate;                         // as given; not used
};
