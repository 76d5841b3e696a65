#include "processors/delays/Monorepeat.h"

#include "core/blocks/FeedbackEcho.h"
#include "core/numeric.h"

namespace zelta {

int Monorepeat::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Monorepeat::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Monorepeat::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  msScale = 0.001f * static_cast<float>(clampRate(samplingRate));
  feedback = 0.0f;
  millisecond = 0.0f;
  writeIndex = 0;
  clearLine();
}

void Monorepeat::clearLine() {
  delayLine.clear();
}

void Monorepeat::buildUserInterface(UI* ui) {
  ui->openVerticalBox("echo-simple");
  ui->openVerticalBox("echo  1000");
  ui->addHorizontalSlider("feedback", &feedback, 0.0f, 0.0f, 100.0f, 0.1f);
  ui->addHorizontalSlider("millisecond", &millisecond, 0.0f, 0.0f, 1000.0f, 0.1f);
  ui->closeBox();
  ui->closeBox();
}

void Monorepeat::compute(int count, float** inputs, float** outputs) {
  // Offset 0..65535: the interval is offset + 1 samples, wrapping modulo 2^16.
  const uint32_t offset =
      (static_cast<uint32_t>(saturatingTruncate(millisecond * msScale)) - 1u) & 65535u;
  const float gain = 0.01f * feedback;
  // The line's bound, 2^14: at a feedback up to 100 % a full-scale input
  // keeps the echoes within a few times full scale (a feedback of 100 %
  // sums them without loss, which takes many seconds of a loud held input
  // to reach 2^14). At the default feedback of 0 the line is not heard
  // again, so clearing it there, or leaving it just below the bound, costs
  // no recovery time at all.
  FiniteWatch written(kLineBoundExponent);
  // Read before write, since the slot read is offset + 1 >= 1 samples back.
  feedbackEcho(LineSlice{delayLine.slot, kUsedMask}, writeIndex, offset + 1u, gain,
                      inputs[0], outputs[0], count, written);
  if (count > 0) writeIndex += static_cast<uint32_t>(count);
  // A feedback of inf or NaN, or such an input, or an overflow, would leave
  // the line non-finite for good (0 x NaN is NaN), and a feedback far beyond
  // 100 % or a burst of huge input would leave it ringing at levels no sound
  // reaches: start it afresh instead, as instanceInit does.
  if (!written.allSound()) clearLine();
}

}  // namespace zelta
