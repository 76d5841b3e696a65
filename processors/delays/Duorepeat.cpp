#include "processors/delays/Duorepeat.h"

#include "core/blocks/FeedbackEcho.h"
#include "core/numeric.h"

namespace zelta {

int Duorepeat::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

int Duorepeat::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void Duorepeat::instanceInit(int samplingRate) {
  feedback = 0.0f;
  sampleRate = samplingRate;
  delay = 0.0f;
  writeIndex = 0;
  lineLeft.clear();
  lineRight.clear();
}

void Duorepeat::buildUserInterface(UI* ui) {
  ui->openVerticalBox("duorepeat");
  ui->declare(&delay, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Delay", &delay, 0.0f, 0.0f, 1000.0f, 0.1f);
  ui->declare(&feedback, "QEV", "PARAMETER_B");
  ui->addHorizontalSlider("Feedback", &feedback, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

void Duorepeat::compute(int count, float** inputs, float** outputs) {
  // Offset d, any int32: the interval is (d mod 65536) + 1 samples.
  const uint32_t offset = static_cast<uint32_t>(saturatingTruncate(48.0f * delay));
  const float gain = feedback;
  // The interval, offset + 1, modulo the line (the same slots): 1..65536.
  const uint32_t interval = (offset & kLineMask) + 1u;
  // Each line's bound, 2^14: at a feedback up to 1 a full-scale input keeps
  // the echoes within a few times full scale (a feedback of 1 sums them
  // without loss, which takes many seconds of a loud held input to reach
  // 2^14). At the default feedback of 0 the lines are not heard again, so
  // clearing them there, or leaving them just below the bound, costs no
  // recovery time at all.
  FiniteWatch written[2] = {FiniteWatch(kLineBoundExponent), FiniteWatch(kLineBoundExponent)};
  // Nothing couples the channels: each has the bits it would have alone.
  feedbackEchoPair(lineLeft.slice(), lineRight.slice(), writeIndex, interval, gain, inputs,
                          outputs, count, written);
  if (count > 0) writeIndex += static_cast<uint32_t>(count);
  // A feedback of inf or NaN or beyond +-1 (which overflows), or such an
  // input, would leave a line non-finite for good (0 x NaN is NaN), or
  // ringing for long at levels no sound reaches: start that channel's line
  // afresh instead, as instanceInit does.
  if (!written[0].allSound()) lineLeft.clear();
  if (!written[1].allSound()) lineRight.clear();
}

}  // namespace zelta
