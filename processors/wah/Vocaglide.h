// Vocaglide: sweeping wah. A sine oscillator ("Frequency", 0..12 Hz) moves
// the pedal position of the wah resonator between "High" (at the sine's
// negative peak) and "Low" (at its positive peak); "Dry/Wet" blends in the
// dry input.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

class Vocaglide : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seams: the oscillator's sine and cosine after the last sample, and
  // a running pair put anywhere (e.g. drifted as after hours).
  float sweepSine() const { return lfoSine[1]; }
  float sweepCosine() const { return lfoCosine[1]; }
  void setSweep(float sine, float cosine);
  // Test seam: the passes of an instruction set no wider than `wanted` (the
  // widest this processor runs is the choice at construction). Returns the
  // one in effect.
  Isa usePassesUpTo(Isa wanted) { return isa = wah::passIsaUpTo(wanted); }

 private:
  float resonatorMemory[3];  // [0] this sample, [1] one back, [2] two back
  int startPulse[2];         // [0] 1 on every sample, [1] one sample back
  float lfoSine[2];          // oscillator sine: [0] this sample, [1] previous
  float lfoCosine[2];        // oscillator cosine, same layout
  float smoothA1[2];         // smoothed a1: [0] this sample, [1] previous
  float smoothA2[2];         // smoothed a2, same layout
  float smoothGain[2];       // smoothed resonator gain, same layout
  float dryWet;              // control: share of the filtered signal
  int sampleRate;            // as given, unclamped
  int clampedRate;           // limited to 1..192000
  float radiusScale;         // 1413.72 × (1 / clampedRate)
  float low;                 // control: position at the sine's positive peak
  float lfoStepScale;        // 6.28319 × (1 / clampedRate): radians per sample at 1 Hz
  float frequency;           // control: sweep frequency in Hz
  float high;                // control: position at the sine's negative peak
  float angleScale;          // 2827.43 × (1 / clampedRate)
  Isa isa = wah::passIsaUpTo(Isa::avx512);  // the instruction set of the passes
};

}  // namespace zelta
