#include "processors/filters/Mufflor.h"

#include <cmath>

#include "processors/filters/Cookbook.h"

namespace zelta {

int Mufflor::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Mufflor::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Mufflor::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  freqScale = filters::radiansPerHertz(samplingRate);
  lastSection.forget();  // its scale has changed
  freq = 1000.0f;
  q = 1.0f;
  filterMemory[0] = filterMemory[1] = filterMemory[2] = 0.0f;
}

void Mufflor::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&freq, "QEV", "PARAMETER_B");
  ui->declare(&freq, "style", "knob");
  ui->addHorizontalSlider("Freq", &freq, 1000.0f, 100.0f, 10000.0f, 1.0f);
  ui->declare(&q, "QEV", "PARAMETER_C");
  ui->declare(&q, "style", "knob");
  ui->addHorizontalSlider("Q", &q, 1.0f, 0.01f, 100.0f, 0.01f);
  ui->closeBox();
}

void Mufflor::compute(int count, float** inputs, float** outputs) {
  if (count <= 0) return;
  // The block's coefficients, worked out again only when Freq or Q changes.
  if (lastSection.isNew(freq, q)) {
    // Freq below 0 acts as 0, Q below 0.001 as 0.001.
    const float omega = freqScale * filters::atLeast(freq, 0.0f);  // cutoff, radians per sample
    float s, c;
    filters::cornerSinCos(omega, s, c);
    const float alpha = (s / filters::atLeast(q, 0.001f)) * 0.5f;  // sin ω / 2Q
    Section& k = lastSection.result;
    k.r = 1.0f / (1.0f + alpha);      // 1 / a0, scales the recursion
    k.a1 = -(c + c);                  // -2 cos ω
    k.a2 = 1.0f - alpha;
    k.g = (1.0f - c) / (1.0f + alpha);  // (1 - cos ω) / a0, taken out of b0, b1, b2
  }
  const float r = lastSection.result.r;
  const float a1 = lastSection.result.a1;
  const float a2 = lastSection.result.a2;
  const float g = lastSection.result.g;
  const float* in = inputs[0];
  float* out = outputs[0];
  float v0 = filterMemory[0];
  float v1 = filterMemory[1];
  float v2 = filterMemory[2];
  for (int i = 0; i < count; ++i) {
    // The recursion of direct form II, then the numerator 1/2, 1, 1/2 times g.
    v0 = in[i] - (a2 * v2 + a1 * v1) * r;
    out[i] = (0.5f * v2 + v1 + 0.5f * v0) * g;
    v2 = v1;
    v1 = v0;
  }
  filterMemory[0] = v0;
  filterMemory[1] = v1;
  filterMemory[2] = v2;
  filters::clearIfNotFinite(filterMemory);
}

}  // namespace zelta
