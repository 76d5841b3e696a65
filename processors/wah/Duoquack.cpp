/*
 * Runs two audio channels through one gliding set of resonator coefficients and mixes each with
 * its dry input. The controls are read once per block and become a single target, which the glide
 * follows sample by sample. instanceInit must run before compute, because it sets the scales the
 * target is computed from and clears the state carried between blocks.
 */
#include "processors/wah/Duoquack.h"

#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

using Channel = wah::Channel<wah::TermOrder::Grouped>;

int Duoquack::getInputRate(int channel) {
  // The cast turns a negative channel into a huge unsigned number, so one comparison rejects both
  // ends: -1 becomes 4294967295 and gives -1.
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

int Duoquack::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void Duoquack::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  // The controls restart at the same values as the slider defaults in buildUserInterface; change
  // both together.
  dryWet = 0.5f;
  clampedRate = clampRate(samplingRate);
  const wah::Scales scales = wah::scalesByQuotient(clampedRate);
  radiusScale = scales.radius;
  angleScale = scales.angle;
  lastLaw.forget();  // its scales have changed
  aah = 0.0f;
  wahPosition = 0.0f;
  for (int i = 0; i < 2; ++i) smoothA1[i] = smoothA2[i] = smoothGain[i] = 0.0f;
  for (int i = 0; i < 3; ++i) leftMemory[i] = rightMemory[i] = 0.0f;
}

void Duoquack::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&aah, "QEV", "PARAMETER_E");
  ui->declare(&aah, "style", "knob");
  ui->addVerticalSlider("Aah", &aah, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.5f, 0.0f, 1.0f, 0.01f);
  ui->declare(&wahPosition, "QEV", "PARAMETER_A");
  ui->declare(&wahPosition, "style", "knob");
  ui->addVerticalSlider("Wah", &wahPosition, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

void Duoquack::compute(int count, float** inputs, float** outputs) {
  // Position: the sum, limited to 1 from above only (NaN becomes 1).
  const float sum = wahPosition + aah;
  const float w = sum < 1.0f ? sum : 1.0f;
  const float wet = dryWet;
  const float dry = 1.0f - wet;
  // Worked out again only when the position changes: no libm call at rest.
  if (lastLaw.isNew(w)) lastLaw.result = wah::law(w, radiusScale, angleScale);
  const wah::Targets targets = lastLaw.result;
  // Both entries of each pointer array are read even when count is 0.
  const float* inLeft = inputs[0];
  const float* inRight = inputs[1];
  float* outLeft = outputs[0];
  float* outRight = outputs[1];
  wah::Glide glide = wah::Glide::load(smoothA1, smoothA2, smoothGain);
  Channel left = Channel::load(leftMemory);
  Channel right = Channel::load(rightMemory);
  for (int i = 0; i < count; ++i) {
    // One glide step shared by both channels, then each channel's own step.
    glide.step(targets);
    // Each input is read before its own output is written, so a channel may run in place.
    // outputs[0] must not be inputs[1], though, as the left result would overwrite xR.
    const float xL = inLeft[i];
    outLeft[i] = left.step(glide, xL) * wet + xL * dry;
    const float xR = inRight[i];
    outRight[i] = right.step(glide, xR) * wet + xR * dry;
  }
  // Recovery comes before the stores, so the next block loads the state it leaves.
  left.recover();
  right.recover();
  glide.store(smoothA1, smoothA2, smoothGain);
  left.store(leftMemory);
  right.store(rightMemory);
}

}  // namespace zelta
