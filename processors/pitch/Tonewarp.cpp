#include "processors/pitch/Tonewarp.h"

#include <cfloat>
#include <cmath>

#include "core/math/maths.h"
#include "core/numeric.h"
#include "processors/pitch/WindowWrap.h"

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

  float read(const float* line, uint32_t w) const {
    return line[(w - back) & kMask] * nearWeight + line[(w - back - 1u) & kMask] * farWeight;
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
  for (float& slot : lineLeft) slot = 0.0f;
  for (float& slot : lineRight) slot = 0.0f;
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
  for (int i = 0; i < count; ++i) {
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
    const uint32_t slot = p & kMask;
    lineLeft[slot] = inLeft[i];
    outLeft[i] = wetGain * (fade * a.read(lineLeft, p) + (1.0f - fade) * b.read(lineLeft, p)) +
                 dryGain * inLeft[i];
    lineRight[slot] = inRight[i];
    outRight[i] = wetGain * (fade * a.read(lineRight, p) + (1.0f - fade) * b.read(lineRight, p)) +
                  dryGain * inRight[i];
    ++p;
  }
  tapDelay[0] = tapDelay[1] = position;
  writeIndex = p;
}
