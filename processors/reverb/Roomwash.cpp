#include "processors/reverb/Roomwash.h"

#include "core/blocks/FiniteWatchLanes.h"
#include "core/blocks/Widths.h"
#include "core/numeric.h"

namespace zelta {

namespace {

// Comb delays in samples: each line holds one slot more.
constexpr uint32_t kCombDelay[Roomwash::kCombs] = {1116, 1188, 1277, 1356,
                                                   1422, 1491, 1557, 1617};
static_assert(kCombDelay[0] >= zelta::kPassSamples && kCombDelay[7] < Roomwash::kCombSlots,
              "every comb delay at least a pass, and its line within the slots");

}  // namespace

int Roomwash::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Roomwash::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

Roomwash::Lanes Roomwash::lanesByDefault() {
  switch (zelta::widestIsa()) {
    case zelta::Isa::avx512: return Lanes::eightAvx512;
    case zelta::Isa::avx2:
    case zelta::Isa::avx: return Lanes::eight;
    case zelta::Isa::base: break;
  }
  return Lanes::four;
}

Roomwash::Lanes Roomwash::useLanes(Lanes wanted) {
  const Lanes widest = lanesByDefault();
  lanes = wanted < widest ? wanted : widest;
  return lanes;
}

bool Roomwash::useWideLanes(bool wanted) {
  return useLanes(wanted ? Lanes::eightAvx512 : Lanes::four) != Lanes::four;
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
  combs.clear();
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

// One pass in the lanes of V: the eight combs side by side; the stages and
// the mix laneCount<V> samples at a time, each group as soon as its comb
// outputs are known, inside the comb loop, where they overlap the damping
// chain; the samples left over one at a time (with V a float, all of them:
// the reference).
struct Roomwash::Pass {
  template <class V>
  [[gnu::always_inline]] static void run(Roomwash& r, int n, const float* in, float* out,
                                         const Weights& weights, FiniteWatch& written) {
    using A0 = decltype(r.allpass0);
    using A1 = decltype(r.allpass1);
    using A2 = decltype(r.allpass2);
    using A3 = decltype(r.allpass3);
    const uint32_t w = r.writeIndex;
    // combSums[i + 1]: the comb outputs summed, for the samples left.
    alignas(32) float combSums[zelta::kPassSamples + 4];
    const float* const signal = combSums + 1;
    typename A0::Pass p0;
    typename A1::Pass p1;
    typename A2::Pass p2;
    typename A3::Pass p3;
    r.allpass0.begin(w, n, p0);
    r.allpass1.begin(w, n, p1);
    r.allpass2.begin(w, n, p2);
    r.allpass3.begin(w, n, p3);
    const V wet = zelta::splatLanes<V>(weights.wet), dry = zelta::splatLanes<V>(weights.dry);
    zelta::FiniteWatchLanes<V> watch(written);  // the combs' writes and the stages'
    // The stages in series, each passing its input inverted, then the mix.
    // Each input sample is read before the output sample of the same index
    // is written: in and out may be one buffer.
    const auto stages = [&](int i, bool first, V a) __attribute__((always_inline)) {
      a = A0::step(p0, i, a, first, watch);
      a = A1::step(p1, i, a, first, watch);
      a = A2::step(p2, i, a, first, watch);
      a = A3::step(p3, i, a, first, watch);
      zelta::storeLanes<V>(out + i, wet * a + dry * zelta::loadLanes<V>(in + i));
    };
    // The input enters every comb scaled by 0.015.
    int i = zelta::runCombs<V>(r.combs, kCombDelay, n, in, 0.015f, weights.comb, combSums, watch,
                               stages);
    for (; i < n; ++i) {
      float a = signal[i];
      a = A0::step(p0, i, a, i == 0, written);
      a = A1::step(p1, i, a, i == 0, written);
      a = A2::step(p2, i, a, i == 0, written);
      a = A3::step(p3, i, a, i == 0, written);
      out[i] = weights.wet * a + weights.dry * in[i];
    }
    r.allpass0.end(w, n, p0);
    r.allpass1.end(w, n, p1);
    r.allpass2.end(w, n, p2);
    r.allpass3.end(w, n, p3);
    watch.into(written);
    r.writeIndex = w + static_cast<uint32_t>(n);  // the shared position
  }
};

void Roomwash::compute(int count, float** inputs, float** outputs) {
  Weights weights;
  // Damping low-pass: weight of its own memory (0..0.4 over the slider).
  weights.comb.damping = 0.4f * damp;
  // Weight of the comb's previous output.
  weights.comb.keep = 1.0f - weights.comb.damping;
  // Comb feedback, 0.7..0.98 over the slider.
  weights.comb.feedback = 0.7f + 0.28f * roomSize;
  weights.wet = dryWet;
  weights.dry = 1.0f - dryWet;
  if (count <= 0) return;

  const float* in = inputs[0];
  float* out = outputs[0];
  // Every value the block writes into a line, with the lines' bound of
  // 2^10. A comb takes 0.015 of the input and at most 0.98 of itself back,
  // so a full-scale input keeps it below 0.75 and the all-passes below
  // about 12 (eight combs summed, twice that in a stage): two orders below
  // the bound. A comb cleared there, or left just below it, falls by about
  // 50 dB a second at the default Room Size (0.84 fed back a loop of at
  // most 1617 samples, less with damping), to the twin's level within
  // 1.2 s.
  FiniteWatch written(kLineBoundExponent);
  // The block runs in passes: the eight combs side by side, a group of
  // samples at a time, each group then through all four all-pass stages
  // and the mix as soon as its comb outputs are known. Each line still sees its values in
  // sample order, so every result is the one a sample-by-sample loop over
  // all twelve lines gives; the wide lanes, where the processor has them,
  // do the same operations as the four-lane ones.
  zelta::forEachPass<zelta::kPassSamples>(count, [&](int done, int n) {
    const float* const x = in + done;
    float* const y = out + done;
    switch (lanes) {
      case Lanes::one: return zelta::runAt<Pass, float>(*this, n, x, y, weights, written);
#if defined(ZELTA_HAS_LANES8)
      case Lanes::eight: return zelta::onAvx<Pass, Float8>(*this, n, x, y, weights, written);
#if defined(ZELTA_HAS_LANES8_AVX512)
      // With AVX-512's thirty-two registers no value of the loop goes to the stack.
      case Lanes::eightAvx512:
        return zelta::onAvx512<Pass, Float8>(*this, n, x, y, weights, written);
#endif
#endif
      default:  // four lanes (the wider ones are not chosen where the processor lacks them)
        return zelta::runAt<Pass, Float4>(*this, n, x, y, weights, written);
    }
  });
  // A Damp or Room Size far out of range (or inf or NaN), or an input of inf
  // or NaN, puts inf or NaN into the lines, which the loops would carry
  // round for good; a huge input, or a Room Size a little out of range,
  // leaves them ringing for seconds far above any sound. Every other memory
  // is within bounds while the lines are (each is read from a line, or goes
  // into one in the same sample), so the values written are enough to
  // watch: the reverb then starts afresh, as instanceInit leaves it.
  if (!written.allSound()) clearSignal();
}

}  // namespace zelta
