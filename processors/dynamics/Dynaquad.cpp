#include "processors/dynamics/Dynaquad.h"

#include <cmath>
#include <cstdint>

#include "core/math/maths.h"
#include "core/numeric.h"
#include "core/power2.h"
#include "processors/dynamics/CurveSine.h"

namespace zelta {

namespace {

// The two allpass chains side by side: chain A in lane 0, chain B in lane 1
// of one vector register (SSE on x86, NEON on ARM), so each operation runs
// for both at once. Lane-wise float arithmetic rounds as the scalar
// operation does, so each lane gets exactly its chain's values.
typedef float Pair __attribute__((vector_size(8)));

// Allpass coefficients in chain order, chain A's then chain B's; the two
// chains' outputs lie about 90 degrees apart over most of the audio band.
constexpr Pair kCoefficient[4] = {
    {0.161758f, 0.479401f}, {0.733029f, 0.876218f}, {0.94535f, 0.976599f}, {0.990598f, 0.9975f}};

// Both chains' memories during a block, in registers: per section the v of
// one sample back and of two samples back.
struct Chains {
  Pair previous[4];
  Pair older[4];

  // From the stored triples (current, previous, one before previous): at a
  // block's end the current and previous values are equal.
  static Chains load(const float (&a)[4][3], const float (&b)[4][3]) {
    Chains c;
    for (int s = 0; s < 4; ++s) {
      c.previous[s] = Pair{a[s][1], b[s][1]};
      c.older[s] = Pair{a[s][2], b[s][2]};
    }
    return c;
  }
  void store(float (&a)[4][3], float (&b)[4][3]) const {
    for (int s = 0; s < 4; ++s) {
      a[s][0] = a[s][1] = previous[s][0];
      b[s][0] = b[s][1] = previous[s][1];
      a[s][2] = older[s][0];
      b[s][2] = older[s][1];
    }
  }
  // One sample: four sections (k - z^-2) / (1 - k z^-2) in series on each
  // lane's input; every memory then moves back by one sample.
  Pair step(Pair u) {
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s) {
      const Pair v = u + kCoefficient[s] * older[s];
      u = kCoefficient[s] * v - older[s];
      older[s] = previous[s];
      previous[s] = v;
    }
    return u;
  }
  // Every memory finite and below 2^16. A section's memory takes up to
  // 1 / (1 - k), 400 for the last one, of a full-scale input near DC, so
  // legitimate use stays two orders below; its poles lose over a
  // thousandth a sample, so a memory left just below the bound is gone
  // within a tenth of a second.
  bool sound() const {
    constexpr int kBoundExponent = 16;
    for (int s = 0; s < 4; ++s)
      for (int lane = 0; lane < 2; ++lane)
        if (!isSound(previous[s][lane], kBoundExponent) || !isSound(older[s][lane], kBoundExponent))
          return false;
    return true;
  }
  void clear() {
    for (int s = 0; s < 4; ++s) previous[s] = older[s] = Pair{0.0f, 0.0f};
  }
};

// Where a smoother goes when it cannot follow its control: straight to the
// control's value, or to its cleared value 0 while the control is not finite.
float restartValue(float control) { return finiteOr(control, 0.0f); }

// A smoothed time or factor that is not finite (from a control of inf or
// NaN) never comes back, and one at 2^e or beyond (from a control far out
// of range) takes seconds to, with the gain stuck meanwhile. One below 0
// while its control is at 0 or above is left over from a negative control
// value (from 0, the smoothing stays at or above 0 for controls at or above
// 0): climbing back from a hugely negative value would take seconds and
// pass through 0, where a coefficient divides by 0 and the envelope turns
// inf or NaN. Each goes to restartValue.
float restartSmoother(float smoothed, float control, int boundExponent) {
  if (!isSound(smoothed, boundExponent) || (smoothed < 0.0f && control >= 0.0f))
    return restartValue(control);
  return smoothed;
}

// The smoothers' bounds, each far above its control's range and low enough
// that a smoother left just below it (falling by 0.1 % a sample towards its
// control) is back in range within a fifth of a second: times up to 1000 ms
// and 2^16 ms, a minute; a factor up to 8 and 2^10; a threshold of -96 to
// -20 dB and 2^10 dB. The peak follower and the envelope follow a level
// limited to 100, so 2^10 is past anything they reach.
constexpr int kTimeBoundExponent = 16;
constexpr int kFactorBoundExponent = 10;
constexpr int kThresholdBoundExponent = 10;
constexpr int kEnvelopeBoundExponent = 10;

}  // namespace

int Dynaquad::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Dynaquad::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Dynaquad::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  factor = 3.0f;
  attack = 1.0f;
  release = 20.0f;
  threshold = -40.0f;
  msPerSample = 1000.0f / static_cast<float>(clampRate(samplingRate));
  for (int s = 0; s < kSections; ++s)
    for (int j = 0; j < 3; ++j) chainA[s][j] = chainB[s][j] = 0.0f;
  for (int j = 0; j < 2; ++j) {
    factorSmoothed[j] = 0.0f;
    attackSmoothed[j] = 0.0f;
    inputHistory[j] = 0.0f;
    releaseSmoothed[j] = 0.0f;
    peakLevel[j] = 0.0f;
    envelope[j] = 0.0f;
    thresholdSmoothed[j] = 0.0f;
  }
}

void Dynaquad::buildUserInterface(UI* ui) {
  ui->declare(nullptr, "0", "");
  ui->declare(nullptr, "tooltip",
              "Compander on the analytic-signal envelope, see "
              "https://en.wikipedia.org/wiki/Analytic_signal");
  ui->openVerticalBox("dynaquad");
  ui->declare(&factor, "0", "");
  ui->declare(&factor, "QEV", "PARAMETER_A");
  ui->declare(&factor, "style", "knob");
  ui->declare(&factor, "unit", ": 1");
  ui->addHorizontalSlider("Factor", &factor, 3.0f, 0.8f, 8.0f, 0.01f);
  ui->declare(&threshold, "1", "");
  ui->declare(&threshold, "QEV", "PARAMETER_B");
  ui->declare(&threshold, "style", "knob");
  ui->declare(&threshold, "unit", "dB");
  ui->addHorizontalSlider("Threshold", &threshold, -40.0f, -96.0f, -20.0f, 0.01f);
  ui->declare(&attack, "2", "");
  ui->declare(&attack, "QEV", "PARAMETER_C");
  ui->declare(&attack, "style", "knob");
  ui->declare(&attack, "unit", "ms");
  ui->addHorizontalSlider("Attack", &attack, 1.0f, 1.0f, 20.0f, 0.01f);
  ui->declare(&release, "3", "");
  ui->declare(&release, "QEV", "PARAMETER_D");
  ui->declare(&release, "style", "knob");
  ui->declare(&release, "unit", "ms");
  ui->addHorizontalSlider("Release", &release, 20.0f, 20.0f, 1000.0f, 0.01f);
  ui->closeBox();
}

void Dynaquad::compute(int count, float** inputs, float** outputs) {
  // Smoothing inputs: each smoothed control moves 0.1 % of the way per sample.
  // Cells are used as they are; out-of-range values only give inf or NaN.
  const float factorStep = 0.001f * factor;
  const float attackStep = 0.001f * attack;
  const float releaseStep = 0.001f * release;
  const float thresholdStep = 0.001f * threshold;
  if (count <= 0) return;

  const float* in = inputs[0];
  float* out = outputs[0];
  const float ms = msPerSample;
  Chains chains = Chains::load(chainA, chainB);
  float factorPrev = factorSmoothed[1];
  float attackPrev = attackSmoothed[1];
  float inputPrev = inputHistory[1];
  float releasePrev = releaseSmoothed[1];
  float peakPrev = peakLevel[1];
  float envelopePrev = envelope[1];
  float thresholdPrev = thresholdSmoothed[1];
  // Smoothers that a control far out of range, inf or NaN left where no
  // in-range history goes; every other value is untouched.
  factorPrev = restartSmoother(factorPrev, factor, kFactorBoundExponent);
  attackPrev = restartSmoother(attackPrev, attack, kTimeBoundExponent);
  releasePrev = restartSmoother(releasePrev, release, kTimeBoundExponent);
  if (!isSound(thresholdPrev, kThresholdBoundExponent)) thresholdPrev = restartValue(threshold);

  // Each call of the loop with the arguments it had last: a control at rest
  // lets its smoothed value settle on a fixed point, and the call is not
  // made again.
  LastResult<float> attackCall, releaseCall, thresholdCall, thresholdLogCall, curveCall;
  LastResult<float, 2> exponentCall, gainCall;
  // In passes of up to kPass samples: the smoothed controls with their time
  // coefficients (zelta's own inline maths), then the
  // signal's chains and envelope, free of calls (a call makes the compiler
  // keep every value in memory), then the gain curve and the output, with
  // the curve's exponent where a gain needs it. The same operations on the
  // same values, wherever their results are used, as one loop doing it all,
  // so the same results.
  for (int done = 0; done < count;) {
    const int n = count - done < kPass ? count - done : kPass;
    float attackK[kPass];     // attack coefficient
    float releaseK[kPass];    // release coefficient
    float thresholdAt[kPass];  // smoothed Threshold, dB
    float factorAt[kPass];     // smoothed Factor
    float limitAt[kPass];      // 1 / smoothed Factor, the curve's knee
    // Controls at rest leave every smoother on its fixed point (its next
    // value has the bits of its last), where every sample of the pass
    // repeats the first one's values and coefficients: they are copied.
    const bool settled = bitsOf(0.999f * attackPrev + attackStep) == bitsOf(attackPrev) &&
                         bitsOf(0.999f * factorPrev + factorStep) == bitsOf(factorPrev) &&
                         bitsOf(0.999f * releasePrev + releaseStep) == bitsOf(releasePrev) &&
                         bitsOf(0.999f * thresholdPrev + thresholdStep) == bitsOf(thresholdPrev);
    const int smoothed = settled ? 1 : n;
    for (int i = 0; i < smoothed; ++i) {
      // Attack time and factor follow their cells with the pole 0.999.
      const float attackNow = 0.999f * attackPrev + attackStep;
      const float factorNow = 0.999f * factorPrev + factorStep;
      // Attack coefficient, 0..1 for a positive attack time.
      if (attackCall.isNew(attackNow)) attackCall.result = zmath::expf(-(ms / attackNow));
      attackK[i] = attackCall.result;
      // Release coefficient from the smoothed release time.
      const float releaseNow = 0.999f * releasePrev + releaseStep;
      if (releaseCall.isNew(releaseNow)) releaseCall.result = zmath::expf(-(ms / releaseNow));
      releaseK[i] = releaseCall.result;
      // Threshold and factor, for the gain curve.
      const float thresholdNow = 0.999f * thresholdPrev + thresholdStep;
      thresholdAt[i] = thresholdNow;
      factorAt[i] = factorNow;
      limitAt[i] = 1.0f / factorNow;
      // End of sample: current values become previous ones.
      factorPrev = factorNow;
      attackPrev = attackNow;
      releasePrev = releaseNow;
      thresholdPrev = thresholdNow;
    }
    for (int i = smoothed; i < n; ++i) {
      attackK[i] = attackK[0];
      releaseK[i] = releaseK[0];
      thresholdAt[i] = thresholdAt[0];
      factorAt[i] = factorAt[0];
      limitAt[i] = limitAt[0];
    }
    float pairSum[kPass];     // qA + qB
    float envelopeAt[kPass];  // the attack-smoothed envelope
    for (int i = 0; i < n; ++i) {
      // Read before the write of the same index: in and out may be one buffer.
      const float x = in[done + i];
      // Quadrature pair: chain B runs one sample behind chain A.
      const Pair q = chains.step(Pair{x, inputPrev});
      const float qA = q[0];
      const float qB = q[1];
      // Instantaneous envelope, limited to 1e-05..100 (NaN counts as low).
      const float m = sqrtf(zeltapower2_f(qA) + zeltapower2_f(qB));
      const float level = m > 1e-05f ? (m < 100.0f ? m : 100.0f) : 1e-05f;
      // Peak follower: rises at once, falls with the release coefficient.
      const float kr = releaseK[i];
      const float fall = (1.0f - kr) * level + kr * peakPrev;
      const float peakNow = fall > level ? fall : level;
      // Attack smoother: the envelope the gain is taken from, above 0.
      const float ka = attackK[i];
      const float envelopeNow = (1.0f - ka) * peakNow + ka * envelopePrev;
      pairSum[i] = qA + qB;
      envelopeAt[i] = envelopeNow;
      inputPrev = x;
      peakPrev = peakNow;
      envelopePrev = envelopeNow;
    }
    for (int i = 0; i < n; ++i) {
      // Curve argument reaches 1.5708 (s = 1) at an envelope of 1 / F.
      const float factorNow = factorAt[i];
      const float envelopeNow = envelopeAt[i];
      const float limit = limitAt[i];
      const float angle = 1.5708f * factorNow * (limit < envelopeNow ? limit : envelopeNow);
      if (curveCall.isNew(angle)) curveCall.result = dynamics::curveSine(angle);
      const float s = curveCall.result;
      // Gain: the curve below s = 1 (1 from s = 1 on, and for NaN), with its
      // base kept at or above 1e-07.
      float g = 1.0f;
      if (s < 1.0f) {
        // Threshold as a linear level T, and the curve exponent: makes
        // sin(1.5708 F T)^p equal T, unity gain at T. Worked out only here,
        // where a gain needs them: from the knee on (most of the time for a
        // loud input) neither is needed, and with the controls moving they
        // would be a power, two logs and a sine a sample. While the smoothed
        // controls settle, 1.5708 F T can pass the top of the sine, where
        // the log rounds to +0 and p would take the wrong infinite sign (an
        // infinite gain). A log of a sine approaches 0 from below, so divide
        // by -0 there: p keeps its limit and the gain its limit 0. log T
        // alone is kept while only the factor moves.
        if (thresholdCall.isNew(thresholdAt[i]))
          thresholdCall.result = zmath::pow10f(0.05f * thresholdAt[i]);
        const float t = thresholdCall.result;
        if (exponentCall.isNew(factorNow, t)) {
          const float curveLog = zmath::logf(zmath::sinf(1.5708f * factorNow * t));
          if (thresholdLogCall.isNew(t)) thresholdLogCall.result = zmath::logf(t);
          exponentCall.result = thresholdLogCall.result / (curveLog == 0.0f ? -0.0f : curveLog);
        }
        const float p = exponentCall.result;
        const float base = s <= 1e-07f ? 1e-07f : s;
        if (gainCall.isNew(base, p)) gainCall.result = zmath::powf(base, p);
        g = gainCall.result;
      }
      // Output envelope g: the pair's sum carries the magnitude m / 0.707107.
      out[done + i] = (pairSum[i] * g) / envelopeNow * 0.707107f;
    }
    done += n;
  }

  // An input of inf or NaN, or one so large that the sections overflow,
  // leaves the chains non-finite for good, and a huge one ringing far above
  // any sound; a time coefficient of inf or NaN (from a negative or
  // non-finite Attack or Release) does the same to the peak follower and
  // the envelope, and one above 1 lets them grow. Each such part starts
  // afresh, as after instanceInit.
  if (!chains.sound() || !isFinite(inputPrev)) {
    chains.clear();
    inputPrev = 0.0f;
  }
  if (!isSound(peakPrev, kEnvelopeBoundExponent) || !isSound(envelopePrev, kEnvelopeBoundExponent))
    peakPrev = envelopePrev = 0.0f;
  chains.store(chainA, chainB);
  factorSmoothed[0] = factorSmoothed[1] = factorPrev;
  attackSmoothed[0] = attackSmoothed[1] = attackPrev;
  inputHistory[0] = inputHistory[1] = inputPrev;
  releaseSmoothed[0] = releaseSmoothed[1] = releasePrev;
  peakLevel[0] = peakLevel[1] = peakPrev;
  envelope[0] = envelope[1] = envelopePrev;
  thresholdSmoothed[0] = thresholdSmoothed[1] = thresholdPrev;
}

}  // namespace zelta
