// StrummedHarp: eight Karplus-Strong strings at fixed positions along the
// "Hand" range 0..1, each plucked when the smoothed hand position moves across
// it, panned by position to two outputs. Lyrion and Harp are this instrument
// under two names.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/dsp.h"
#include "core/numeric.h"
#include "processors/strings/Pluck.h"

namespace zelta {

class StrummedHarp : public dsp {
 public:
  int getNumInputs() override { return 0; }
  int getNumOutputs() override { return 2; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: start the running write position anywhere, e.g. near 2^32.
  void setWriteIndex(uint32_t position) { writeIndex = position; }
  // Test seam: the value string 0..7 read from its line in the last sample.
  float stringValue(int string) const { return stringOutput[string & 7][0]; }

 protected:
  // Only the named instruments are made.
  StrummedHarp() = default;

 private:
  void clearStrings();  // silence: every line and string output 0
  static constexpr int kStringBoundExponent = 10;  // |value| >= 2^10 clears the strings

  static constexpr int kStrings = 8;
  static constexpr int kPass = 64;  // samples per pass of compute
  // What every string of a pass shares, made once per sample beforehand.
  struct Pass {
    int count;           // samples in the pass
    float loopGain;      // feedback through the two-point average
    float noiseGain;     // noise integer to sample, times Level squared
    float silence;       // 0 times noiseGain: the noise term of a string not fed
    float noise[kPass];  // the shared noise, as a signed integer
    float low[kPass];    // lower and upper of the hand's positions before
    float high[kPass];   // and after each sample
    alignas(16) float fed[kPass][kStrings];  // each string's noise term, while any is fed
  };
  pluck::Countdown4 countdowns(int first) const;
  template <bool plucked>
  void runString(int k, const Pass& pass, float* sum0, float* sum1, FiniteWatch& written);
  float stringLine[4 * 128 + 4 * 64];   // strings 0-3: 128 slots, 4-7: 64
  float stringOutput[kStrings][3];      // per string: current, previous, before
  uint32_t noiseState[2];               // shared noise, wraps modulo 2^32
  float handPosition[2];                // smoothed "Hand"
  pluck::Trigger trigger[kStrings];     // gate = hand crossed the string
  float attenuation;                    // control: loss per pass, 0..0.01
  float level;                          // control: noise level, squared
  float hand;                           // control: hand position 0..1
  uint32_t writeIndex;                  // common to all lines, wraps modulo 2^32
  int sampleRate;                       // as given; nothing depends on it
};

}  // namespace zelta
