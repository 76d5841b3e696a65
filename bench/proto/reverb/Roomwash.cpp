#include "proto/reverb/Roomwash.h"

namespace proto {

namespace {

// Comb delays in samples, also the read offsets behind the write position.
constexpr uint32_t kCombDelay[Roomwash::kCombs] = {1116, 1188, 1277, 1356,
                                                   1422, 1491, 1557, 1617};

// One all-pass stage: line[w] = a + 0.5 * previous read; the stage puts out
// previous read - a, then reads its line delay samples back into `read`.
// The mask is line length - 1, so every index stays inside the line.
inline float allpassStage(float* line, uint32_t mask, uint32_t delay, float& read, uint32_t w,
                          float a) {
  line[w & mask] = a + 0.5f * read;
  const float output = read - a;
  read = line[(w - delay) & mask];
  return output;
}

}  // namespace

int Roomwash::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Roomwash::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Roomwash::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  dryWet = 0.3333f;
  roomSize = 0.5f;
  damp = 0.5f;
  writeIndex = 0;
  for (auto& line : combLine)
    for (float& slot : line) slot = 0.0f;
  for (float& slot : allpassLine0) slot = 0.0f;
  for (float& slot : allpassLine1) slot = 0.0f;
  for (float& slot : allpassLine2) slot = 0.0f;
  for (float& slot : allpassLine3) slot = 0.0f;
  for (CombMemory& c : comb) c = CombMemory{{0.0f, 0.0f}, {0.0f, 0.0f}};
  for (auto& pair : allpassOutput) pair[0] = pair[1] = 0.0f;
}

void Roomwash::buildUserInterface(UI* ui) {
  ui->openVerticalBox("Freeverb");
  ui->declare(&damp, "QEV", "PARAMETER_B");
  ui->addHorizontalSlider("Damp", &damp, 0.5f, 0.0f, 1.0f, 0.025f);
  ui->declare(&dryWet, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Dry/Wet", &dryWet, 0.3333f, 0.0f, 1.0f, 0.025f);
  ui->declare(&roomSize, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Room Size", &roomSize, 0.5f, 0.0f, 1.0f, 0.025f);
  ui->closeBox();
}

void Roomwash::compute(int count, float** inputs, float** outputs) {
  // Damping low-pass: weight of its own memory (0..0.4 over the slider).
  const float damping = 0.4f * damp;
  // Weight of the comb's previous output.
  const float keep = 1.0f - damping;
  // Comb feedback, 0.7..0.98 over the slider.
  const float feedback = 0.7f + 0.28f * roomSize;
  const float wetGain = dryWet;
  const float dryGain = 1.0f - dryWet;
  if (count <= 0) return;

  const float* in = inputs[0];
  float* out = outputs[0];
  // The previous sample's recursive values, in locals: the compiler cannot
  // keep members in registers across the stores into the delay lines.
  float damped[kCombs], combRead[kCombs], allpassRead[kAllpasses];
  for (int k = 0; k < kCombs; ++k) {
    damped[k] = comb[k].dampState[1];
    combRead[k] = comb[k].combOutput[1];
  }
  for (int j = 0; j < kAllpasses; ++j) allpassRead[j] = allpassOutput[j][1];
  uint32_t w = writeIndex;
  for (int i = 0; i < count; ++i) {
    // Read before the write of the same index: in and out may be one buffer.
    const float x = in[i];
    const float xs = 0.015f * x;
    // Combs: the loop uses last sample's read, so an echo re-enters one
    // sample after it reappears at the read point.
    // The arithmetic of all eight combs first, lane by lane (the compiler
    // may use vector instructions: each lane rounds as the scalar would),
    // then their lines.
    float written[kCombs];
    for (int k = 0; k < kCombs; ++k) {
      damped[k] = keep * combRead[k] + damping * damped[k];
      written[k] = feedback * damped[k] + xs;
    }
    for (int k = 0; k < kCombs; ++k) {
      combLine[k][w & kCombMask] = written[k];
      combRead[k] = combLine[k][(w - kCombDelay[k]) & kCombMask];
    }
    // The comb outputs summed in comb order.
    float s = combRead[0];
    for (int k = 1; k < kCombs; ++k) s += combRead[k];
    // All-pass stages in series; each passes its direct input inverted.
    float a = allpassStage(allpassLine0, 1023, 556, allpassRead[0], w, s);
    a = allpassStage(allpassLine1, 511, 441, allpassRead[1], w, a);
    a = allpassStage(allpassLine2, 511, 341, allpassRead[2], w, a);
    a = allpassStage(allpassLine3, 255, 225, allpassRead[3], w, a);
    out[i] = wetGain * a + dryGain * x;
    ++w;
  }
  // Current and previous sample are equal between blocks.
  for (int k = 0; k < kCombs; ++k) {
    comb[k].dampState[0] = comb[k].dampState[1] = damped[k];
    comb[k].combOutput[0] = comb[k].combOutput[1] = combRead[k];
  }
  for (int j = 0; j < kAllpasses; ++j) allpassOutput[j][0] = allpassOutput[j][1] = allpassRead[j];
  writeIndex = w;
}

}  // namespace proto
