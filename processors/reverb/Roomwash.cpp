#include "processors/reverb/Roomwash.h"

#include "host/numeric.h"

namespace {

// Comb delays in samples, also the read offsets behind the write position.
constexpr uint32_t kCombDelay[Roomwash::kCombs] = {1116, 1188, 1277, 1356,
                                                   1422, 1491, 1557, 1617};

// One all-pass stage: line[w] = a + 0.5 * previous read, noted in written;
// the stage puts out previous read - a, then reads its line delay samples
// back into `read`. The mask is line length - 1, so every index stays inside
// the line.
inline float allpassStage(float* line, uint32_t mask, uint32_t delay, float& read, uint32_t w,
                          float a, FiniteWatch& written) {
  const float into = a + 0.5f * read;
  line[w & mask] = into;
  written.note(into);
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
  clearSignal();
}

void Roomwash::clearSignal() {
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
  FiniteWatch written;  // every value the block writes into a line
  for (int i = 0; i < count; ++i) {
    FiniteWatch sample;  // this sample's writes: a short chain per sample
    // Read before the write of the same index: in and out may be one buffer.
    const float x = in[i];
    const float xs = 0.015f * x;
    // Combs: the loop uses last sample's read, so an echo re-enters one
    // sample after it reappears at the read point.
    for (int k = 0; k < kCombs; ++k) {
      damped[k] = keep * combRead[k] + damping * damped[k];
      const float into = feedback * damped[k] + xs;
      combLine[k][w & kCombMask] = into;
      sample.note(into);
      combRead[k] = combLine[k][(w - kCombDelay[k]) & kCombMask];
    }
    // The comb outputs summed in comb order.
    float s = combRead[0];
    for (int k = 1; k < kCombs; ++k) s += combRead[k];
    // All-pass stages in series; each passes its direct input inverted.
    float a = allpassStage(allpassLine0, 1023, 556, allpassRead[0], w, s, sample);
    a = allpassStage(allpassLine1, 511, 441, allpassRead[1], w, a, sample);
    a = allpassStage(allpassLine2, 511, 341, allpassRead[2], w, a, sample);
    a = allpassStage(allpassLine3, 255, 225, allpassRead[3], w, a, sample);
    out[i] = wetGain * a + dryGain * x;
    written.note(sample);
    ++w;  // the shared position
  }
  // Current and previous sample are equal between blocks.
  for (int k = 0; k < kCombs; ++k) {
    comb[k].dampState[0] = comb[k].dampState[1] = damped[k];
    comb[k].combOutput[0] = comb[k].combOutput[1] = combRead[k];
  }
  for (int j = 0; j < kAllpasses; ++j) allpassOutput[j][0] = allpassOutput[j][1] = allpassRead[j];
  // A Damp or Room Size far out of range (or inf or NaN), or an input of inf
  // or NaN, puts inf or NaN into the lines, which the loops would carry
  // round for good. Every other memory is finite while the lines are (each
  // is read from a line, or goes into one in the same sample), so the
  // values written are enough to watch: the reverb then starts afresh, as
  // instanceInit leaves it.
  if (!written.allFinite()) clearSignal();
  writeIndex = w;
}
