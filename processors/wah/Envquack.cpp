#include "processors/wah/Envquack.h"

#include <cmath>

#include "core/math/maths.h"
#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

using Channel = wah::Channel<wah::TermOrder::Sequential>;

int Envquack::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Envquack::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Envquack::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  gain = 1.0f;
  superWah = 0.0f;
  wahAmount = 0.6f;
  clampedRate = clampRate(samplingRate);
  const float inverse = 1.0f / static_cast<float>(clampedRate);
  const wah::Scales scales = wah::scalesByReciprocal(inverse);
  radiusScale = scales.radius;
  releasePole = zmath::expf(-(10.0f * inverse));
  angleScale = scales.angle;
  releaseComplement = 1.0f - releasePole;
  for (int i = 0; i < 2; ++i) envelope[i] = smoothA1[i] = smoothA2[i] = smoothGain[i] = 0.0f;
  for (float& m : resonatorMemory) m = 0.0f;
}

void Envquack::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&gain, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Gain", &gain, 1.0f, 0.0f, 2.0f, 0.0001f);
  ui->declare(&superWah, "QEV", "PARAMETER_E");
  ui->addHorizontalSlider("Super Wah", &superWah, 0.0f, 0.0f, 0.8f, 0.0001f);
  ui->declare(&wahAmount, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Wah", &wahAmount, 0.6f, 0.0f, 1.0f, 0.0001f);
  ui->closeBox();
}

void Envquack::compute(int count, float** inputs, float** outputs) {
  // Wet share: the sum, limited to 1 from above only.
  const float sum = wahAmount + superWah;
  const float mix = sum > 1.0f ? 1.0f : sum;
  const float dry = 1.0f - mix;
  const float level = gain;
  const float* in = inputs[0];
  float* out = outputs[0];
  float env = envelope[1];
  wah::Glide glide = wah::Glide::load(smoothA1, smoothA2, smoothGain);
  Channel channel = Channel::load(resonatorMemory);
  // In passes of up to LawPass::kSize samples: first the follower for the
  // pass, then the law for all its positions, four at a time, then the glide
  // and the resonator, short recursions free of calls. The same operations
  // on the same values as one loop doing all three, so the same results.
  wah::LawPass law;
  for (int done = 0; done < count;) {
    const int n = count - done < law.kSize ? count - done : law.kSize;
    for (int i = 0; i < n; ++i) {
      // Follower: instant attack, one-pole release.
      const float a = std::fabs(in[done + i]);
      const float released = releaseComplement * a + releasePole * env;
      env = released > a ? released : a;
      law.position[i] = env;  // the envelope, unscaled, is the pedal position
    }
    // The law runs every sample, since the envelope moves every sample.
    law.run(n, radiusScale, angleScale, wideLaw);
    for (int i = 0; i < n; ++i) {
      const float x = in[done + i];  // read before out: the buffers may be one
      glide.step(law[i]);
      const float y = channel.step(glide, x);
      out[done + i] = (y * mix + x * dry) * level;
    }
    done += n;
  }
  // An infinite input would hold the envelope at infinity for good.
  if (!std::isfinite(env)) env = 0.0f;
  channel.recover();
  envelope[0] = envelope[1] = env;
  glide.store(smoothA1, smoothA2, smoothGain);
  channel.store(resonatorMemory);
}

}  // namespace zelta
