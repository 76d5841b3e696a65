// Envquack: envelope wah. The input's own amplitude envelope (instant attack,
// 0.1 s release) is the pedal position of the wah resonator; "Wah" plus
// "Super Wah" (at most 1) set the wet share, "Gain" the output level.
#pragma once

#include "core/UI.h"
#include "core/dsp.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

class Envquack : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: the follower's value after the last sample.
  float envelopeLevel() const { return envelope[1]; }
  // Test seam: the passes of an instruction set no wider than `wanted` (the
  // widest this processor runs is the choice at construction). Returns the
  // one in effect.
  Isa usePassesUpTo(Isa wanted) { return isa = wah::passIsaUpTo(wanted); }

 private:
  float resonatorMemory[3];  // [0] this sample, [1] one back, [2] two back
  float envelope[2];         // follower output: [0] this sample, [1] previous
  static constexpr int kEnvelopeBoundExponent = 8;  // |envelope| >= 2^8 clears it
  float smoothA1[2];         // smoothed a1: [0] this sample, [1] previous
  float smoothA2[2];         // smoothed a2, same layout
  float smoothGain[2];       // smoothed resonator gain, same layout
  float gain;                // control: output gain
  float superWah;            // control: second wet amount, added to wah
  float wahAmount;           // control: wet amount ("Wah")
  int sampleRate;            // as given, unclamped
  int clampedRate;           // limited to 1..192000
  float radiusScale;         // 1413.72 × (1 / clampedRate)
  float releasePole;         // expf(−10 × (1 / clampedRate)): 0.1 s release
  float releaseComplement;   // 1 − releasePole
  float angleScale;          // 2827.43 × (1 / clampedRate)
  Isa isa = wah::passIsaUpTo(Isa::avx512);  // the instruction set of the passes
};

}  // namespace zelta
