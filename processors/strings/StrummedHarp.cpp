#include "processors/strings/StrummedHarp.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/power2.h"

namespace zelta {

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

// One string over a pass of samples; its recursion runs alone, since the
// strings share only the noise, the hand and the output sums. A string at
// rest (its countdown not above 0, and the hand crossing it nowhere in the
// pass) takes no noise in any sample of the pass, and its countdown only
// takes the +0 that falling by nothing adds: `plucked` false leaves out
// that dead work and gives the same values. The countdowns of the strings
// ran before (pass.fed, with trigger[k] as they leave it); the string
// itself runs four samples at a time.
// Strings first .. first + 3's countdowns as the last block left them.
pluck::Countdown4 StrummedHarp::countdowns(int first) const {
  pluck::Countdown4 c;
  for (int j = 0; j < 4; ++j) {
    c.burst[j] = trigger[first + j].burst[1];
    c.gate[j] = trigger[first + j].gate[1];
  }
  return c;
}

template <bool plucked>
void StrummedHarp::runString(int k, const Pass& pass, float* sum0, float* sum1,
                             FiniteWatch& written) {
  const HarpString& s = kHarpStrings[k];
  const LineSlice line{stringLine + s.start, s.mask};
  pluck::StringState state = pluck::StringState::load(stringOutput[k], trigger[k]);
  alignas(16) float fed[kPass];  // the noise term of each sample
  fed[0] = pass.silence;         // 0 times the noise gain
  if constexpr (plucked)
    for (int i = 0; i < pass.count; ++i) fed[i] = pass.fed[i][k];
  const Float4 loopGain = splat4(pass.loopGain);
  auto loop = [loopGain](Float4 previous, Float4 older) { return loopGain * (previous + older); };
  const Float4 gain0 = splat4(s.gain0), gain1 = splat4(s.gain1);
  const int whole = pass.count & ~3;
  auto emit = [=](int i, Float4 out) {
    if (i < whole) {
      store4(sum0 + i, load4(sum0 + i) + gain0 * out);
      store4(sum1 + i, load4(sum1 + i) + gain1 * out);
    } else {
      sum0[i] += s.gain0 * out[0];
      sum1[i] += s.gain1 * out[0];
    }
  };
  pluck::soundPass<plucked>(state, line, s.offset, writeIndex, pass.count, fed, loop, emit,
                            written);
  if constexpr (!plucked) state.rested(0);  // no crossing in the pass
  state.store(stringOutput[k], trigger[k]);
}

void StrummedHarp::compute(int count, float** inputs, float** outputs) {
  (void)inputs;
  Pass pass;
  // Feedback through the two-point average; 1 - attenuation per pass.
  pass.loopGain = (1.0f - attenuation) * 0.5f;
  // Level squared; a full-range noise integer becomes a sample below 1.
  pass.noiseGain = zeltapower2_f(level) * pluck::kNoiseScale;
  pass.silence = 0.0f * pass.noiseGain;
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
  // Every value the block writes into a string, with the strings' bound of
  // 2^10: at Level 1 a pluck feeds noise below 1 a sample and the loop
  // averages, so a string holds a few units at most, two orders below it.
  // A string cleared at the bound, or left just below it, loses at least
  // 0.5 % a period of at most 99 samples at the default Attenuation, a
  // factor of 18 in 1.2 s: the eight strings' weighted sum (weights adding
  // up to 5.4) is then below 310.
  FiniteWatch written(kStringBoundExponent);
  // In passes of up to kPass samples: the noise and the hand for the pass,
  // then each string over the whole pass. Each line still sees its values
  // in sample order, so the results are those of one loop doing it all.
  for (int done = 0; done < count; done += pass.count) {
    pass.count = count - done < kPass ? count - done : kPass;
    // The lowest and highest position the hand leaves or reaches in the
    // pass; a NaN position crosses nothing and is passed over.
    float lowest = INFINITY;
    float highest = -INFINITY;
    alignas(16) float sum0[kPass];
    alignas(16) float sum1[kPass];
    if (0.9f * position + handStep == position) {
      // The smoother on its fixed point: every sample of the pass leaves
      // the position where it is, so the hand crosses no string.
      lowest = highest = position;
      for (int i = 0; i < pass.count; ++i) pass.low[i] = pass.high[i] = position;
    } else {
      for (int i = 0; i < pass.count; ++i) {
        // Smoothed hand; a string between this and the last position is crossed.
        const float previousPosition = position;
        position = 0.9f * previousPosition + handStep;
        pass.high[i] = std::max(position, previousPosition);
        pass.low[i] = std::min(position, previousPosition);
        lowest = pass.low[i] < lowest ? pass.low[i] : lowest;
        highest = pass.high[i] > highest ? pass.high[i] : highest;
      }
    }
    // -0 + x is x for every x: the sums start with string 0's own terms.
    for (int i = 0; i < pass.count; ++i) sum0[i] = sum1[i] = -0.0f;
    bool plucked[kStrings];
    bool anyPlucked = false;
    for (int k = 0; k < kStrings; ++k) {
      const float at = kHarpStrings[k].position;
      plucked[k] = trigger[k].burst[1] > 0.0f || (lowest < at && highest > at);
      anyPlucked = anyPlucked || plucked[k];
    }
    if (anyPlucked) {
      for (int i = 0; i < pass.count; ++i) {
        // One noise value per sample, shared by every string fed in it.
        noise = pluck::nextNoise(noise);
        pass.noise[i] = static_cast<float>(static_cast<int32_t>(noise));
      }
      // The countdowns of all eight strings over the pass, four strings to
      // a vector; a string at rest keeps its own (runString<false>).
      pluck::Countdown4 low = countdowns(0), high = countdowns(4);
      const Float4 atLow = {kHarpStrings[0].position, kHarpStrings[1].position,
                            kHarpStrings[2].position, kHarpStrings[3].position};
      const Float4 atHigh = {kHarpStrings[4].position, kHarpStrings[5].position,
                             kHarpStrings[6].position, kHarpStrings[7].position};
      const Float4 stepLow = {kHarpStrings[0].decrement, kHarpStrings[1].decrement,
                              kHarpStrings[2].decrement, kHarpStrings[3].decrement};
      const Float4 stepHigh = {kHarpStrings[4].decrement, kHarpStrings[5].decrement,
                               kHarpStrings[6].decrement, kHarpStrings[7].decrement};
      const Int4 one = {1, 1, 1, 1};
      for (int i = 0; i < pass.count; ++i) {
        // Strict on both sides: resting exactly on a string never plucks it.
        const Float4 from = splat4(pass.low[i]), to = splat4(pass.high[i]);
        const Int4 crossedLow = (from < atLow) & (to > atLow) & one;
        const Int4 crossedHigh = (from < atHigh) & (to > atHigh) & one;
        store4(pass.fed[i], low.feed(crossedLow, stepLow, pass.noise[i], pass.noiseGain));
        store4(pass.fed[i] + 4,
                      high.feed(crossedHigh, stepHigh, pass.noise[i], pass.noiseGain));
      }
      for (int k = 0; k < kStrings; ++k) {
        if (!plucked[k]) continue;
        const pluck::Countdown4& c = k < 4 ? low : high;
        trigger[k].burst[0] = trigger[k].burst[1] = c.burst[k & 3];
        trigger[k].gate[0] = trigger[k].gate[1] = c.gate[k & 3];
      }
    } else {
      noise = pluck::skipNoise(noise, pass.count);  // no string takes any
    }
    // Weighted sums in string order.
    for (int k = 0; k < kStrings; ++k) {
      if (plucked[k])
        runString<true>(k, pass, sum0, sum1, written);
      else
        runString<false>(k, pass, sum0, sum1, written);
    }
    std::copy(sum0, sum0 + pass.count, out0 + done);
    std::copy(sum1, sum1 + pass.count, out1 + done);
    writeIndex += static_cast<uint32_t>(pass.count);
  }
  noiseState[0] = noiseState[1] = noise;
  handPosition[0] = handPosition[1] = position;
  // An Attenuation or Level far out of range, inf or NaN, makes the loops
  // overflow or feeds them NaN, which they would carry round for good, or
  // ring for seconds at levels no sound reaches: the strings fall silent
  // instead, as after instanceInit, and can be plucked again. Each string
  // output is read from its line, so watching what the block wrote is
  // enough.
  if (!written.allSound()) clearStrings();
}

}  // namespace zelta
