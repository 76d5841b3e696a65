#include "processors/reverb/Roomwash.h"

#include "core/numeric.h"

namespace zelta {

namespace {

// Comb delays in samples, also the read offsets behind the write position.
constexpr uint32_t kCombDelay[Roomwash::kCombs] = {1116, 1188, 1277, 1356,
                                                   1422, 1491, 1557, 1617};

}  // namespace

int Roomwash::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Roomwash::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Roomwash::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  dryWet = 0.3333f;
  roomSize = 0.5f;
  damp = 0.5f;
  writeIndex = 0;
  clearSignal();
}

void Roomwash::clearSignal() {
  for (Comb& c : comb) c.clear();
  allpass0.clear();
  allpass1.clear();
  allpass2.clear();
  allpass3.clear();
}

void Roomwash::buildUserInterface(UI* ui) {
  ui->openVerticalBox("Freeverb");
  ui->declare(&damp, "QEV", "PARAMETER_B");
  ui->addHorizontalSlider("Damp", &damp, 0.5f, 0.0f, 1.0f, 0.025f);
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.3333f, 0.0f, 1.0f, 0.025f);
  ui->declare(&roomSize, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Room Size", &roomSize, 0.5f, 0.0f, 1.0f, 0.025f);
  ui->closeBox();
}

void Roomwash::compute(int count, float** inputs, float** outputs) {
  zelta::CombWeights weights;
  // Damping low-pass: weight of its own memory (0..0.4 over the slider).
  weights.damping = 0.4f * damp;
  // Weight of the comb's previous output.
  weights.keep = 1.0f - weights.damping;
  // Comb feedback, 0.7..0.98 over the slider.
  weights.feedback = 0.7f + 0.28f * roomSize;
  const float wetGain = dryWet;
  const float dryGain = 1.0f - dryWet;
  if (count <= 0) return;

  const float* in = inputs[0];
  float* out = outputs[0];
  FiniteWatch written;  // every value the block writes into a line
  // The block runs in passes: the eight combs, four side by side, over the
  // whole pass, then each all-pass stage over it. Each line still sees its
  // values in sample order, so every result is the one a sample-by-sample
  // loop over all twelve lines gives.
  zelta::forEachPass<zelta::kPassSamples>(count, [&](int done, int n) {
    const uint32_t w = writeIndex;
    float scaledInput[zelta::kPassSamples];  // the input as it enters every comb
    int i = 0;
    for (; i + 4 <= n; i += 4)
      zelta::store4(scaledInput + i, zelta::splat4(0.015f) * zelta::load4(in + done + i));
    for (; i < n; ++i) scaledInput[i] = 0.015f * in[done + i];
    alignas(16) float signal[zelta::kPassSamples];  // the comb outputs summed
    zelta::runCombs8(comb, kCombDelay, w, n, scaledInput, weights, signal, written);
    // The stages in series; each passes its input inverted.
    allpass0.run(w, n, signal, written);
    allpass1.run(w, n, signal, written);
    allpass2.run(w, n, signal, written);
    allpass3.run(w, n, signal, written);
    // Each input sample is read before the output sample of the same index
    // is written: in and out may be one buffer.
    const Float4 wet4 = zelta::splat4(wetGain), dry4 = zelta::splat4(dryGain);
    for (i = 0; i + 4 <= n; i += 4)
      zelta::store4(out + done + i,
                    wet4 * zelta::load4(signal + i) + dry4 * zelta::load4(in + done + i));
    for (; i < n; ++i) out[done + i] = wetGain * signal[i] + dryGain * in[done + i];
    writeIndex = w + static_cast<uint32_t>(n);  // the shared position
  });
  // A Damp or Room Size far out of range (or inf or NaN), or an input of inf
  // or NaN, puts inf or NaN into the lines, which the loops would carry
  // round for good. Every other memory is finite while the lines are (each
  // is read from a line, or goes into one in the same sample), so the
  // values written are enough to watch: the reverb then starts afresh, as
  // instanceInit leaves it.
  if (!written.allFinite()) clearSignal();
}

}  // namespace zelta
