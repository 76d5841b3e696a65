#include "processors/reverb/Roomwash.h"

#include "core/numeric.h"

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

// Four combs, first to first + 3, over one pass of n samples: each runs its
// recursion alone (nothing couples the combs but the sum of their outputs),
// four side by side so that their chains overlap, with every value in a
// register. The comb outputs are summed in comb order into sums: the first
// group starts each sum, the second adds to it, so every sum is
// ((c0 + c1) + c2) + ... + c7 as in one loop over all eight.
template <int first>
void Roomwash::combGroup(int n, const float* scaledInput, float* sums, float keep, float damping,
                         float feedback, FiniteWatch& written) {
  float* line0 = combLine[first];
  float* line1 = combLine[first + 1];
  float* line2 = combLine[first + 2];
  float* line3 = combLine[first + 3];
  float damped0 = comb[first].dampState[1], damped1 = comb[first + 1].dampState[1];
  float damped2 = comb[first + 2].dampState[1], damped3 = comb[first + 3].dampState[1];
  float read0 = comb[first].combOutput[1], read1 = comb[first + 1].combOutput[1];
  float read2 = comb[first + 2].combOutput[1], read3 = comb[first + 3].combOutput[1];
  FiniteWatch watch0, watch1, watch2, watch3;  // a short chain per comb
  uint32_t w = writeIndex;
  for (int i = 0; i < n; ++i, ++w) {
    const uint32_t at = w & kCombMask;
    const float xs = scaledInput[i];
    // The loop uses last sample's read, so an echo re-enters one sample
    // after it reappears at the read point.
    damped0 = keep * read0 + damping * damped0;
    damped1 = keep * read1 + damping * damped1;
    damped2 = keep * read2 + damping * damped2;
    damped3 = keep * read3 + damping * damped3;
    const float into0 = feedback * damped0 + xs;
    const float into1 = feedback * damped1 + xs;
    const float into2 = feedback * damped2 + xs;
    const float into3 = feedback * damped3 + xs;
    line0[at] = into0;
    line1[at] = into1;
    line2[at] = into2;
    line3[at] = into3;
    watch0.note(into0);
    watch1.note(into1);
    watch2.note(into2);
    watch3.note(into3);
    read0 = line0[(w - kCombDelay[first]) & kCombMask];
    read1 = line1[(w - kCombDelay[first + 1]) & kCombMask];
    read2 = line2[(w - kCombDelay[first + 2]) & kCombMask];
    read3 = line3[(w - kCombDelay[first + 3]) & kCombMask];
    const float start = first == 0 ? read0 : sums[i] + read0;
    sums[i] = start + read1 + read2 + read3;
  }
  // Current and previous sample are equal between blocks.
  comb[first].dampState[0] = comb[first].dampState[1] = damped0;
  comb[first + 1].dampState[0] = comb[first + 1].dampState[1] = damped1;
  comb[first + 2].dampState[0] = comb[first + 2].dampState[1] = damped2;
  comb[first + 3].dampState[0] = comb[first + 3].dampState[1] = damped3;
  comb[first].combOutput[0] = comb[first].combOutput[1] = read0;
  comb[first + 1].combOutput[0] = comb[first + 1].combOutput[1] = read1;
  comb[first + 2].combOutput[0] = comb[first + 2].combOutput[1] = read2;
  comb[first + 3].combOutput[0] = comb[first + 3].combOutput[1] = read3;
  written.note(watch0);
  written.note(watch1);
  written.note(watch2);
  written.note(watch3);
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
  FiniteWatch written;  // every value the block writes into a line
  // The block runs in passes of up to kPass samples: the combs, four at a
  // time, over the whole pass, then the all-pass chain over it. Each line
  // still sees its values in sample order, so every result is the one a
  // sample-by-sample loop over all twelve lines gives.
  for (int done = 0; done < count;) {
    const int n = count - done < kPass ? count - done : kPass;
    float scaledInput[kPass];  // the input as it enters every comb
    float sums[kPass];         // the eight comb outputs summed
    for (int i = 0; i < n; ++i) scaledInput[i] = 0.015f * in[done + i];
    combGroup<0>(n, scaledInput, sums, keep, damping, feedback, written);
    combGroup<4>(n, scaledInput, sums, keep, damping, feedback, written);

    float read0 = allpassOutput[0][1], read1 = allpassOutput[1][1];
    float read2 = allpassOutput[2][1], read3 = allpassOutput[3][1];
    FiniteWatch watch0, watch1, watch2, watch3;  // a short chain per stage
    uint32_t w = writeIndex;
    for (int i = 0; i < n; ++i, ++w) {
      // Read before the write of the same index: in and out may be one
      // buffer. The stages run in series; each passes its input inverted.
      const float x = in[done + i];
      float a = allpassStage(allpassLine0, 1023, 556, read0, w, sums[i], watch0);
      a = allpassStage(allpassLine1, 511, 441, read1, w, a, watch1);
      a = allpassStage(allpassLine2, 511, 341, read2, w, a, watch2);
      a = allpassStage(allpassLine3, 255, 225, read3, w, a, watch3);
      out[done + i] = wetGain * a + dryGain * x;
    }
    allpassOutput[0][0] = allpassOutput[0][1] = read0;
    allpassOutput[1][0] = allpassOutput[1][1] = read1;
    allpassOutput[2][0] = allpassOutput[2][1] = read2;
    allpassOutput[3][0] = allpassOutput[3][1] = read3;
    written.note(watch0);
    written.note(watch1);
    written.note(watch2);
    written.note(watch3);
    writeIndex = w;  // the shared position
    done += n;
  }
  // A Damp or Room Size far out of range (or inf or NaN), or an input of inf
  // or NaN, puts inf or NaN into the lines, which the loops would carry
  // round for good. Every other memory is finite while the lines are (each
  // is read from a line, or goes into one in the same sample), so the
  // values written are enough to watch: the reverb then starts afresh, as
  // instanceInit leaves it.
  if (!written.allFinite()) clearSignal();
}
