// Dynaquad: compander on the envelope of the analytic signal. Two chains of
// allpass sections form a quadrature pair (an IIR Hilbert transformer); the
// pair's magnitude, peak-followed and smoothed, sets a sine-shaped gain curve
// that passes the threshold at unity, expands below it, compresses above it
// and holds the output envelope at 1 from an envelope of 1 / "Factor" on.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"

namespace zelta {

class Dynaquad : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: the length of one sample in milliseconds at the given rate.
  float samplePeriodMs() const { return msPerSample; }

 private:
  static constexpr int kSections = 4;
  static constexpr int kPass = 64;  // samples per pass of compute
  // Each triple holds [0] this sample's v, [1] the previous, [2] the one
  // before; each pair [0] this sample's value and [1] the previous sample's.
  float chainA[kSections][3];    // allpass memories, fed the current input
  float chainB[kSections][3];    // allpass memories, fed the previous input
  float factorSmoothed[2];       // "Factor", smoothed per sample
  float attackSmoothed[2];       // "Attack" in ms, smoothed per sample
  float inputHistory[2];         // current and previous input sample
  float releaseSmoothed[2];      // "Release" in ms, smoothed per sample
  float peakLevel[2];            // peak follower: instant rise, release fall
  float envelope[2];             // peakLevel after the attack smoother
  float thresholdSmoothed[2];    // "Threshold" in dB, smoothed per sample
  float factor;                  // control: curve factor, 1 / knee level
  int sampleRate;                // as given, unclamped
  float msPerSample;             // one sample in ms at the clamped rate
  float attack;                  // control: attack time in ms
  float release;                 // control: release time in ms
  float threshold;               // control: unity-gain level in dB
};

}  // namespace zelta
