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
  // whole pass, then the all-pass stages and the mix, four samples at a time
  // through all four stages. Each line still sees its values in sample
  // order, so every result is the one a sample-by-sample loop over all
  // twelve lines gives.
  const Float4 wet4 = zelta::splat4(wetGain), dry4 = zelta::splat4(dryGain);
  zelta::forEachPass<zelta::kPassSamples>(count, [&](int done, int n) {
    const uint32_t w = writeIndex;
    // combSums[i + 1]: the comb outputs summed, for sample i.
    alignas(16) float combSums[zelta::kPassSamples + 4];
    // The input enters every comb scaled by 0.015.
    zelta::runCombs8(comb, kCombDelay, w, n, in + done, 0.015f, weights, combSums, written);
    const float* const signal = combSums + 1;
    // The stages in series, each passing its input inverted, then the mix.
    // Each input sample is read before the output sample of the same index
    // is written: in and out may be one buffer.
    decltype(allpass0)::Pass p0;
    decltype(allpass1)::Pass p1;
    decltype(allpass2)::Pass p2;
    decltype(allpass3)::Pass p3;
    allpass0.begin(w, n, p0);
    allpass1.begin(w, n, p1);
    allpass2.begin(w, n, p2);
    allpass3.begin(w, n, p3);
    zelta::FiniteWatch4 watch;
    const auto four = [&](int i, bool first) __attribute__((always_inline)) {
      Float4 a = zelta::load4(signal + i);
      a = decltype(allpass0)::four(p0, i, a, first, watch);
      a = decltype(allpass1)::four(p1, i, a, first, watch);
      a = decltype(allpass2)::four(p2, i, a, first, watch);
      a = decltype(allpass3)::four(p3, i, a, first, watch);
      zelta::store4(out + done + i, wet4 * a + dry4 * zelta::load4(in + done + i));
    };
    int i = 0;
    if (n >= 4) {
      four(0, true);
      for (i = 4; i + 4 <= n; i += 4) four(i, false);
    }
    for (; i < n; ++i) {
      float a = signal[i];
      a = decltype(allpass0)::one(p0, i, a, written);
      a = decltype(allpass1)::one(p1, i, a, written);
      a = decltype(allpass2)::one(p2, i, a, written);
      a = decltype(allpass3)::one(p3, i, a, written);
      out[done + i] = wetGain * a + dryGain * in[done + i];
    }
    allpass0.end(w, n, p0);
    allpass1.end(w, n, p1);
    allpass2.end(w, n, p2);
    allpass3.end(w, n, p3);
    watch.into(written);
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
