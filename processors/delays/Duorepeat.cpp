#include "processors/delays/Duorepeat.h"

#include "core/numeric.h"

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
  clearLine(lineLeft);
  clearLine(lineRight);
}

void Duorepeat::clearLine(float (&line)[kLineMask + 1]) {
  for (float& slot : line) slot = 0.0f;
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
  const float* inLeft = inputs[0];
  const float* inRight = inputs[1];
  float* outLeft = outputs[0];
  float* outRight = outputs[1];
  uint32_t p = writeIndex;
  FiniteWatch writtenLeft, writtenRight;
  for (int i = 0; i < count; ++i) {
    // Read before write: the slot read is d + 1 samples back, never this one.
    const uint32_t r = (p - offset - 1u) & kLineMask;
    const uint32_t w = p & kLineMask;
    const float yLeft = lineLeft[r] * gain + inLeft[i];
    lineLeft[w] = yLeft;
    outLeft[i] = yLeft;
    writtenLeft.note(yLeft);
    const float yRight = lineRight[r] * gain + inRight[i];
    lineRight[w] = yRight;
    outRight[i] = yRight;
    writtenRight.note(yRight);
    ++p;
  }
  writeIndex = p;
  // A feedback of inf or NaN or beyond +-1 (which overflows), or such an
  // input, would leave a line non-finite for good (0 x NaN is NaN): start
  // that channel's line afresh instead, as instanceInit does.
  if (!writtenLeft.allFinite()) clearLine(lineLeft);
  if (!writtenRight.allFinite()) clearLine(lineRight);
}
