// The shelving equalisers: one biquad section with the Audio EQ Cookbook shelf
// coefficients for a corner "Freq" in hertz, a "Gain" in decibels and a slope
// "Q", recomputed once per block; the output is the filtered signal alone.
// Trebletilt and Basstilt are this class with their own Shape, which supplies
// the coefficient formulas and the top of the Freq slider (kFreqMax).
#pragma once

#include <cmath>

#include "core/UI.h"
#include "core/dsp.h"
#include "core/math/maths.h"
#include "core/numeric.h"
#include "processors/filters/Cookbook.h"

namespace zelta {

// One block's section:
//   v[n] = x - (a1 v[n-1] + a2 v[n-2]) r,  y = (b0 v[n] + b1 v[n-1] + b2 v[n-2]) g.
struct ShelfSection {
  float a1, a2;      // feedback taps, not yet divided by a0
  float r;           // 1 / a0
  float b0, b1, b2;  // numerator taps
  float g;           // output scale
};

template <class Shape>
class Shelf : public dsp {
 public:
  int getNumInputs() override { return 1; }
  int getNumOutputs() override { return 1; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel) { return static_cast<unsigned>(channel) < 1u ? 1 : -1; }
  virtual int getOutputRate(int channel) { return static_cast<unsigned>(channel) < 1u ? 1 : -1; }
  virtual void instanceInit(int samplingRate);

 private:
  float filterMemory[3];  // direct-form-II signal v: [0] v[n], [1] v[n-1], [2] v[n-2]
  float gain;             // control: shelf gain in dB
  int sampleRate;         // as given, unclamped; not read afterwards
  float freqScale;        // radians per sample for one hertz
  float freq;             // control: corner frequency in Hz
  float q;                // control: shelf slope / resonance
  LastResult<ShelfSection, 3> lastSection;  // for the last block's Gain, Freq and Q
};

template <class Shape>
void Shelf<Shape>::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  freqScale = filters::radiansPerHertz(samplingRate);
  lastSection.forget();  // its scale has changed
  gain = 0.0f;
  freq = 1000.0f;
  q = 1.0f;
  filterMemory[0] = filterMemory[1] = filterMemory[2] = 0.0f;
}

template <class Shape>
void Shelf<Shape>::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&freq, "QEV", "PARAMETER_B");
  ui->declare(&freq, "style", "knob");
  ui->addHorizontalSlider("Freq", &freq, 1000.0f, 100.0f, Shape::kFreqMax, 1.0f);
  ui->declare(&gain, "QEV", "PARAMETER_A");
  ui->declare(&gain, "style", "knob");
  ui->declare(&gain, "unit", "dB");
  ui->addHorizontalSlider("Gain", &gain, 0.0f, -10.0f, 10.0f, 0.1f);
  ui->declare(&q, "QEV", "PARAMETER_C");
  ui->declare(&q, "style", "knob");
  ui->addHorizontalSlider("Q", &q, 1.0f, 0.01f, 100.0f, 0.01f);
  ui->closeBox();
}

template <class Shape>
void Shelf<Shape>::compute(int count, float** inputs, float** outputs) {
  if (count <= 0) return;
  // The block's coefficients, worked out again only when a control changes.
  if (lastSection.isNew(gain, freq, q)) {
    // Freq below 0 acts as 0, Q below 0.001 as 0.001.
    const float A = zmath::pow10f(0.025f * gain);  // 10^(gain/40), the square root of the linear gain
    const float omega = freqScale * filters::atLeast(freq, 0.0f);  // corner, radians per sample
    float s, c;
    filters::cornerSinCos(omega, s, c);
    const float beta = (sqrtf(A) * s) / filters::atLeast(q, 0.001f);  // 2 sqrt(A) sin ω / 2Q
    lastSection.result = Shape::section(A, c, beta);
  }
  const ShelfSection k = lastSection.result;
  const float* in = inputs[0];
  float* out = outputs[0];
  float v0 = filterMemory[0];
  float v1 = filterMemory[1];
  float v2 = filterMemory[2];
  for (int i = 0; i < count; ++i) {
    // The recursion of direct form II, then the numerator.
    v0 = in[i] - (k.a1 * v1 + k.a2 * v2) * k.r;
    out[i] = (k.b0 * v0 + k.b1 * v1 + k.b2 * v2) * k.g;
    v2 = v1;
    v1 = v0;
  }
  filterMemory[0] = v0;
  filterMemory[1] = v1;
  filterMemory[2] = v2;
  filters::clearIfNotFinite(filterMemory);
}

}  // namespace zelta
