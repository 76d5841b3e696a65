#include "processors/pitch/Tonewarp.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/blocks/Lanes.h"
#include "core/math/maths.h"
#include "core/numeric.h"
#include "processors/pitch/GroupKernel.h"
#include "processors/pitch/WideGroups.h"
#include "processors/pitch/WindowWrap.h"

namespace zelta {

namespace {

constexpr uint32_t kMask = 65535;

// A read between two neighbouring slots at a fractional delay d behind the
// write position: slot d truncated, weighted (i + 1) - d, and the slot one
// further back, weighted d - i. The truncation saturates and the slot
// arithmetic wraps, so every float d gives two slots inside the line.
struct Tap {
  uint32_t back;  // offset of the nearer slot behind the write position
  float nearWeight;
  float farWeight;

  explicit Tap(float d) {
    const int32_t i = saturatingTruncate(d);
    back = static_cast<uint32_t>(i);
    // i + 1 in 64 bits: defined even for a saturated i.
    nearWeight = static_cast<float>(static_cast<int64_t>(i) + 1) - d;
    farWeight = d - static_cast<float>(i);
  }

  // Channel c of the two-channel line.
  float read(const float* line, int c, uint32_t w) const {
    return line[2 * ((w - back) & kMask) + c] * nearWeight +
           line[2 * ((w - back - 1u) & kMask) + c] * farWeight;
  }
};

// The scalar Tap for four delays at once, lane by lane, for any float
// delays.
inline pitch::TapLanes<Float4> tapAnywhere4(Float4 d) {
  const Float4 zero = zelta::splat4(0.0f), limit = zelta::splat4(2147483648.0f);
  const zelta::Int4 inRange = (d >= zero) & (d < limit);
  if ((inRange[0] & inRange[1] & inRange[2] & inRange[3]) != 0) {
    // Every lane from 0 up to below 2^31, as tap delays in range are: the
    // plain conversion truncates, and i + 1 does not wrap.
    const zelta::Int4 i = __builtin_convertvector(d, zelta::Int4);
    return {reinterpret_cast<zelta::UInt4>(i), __builtin_convertvector(i + 1, Float4) - d,
            d - __builtin_convertvector(i, Float4)};
  }
  const zelta::Int4 i = zelta::saturatingTruncate4(d);
  const zelta::UInt4 back = reinterpret_cast<zelta::UInt4>(i);
  // i + 1 wraps only at the int32 maximum, whose successor 2^31 the
  // scalar Tap forms in 64 bits.
  const zelta::Int4 top = i == INT32_MAX;
  const Float4 next = __builtin_convertvector(reinterpret_cast<zelta::Int4>(back + 1u), Float4);
  return {back, zelta::select4(top, zelta::splat4(2147483648.0f), next) - d,
          d - __builtin_convertvector(i, Float4)};
}

}  // namespace

int Tonewarp::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

int Tonewarp::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void Tonewarp::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  dryWet = 0.5f;
  window = 1000.0f;
  superPitch = 0.0f;
  pitchShift = 0.0f;
  crossfade = 10.0f;
  writeIndex = 0;
  tapDelay[0] = tapDelay[1] = 0.0f;
  for (float& slot : history) slot = 0.0f;
  groups = pitch::widestGroups();
}

void Tonewarp::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&crossfade, "QEV", "PARAMETER_C");
  ui->declare(&crossfade, "style", "knob");
  ui->addHorizontalSlider("Crossfade", &crossfade, 10.0f, 1.0f, 10000.0f, 1.0f);
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.5f, 0.0f, 1.0f, 0.01f);
  ui->declare(&pitchShift, "QEV", "PARAMETER_A");
  ui->declare(&pitchShift, "style", "knob");
  ui->addHorizontalSlider("Pitch Shift", &pitchShift, 0.0f, -12.0f, 12.0f, 0.1f);
  ui->declare(&superPitch, "QEV", "PARAMETER_E");
  ui->declare(&superPitch, "style", "knob");
  ui->addHorizontalSlider("Super Pitch", &superPitch, 0.0f, 0.0f, 12.0f, 0.01f);
  ui->declare(&window, "QEV", "PARAMETER_B");
  ui->declare(&window, "style", "knob");
  ui->addHorizontalSlider("Window", &window, 1000.0f, 50.0f, 10000.0f, 1.0f);
  ui->closeBox();
}

void Tonewarp::compute(int count, float** inputs, float** outputs) {
  // Pitch ratio; 0.0833333 rather than 1/12, so 12 semitones give just under 2.
  const float ratio = zmath::exp2f((pitchShift + superPitch) * 0.0833333f);
  // A window that is not a positive finite length (possible by message) acts
  // as a window of 0: both taps meet at delay 0.
  const float span = window > 0.0f && window <= FLT_MAX ? window : 0.0f;
  // Tap A moves by 1 - ratio per sample; the added window keeps the sum
  // positive for the remainder.
  const float tapStep = (1.0f + span) - ratio;
  const float fadeScale = 1.0f / crossfade;
  const float wetGain = dryWet;
  const float dryGain = 1.0f - dryWet;
  if (count <= 0) return;
  const float* inLeft = inputs[0];
  const float* inRight = inputs[1];
  float* outLeft = outputs[0];
  float* outRight = outputs[1];
  float position = tapDelay[1];
  uint32_t p = writeIndex;
  float* const line = this->line();
  // One sample as written out: the next tap position, then each channel.
  auto sample = [&](int i) {
    position = pitch::wrapIntoWindow(position + tapStep, span);
    // Tap A's weight: it fades out over the last Crossfade samples before
    // delay 0. A NaN product (Crossfade 0 at delay 0) counts as 1, as every
    // other delay does with Crossfade 0.
    const float product = position * fadeScale;
    const float fade = product < 1.0f ? product : 1.0f;
    const Tap a(position);
    const Tap b(span + position);  // one window further back
    // Write before reading, so a tap at delay 0 reads this input sample;
    // channel 0 is finished before channel 1.
    float* const slot = line + 2 * (p & kMask);
    slot[0] = inLeft[i];
    outLeft[i] = wetGain * (fade * a.read(line, 0, p) + (1.0f - fade) * b.read(line, 0, p)) +
                 dryGain * inLeft[i];
    slot[1] = inRight[i];
    outRight[i] = wetGain * (fade * a.read(line, 1, p) + (1.0f - fade) * b.read(line, 1, p)) +
                  dryGain * inRight[i];
    if ((p & kMask) == kMask) history[0] = slot[0], history[1] = slot[1];
    ++p;
  };
  // Four samples at a time, or eight where the processor has wider lanes
  // (processors/pitch/GroupKernel.h): their tap positions one after the
  // other (the one recursion), then fades, taps and both channels in the
  // lanes, each lane its sample's scalar arithmetic. The group's inputs go
  // into the line before its samples' reads. That is the order of the
  // samples unless a tap reads a slot that a later sample of the group
  // writes (65532 slots back or more): a group with one runs sample by
  // sample, as does one whose slots reach the line's last (which the
  // slots before the line repeat).
  pitch::DriftGroups g{history, inLeft,  inRight, outLeft, outRight, span,     tapStep - span,
                       fadeScale, wetGain, dryGain, p,       position, 0.0f};
  const pitch::Splats<Float4> four(g);
  const Float4 span4 = four.span;
  const auto beforeLast = [&] { return (p & kMask) <= kMask - 4; };
  int i = 0;
  if (span >= pitch::kSmallestShortcutWindow && span <= 32000.0f) {
    // A window of ordinary length: every tap position lies in [0, span),
    // tap B's in [span, 2 span], so both taps' delays are below 64001. They
    // convert without the saturating form's checks, and reach back less
    // than 65532 slots: no group need run sample by sample for its reads.
    // True if any lane is set: one test of two 64-bit halves.
    const auto any = [](zelta::Int4 lanes) __attribute__((always_inline)) {
      uint64_t halves[2];
      std::memcpy(halves, &lanes, sizeof halves);
      return (halves[0] | halves[1]) != 0;
    };
    if (span >= 1.0f && tapStep >= 0.5f * span && tapStep <= 2.0f * span) {
      // A step within a factor of two of the window leaves drift = step -
      // span exact (Sterbenz; with both at least 1/2, no difference is
      // subnormal, so flush-to-zero changes none). A sum s in [span,
      // 2 span) gives the position s - span, exactly, and the next sum
      // rounds (s - span) + step, the very real number s + drift: that sum
      // is s + drift, one add a sample on the chain. Each group takes its
      // sums so, and keeps them if all lie in [span, 2 span), where every
      // position is the wrap's "sum less one window"; otherwise (a sum
      // below the window, at 2 span or beyond, or NaN) the group runs
      // again sample by sample, with the whole wrap, from the position
      // before it. Sums that add the same drift one after another are
      // monotone, so all of a group lie in that interval when the last
      // does and the one before the first did: the first sum of a run of
      // groups is checked once, then each group's last.
      const auto inRange = [&](float s) __attribute__((always_inline)) {
        return s >= span && s - span < span;
      };
      g.sum = position + tapStep;
      bool started = inRange(g.sum);
      while (i + 4 <= count) {
        if (started) {
          // The widest groups first, as far as they go, then groups of four.
          if (groups == pitch::Groups::avx512) {
            i = pitch::runWideGroups512(g, i, count);
          } else if (groups == pitch::Groups::avx2) {
            i = pitch::runWideGroups(g, i, count);
          }
          i = pitch::runFourGroups(g, i, count);
          p = g.p, position = g.position;
          if (i + 4 > count) break;
        }
        for (int j = 0; j < 4; ++j) sample(i + j);
        i += 4;
        g.p = p, g.position = position, g.sum = position + tapStep;
        started = inRange(g.sum);
      }
    } else {
      // Each position is the wrap's shortcut taken without its checks: the
      // sum if it is below the window, else the sum less one window. That
      // is the shortcut's result wherever it lies in [0, span): the sum was
      // then in [0, span), or in [span, 2 span) with the difference below
      // the window. A group with a position outside (a negative or too
      // large sum, or NaN) runs again sample by sample, with the whole
      // wrap, from the position before it.
      const auto next = [&](float from) __attribute__((always_inline)) {
        const float sum = from + tapStep;
        const float down = sum - span;
        return sum < span ? sum : down;
      };
      for (; i + 4 <= count; i += 4) {
        const float p0 = next(position);
        const float p1 = next(p0);
        const float p2 = next(p1);
        const float p3 = next(p2);
        const Float4 where = {p0, p1, p2, p3};
        if (any((where < zelta::splat4(0.0f)) | ~(where < span4)) || !beforeLast()) {
          for (int j = 0; j < 4; ++j) sample(i + j);
          continue;
        }
        position = p3;
        pitch::runGroup(
            g, four, p, i, where, [&] { return pitch::tapInRange(where, four); },
            [&] { return pitch::tapInRange(span4 + where, four); });
        p += 4;
      }
    }
  }
  for (; i + 4 <= count; i += 4) {
    // In registers: four stores and one load of all four would wait.
    const float p0 = pitch::wrapIntoWindow(position + tapStep, span);
    const float p1 = pitch::wrapIntoWindow(p0 + tapStep, span);
    const float p2 = pitch::wrapIntoWindow(p1 + tapStep, span);
    const float p3 = pitch::wrapIntoWindow(p2 + tapStep, span);
    const Float4 where = {p0, p1, p2, p3};
    const pitch::TapLanes<Float4> a = tapAnywhere4(where);
    const pitch::TapLanes<Float4> b = tapAnywhere4(span4 + where);  // one window further back
    const zelta::Int4 apart = ((a.back & kMask) >= 65532u) | ((b.back & kMask) >= 65532u);
    if ((apart[0] | apart[1] | apart[2] | apart[3]) != 0 || !beforeLast()) {
      for (int j = 0; j < 4; ++j) sample(i + j);
      continue;
    }
    position = p3;
    pitch::runGroup(g, four, p, i, where, [&] { return a; }, [&] { return b; });
    p += 4;
  }
  for (; i < count; ++i) sample(i);
  tapDelay[0] = tapDelay[1] = position;
  writeIndex = p;
}

}  // namespace zelta
