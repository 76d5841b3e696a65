#include "processors/strings/StrummedHarp.h"

#include <algorithm>

#include "host/numeric.h"
#include "processors/power2.h"

namespace {

struct HarpString {
  float position;   // where along the hand range the string lies
  uint32_t start;   // first slot of its line in stringLine
  uint32_t mask;    // line length - 1
  uint32_t offset;  // read offset D: loop delay D + 1.5 samples
  float decrement;  // burst countdown step: about one period of the note
  float gain0;      // equal-power pan by position
  float gain1;
};

// A five-step scale from 440 Hz (string 0) to 880 Hz (string 5) at 44.1 kHz.
constexpr HarpString kHarpStrings[8] = {
    {0.0625f, 0, 127, 99, 0.00997732f, 0.968246f, 0.25f},
    {0.1875f, 128, 127, 86, 0.0114609f, 0.901388f, 0.433013f},
    {0.3125f, 256, 127, 74, 0.0131652f, 0.829156f, 0.559017f},
    {0.4375f, 384, 127, 65, 0.0151228f, 0.75f, 0.661438f},
    {0.5625f, 512, 63, 56, 0.0173715f, 0.661438f, 0.75f},
    {0.6875f, 576, 63, 49, 0.0199546f, 0.559017f, 0.829156f},
    {0.8125f, 640, 63, 42, 0.0229219f, 0.433013f, 0.901388f},
    {0.9375f, 704, 63, 36, 0.0263303f, 0.25f, 0.968246f},
};

}  // namespace

int StrummedHarp::getInputRate(int channel) {
  (void)channel;
  return -1;
}

int StrummedHarp::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void StrummedHarp::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  attenuation = 0.005f;
  level = 0.5f;
  hand = 0.0f;
  clearStrings();
  noiseState[0] = noiseState[1] = 0;
  handPosition[0] = handPosition[1] = 0.0f;
  for (pluck::Trigger& t : trigger) t = pluck::Trigger{};
  writeIndex = 0;
}

void StrummedHarp::clearStrings() {
  for (float& slot : stringLine) slot = 0.0f;
  for (auto& history : stringOutput)
    for (float& value : history) value = 0.0f;
}

void StrummedHarp::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&attenuation, "QEV", "PARAMETER_B");
  ui->declare(&attenuation, "osc", "/1/fader3");
  ui->addHorizontalSlider("Attenuation", &attenuation, 0.005f, 0.0f, 0.01f, 0.001f);
  ui->declare(&hand, "QEV", "PARAMETER_C");
  ui->declare(&hand, "osc", "/accxyz/1 -10 10");
  ui->addHorizontalSlider("Hand", &hand, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->declare(&level, "QEV", "PARAMETER_A");
  ui->declare(&level, "osc", "/accxyz/0 -10 10");
  ui->declare(&level, "unit", "f");
  ui->addHorizontalSlider("Level", &level, 0.5f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

void StrummedHarp::compute(int count, float** inputs, float** outputs) {
  (void)inputs;
  // Feedback through the two-point average; 1 - attenuation per pass.
  const float loopGain = (1.0f - attenuation) * 0.5f;
  // Level squared; a full-range noise integer becomes a sample below 1.
  const float noiseGain = zeltapower2_f(level) * pluck::kNoiseScale;
  // Input of the one-pole hand smoother.
  const float handStep = 0.1f * hand;
  if (count <= 0) return;
  float* out0 = outputs[0];
  float* out1 = outputs[1];
  uint32_t noise = noiseState[1];
  // A Hand of inf or NaN leaves the smoothed position inf or NaN for good,
  // so that no string is ever crossed again: it goes straight to the hand's
  // value instead (0 while that is not finite), which plucks nothing.
  float position = finiteOr(handPosition[1], finiteOr(hand, 0.0f));
  pluck::StringState string[kStrings];
  for (int i = 0; i < kStrings; ++i)
    string[i] = pluck::StringState::load(stringOutput[i], trigger[i]);
  uint32_t w = writeIndex;
  FiniteWatch written;  // every value the block writes into a string
  for (int n = 0; n < count; ++n) {
    FiniteWatch sample;  // this sample's writes: a short chain per sample
    // One noise value per sample, shared by every string fed in it.
    noise = pluck::nextNoise(noise);
    // Smoothed hand; a string between this and the last position is crossed.
    const float previousPosition = position;
    position = 0.9f * previousPosition + handStep;
    const float hi = std::max(position, previousPosition);
    const float lo = std::min(position, previousPosition);
    float sum0 = 0.0f;
    float sum1 = 0.0f;
    // Unrolled, so that each string's state stays in registers.
#pragma GCC unroll 8
    for (int i = 0; i < kStrings; ++i) {
      const HarpString& s = kHarpStrings[i];
      pluck::StringState& state = string[i];
      // Strict on both sides: resting exactly on a string never plucks it.
      const int32_t crossed = lo < s.position && hi > s.position;
      const float burst = state.advance(crossed, s.decrement);
      const float value = pluck::excitation(burst, noise) * noiseGain +
                          loopGain * (state.previous + state.older);
      const float now = pluck::writeThenRead(stringLine + s.start, s.mask, s.offset, w, value);
      state.push(now);
      sample.note(value);
      // Weighted sums in string order, starting from the first term.
      const float weighted0 = s.gain0 * now;
      const float weighted1 = s.gain1 * now;
      sum0 = i == 0 ? weighted0 : sum0 + weighted0;
      sum1 = i == 0 ? weighted1 : sum1 + weighted1;
    }
    out0[n] = sum0;
    out1[n] = sum1;
    written.note(sample);
    ++w;
  }
  for (int i = 0; i < kStrings; ++i) string[i].store(stringOutput[i], trigger[i]);
  noiseState[0] = noiseState[1] = noise;
  handPosition[0] = handPosition[1] = position;
  writeIndex = w;
  // An Attenuation or Level far out of range, inf or NaN, makes the loops
  // overflow or feeds them NaN, which they would carry round for good: the
  // strings fall silent instead, as after instanceInit, and can be plucked
  // again. Each string output is read from its line, so watching what the
  // block wrote is enough.
  if (!written.allFinite()) clearStrings();
}
