#include "processors/reverb/Roomwash.h"

#include "core/numeric.h"

namespace zelta {

namespace {

// Comb delays in samples: each line holds one slot more.
constexpr uint32_t kCombDelay[Roomwash::kCombs] = {1116, 1188, 1277, 1356,
                                                   1422, 1491, 1557, 1617};
static_assert(kCombDelay[0] >= zelta::kPassSamples && kCombDelay[7] < Roomwash::kCombSlots,
              "every comb delay at least a pass, and its line within the slots");

// The samples from i to n of a pass one at a time, through the four
// stages and the mix.
template <class A0, class A1, class A2, class A3>
[[gnu::always_inline]] inline void tail(int i, int n, const float* signal, const float* in,
                                        float* out, const Roomwash::Weights& weights,
                                        typename A0::Pass& p0, typename A1::Pass& p1,
                                        typename A2::Pass& p2, typename A3::Pass& p3,
                                        FiniteWatch& written) {
  for (; i < n; ++i) {
    float a = signal[i];
    a = A0::one(p0, i, a, written);
    a = A1::one(p1, i, a, written);
    a = A2::one(p2, i, a, written);
    a = A3::one(p3, i, a, written);
    out[i] = weights.wet * a + weights.dry * in[i];
  }
}

}  // namespace

int Roomwash::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Roomwash::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

Roomwash::Lanes Roomwash::lanesByDefault() {
#if defined(ZELTA_HAS_LANES8)
  if (zelta::haveLanes8Avx512()) return Lanes::eightAvx512;
  if (zelta::haveLanes8()) return Lanes::eight;
#endif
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
  // The block runs in passes: the eight combs side by side over the whole
  // pass, then the all-pass stages and the mix, a group of samples at a
  // time through all four stages. Each line still sees its values in
  // sample order, so every result is the one a sample-by-sample loop over
  // all twelve lines gives; the wide lanes, where the processor has them,
  // do the same operations as the four-lane ones.
  zelta::forEachPass<zelta::kPassSamples>(count, [&](int done, int n) {
#if defined(ZELTA_HAS_LANES8)
    if (lanes == Lanes::eightAvx512) {
      passWideAvx512(n, in + done, out + done, weights, written);
      return;
    }
    if (lanes == Lanes::eight) {
      passWide(n, in + done, out + done, weights, written);
      return;
    }
#endif
    pass(n, in + done, out + done, weights, written);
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

void Roomwash::pass(int n, const float* in, float* out, const Weights& weights,
                    FiniteWatch& written) {
  const uint32_t w = writeIndex;
  // combSums[i + 1]: the comb outputs summed, for sample i.
  alignas(16) float combSums[zelta::kPassSamples + 4];
  // The input enters every comb scaled by 0.015.
  zelta::runCombs8(combs, kCombDelay, n, in, 0.015f, weights.comb, combSums, written);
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
  const Float4 wet4 = zelta::splat4(weights.wet), dry4 = zelta::splat4(weights.dry);
  zelta::FiniteWatch4 watch(written);
  const auto four = [&](int i, bool first) __attribute__((always_inline)) {
    Float4 a = zelta::load4(signal + i);
    a = decltype(allpass0)::four(p0, i, a, first, watch);
    a = decltype(allpass1)::four(p1, i, a, first, watch);
    a = decltype(allpass2)::four(p2, i, a, first, watch);
    a = decltype(allpass3)::four(p3, i, a, first, watch);
    zelta::store4(out + i, wet4 * a + dry4 * zelta::load4(in + i));
  };
  int i = 0;
  if (n >= 4) {
    four(0, true);
    for (i = 4; i + 4 <= n; i += 4) four(i, false);
  }
  tail<decltype(allpass0), decltype(allpass1), decltype(allpass2), decltype(allpass3)>(
      i, n, signal, in, out, weights, p0, p1, p2, p3, written);
  allpass0.end(w, n, p0);
  allpass1.end(w, n, p1);
  allpass2.end(w, n, p2);
  allpass3.end(w, n, p3);
  watch.into(written);
  writeIndex = w + static_cast<uint32_t>(n);  // the shared position
}

#if defined(ZELTA_HAS_LANES8)
namespace {

// Eight samples from i of a pass, the comb outputs a, through the four
// stages and the mix.
template <class A0, class A1, class A2, class A3>
ZELTA_AVX_INLINE void eightStages(int i, bool first, Float8 a, const float* in, float* out,
                                  Float8 wet, Float8 dry, const typename A0::Pass& p0,
                                  const typename A1::Pass& p1, const typename A2::Pass& p2,
                                  const typename A3::Pass& p3, FiniteWatch8& watch) {
  a = A0::eight(p0, i, a, first, watch);
  a = A1::eight(p1, i, a, first, watch);
  a = A2::eight(p2, i, a, first, watch);
  a = A3::eight(p3, i, a, first, watch);
  store8(out + i, wet * a + dry * load8(in + i));
}

}  // namespace

// pass with eight lanes: the combs in one register, the stages and the mix
// eight samples at a time, each eight as soon as its comb outputs are
// known, inside the comb loop, where they overlap the damping chain.
// Inlined into each entry point, so that each is compiled for its own
// registers.
ZELTA_AVX_INLINE void Roomwash::passEight(int n, const float* in, float* out,
                                          const Weights& weights, FiniteWatch& written) {
  using A0 = decltype(allpass0);
  using A1 = decltype(allpass1);
  using A2 = decltype(allpass2);
  using A3 = decltype(allpass3);
  const uint32_t w = writeIndex;
  alignas(32) float combSums[zelta::kPassSamples + 4];
  const float* const signal = combSums + 1;
  A0::Pass p0;
  A1::Pass p1;
  A2::Pass p2;
  A3::Pass p3;
  allpass0.begin(w, n, p0);
  allpass1.begin(w, n, p1);
  allpass2.begin(w, n, p2);
  allpass3.begin(w, n, p3);
  const Float8 wet8 = zelta::splat8(weights.wet), dry8 = zelta::splat8(weights.dry);
  zelta::FiniteWatch8 watch;  // the combs' writes and the stages'
  watch.start(written);
  const auto stages = [&](int i, bool first, Float8 outputs)
                          __attribute__((target("avx"), always_inline)) {
    eightStages<A0, A1, A2, A3>(i, first, outputs, in, out, wet8, dry8, p0, p1, p2, p3, watch);
  };
  const int i = zelta::runCombs8Wide(combs, kCombDelay, n, in, 0.015f, weights.comb, combSums,
                                     watch, stages);
  tail<A0, A1, A2, A3>(i, n, signal, in, out, weights, p0, p1, p2, p3, written);
  allpass0.end(w, n, p0);
  allpass1.end(w, n, p1);
  allpass2.end(w, n, p2);
  allpass3.end(w, n, p3);
  watch.into(written);
  writeIndex = w + static_cast<uint32_t>(n);
}

ZELTA_AVX void Roomwash::passWide(int n, const float* in, float* out, const Weights& weights,
                                  FiniteWatch& written) {
  passEight(n, in, out, weights, written);
}

#if defined(ZELTA_HAS_LANES8_AVX512)
// With AVX-512's thirty-two registers no value of the loop goes to the stack.
ZELTA_AVX512 void Roomwash::passWideAvx512(int n, const float* in, float* out,
                                           const Weights& weights, FiniteWatch& written) {
  passEight(n, in, out, weights, written);
}
#else
void Roomwash::passWideAvx512(int n, const float* in, float* out, const Weights& weights,
                              FiniteWatch& written) {
  passWide(n, in, out, weights, written);
}
#endif
#endif

}  // namespace zelta
