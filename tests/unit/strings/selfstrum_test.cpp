// Selfstrum: a 15-step loop recorded from "Note" plucks four strings. The
// player below runs one sample per block (so a control change can land on
// any sample) and notes every pluck through the strings' burst countdowns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "processors/strings/Selfstrum.h"
#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

constexpr long kPeriod = 3675;  // samples per step at 44100 Hz and "Rate" 360
constexpr int kReadOffset[5] = {0, 336, 299, 266, 224};  // by note

// The sample in which the k-th step boundary falls (k = 1, 2, ...): the
// clock first wraps after kPeriod - 1 samples. Boundary k starts step k mod 15.
constexpr long boundary(long k, long period = kPeriod) { return period - 1 + (k - 1) * period; }

struct Player : Rig<Selfstrum> {
  float* master = &control("Master");
  float* note = &control("Note");
  float* rate = &control("Rate");
  float* timbre = &control("Timbre");
  long now = 0;                            // samples played
  std::vector<std::pair<long, int>> plucks;  // (sample, note) of every pluck
  std::array<long, 5> fed{};               // per note: samples fed with noise
  std::vector<float> output;

  explicit Player(int sampleRate = 44100) : Rig(sampleRate) {}

  // Plays until sample `end` (exclusive) on a constant input.
  void playTo(long end, float input = 0.0f) {
    for (; now < end; ++now) {
      float in = input, out = 0.0f;
      float* ins = &in;
      float* outs = &out;
      processor->compute(1, &ins, &outs);
      output.push_back(out);
      for (int k = 1; k <= 4; ++k) {
        const float burst = processor->burstLevel(k);
        if (burst > last[k]) plucks.emplace_back(now, k);  // only an onset raises it
        if (burst > 0.0f) ++fed[k];
        last[k] = burst;
      }
    }
  }

  std::vector<long> plucksOf(int k) const {
    std::vector<long> at;
    for (const auto& p : plucks)
      if (p.second == k) at.push_back(p.first);
    return at;
  }

 private:
  std::array<float, 5> last{};
};

using Samples = std::vector<long>;

}  // namespace

TEST(Selfstrum, DeclaresFourSlidersAndOneInputAndOutput) {
  Rig<Selfstrum> rig(44100, "Selfstrum");
  const std::vector<std::string> expected = {
      "vbox 0x00",
      "declare QEV PARAMETER_D", "hslider Master 0 0 1 0.01",
      "declare QEV PARAMETER_A", "hslider Note 0 0 4 1",
      "declare QEV PARAMETER_B", "hslider Rate 360 120 640 1",
      "declare QEV PARAMETER_C", "hslider Timbre 0 0 1 0.01",
      "close",
  };
  EXPECT_EQ(rig.registry.calls, expected);
  EXPECT_TRUE(rig.registry.declaresPrecedeTheirControl())
      << "a declare names another control's cell";
  ASSERT_EQ(rig.registry.elementCount, 4);
  EXPECT_EQ(*rig.registry.elements[2].cell, 360.0f) << "Rate default";
  EXPECT_EQ(rig.paths()[0], "/Selfstrum/Master");
  EXPECT_EQ(rig.paths()[3], "/Selfstrum/Timbre");

  Selfstrum& strum = *rig.processor;
  EXPECT_EQ(strum.getNumInputs(), 1);
  EXPECT_EQ(strum.getNumOutputs(), 1);
  EXPECT_EQ(strum.getInputRate(0), 1);
  EXPECT_EQ(strum.getOutputRate(0), 1);
  for (int channel : {-1, 1}) {
    EXPECT_EQ(strum.getInputRate(channel), -1) << channel;
    EXPECT_EQ(strum.getOutputRate(channel), -1) << channel;
  }
}

TEST(Selfstrum, StepClockFollowsRateAndTheSamplingRate) {
  struct Case {
    int sampleRate;
    float rate;
    long period;
  };
  const Case cases[] = {
      {44100, 360, 3675}, {48000, 360, 4000},  {96000, 640, 4500},
      {44100, 640, 2067}, {44100, 120, 11025}, {250000, 360, 16000},  // rate clamped to 192000
  };
  for (const Case& c : cases) {
    Player p(c.sampleRate);
    *p.rate = c.rate;
    *p.note = 1.0f;  // recorded at the first boundary, replayed 15 steps later
    p.playTo(boundary(16, c.period) + 10);
    EXPECT_EQ(p.plucksOf(1), (Samples{boundary(1, c.period), boundary(16, c.period)}))
        << "Rate " << c.rate << " at " << c.sampleRate << " Hz";
    EXPECT_EQ(p.plucks.size(), 2u);
  }
}

TEST(Selfstrum, ARateChangeKeepsTheClockRunning) {
  // After 1000 samples the counter stands at 1000; the next count is taken
  // modulo the new period.
  struct Case {
    float rate;
    long firstBoundary;
  };
  for (const Case& c : {Case{720, 1836}, Case{3600, 1100}}) {
    Player p;
    *p.note = 1.0f;
    p.playTo(1000);
    *p.rate = c.rate;
    p.playTo(4000);
    ASSERT_FALSE(p.plucksOf(1).empty()) << "Rate " << c.rate;
    EXPECT_EQ(p.plucksOf(1)[0], c.firstBoundary) << "Rate " << c.rate;
  }
}

TEST(Selfstrum, RecordsIntoTheNextStepAndReplaysItEveryFifteenSteps) {
  Player p;
  p.playTo(1000);
  *p.note = 2.0f;
  p.playTo(boundary(5) + 100);
  *p.note = 3.0f;
  p.playTo(boundary(31) + 10);
  EXPECT_EQ(p.plucksOf(2), (Samples{boundary(1), boundary(16), boundary(31)}));
  EXPECT_EQ(p.plucksOf(3), (Samples{boundary(6), boundary(21)}));
  EXPECT_EQ(p.plucks.size(), 5u) << "holding Note changed the loop";
}

TEST(Selfstrum, AChangeInTheSampleAfterABoundaryIsNotCounted) {
  struct Case {
    long changeAt;
    Samples plucks;
  };
  const Case cases[] = {
      {kPeriod, {}},  // boundary 1 falls in sample kPeriod - 1
      {kPeriod + 1, {boundary(2), boundary(17)}},
  };
  for (const Case& c : cases) {
    Player p;
    p.playTo(c.changeAt);
    *p.note = 2.0f;
    p.playTo(boundary(17) + 10);
    EXPECT_EQ(p.plucksOf(2), c.plucks) << "Note changed in sample " << c.changeAt;
  }
}

TEST(Selfstrum, ANoteHeldByTwoStepsPlucksOnce) {
  Player p;
  *p.note = 3.0f;              // recorded at boundary 1
  p.playTo(boundary(1) + 100);
  *p.note = 4.0f;              // moved away and back within step 1:
  p.playTo(boundary(1) + 200);
  *p.note = 3.0f;              // step 2 records 3 as well
  p.playTo(boundary(17) + 10);
  EXPECT_EQ(p.plucksOf(3), (Samples{boundary(1), boundary(16)}));
  EXPECT_TRUE(p.plucksOf(4).empty()) << "a note never held at a boundary was played";
}

TEST(Selfstrum, ANewNoteOverwritesAStepAndARestErasesTheLoop) {
  // Note 2 sits in step 1 and note 3 in step 6; Note is then set during
  // step 0 of the next pass.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    int played;  // note plucked where step 1 comes round again, 0 for none
    bool rest;   // every step erased
  };
  const Case cases[] = {
      {3, 2, false},                                   // unchanged: step 1 keeps its note
      {2, 2, false},   {4.5f, 4, false}, {1.9f, 1, false},  // truncated toward zero
      {7, 0, false},   {1e10f, 0, false},              // recorded; no string plays them
      {0, 0, true},    {-3, 0, true},    {0.7f, 0, true}, {nan, 0, true}, {-1e30f, 0, true},
  };
  for (const Case& c : cases) {
    Player p;
    p.playTo(1000);
    *p.note = 2.0f;
    p.playTo(boundary(5) + 100);
    *p.note = 3.0f;
    p.playTo(boundary(15) + 10);
    *p.note = c.value;
    p.playTo(boundary(31) + 10);
    Samples expected[5];
    expected[2] = {boundary(1)};
    expected[3] = {boundary(6)};
    if (!c.rest) expected[3].push_back(boundary(21));
    if (c.played) {
      expected[c.played].push_back(boundary(16));
      expected[c.played].push_back(boundary(31));
    }
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(p.plucksOf(k), expected[k]) << "Note " << c.value << ", plucks of note " << k;
  }
}

TEST(Selfstrum, NoteLeftAtZeroPlaysOnlyRests) {
  Player p;
  *p.master = 1.0f;
  p.playTo(boundary(16) + 10);
  EXPECT_TRUE(p.plucks.empty());
  for (float y : p.output) ASSERT_EQ(y, 0.0f);
}

TEST(Selfstrum, APluckFeedsNoiseForAboutOnePeriodOfItsNote) {
  Player p;
  *p.note = 1.0f;
  for (int k = 2; k <= 4; ++k) {
    p.playTo(boundary(k - 1) + 100);
    *p.note = static_cast<float>(k);  // note k goes into step k
  }
  p.playTo(boundary(15));
  ASSERT_EQ(p.plucks.size(), 4u);
  const long length[5] = {0, 338, 301, 268, 226};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(p.fed[k], length[k]) << "note " << k;
}

TEST(Selfstrum, MasterAddsTheStringsToTheInput) {
  Player quiet;  // Master 0: the input passes untouched while strings play
  *quiet.note = 1.0f;
  quiet.playTo(20000, 0.25f);
  ASSERT_FALSE(quiet.plucks.empty());
  for (float y : quiet.output) ASSERT_EQ(y, 0.25f);

  Player loud;
  *loud.master = 1.0f;
  *loud.note = 1.0f;
  loud.playTo(20000);
  long first = -1;
  for (long n = 0; n < 20000 && first < 0; ++n)
    if (loud.output[n] != 0.0f) first = n;
  EXPECT_EQ(first, boundary(1) + kReadOffset[1]) << "the string sounds D samples after its pluck";
}

TEST(Selfstrum, TheSoundFallsAbout60DbIn4SecondsAndTimbreKeepsTheHighs) {
  // RMS and the RMS of the first difference (a measure of the highs) of the
  // note-1 string, over 0.2 s windows starting 0.5 s and 4.5 s after its
  // pluck, and the lag at which it best repeats itself.
  auto measure = [](float timbre, double* fall, double* brightness, int* period) {
    Player p;
    *p.master = 1.0f;
    *p.timbre = timbre;
    *p.note = 1.0f;
    *p.rate = 1.0f;  // one step of 15 minutes: a single pluck
    const long start = boundary(1, 1323000) + kReadOffset[1];
    p.playTo(start + 5 * 44100);
    auto rms = [&](long from, bool difference) {
      double sum = 0;
      for (long n = from; n < from + 8820; ++n) {
        const double v = difference ? p.output[n] - p.output[n - 1] : p.output[n];
        sum += v * v;
      }
      return std::sqrt(sum / 8820);
    };
    *fall = 20 * std::log10(rms(start + 4 * 44100 + 22050, false) / rms(start + 22050, false));
    *brightness = rms(start + 22050, true) / rms(start + 22050, false);
    double bestScore = -1;
    for (int lag = 300; lag <= 400; ++lag) {
      double score = 0;
      for (long n = start + 22050; n < start + 30870; ++n) score += p.output[n] * p.output[n + lag];
      if (score > bestScore) bestScore = score, *period = lag;
    }
  };
  double darkFall, darkHighs, brightFall, brightHighs;
  int darkPeriod, brightPeriod;
  measure(0.0f, &darkFall, &darkHighs, &darkPeriod);
  measure(1.0f, &brightFall, &brightHighs, &brightPeriod);
  // The loop delay: D + 1.5 samples through the average, D + 1 from the last output alone.
  EXPECT_GE(darkPeriod, kReadOffset[1] + 1);
  EXPECT_LE(darkPeriod, kReadOffset[1] + 2);
  EXPECT_EQ(brightPeriod, kReadOffset[1] + 1);
  // Timbre 1 loses the same share of every partial per pass; Timbre 0 also
  // damps the highs, so the early sound falls faster.
  EXPECT_NEAR(brightFall, -60, 1.5) << "Timbre 1";
  EXPECT_LT(darkFall, -60) << "Timbre 0";
  EXPECT_GT(darkFall, -70) << "Timbre 0";
  EXPECT_GT(brightHighs, 4 * darkHighs) << "Timbre 1 should keep the high partials";
}

TEST(Selfstrum, UnusableRatesGiveOneSampleStepsOrAStoppedClock) {
  // The step period is 30 s of samples over Rate, truncated, and at least one
  // sample; a quotient beyond int32 saturates, which all but stops the clock.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int sampleRate;
    float rate;
    bool oneSampleSteps;  // else no step boundary for 2^31 - 1 samples
  };
  const Case cases[] = {
      {44100, 1323001, true}, {44100, 1e30f, true}, {44100, inf, true},
      {44100, -360, true},    {44100, -inf, true},  {44100, -0.0f, true},
      {44100, nan, true},     {1, 360, true},  // 30 samples over 360: less than one
      {44100, 0.0f, false},   {44100, 1e-30f, false},
  };
  for (const Case& c : cases) {
    Player p(c.sampleRate);
    *p.rate = c.rate;
    *p.note = 1.0f;
    p.playTo(100);
    // One-sample steps: the note recorded in the first sample comes round every 15.
    const Samples expected = c.oneSampleSteps ? Samples{0, 15, 30, 45, 60, 75, 90} : Samples{};
    EXPECT_EQ(p.plucksOf(1), expected) << "Rate " << c.rate << " at " << c.sampleRate << " Hz";
  }
}

TEST(Selfstrum, ExtremeNoteMovesStillCountAsAChange) {
  // Note swung between +-2e9 for a whole step moves it far beyond int32; the
  // step must still see a change and record (a note that plays nothing).
  Player p;
  *p.note = 1.0f;
  p.playTo(boundary(15) + 10);
  for (int swing = 0; p.now < boundary(16) - 64; ++swing) {
    *p.note = swing % 2 ? -2e9f : 2e9f;
    p.playTo(p.now + 64);
  }
  *p.note = 2e9f;
  p.playTo(boundary(31) + 10);
  EXPECT_EQ(p.plucksOf(1), (Samples{boundary(1)})) << "the swing was not recorded";

  // Every other value a message can set, block after block (the sanitizer
  // build checks the conversions and sums).
  const float inf = std::numeric_limits<float>::infinity();
  for (float value : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f, 1.0f}) {
    *p.note = value;
    p.playTo(p.now + 64);
  }
  EXPECT_EQ(p.plucksOf(1).size(), 1u);
}

// A Timbre of inf or NaN (or far out of range) feeds the string loops NaN
// or makes them overflow, which they would carry round for good. The
// strings fall silent instead and the loop plays on: with Timbre back, the
// output is finite again from the next block on and the next plucks sound.
TEST(Selfstrum, StringsThatTookInfOrNaNFallSilentAndTheLoopPlaysOn) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f}) {
    Player p;
    *p.master = 1.0f;
    *p.note = 1.0f;
    *p.rate = 5000.0f;  // steps of 264 samples
    p.playTo(3000);
    *p.timbre = value;
    p.playTo(6000);
    *p.timbre = 0.0f;
    const std::size_t pluckedBefore = p.plucks.size();
    p.playTo(12000);
    double energy = 0.0;
    for (long n = 6001; n < 12000; ++n) {
      ASSERT_TRUE(std::isfinite(p.output[n])) << "Timbre " << value << ": sample " << n;
      energy += p.output[n] * p.output[n];
    }
    EXPECT_GT(p.plucks.size(), pluckedBefore) << "Timbre " << value << ": the loop stopped";
    EXPECT_GT(energy, 1.0) << "Timbre " << value << ": the strings stayed silent";
  }
}

TEST(Selfstrum, EmptyBlockChangesNothingAndInitStartsAfresh) {
  Player used;
  *used.note = 2.0f;
  used.playTo(boundary(2));
  used.expectIdleBlocksChangeNothing({0, -1});

  used.processor->init(44100);
  Player fresh;
  EXPECT_TRUE(used.bytes() == fresh.bytes()) << "init left state behind";
}

TEST(Selfstrum, SharedBuffersAndAWrappingWritePositionChangeNothing) {
  std::vector<float> input(30000);
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = 0.1f * std::sin(0.01f * n);
  std::vector<float> results[3];
  for (int variant = 0; variant < 3; ++variant) {
    Player p;
    *p.master = 0.8f;
    *p.note = 3.0f;
    *p.rate = 5000.0f;  // steps of 264 samples
    if (variant == 2) p.processor->setWriteIndex(0xFFFFFFFFu - 10000);
    results[variant] = variant == 1 ? p.runInPlace(input, 100) : p.run(input, 100);
  }
  ASSERT_NE(results[0], input) << "no string sounded";
  EXPECT_EQ(results[1], results[0]) << "input and output in one buffer";
  EXPECT_EQ(results[2], results[0]) << "glitch where the write position wraps";
}
