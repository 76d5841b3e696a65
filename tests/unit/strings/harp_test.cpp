// Lyrion and Harp: eight strings strummed by the smoothed "Hand" position.
// Most tests silence the feedback ("Attenuation" 1, so a string's output is
// exactly its excitation, D samples late) to see each pluck on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "processors/strings/Harp.h"
#include "processors/strings/Lyrion.h"
#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

constexpr int kReadOffset[8] = {99, 86, 74, 65, 56, 49, 42, 36};
constexpr int kBurstLength[8] = {101, 88, 76, 67, 58, 51, 44, 38};
constexpr float kGain0[8] = {0.968246f, 0.901388f, 0.829156f, 0.75f,
                             0.661438f, 0.559017f, 0.433013f, 0.25f};

using StringTrace = std::vector<std::array<float, 8>>;

template <class Instrument>
struct Strummer : Rig<Instrument> {
  using Rig<Instrument>::processor;
  float* attenuation = &this->control("Attenuation");
  float* hand = &this->control("Hand");
  float* level = &this->control("Level");
  std::vector<float> out0, out1;  // everything played so far

  explicit Strummer(int rate = 44100) : Rig<Instrument>(rate) {}

  // Feedback off, full level: each string outputs just its noise burst.
  Strummer& dry() {
    *attenuation = 1.0f;
    *level = 1.0f;
    return *this;
  }

  // count samples in blocks of `block`, appended to out0 and out1.
  void run(int count, int block = 64) {
    const std::vector<Signal> played = this->play(count, block);
    out0.insert(out0.end(), played[0].begin(), played[0].end());
    out1.insert(out1.end(), played[1].begin(), played[1].end());
  }

  // One sample per block, with every string's value after each sample.
  StringTrace trace(int count) {
    StringTrace values;
    for (int n = 0; n < count; ++n) {
      run(1, 1);
      std::array<float, 8> now;
      for (int i = 0; i < 8; ++i) now[i] = processor->stringValue(i);
      values.push_back(now);
    }
    return values;
  }

  // The hand set to `first` for one sample, then to `then` for `count` more.
  StringTrace traceMove(float first, float then, int count) {
    *hand = first;
    StringTrace values = trace(1);
    *hand = then;
    const StringTrace rest = trace(count);
    values.insert(values.end(), rest.begin(), rest.end());
    return values;
  }
};

// Where a string sounds in a trace: first sample and number of samples.
struct Sounding {
  int first = -1;
  int samples = 0;
  bool contiguous = true;
};

Sounding soundingOf(const StringTrace& trace, int string) {
  Sounding s;
  int last = -1;
  for (int n = 0; n < static_cast<int>(trace.size()); ++n) {
    if (trace[n][string] == 0.0f) continue;
    if (s.first < 0) s.first = n;
    if (last >= 0 && last != n - 1) s.contiguous = false;
    last = n;
    ++s.samples;
  }
  return s;
}

bool allZero(const std::vector<float>& v, std::size_t from = 0) {
  for (std::size_t n = from; n < v.size(); ++n)
    if (v[n] != 0.0f) return false;
  return true;
}

}  // namespace

template <class T>
class HarpNames : public ::testing::Test {};
using Both = ::testing::Types<Lyrion, Harp>;
TYPED_TEST_SUITE(HarpNames, Both);

TYPED_TEST(HarpNames, DeclaresThreeSlidersWithTheirMetadataInOrder) {
  Rig<TypeParam> rig;
  const std::vector<std::string> expected = {
      "vbox 0x00",
      "declare QEV PARAMETER_B",
      "declare osc /1/fader3",
      "hslider Attenuation 0.005 0 0.01 0.001",
      "declare QEV PARAMETER_C",
      "declare osc /accxyz/1 -10 10",
      "hslider Hand 0 0 1 0.01",
      "declare QEV PARAMETER_A",
      "declare osc /accxyz/0 -10 10",
      "declare unit f",
      "hslider Level 0.5 0 1 0.01",
      "close",
  };
  EXPECT_EQ(rig.registry.calls, expected);
  EXPECT_TRUE(rig.registry.declaresPrecedeTheirControl())
      << "a declare names another control's cell";
  ASSERT_EQ(rig.registry.elementCount, 3);
  EXPECT_EQ(*rig.registry.elements[0].cell, 0.005f);
  EXPECT_EQ(*rig.registry.elements[1].cell, 0.0f);
  EXPECT_EQ(*rig.registry.elements[2].cell, 0.5f);

  auto& harp = rig.processor;
  EXPECT_EQ(harp->getNumInputs(), 0);
  EXPECT_EQ(harp->getNumOutputs(), 2);
  for (int channel : {-1, 0, 1, 2}) EXPECT_EQ(harp->getInputRate(channel), -1) << channel;
  EXPECT_EQ(harp->getOutputRate(0), 1);
  EXPECT_EQ(harp->getOutputRate(1), 1);
  EXPECT_EQ(harp->getOutputRate(2), -1);
  EXPECT_EQ(harp->getOutputRate(-1), -1);
}

TEST(StrummedHarp, RegistryPathsCarryTheInstrumentName) {
  for (const char* name : {"Lyrion", "Harp"}) {
    Rig<Harp> harp(44100, name);
    const std::string box = std::string("/") + name;
    EXPECT_EQ(harp.paths(),
              (std::vector<std::string>{box + "/Attenuation", box + "/Hand", box + "/Level"}));
  }
}

TEST(StrummedHarp, JumpUpPlucksEveryStringOnceInItsSampleWithItsBurst) {
  // Counted from the jump, the first sample of the block that sees it = 1.
  const int pluckSample[8] = {1, 2, 4, 6, 8, 12, 16, 27};
  Strummer<Lyrion> s;
  s.dry().run(640);  // resting at 0
  *s.hand = 1.0f;
  const StringTrace trace = s.trace(400);
  for (int i = 0; i < 8; ++i) {
    const Sounding sound = soundingOf(trace, i);
    ASSERT_GE(sound.first, 0) << "string " << i << " was never plucked";
    EXPECT_EQ(sound.first - kReadOffset[i] + 1, pluckSample[i]) << "string " << i;
    EXPECT_EQ(sound.samples, kBurstLength[i]) << "burst of string " << i;
    EXPECT_TRUE(sound.contiguous) << "string " << i << " was plucked twice";
  }
}

TEST(StrummedHarp, JumpDownPlucksFromTheTopInTheSameSamples) {
  const int pluckSample[8] = {1, 2, 4, 6, 8, 12, 16, 27};  // strings 7, 6, ..., 0
  Strummer<Lyrion> s;
  s.dry().run(640);
  *s.hand = 1.0f;
  s.run(8000);  // settled near 1, every string quiet again
  ASSERT_TRUE(allZero(s.out0, 7000));
  *s.hand = 0.0f;
  const StringTrace trace = s.trace(400);
  for (int k = 0; k < 8; ++k) {
    const int i = 7 - k;
    const Sounding sound = soundingOf(trace, i);
    ASSERT_GE(sound.first, 0) << "string " << i << " was never plucked";
    EXPECT_EQ(sound.first - kReadOffset[i] + 1, pluckSample[k]) << "string " << i;
    // A second pluck starts from the first burst's small negative remainder.
    EXPECT_GE(sound.samples, kBurstLength[i] - 1) << "second burst of string " << i;
    EXPECT_LE(sound.samples, kBurstLength[i]) << "second burst of string " << i;
  }
}

TEST(StrummedHarp, StringsPluckedTogetherGetTheSameNoise) {
  Strummer<Lyrion> s;
  s.dry().run(640);
  // 0 -> 0.2 in one sample crosses strings 0 and 1 together; then hold between 1 and 2.
  const StringTrace trace = s.traceMove(2.0f, 0.25f, 400);
  const Sounding low = soundingOf(trace, 0), high = soundingOf(trace, 1);
  ASSERT_EQ(low.first, kReadOffset[0]);
  ASSERT_EQ(high.first, kReadOffset[1]);
  for (int k = 0; k < kBurstLength[1]; ++k)
    ASSERT_EQ(trace[low.first + k][0], trace[high.first + k][1]) << "noise sample " << k;
  for (int i = 2; i < 8; ++i) EXPECT_EQ(soundingOf(trace, i).samples, 0) << "string " << i;
}

TEST(StrummedHarp, AStringReachesBothOutputsWithItsPan) {
  Strummer<Lyrion> s;
  s.dry();
  *s.hand = 0.1f;  // the smoothed position crosses string 0 alone, in sample 10
  s.run(2000);
  int first = -1, samples = 0;
  for (int n = 0; n < 2000; ++n) {
    if (s.out0[n] == 0.0f) {
      EXPECT_EQ(s.out1[n], 0.0f) << n;
      continue;
    }
    if (first < 0) first = n;
    ++samples;
    EXPECT_NEAR(s.out1[n] / s.out0[n], 0.25f / 0.968246f, 1e-6f) << n;
  }
  EXPECT_EQ(first, 9 + kReadOffset[0]);
  EXPECT_EQ(samples, kBurstLength[0]);
}

TEST(StrummedHarp, EachStringRingsAtItsLoopDelay) {
  // Default attenuation: after a strum every string keeps sounding with a
  // period of D + 1.5 samples.
  Strummer<Lyrion> s;
  *s.level = 1.0f;
  *s.hand = 1.0f;
  const StringTrace trace = s.trace(6000);
  for (int i = 0; i < 8; ++i) {
    int best = 0;
    double bestScore = -1;
    for (int lag = 20; lag <= 150; ++lag) {
      double score = 0;
      for (int n = 1000; n < 5000; ++n) score += trace[n][i] * trace[n + lag][i];
      if (score > bestScore) bestScore = score, best = lag;
    }
    EXPECT_GE(best, kReadOffset[i] + 1) << "string " << i;
    EXPECT_LE(best, kReadOffset[i] + 2) << "string " << i;
  }
}

TEST(StrummedHarp, SilentUntilTheHandMovesAndAfterItSettles) {
  Strummer<Lyrion> untouched;
  untouched.run(5000);
  EXPECT_TRUE(allZero(untouched.out0) && allZero(untouched.out1)) << "default Hand made sound";

  Strummer<Lyrion> muted;
  *muted.level = 0.0f;
  *muted.hand = 1.0f;
  muted.run(5000);
  EXPECT_TRUE(allZero(muted.out0) && allZero(muted.out1)) << "Level 0 fed noise";

  Strummer<Lyrion> held;
  held.dry();
  *held.hand = 0.5f;
  held.run(20000);
  EXPECT_FALSE(allZero(held.out0)) << "the move to 0.5 plucked nothing";
  EXPECT_TRUE(allZero(held.out0, 2000)) << "a held hand plucked again";
}

TEST(StrummedHarp, APositionExactlyOnAStringNeverPlucksIt) {
  Strummer<Lyrion> s;
  s.dry().run(640);
  // Hand 0.625: the smoothed position goes 0 -> 0.0625 exactly, string 0's
  // place; then Hand 0.125 takes it on past it, short of string 1.
  const StringTrace trace = s.traceMove(0.625f, 0.125f, 2000);
  EXPECT_EQ(soundingOf(trace, 0).samples, 0) << "landing on or leaving the string plucked it";
  EXPECT_TRUE(allZero(s.out0));
}

TEST(StrummedHarp, HarpAndLyrionPlayAlikeAtAnyRateAndWritePosition) {
  auto strum = [](auto& s) {
    *s.attenuation = 0.0f;
    for (float hand : {1.0f, 0.3f, 0.0f, 0.8f}) {
      *s.hand = hand;
      s.run(3000, 37);
    }
  };
  Strummer<Lyrion> reference;
  strum(reference);
  ASSERT_FALSE(allZero(reference.out0));

  Strummer<Harp> harp;
  strum(harp);
  EXPECT_EQ(harp.out0, reference.out0);
  EXPECT_EQ(harp.out1, reference.out1);
  for (int rate : {1, 48000, 96000, 500000}) {
    Strummer<Lyrion> other(rate);
    strum(other);
    EXPECT_EQ(other.out0, reference.out0) << "at " << rate << " Hz";
  }
  Strummer<Lyrion> late;
  late.processor->setWriteIndex(0xFFFFFFFFu - 5000);
  strum(late);
  EXPECT_EQ(late.out0, reference.out0) << "glitch where the write position wraps";
  EXPECT_EQ(late.out1, reference.out1) << "glitch where the write position wraps";
}

TEST(StrummedHarp, EmptyBlockChangesNothingAndInitStartsAfresh) {
  Strummer<Lyrion> used;
  *used.hand = 0.7f;
  used.run(1000);
  used.expectIdleBlocksChangeNothing({0, -3});

  used.processor->init(44100);
  Strummer<Lyrion> fresh;
  EXPECT_TRUE(used.bytes() == fresh.bytes()) << "init left state behind";
}

TEST(StrummedHarp, AnyControlValueIsSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float value : {nan, inf, -inf, 1e30f, -1e30f, -1.0f, 3e9f}) {
    for (int control = 0; control < 3; ++control) {
      Strummer<Lyrion> s;
      *s.hand = 1.0f;
      *s.registry.elements[control].cell = value;
      s.run(500);
      EXPECT_EQ(s.out0.size(), 500u);
    }
  }
}

// An Attenuation or Level far out of range, inf or NaN, makes the string
// loops overflow or feeds them NaN, which they would carry round for good.
// The strings fall silent instead: with the controls back, the next strum
// sounds exactly as on a twin that never saw the abuse. (Both play with the
// feedback off, so that the twin's strings are quiet again by then.)
TEST(StrummedHarp, StringsThatTookInfOrNaNFallSilentAndPlayAgain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int control;  // element index: Attenuation 0, Level 2
    float value;
  };
  const Case cases[] = {{0, nan}, {0, inf}, {0, -inf}, {0, 1e30f}, {0, -FLT_MAX},
                        {2, nan}, {2, inf}, {2, -inf}, {2, 1e30f}, {2, -FLT_MAX}};
  for (const Case& c : cases) {
    Strummer<Lyrion> abused, twin;
    float* cell = abused.registry.elements[c.control].cell;
    for (Strummer<Lyrion>* s : {&abused, &twin}) s->dry().run(640);
    // A strum during the abuse, so that the loops have something to blow up.
    const float kept = *cell;
    *cell = c.value;
    for (Strummer<Lyrion>* s : {&abused, &twin}) {
      *s->hand = 1.0f;
      s->run(4480);
    }
    *cell = kept;
    for (Strummer<Lyrion>* s : {&abused, &twin}) {
      s->run(640);  // the twin's last burst rings out
      *s->hand = 0.0f;
      s->run(4480);
    }
    const std::vector<float> got(abused.out0.end() - 5120, abused.out0.end());
    const std::vector<float> expected(twin.out0.end() - 5120, twin.out0.end());
    EXPECT_FALSE(allZero(expected));
    EXPECT_EQ(got, expected) << abused.registry.elements[c.control].path << " = " << c.value;
  }
}

// A Hand of inf or NaN leaves the smoothed hand position inf or NaN, where
// no string is ever crossed again. With Hand back, a move from 0 to 1
// plucks every string again.
TEST(StrummedHarp, TheHandCrossesTheStringsAgainAfterInfOrNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float value : {nan, inf, -inf}) {
    Strummer<Lyrion> s;
    s.dry();
    *s.hand = value;
    s.run(640);
    *s.hand = 0.0f;
    s.run(640);
    *s.hand = 1.0f;
    const StringTrace trace = s.trace(400);
    // The move to inf may have plucked already: a second burst may be one
    // sample shorter.
    for (int i = 0; i < 8; ++i)
      EXPECT_GE(soundingOf(trace, i).samples, kBurstLength[i] - 1)
          << "Hand " << value << ": string " << i << " was not plucked again";
  }
}
