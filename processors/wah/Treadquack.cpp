#include "processors/wah/Treadquack.h"

#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

using Channel = wah::Channel<wah::TermOrder::Grouped>;

int Treadquack::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Treadquack::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Treadquack::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  clampedRate = clampRate(samplingRate);
  const wah::Scales scales = wah::scalesByQuotient(clampedRate);
  radiusScale = scales.radius;
  angleScale = scales.angle;
  lastLaw.forget();  // its scales have changed
  ahAh = 0.6f;
  for (int i = 0; i < 2; ++i) smoothA1[i] = smoothA2[i] = smoothGain[i] = 0.0f;
  for (float& m : resonatorMemory) m = 0.0f;
}

void Treadquack::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&ahAh, "1", "");
  ui->declare(&ahAh, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("AhAh", &ahAh, 0.6f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

void Treadquack::compute(int count, float** inputs, float** outputs) {
  // Targets for the whole block from the pedal position (any value; the law
  // keeps the section stable), worked out again only when the position
  // changes: a pedal at rest costs no libm call.
  if (lastLaw.isNew(ahAh)) lastLaw.result = wah::law(ahAh, radiusScale, angleScale);
  const wah::Targets targets = lastLaw.result;
  const float* in = inputs[0];
  float* out = outputs[0];
  wah::Glide glide = wah::Glide::load(smoothA1, smoothA2, smoothGain);
  Channel channel = Channel::load(resonatorMemory);
  for (int i = 0; i < count; ++i) {
    // Coefficients glide towards the targets, then one resonator step.
    glide.step(targets);
    out[i] = channel.step(glide, in[i]);
  }
  channel.recover();
  glide.store(smoothA1, smoothA2, smoothGain);
  channel.store(resonatorMemory);
}

}  // namespace zelta
