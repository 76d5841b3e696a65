#include "processors/wah/Vocaglide.h"

#include <cmath>

#include "core/numeric.h"
#include "processors/wah/SweepOscillator.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

using Channel = wah::Channel<wah::TermOrder::Sequential>;

int Vocaglide::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Vocaglide::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Vocaglide::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  dryWet = 0.5f;
  startPulse[0] = startPulse[1] = 0;
  clampedRate = clampRate(samplingRate);
  const float inverse = 1.0f / static_cast<float>(clampedRate);
  const wah::Scales scales = wah::scalesByReciprocal(inverse);
  radiusScale = scales.radius;
  lfoStepScale = 6.28319f * inverse;
  angleScale = scales.angle;
  low = 0.8f;
  frequency = 4.0f;
  high = 0.8f;
  for (int i = 0; i < 2; ++i) {
    lfoSine[i] = lfoCosine[i] = smoothA1[i] = smoothA2[i] = smoothGain[i] = 0.0f;
  }
  for (float& m : resonatorMemory) m = 0.0f;
}

void Vocaglide::setSweep(float sine, float cosine) {
  lfoSine[0] = lfoSine[1] = sine;
  lfoCosine[0] = lfoCosine[1] = cosine;
  startPulse[0] = startPulse[1] = 1;
}

void Vocaglide::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.5f, 0.0f, 1.0f, 0.01f);
  ui->declare(&frequency, "QEV", "PARAMETER_C");
  ui->declare(&frequency, "unit", "Hz");
  ui->addHorizontalSlider("Frequency", &frequency, 4.0f, 0.0f, 12.0f, 0.001f);
  ui->declare(&high, "QEV", "PARAMETER_B");
  ui->addHorizontalSlider("High", &high, 0.8f, 0.0f, 1.0f, 0.01f);
  ui->declare(&low, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Low", &low, 0.8f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

void Vocaglide::compute(int count, float** inputs, float** outputs) {
  if (count <= 0) return;  // not even the amplitude correction runs
  // Per block: the sweep's end points and the dry share (no control is limited).
  const float halfLow = 0.5f * low;
  const float top = high;
  const float wet = dryWet;
  const float dry = 1.0f - wet;
  // Step angle of the rotation, once per block.
  float s;
  float k;
  zmath::sincosf(frequency * lfoStepScale, &s, &k);
  const float* in = inputs[0];
  float* out = outputs[0];
  wah::SweepOscillator sweep{lfoSine[1], lfoCosine[1], startPulse[1]};
  sweep.holdAmplitude();  // keeps the sweep inside High..Low over hours
  wah::Glide glide = wah::Glide::load(smoothA1, smoothA2, smoothGain);
  Channel channel = Channel::load(resonatorMemory);
  // In passes of up to LawPass::kSize samples: first the sweep's positions,
  // then the law for all of them, four at a time, then the glide and the
  // resonator, short recursions free of calls. The same operations on the
  // same values as one loop doing all three, so the same results.
  wah::LawPass law;
  for (int done = 0; done < count;) {
    const int n = count - done < law.kSize ? count - done : law.kSize;
    for (int i = 0; i < n; ++i) {
      sweep.rotate(s, k);
      // Position: "High" at sine −1, "Low" at sine +1.
      const float u = 1.0f + sweep.sine;
      law.position[i] = top * (1.0f - 0.5f * u) + u * halfLow;
    }
    // The law runs every sample, since the position moves every sample.
    law.run(n, radiusScale, angleScale, wideLaw);
    for (int i = 0; i < n; ++i) {
      const float x = in[done + i];
      glide.step(law[i]);
      out[done + i] = channel.step(glide, x) * wet + x * dry;
    }
    done += n;
  }
  channel.recover();
  startPulse[0] = startPulse[1] = sweep.started;
  lfoSine[0] = lfoSine[1] = sweep.sine;
  lfoCosine[0] = lfoCosine[1] = sweep.cosine;
  glide.store(smoothA1, smoothA2, smoothGain);
  channel.store(resonatorMemory);
}

}  // namespace zelta
