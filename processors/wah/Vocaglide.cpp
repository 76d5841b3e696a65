#include "processors/wah/Vocaglide.h"

#include <cmath>

#include "core/numeric.h"
#include "processors/wah/SweepOscillator.h"
#include "processors/wah/WahResonator.h"

namespace zelta {

namespace {

using Channel = wah::Channel<wah::TermOrder::Sequential>;

// What a block's passes read and carry: the settings, then the state.
struct Block {
  float radiusScale;
  float angleScale;
  float s, k;     // sine and cosine of the sweep's step angle
  float halfLow;  // half the position at the sine's positive peak
  float top;      // the position at its negative peak
  float wet;      // share of the filtered signal
  float dry;      // share of the input
  wah::SweepOscillator sweep;
  wah::Glide glide;
  Channel channel;
};

// The block's samples: the sweep makes each sample's position, the law
// its targets, the glide and the resonator its output; the law in groups
// of V's lanes.
struct BlockPasses {
  template <class V>
  [[gnu::always_inline]] static void run(Block& block, int count, const float* in, float* out) {
    Block b = block;  // in locals for the loops
    wah::interleavedPasses<V>(
        count, in, out, b.radiusScale, b.angleScale,
        [&](float) __attribute__((always_inline)) {
          b.sweep.rotate(b.s, b.k);
          // Position: "High" at sine −1, "Low" at sine +1.
          const float u = 1.0f + b.sweep.sine;
          return b.top * (1.0f - 0.5f * u) + u * b.halfLow;
        },
        [&](float x, const wah::Targets& targets) __attribute__((always_inline)) {
          b.glide.step(targets);
          return b.channel.step(b.glide, x) * b.wet + x * b.dry;
        });
    block = b;
  }
};

}  // namespace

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
  Block b;
  b.radiusScale = radiusScale;
  b.angleScale = angleScale;
  // Step angle of the rotation, once per block.
  zmath::sincosf(frequency * lfoStepScale, &b.s, &b.k);
  b.halfLow = 0.5f * low;
  b.top = high;
  b.wet = dryWet;
  b.dry = 1.0f - dryWet;
  b.sweep = wah::SweepOscillator{lfoSine[1], lfoCosine[1], startPulse[1]};
  b.sweep.holdAmplitude();  // keeps the sweep inside High..Low over hours
  b.glide = wah::Glide::load(smoothA1, smoothA2, smoothGain);
  b.channel = Channel::load(resonatorMemory);
  const float* in = inputs[0];
  float* out = outputs[0];
  wah::runPasses<BlockPasses>(isa, b, count, in, out);
  b.channel.recover();
  startPulse[0] = startPulse[1] = b.sweep.started;
  lfoSine[0] = lfoSine[1] = b.sweep.sine;
  lfoCosine[0] = lfoCosine[1] = b.sweep.cosine;
  b.glide.store(smoothA1, smoothA2, smoothGain);
  b.channel.store(resonatorMemory);
}

}  // namespace zelta
