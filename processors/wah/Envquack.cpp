#include "processors/wah/Envquack.h"

#include <cmath>

#include "core/math/maths.h"
#include "core/numeric.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

namespace {

using Channel = wah::Channel<wah::TermOrder::Sequential>;

// What a block's passes read and carry: the settings, then the state.
struct Block {
  float releaseComplement;
  float releasePole;
  float radiusScale;
  float angleScale;
  float mix;    // wet share
  float dry;    // dry share
  float level;  // output gain
  float env;    // the follower
  wah::Glide glide;
  Channel channel;
};

// The block's samples: the follower makes each sample's position, the
// law its targets, the glide and the resonator its output; the law in groups
// of V's lanes.
struct BlockPasses {
  template <class V>
  [[gnu::always_inline]] static void run(Block& block, int count, const float* in, float* out) {
    Block b = block;  // in locals for the loops
    wah::interleavedPasses<V>(
        count, in, out, b.radiusScale, b.angleScale,
        [&](float x) __attribute__((always_inline)) {
          // Follower: instant attack, one-pole release.
          const float a = std::fabs(x);
          const float released = b.releaseComplement * a + b.releasePole * b.env;
          b.env = released > a ? released : a;
          return b.env;  // the envelope, unscaled, is the pedal position
        },
        [&](float x, const wah::Targets& targets) __attribute__((always_inline)) {
          b.glide.step(targets);
          const float r = b.channel.step(b.glide, x);
          return (r * b.mix + x * b.dry) * b.level;
        });
    block = b;
  }
};

}  // namespace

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
  Block b{releaseComplement,
          releasePole,
          radiusScale,
          angleScale,
          mix,
          1.0f - mix,
          gain,
          envelope[1],
          wah::Glide::load(smoothA1, smoothA2, smoothGain),
          Channel::load(resonatorMemory)};
  if (count > 0) {
    const float* in = inputs[0];
    float* out = outputs[0];
    wah::runPasses<BlockPasses>(isa, b, count, in, out);
  }
  // An infinite input would hold the envelope at infinity for good, and a
  // burst of huge input far up for seconds (it falls by e^-10 a second),
  // the wah stuck at the top of its sweep: past 2^8 it starts afresh. A
  // full-scale input keeps it below 1, a hot one of +20 dB below 10; one
  // left just below the bound is under 0.002 within 1.2 s.
  if (!isSound(b.env, kEnvelopeBoundExponent)) b.env = 0.0f;
  b.channel.recover();
  envelope[0] = envelope[1] = b.env;
  b.glide.store(smoothA1, smoothA2, smoothGain);
  b.channel.store(resonatorMemory);
}

}  // namespace zelta
