#include "processors/pitch/Tonewarp.h"

#include <cfloat>
#include <cmath>

#include "core/math/maths.h"
#include "core/blocks/Lanes.h"
#include "core/numeric.h"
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

// Tap for four delays at once, lane by lane the scalar Tap's values.
struct Tap4 {
  zelta::UInt4 back;
  Float4 nearWeight;
  Float4 farWeight;

  explicit Tap4(Float4 d) {
    const Float4 zero = zelta::splat4(0.0f), limit = zelta::splat4(2147483648.0f);
    const zelta::Int4 inRange = (d >= zero) & (d < limit);
    if ((inRange[0] & inRange[1] & inRange[2] & inRange[3]) != 0) {
      // Every lane from 0 up to below 2^31, as tap delays in range are: the
      // plain conversion truncates, and i + 1 does not wrap.
      const zelta::Int4 i = __builtin_convertvector(d, zelta::Int4);
      back = reinterpret_cast<zelta::UInt4>(i);
      nearWeight = __builtin_convertvector(i + 1, Float4) - d;
      farWeight = d - __builtin_convertvector(i, Float4);
      return;
    }
    const zelta::Int4 i = zelta::saturatingTruncate4(d);
    back = reinterpret_cast<zelta::UInt4>(i);
    // i + 1 wraps only at the int32 maximum, whose successor 2^31 the
    // scalar Tap forms in 64 bits.
    const zelta::Int4 top = i == INT32_MAX;
    const Float4 next = __builtin_convertvector(reinterpret_cast<zelta::Int4>(back + 1u), Float4);
    nearWeight = zelta::select4(top, zelta::splat4(2147483648.0f), next) - d;
    farWeight = d - __builtin_convertvector(i, Float4);
  }
};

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
  for (float& slot : line) slot = 0.0f;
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
    ++p;
  };
  // Four samples at a time: their tap positions one after the other (the
  // one recursion), then fades, taps and both channels in the lanes of
  // Float4, each lane its sample's scalar arithmetic. The four inputs go
  // into the line before the four samples' reads. That is the order of the
  // samples unless a tap reads a slot that a later sample of the four
  // writes (65532 slots back or more), and a tap's two slots are neighbours
  // in memory unless its near slot is the line's first: a group with either
  // runs sample by sample.
  const Float4 fadeScale4 = zelta::splat4(fadeScale), one = zelta::splat4(1.0f);
  const Float4 span4 = zelta::splat4(span);
  const Float4 wet4 = zelta::splat4(wetGain), dry4 = zelta::splat4(dryGain);
  const zelta::UInt4 steps = {0u, 1u, 2u, 3u};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    // In registers: four stores and one load of all four would wait.
    const float p0 = pitch::wrapIntoWindow(position + tapStep, span);
    const float p1 = pitch::wrapIntoWindow(p0 + tapStep, span);
    const float p2 = pitch::wrapIntoWindow(p1 + tapStep, span);
    const float p3 = pitch::wrapIntoWindow(p2 + tapStep, span);
    const Float4 where = {p0, p1, p2, p3};
    const Tap4 a(where);
    const Tap4 b(span4 + where);  // one window further back
    const zelta::UInt4 at = zelta::splat4u(p) + steps;
    const zelta::UInt4 nearA = (at - a.back) & kMask, nearB = (at - b.back) & kMask;
    const zelta::Int4 apart = ((a.back & kMask) >= 65532u) | ((b.back & kMask) >= 65532u) |
                              (nearA == 0u) | (nearB == 0u);
    if ((apart[0] | apart[1] | apart[2] | apart[3]) != 0) {
      for (int j = 0; j < 4; ++j) sample(i + j);
      continue;
    }
    position = p3;
    const Float4 product = where * fadeScale4;
    const Float4 fade = zelta::select4(product < one, product, one);
    const Float4 rest = one - fade;
    // The inputs, channels side by side, into slots p .. p + 3.
    const Float4 xLeft = zelta::load4(inLeft + i), xRight = zelta::load4(inRight + i);
    const Float4 low = __builtin_shufflevector(xLeft, xRight, 0, 4, 1, 5);
    const Float4 high = __builtin_shufflevector(xLeft, xRight, 2, 6, 3, 7);
    if ((p & kMask) <= kMask - 3) {
      zelta::store4(line + 2 * (p & kMask), low);
      zelta::store4(line + 2 * (p & kMask) + 4, high);
    } else {
      for (int j = 0; j < 4; ++j) {
        line[2 * ((p + j) & kMask)] = xLeft[j];
        line[2 * ((p + j) & kMask) + 1] = xRight[j];
      }
    }
    // Each tap's far and near slot in both channels, four samples: rows of
    // (far 0, far 1, near 0, near 1) turned into far and near per channel.
    auto taps = [&](const Tap4& t, zelta::UInt4 nearSlot, Float4& left, Float4& right)
        __attribute__((always_inline)) {
      Float4 s0 = zelta::load4(line + 2 * nearSlot[0] - 2);
      Float4 s1 = zelta::load4(line + 2 * nearSlot[1] - 2);
      Float4 s2 = zelta::load4(line + 2 * nearSlot[2] - 2);
      Float4 s3 = zelta::load4(line + 2 * nearSlot[3] - 2);
      zelta::transpose4(s0, s1, s2, s3);  // far left, far right, near left, near right
      left = s2 * t.nearWeight + s0 * t.farWeight;
      right = s3 * t.nearWeight + s1 * t.farWeight;
    };
    Float4 aLeft, aRight, bLeft, bRight;
    taps(a, nearA, aLeft, aRight);
    taps(b, nearB, bLeft, bRight);
    zelta::store4(outLeft + i, wet4 * (fade * aLeft + rest * bLeft) + dry4 * xLeft);
    zelta::store4(outRight + i, wet4 * (fade * aRight + rest * bRight) + dry4 * xRight);
    p += 4;
  }
  for (; i < count; ++i) sample(i);
  tapDelay[0] = tapDelay[1] = position;
  writeIndex = p;
}

}  // namespace zelta
