#include "processors/strings/Selfstrum.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/numeric.h"

namespace zelta {

namespace {

struct SelfstrumString {
  float note;         // the pattern value that plays it
  uint32_t start;     // first slot of its line in stringLine
  uint32_t mask;      // line length - 1
  uint32_t offset;    // read offset D: loop delay D + 1.5 samples
  float decrement;    // burst countdown step: about one period of the note
  float coefficient;  // loop gain: -60 dB in 4 s at 44.1 kHz, Timbre 0
  float mix;          // gain in the output sum
};

// Four notes of a major pentatonic scale, in state order: note 4 first.
constexpr SelfstrumString kSelfstrumStrings[4] = {
    {4.0f, 1536, 255, 224, 0.00444439f, 0.495614f, 1.0f},
    {1.0f, 0, 511, 336, 0.00296628f, 0.493443f, 1.0f},
    {2.0f, 512, 511, 299, 0.00332953f, 0.494154f, 1.08842f},
    {3.0f, 1024, 511, 266, 0.00373727f, 0.494788f, 1.08842f},
};

// Samples per step: 30 s of samples over "Rate", truncated. Any "Rate" that
// leaves no whole sample (above 30 x the rate, zero, negative, NaN) gives
// the shortest usable step, one sample; a huge quotient saturates.
int32_t stepPeriodOf(int halfMinuteSamples, float rate) {
  const int32_t period = saturatingTruncate(static_cast<float>(halfMinuteSamples) / rate);
  return period < 1 ? 1 : period;
}

// change + |now - before| without overflow: the sum only has to say whether
// Note moved, so it saturates at the int32 maximum.
int32_t addNoteChange(int32_t change, int32_t now, int32_t before) {
  const int64_t moved = static_cast<int64_t>(now) - static_cast<int64_t>(before);
  const int64_t sum = static_cast<int64_t>(change) + (moved < 0 ? -moved : moved);
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// n % period for period > 0, sparing the division where n already lies in
// [0, period): all but one sample of a step, all but one step of the loop.
int32_t wrapCount(int32_t n, int32_t period) {
  return n >= 0 && n < period ? n : n % period;
}

}  // namespace

void SelfstrumTable::fill(int count, float* table) {
  for (int i = 0; i < count; ++i) table[i] = 0.0f;
}

// From the C heap, constructed in place: std::nothrow's operator new would
// bring the C++ runtime's allocation and exception machinery into a module
// that carries its own runtime, for one small table.
SelfstrumTable* newSelfstrumTable() {
  void* memory = std::malloc(sizeof(SelfstrumTable));
  return memory ? new (memory) SelfstrumTable() : nullptr;
}

void deleteSelfstrumTable(SelfstrumTable* table) {
  if (!table) return;
  table->~SelfstrumTable();
  std::free(table);
}

int Selfstrum::getInputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

int Selfstrum::getOutputRate(int channel) {
  return static_cast<unsigned>(channel) < 1u ? 1 : -1;
}

void Selfstrum::instanceInit(int samplingRate) {
  sampleRate = samplingRate;
  halfMinuteSamples = 30 * clampRate(samplingRate);
  master = 0.0f;
  timbre = 0.0f;
  note = 0.0f;
  rate = 360.0f;
  SelfstrumTable* table = newSelfstrumTable();
  if (table) {
    table->fill(kSteps + 1, pattern);
    deleteSelfstrumTable(table);
  } else {
    SelfstrumTable().fill(kSteps + 1, pattern);  // no memory: a temporary does the same
  }
  clearStrings();
  noiseState[0] = noiseState[1] = 0;
  noteValue[0] = noteValue[1] = 0;
  stepCounter[0] = stepCounter[1] = 0;
  stepTick[0] = stepTick[1] = 0;
  noteChange[0] = noteChange[1] = 0;
  stepIndex[0] = stepIndex[1] = 0;
  for (pluck::Trigger& t : trigger) t = pluck::Trigger{};
  writeIndex = 0;
}

void Selfstrum::clearStrings() {
  for (float& slot : stringLine) slot = 0.0f;
  for (auto& history : stringOutput)
    for (float& value : history) value = 0.0f;
}

void Selfstrum::buildUserInterface(UI* ui) {
  ui->openVerticalBox("0x00");
  ui->declare(&master, "QEV", "PARAMETER_D");
  ui->addHorizontalSlider("Master", &master, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->declare(&note, "QEV", "PARAMETER_A");
  ui->addHorizontalSlider("Note", &note, 0.0f, 0.0f, 4.0f, 1.0f);
  ui->declare(&rate, "QEV", "PARAMETER_B");
  ui->addHorizontalSlider("Rate", &rate, 360.0f, 120.0f, 640.0f, 1.0f);
  ui->declare(&timbre, "QEV", "PARAMETER_C");
  ui->addHorizontalSlider("Timbre", &timbre, 0.0f, 0.0f, 1.0f, 0.01f);
  ui->closeBox();
}

// Bit k set where `played` is string k's note: the step holds that string.
int32_t Selfstrum::notesHeld(float played) {
  int32_t held = 0;
  for (int k = 0; k < kStrings; ++k)
    held |= (std::fabs(played - kSelfstrumStrings[k].note) < 0.5f) << k;
  return held;
}

// One string over a pass of samples; its recursion runs alone, since the
// strings share only the noise, the played note and the output mix. A
// string at rest (its countdown not above 0, and its note starting in no
// sample of the pass) takes no noise in any sample of the pass, and its
// countdown only takes the +0 that falling by nothing adds: `plucked` false
// leaves out that dead work and gives the same values.
template <bool plucked>
void Selfstrum::runString(int k, const Pass& pass, float* mix, FiniteWatch& written) {
  const SelfstrumString& s = kSelfstrumStrings[k];
  const LineSlice line{stringLine + s.start, s.mask};
  pluck::StringState state = pluck::StringState::load(stringOutput[k], trigger[k]);
  alignas(16) float fed[kPass];           // the noise term of each sample
  fed[0] = 0.0f * pluck::kNoiseScale;     // the noise term of a string not fed
  if constexpr (plucked) {
    for (int i = 0; i < pass.count; ++i) {
      const int32_t holds = (pass.holding[i] >> k) & 1;
      fed[i] = state.feed(holds, s.decrement, pass.noise[i], pluck::kNoiseScale);
    }
  }
  const Float4 coefficient = splat4(s.coefficient);
  const Float4 olderWeight = splat4(pass.olderWeight);
  const Float4 previousWeight = splat4(pass.previousWeight);
  auto loop = [=](Float4 previous, Float4 older) {
    return coefficient * (olderWeight * older + previousWeight * previous);
  };
  const Float4 gain = splat4(s.mix);
  const int whole = pass.count & ~3;
  auto emit = [=](int i, Float4 out) {
    if (i < whole)
      store4(mix + i, load4(mix + i) + gain * out);
    else
      mix[i] += s.mix * out[0];
  };
  pluck::soundPass<plucked>(state, line, s.offset, writeIndex, pass.count, fed, loop, emit,
                            written);
  if constexpr (!plucked) state.rested((pass.holding[pass.count - 1] >> k) & 1);
  state.store(stringOutput[k], trigger[k]);
}

void Selfstrum::compute(int count, float** inputs, float** outputs) {
  Pass pass;
  // Level of the strings in the output.
  const float masterGain = 1.28897f * master;
  // Feedback filter weights: 0 averages the last two outputs, 1 keeps the last.
  pass.previousWeight = 1.0f + timbre;
  pass.olderWeight = 1.0f - timbre;
  // The note to record, any float defined: NaN gives 0, beyond int32 its ends.
  const int32_t noteNow = saturatingTruncate(note);
  const float noteToRecord = static_cast<float>(noteNow);
  // At least one sample; in range, 3675 at 44.1 kHz and "Rate" 360.
  const int32_t stepPeriod = stepPeriodOf(halfMinuteSamples, rate);
  // A rest (0 or below) is recorded at every step, erasing the loop.
  const bool rest = noteToRecord <= 0.0f;
  if (count <= 0) return;
  const float* in = inputs[0];
  float* out = outputs[0];
  uint32_t noise = noiseState[1];
  int32_t notePrevious = noteValue[1];
  int32_t counter = stepCounter[1];
  int32_t tick = stepTick[1];
  int32_t change = noteChange[1];
  int32_t index = stepIndex[1];
  // Every value the block writes into a string, with the strings' bound of
  // 2^10: a pluck feeds noise below 1 a sample and the loop averages, so a
  // string holds a few units at most, two orders below it. A string cleared
  // at the bound, or left just below it, loses at least 0.9 % a period of
  // at most 336 samples at the default Timbre, a factor of 9 in 1.2 s: the
  // four strings' mix at full Master (weights adding up to 5.4) is then
  // below 620.
  FiniteWatch written(kStringBoundExponent);
  // Which strings' notes the step plays (bit k for string k), as the last
  // sample left them: each string's gate.
  int32_t held = 0;
  for (int k = 0; k < kStrings; ++k) held |= (trigger[k].gate[1] != 0) << k;
  // In passes of up to kPass samples: the noise and the step clock for the
  // pass, then each string over the whole pass, then the output. Each line
  // still sees its values in sample order, so the results are those of one
  // loop doing it all.
  for (int done = 0; done < count; done += pass.count) {
    pass.count = count - done < kPass ? count - done : kPass;
    int32_t starting = 0;  // the strings whose note starts in some sample
    alignas(16) float mix[kPass];
    if (static_cast<int64_t>(counter) + pass.count < stepPeriod) {
      // No step begins in the pass (the counter stays below the period):
      // its first sample takes the movement of Note since the last one, and
      // every later sample adds |Note - Note| = 0 to it; the step, the
      // strings held and the write to the unused slot stay as they are.
      counter += pass.count;
      change = tick == 1 ? 0 : addNoteChange(change, noteNow, notePrevious);
      index = wrapCount(index, kSteps);
      pattern[kSteps] = noteToRecord;
      for (int i = 0; i < pass.count; ++i) pass.holding[i] = held;
      notePrevious = noteNow;
      tick = 0;
    } else {
      for (int i = 0; i < pass.count; ++i) {
        // Step clock; counter < period <= INT32_MAX, so counter + 1 cannot overflow.
        counter = wrapCount(counter + 1, stepPeriod);
        const int32_t tickNow = counter == 0;
        // Movement of Note since the previous step began.
        change = tick == 1 ? 0 : addNoteChange(change, noteNow, notePrevious);
        // Step 0..14.
        index = wrapCount(index + tickNow, kSteps);
        // A step records when Note moved or rests; otherwise the write goes to
        // the unused slot 15. Written before the read: a recorded note plays at once.
        const bool record = tickNow == 1 && (change > 0 || rest);
        pattern[record ? index : kSteps] = noteToRecord;
        // The played value pattern[index] changes only where a step begins
        // (index moves, or the step records); in between, the strings held
        // stay those of the sample before.
        const int32_t heldBefore = held;
        if (tickNow) held = notesHeld(pattern[index]);
        pass.holding[i] = held;
        starting |= held & ~heldBefore;
        // Every current value becomes the previous one.
        notePrevious = noteNow;
        tick = tickNow;
      }
    }
    // -0 + x is x for every x: the mix starts with the first string's term.
    for (int i = 0; i < pass.count; ++i) mix[i] = -0.0f;
    bool plucked[kStrings];
    bool anyPlucked = false;
    for (int k = 0; k < kStrings; ++k) {
      plucked[k] = trigger[k].burst[1] > 0.0f || ((starting >> k) & 1);
      anyPlucked = anyPlucked || plucked[k];
    }
    if (anyPlucked) {
      for (int i = 0; i < pass.count; ++i) {
        // One noise value per sample, shared by every string fed in it.
        noise = pluck::nextNoise(noise);
        pass.noise[i] = static_cast<float>(static_cast<int32_t>(noise));
      }
    } else {
      noise = pluck::skipNoise(noise, pass.count);  // no string takes any
    }
    // Note 4 + note 1 + 1.08842 note 2 + 1.08842 note 3, in that order.
    for (int k = 0; k < kStrings; ++k) {
      if (plucked[k])
        runString<true>(k, pass, mix, written);
      else
        runString<false>(k, pass, mix, written);
    }
    // Each input sample is read before the output sample of the same index
    // is written: the buffers may be one.
    const Float4 gain4 = splat4(masterGain);
    int i = 0;
    for (; i + 4 <= pass.count; i += 4)
      store4(out + done + i, load4(in + done + i) + gain4 * load4(mix + i));
    for (; i < pass.count; ++i) out[done + i] = in[done + i] + masterGain * mix[i];
    writeIndex += static_cast<uint32_t>(pass.count);
  }
  noiseState[0] = noiseState[1] = noise;
  noteValue[0] = noteValue[1] = notePrevious;
  stepCounter[0] = stepCounter[1] = counter;
  stepTick[0] = stepTick[1] = tick;
  noteChange[0] = noteChange[1] = change;
  stepIndex[0] = stepIndex[1] = index;
  // A Timbre of inf or NaN (or far out of range) makes the loops overflow
  // or feeds them NaN, which they would carry round for good, or ring for
  // seconds at levels no sound reaches: the strings fall silent instead, as
  // after instanceInit, and the loop plays on. Each string output is read
  // from its line, so watching what the block wrote is enough.
  if (!written.allSound()) clearStrings();
}

}  // namespace zelta
