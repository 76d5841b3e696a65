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

  // Test seam: start the all-pass stages' running write position anywhere,
  // e.g. near 2^32 (each comb keeps its own place in its line).
  void setWriteIndex(uint32_t position) { writeIndex = position; }
  // Test seam: the four-lane passes, or the eight-lane ones where the
  // processor has them (the choice at construction). Returns the choice
  // in effect.
  bool useWideLanes(bool wanted);
  // Test seam: the passes by width, each where the processor has it (else
  // the widest below it that it has): one sample at a time (the reference
  // every width is held to), four lanes, eight with AVX, eight with
  // AVX-512's registers. Returns the choice in effect.
  enum class Lanes { one, four, eight, eightAvx512 };
  Lanes useLanes(Lanes wanted);

  // The weights of a block, from the controls.
  struct Weights {
    zelta::CombWeights comb;
    float wet;  // of the reverb
    float dry;  // of the input
  };

  static constexpr int kCombs = 8;
  static constexpr int kAllpasses = 4;
  static constexpr uint32_t kCombSlots = 1618;  // the longest comb delay + 1

 private:
  // The widest passes the processor has.
  static Lanes lanesByDefault();
  // Silence: every line and memory 0, as after instanceInit.
  void clearSignal();
  static constexpr int kLineBoundExponent = 10;  // |value| >= 2^10 clears every line
  // One pass of n <= kPassSamples samples from the shared position on, in
  // the lanes of V (Pass::run<V>, run at each width by the wrappers of
  // core/blocks/Widths.h).
  struct Pass;

  zelta::Combs8<kCombSlots> combs;                        // fed in parallel
  zelta::Allpass<1024, 556> allpass0;                     // then in series
  zelta::Allpass<512, 441> allpass1;
  zelta::Allpass<512, 341> allpass2;
  zelta::Allpass<256, 225> allpass3;
  float dryWet;                           // control: 0 dry only, 1 reverb only
  float roomSize;                         // control: comb feedback 0.7..0.98
  float damp;                             // control: damping amount
  uint32_t writeIndex;                    // shared by the stages; wraps modulo 2^32
  int sampleRate;                         // as given; not used
  Lanes lanes = lanesByDefault();         // the passes in use
};

}  // namespace zelta
