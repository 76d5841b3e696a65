#include "processors/delays/Monorepeat.h"

#include "core/numeric.h"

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
  for (float& slot : delayLine) slot = 0.0f;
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
  const float* in = inputs[0];
  float* out = outputs[0];
  uint32_t p = writeIndex;
  // One sample: read before write, since the slot read is offset + 1 >= 1
  // samples back.
  auto echo = [&](int i, FiniteWatch& watch) {
    const float y = delayLine[(p - offset - 1u) & kUsedMask] * gain + in[i];
    delayLine[p & kUsedMask] = y;
    out[i] = y;
    watch.note(y);
    ++p;
  };
  // Four watches in turn: one would chain an add through every sample and
  // hold the loop to its latency. Whether all were finite does not depend
  // on the order of the watch's sums.
  FiniteWatch written, second, third, fourth;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    echo(i, written);
    echo(i + 1, second);
    echo(i + 2, third);
    echo(i + 3, fourth);
  }
  for (; i < count; ++i) echo(i, written);
  written.note(second);
  written.note(third);
  written.note(fourth);
  writeIndex = p;
  // A feedback of inf or NaN, or such an input, or an overflow, would leave
  // the line non-finite for good (0 x NaN is NaN): start it afresh instead,
  // as instanceInit does.
  if (!written.allFinite()) clearLine();
}
