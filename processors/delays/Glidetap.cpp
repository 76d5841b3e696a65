#include "processors/delays/Glidetap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "core/numeric.h"

namespace zelta {

namespace {

// How far behind the write position a tap reads: its delay truncated toward
// zero (saturating, so any float is defined).
inline uint32_t tapBack(float tapDelay) {
  return static_cast<uint32_t>(saturatingTruncate(tapDelay));
}

// Half the spacing of floats just below 1 (2^-25). A fade at or above one
// half plus a step this small or smaller rounds back to itself, so a rising
// ramp with such a step stalls before its end; any larger step moves the
// fade in every sample until it reaches 1. (An Interpolation above about
// 700 seconds at 48 kHz, or NaN, gives such steps.)
constexpr float kLargestStallingStep = 0x1p-25f;

// How many samples from write position p on, at most left (> 0), take
// neither p nor a tap backA or backB behind it past the end of a line of
// kMask + 1 slots: in such a stretch the slots written and read are
// consecutive, addressed without a mask.
template <uint32_t kMask>
int stretch(uint32_t p, uint32_t backA, uint32_t backB, int left) {
  const uint32_t last = std::max(p & kMask, std::max((p - backA) & kMask, (p - backB) & kMask));
  const uint32_t room = kMask + 1 - last;
  return room < static_cast<uint32_t>(left) ? static_cast<int>(room) : left;
}

}  // namespace

int Glidetap::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Glidetap::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Glidetap::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  clampedRate = clampRate(samplingRate);
  delayScale = 1e-06f * static_cast<float>(clampedRate);
  rampScale = 1000.0f / static_cast<float>(clampedRate);
  delay = 1.0f;
  interpolation = 10.0f;
  dryWet = 0.3333f;
  feedback = 0.0f;
  superWet = 0.0f;
  for (Recent<float>* pair :
       {&smoothedDelay, &rampStep, &fadePosition, &delayA, &delayB, &wetSignal})
    pair->clear();
  clearLine();
  writeIndex = 0;
}

void Glidetap::clearLine() { delayLine.clear(); }

// Recovery from values no in-range history reaches, before a block; every
// finite value but a stalling ramp's step is left as it is. The pairs hold
// equal halves between blocks.
void Glidetap::restartStuckState(float step) {
  auto reset = [](Recent<float>& pair) { pair.clear(); };
  // A smoothed delay or tap delay that overflowed or took NaN from the Delay
  // control would never follow it again, and one far out of range takes
  // seconds to come back; a NaN fade (from a NaN step) never moves; a NaN
  // feedback signal poisons the line. Each goes back to its cleared value
  // 0. The delays' bound, 2^24 samples, is over a hundred times the longest
  // delay in range (500 ms at 192 kHz, 96000 samples); from 0 the smoothing
  // reaches the default delay within a tenth of a second.
  constexpr int kDelayBoundExponent = 24;
  if (!isSound(smoothedDelay.last(), kDelayBoundExponent)) reset(smoothedDelay);
  if (!isSound(delayA.last(), kDelayBoundExponent)) reset(delayA);
  if (!isSound(delayB.last(), kDelayBoundExponent)) reset(delayB);
  if (std::isnan(fadePosition.last()) || std::isnan(rampStep.last())) {
    reset(fadePosition);
    reset(rampStep);
  }
  if (!isFinite(wetSignal.last())) reset(wetSignal);
  // A running ramp whose step is too small ever to move the fade past one
  // half (see kLargestStallingStep) would never end; it takes this block's
  // step instead, once that step can finish.
  const float ramp = rampStep.last();
  if (ramp > 0.0f && ramp <= kLargestStallingStep && step > kLargestStallingStep)
    rampStep.settle(step);
}

void Glidetap::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&delay, "QEV", "PARAMETER_A");
  ui->declare(&delay, "style", "knob");
  ui->declare(&delay, "unit", "ms");
  ui->addHorizontalSlider("Delay", &delay, 1.0f, 0.0001f, 500.0f, 0.1f);
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->declare(&dryWet, "style", "knob");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.3333f, 0.0f, 1.0f, 0.025f);
  ui->declare(&feedback, "QEV", "PARAMETER_B");
  ui->declare(&feedback, "style", "knob");
  ui->addHorizontalSlider("Feedback", &feedback, 0.0f, 0.0f, 100.0f, 0.1f);
  ui->declare(&interpolation, "QEV", "PARAMETER_C");
  ui->declare(&interpolation, "style", "knob");
  ui->declare(&interpolation, "unit", "ms");
  ui->addHorizontalSlider("Interpolation", &interpolation, 10.0f, 1.0f, 100.0f, 0.1f);
  ui->declare(&superWet, "QEV", "PARAMETER_E");
  ui->declare(&superWet, "style", "knob");
  ui->addHorizontalSlider("Super Wet", &superWet, 0.0f, 0.0f, 0.5f, 0.025f);
  ui->closeBox();
}

void Glidetap::compute(int count, float** inputs, float** outputs) {
  const float target = delay * delayScale;       // smoothing input a
  const float step = rampScale / interpolation;  // fade change per sample s
  const float lineGain = superWet + dryWet;      // input into the line u
  const float feedbackGain = 0.01f * feedback;   // f
  const float dryGain = 1.0f - dryWet;           // v
  if (count <= 0) return;
  restartStuckState(step);
  const float* in = inputs[0];
  float* out = outputs[0];
  // The previous sample's values (index 1); each sample's own become the
  // next one's.
  float lastSmoothed = smoothedDelay.last();
  float lastRamp = rampStep.last();
  float lastFade = fadePosition.last();
  float lastTapA = delayA.last();
  float lastTapB = delayB.last();
  float lastWet = wetSignal.last();
  uint32_t p = writeIndex;
  // The line's bound, 2^14: at a feedback up to 100 % and Dry/Wet plus
  // Super Wet up to 1.5 a full-scale input keeps the line within a few
  // times full scale (100 % sums the echoes without loss, which takes many
  // seconds of a loud held input to reach 2^14). At the default feedback of
  // 0 the line is heard once, within the longest delay of 0.5 s, so a line
  // cleared at the bound, or left just below it, is gone within that.
  FiniteWatch written(kLineBoundExponent);
  // At rest: the smoothed delay on its fixed point and equal to the audible
  // tap, no ramp, the fade at one end. Every sample of such a block leaves
  // smoothing, ramp, fade and taps as they are (the general loop would
  // compute the same values again), so only the line moves.
  const bool atRest = 0.999f * lastSmoothed + target == lastSmoothed && lastRamp == 0.0f &&
                      ((lastFade == 0.0f && lastSmoothed == lastTapA) ||
                       (lastFade == 1.0f && lastSmoothed == lastTapB));
  if (atRest) {
    // What the general loop's first sample leaves, to the bit (it turns a
    // -0 into +0): the smoothed value, no ramp, the fade at 0 or 1.
    lastSmoothed = 0.999f * lastSmoothed + target;
    lastRamp = 0.0f;
    lastFade = lastFade == 0.0f ? 0.0f : 1.0f;
    const float fade = lastFade;
    // The taps' slots behind the write position, fixed for the block.
    const uint32_t backA = static_cast<uint32_t>(saturatingTruncate(lastTapA));
    const uint32_t backB = static_cast<uint32_t>(saturatingTruncate(lastTapB));
    for (int i = 0; i < count;) {
      const int n = stretch<kLineMask>(p, backA, backB, count - i);
      float* slot = delayLine.slot + (p & kLineMask);
      const float* slotA = delayLine.slot + ((p - backA) & kLineMask);
      const float* slotB = delayLine.slot + ((p - backB) & kLineMask);
      for (int k = 0; k < n; ++k) {
        const float x = in[i + k];
        // Write, then read, as in the general loop.
        const float into = lineGain * x + feedbackGain * lastWet;
        slot[k] = into;
        written.note(into);
        const float wet = fade * slotB[k] + (1.0f - fade) * slotA[k];
        out[i + k] = x * dryGain + wet;
        lastWet = wet;
      }
      i += n;
      p += static_cast<uint32_t>(n);
    }
  } else {
    for (int i = 0; i < count;) {
      if (lastRamp != 0.0f && 0.0f < lastFade && lastFade < 1.0f) {
        // Inside a ramp: it goes on with its step, and neither tap moves
        // until the fade has reached an end (each jumps only after a sample
        // of zero weight), so the general loop's choices all fall the same
        // way and the taps' slots behind the write position are fixed. Only
        // the smoothing and the fade move: the same operations in the same
        // order as below, until the sample after the fade reaches an end.
        const float ramp = lastRamp;
        const uint32_t backA = tapBack(lastTapA);
        const uint32_t backB = tapBack(lastTapB);
        // The ramp's direction is known, so the fade can only reach the end
        // it heads for: a rising fade stays above 0, a falling one below 1,
        // and only that end needs a test. (A NaN step makes a NaN fade
        // either way, which ends the ramp after one sample.)
        auto ramping = [&](auto rising) {
          constexpr bool kRising = decltype(rising)::value;
          while (i < count && (kRising ? lastFade < 1.0f : lastFade > 0.0f)) {
            const int n = stretch<kLineMask>(p, backA, backB, count - i);
            float* slot = delayLine.slot + (p & kLineMask);
            const float* slotA = delayLine.slot + ((p - backA) & kLineMask);
            const float* slotB = delayLine.slot + ((p - backB) & kLineMask);
            int k = 0;
            while (k < n && (kRising ? lastFade < 1.0f : lastFade > 0.0f)) {
              const float x = in[i + k];
              const float smoothed = 0.999f * lastSmoothed + target;
              float fade = lastFade + ramp;
              if (kRising ? fade >= 1.0f : fade <= 0.0f) fade = kRising ? 1.0f : 0.0f;
              const float into = lineGain * x + feedbackGain * lastWet;
              slot[k] = into;  // write, then read, as everywhere
              written.note(into);
              const float wet = fade * slotB[k] + (1.0f - fade) * slotA[k];
              out[i + k] = x * dryGain + wet;
              ++k;
              lastSmoothed = smoothed;
              lastFade = fade;
              lastWet = wet;
            }
            i += k;
            p += static_cast<uint32_t>(k);
          }
        };
        if (ramp > 0.0f)
          ramping(std::true_type());
        else
          ramping(std::false_type());
        continue;
      }
      const float x = in[i];
      // One-pole smoothing of the delay control, pole 0.999.
      const float smoothed = 0.999f * lastSmoothed + target;
      // A fade resting at one end starts towards the other tap when the
      // smoothed delay has left the audible tap.
      float candidate = 0.0f;
      if (lastFade == 0.0f && smoothed != lastTapA)
        candidate = step;
      else if (lastFade == 1.0f && smoothed != lastTapB)
        candidate = -step;
      // A running ramp goes on unchanged until the fade has reached an end.
      const float ramp =
          lastRamp == 0.0f ? candidate : (0.0f < lastFade && lastFade < 1.0f ? lastRamp : 0.0f);
      // Fade position limited to 0..1.
      float fade = lastFade + ramp;
      if (fade >= 1.0f)
        fade = 1.0f;
      else if (fade <= 0.0f)
        fade = 0.0f;
      // A tap jumps to the smoothed delay only after a sample of zero weight.
      const float tapA = lastFade >= 1.0f && smoothed != lastTapB ? smoothed : lastTapA;
      const float tapB = lastFade <= 0.0f && smoothed != lastTapA ? smoothed : lastTapB;
      // Write, then read: a tap delay of 0 reads this very sample.
      const float into = lineGain * x + feedbackGain * lastWet;
      delayLine.write(p, into);
      written.note(into);
      const float wet = fade * delayLine.behind(p, tapBack(tapB)) +
                        (1.0f - fade) * delayLine.behind(p, tapBack(tapA));
      out[i] = x * dryGain + wet;
      ++p;
      ++i;
      lastSmoothed = smoothed;
      lastRamp = ramp;
      lastFade = fade;
      lastTapA = tapA;
      lastTapB = tapB;
      lastWet = wet;
    }
  }
  // A Feedback, Dry/Wet or Super Wet of inf or NaN, an input of inf or NaN
  // or an overflow would leave the line non-finite for good (0 x NaN is
  // NaN), and one far out of range, or a burst of huge input, ringing at
  // levels no sound reaches: it starts afresh instead, with the feedback
  // signal.
  if (!written.allSound()) {
    clearLine();
    lastWet = 0.0f;
  }
  // After the shift both halves of every pair hold this block's last values.
  smoothedDelay.settle(lastSmoothed);
  rampStep.settle(lastRamp);
  fadePosition.settle(lastFade);
  delayA.settle(lastTapA);
  delayB.settle(lastTapB);
  wetSignal.settle(lastWet);
  writeIndex = p;
}

}  // namespace zelta
