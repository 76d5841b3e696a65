// Roomwash: the reverb's impulse response, dry/wet mix, silence, and the
// shared write position wrapping around 2^32.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "tests/unit/support/flush_to_zero.h"
#include "core/blocks/Widths.h"
#include "processors/reverb/Roomwash.h"
#include "tests/unit/support/rig.h"

using namespace zelta;

namespace {

struct Reverb : Rig<Roomwash> {
  float* damp = &control("Damp");
  float* dryWet = &control("Dry-Wet");
  float* roomSize = &control("Room-Size");
};

// A decaying noisy burst: broadband, then silence.
std::vector<float> burst(std::size_t length, std::size_t sounding = 2000) {
  std::vector<float> signal(length, 0.0f);
  uint32_t noise = 12345;
  for (std::size_t i = 0; i < sounding && i < length; ++i) {
    noise = noise * 1103515245u + 12345u;
    signal[i] = (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f) *
                std::exp(-static_cast<float>(i) / 400.0f);
  }
  return signal;
}

double energy(const std::vector<float>& signal, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(signal[i]) * signal[i];
  return sum;
}

}  // namespace

TEST(Roomwash, ControlsMetadataAndPins) {
  Reverb r;
  const std::vector<std::string> expected = {
      "vbox Freeverb",
      "declare QEV PARAMETER_B", "hslider Damp 0.5 0 1 0.025",
      "declare QEV PARAMETER_D", "hslider Dry/Wet 0.3333 0 1 0.025",
      "declare QEV PARAMETER_A", "hslider Room Size 0.5 0 1 0.025",
      "close"};
  EXPECT_EQ(r.registry.calls, expected);
  expectControls(r.registry, {{"/Freeverb/Damp", kHorizontalSlider, 0.5f, 0, 1, 0.025f},
                              {"/Freeverb/Dry-Wet", kHorizontalSlider, 0.3333f, 0, 1, 0.025f},
                              {"/Freeverb/Room-Size", kHorizontalSlider, 0.5f, 0, 1, 0.025f}});
  EXPECT_EQ(r.processor->getNumInputs(), 1);
  EXPECT_EQ(r.processor->getNumOutputs(), 1);
  EXPECT_EQ(r.processor->getInputRate(0), 1);
  EXPECT_EQ(r.processor->getInputRate(-1), -1);
  EXPECT_EQ(r.processor->getOutputRate(0), 1);
  EXPECT_EQ(r.processor->getOutputRate(1), -1);
}

TEST(Roomwash, ImpulseGivesTheDryPartThenTheFirstCombEchoes) {
  // Before the first all-pass echo (comb 0 + stage 3: 1116 + 226 = 1342) only
  // the direct comb echoes at 1116, 1188 and 1277 reach the output.
  for (float g : {0.3333f, 0.0f, 0.25f, 0.5f, 1.0f}) {
    Reverb r;
    *r.dryWet = g;
    const std::vector<float> out = r.run(impulse(1342));
    EXPECT_EQ(out[0], 1.0f - g) << "dry part at Dry/Wet " << g;
    for (std::size_t i = 1; i < out.size(); ++i) {
      const bool echo = i == 1116 || i == 1188 || i == 1277;
      ASSERT_EQ(out[i], echo ? 0.015f * g : 0.0f)
          << "sample " << i << " at Dry/Wet " << g << (echo ? ": echo" : ": expected 0");
    }
  }
}

TEST(Roomwash, DryWetZeroPassesTheInputAndKeepsTheTail) {
  Reverb r;
  *r.dryWet = 0;
  std::vector<float> input = burst(4000);
  EXPECT_EQ(r.run(input), input) << "Dry/Wet 0 must pass the input unchanged";
  *r.dryWet = 1;
  const std::vector<float> tail = r.run(std::vector<float>(2000));
  EXPECT_GT(energy(tail, 0, tail.size()), 1e-6) << "the reverb did not run while dry";
}

TEST(Roomwash, SilenceGivesExactSilence) {
  const struct {
    float damp, dryWet, roomSize;
  } cases[] = {{0.5f, 0.3333f, 0.5f}, {0, 1, 1}, {1, 1, 0}, {-3, 7, 40}, {1e30f, -1e30f, 1e30f}};
  for (const auto& k : cases) {
    Reverb r;
    *r.damp = k.damp;
    *r.dryWet = k.dryWet;
    *r.roomSize = k.roomSize;
    const std::vector<float> out = r.run(std::vector<float>(6000));
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], 0.0f) << "sample " << i << " with damp " << k.damp << ", dry/wet "
                              << k.dryWet << ", room " << k.roomSize;
  }
}

TEST(Roomwash, LargerRoomsRingLongerAndEveryTailDecays) {
  double previous = 0;
  for (float room : {0.0f, 0.5f, 1.0f}) {
    Reverb r;
    *r.dryWet = 1;
    *r.roomSize = room;
    *r.damp = 0;
    const std::vector<float> out = r.run(burst(88200));
    const double early = energy(out, 4410, 22050);
    const double late = energy(out, 66150, 88200);
    EXPECT_GT(late, previous) << "Room Size " << room << " does not ring longer";
    EXPECT_LT(late, 0.5 * early) << "the tail at Room Size " << room << " does not decay";
    previous = late;
  }
}

TEST(Roomwash, WritePositionWrapsAround2To32WithoutAGlitch) {
  // Start so that the wrap falls while echoes are still in every line.
  const std::vector<float> input = burst(8000);
  const std::vector<float> fresh = Reverb().run(input);
  for (uint32_t start : {0xFFFFFFFFu - 1500u, 0xFFFFFFFFu, 0x80000000u}) {
    Reverb late;
    late.processor->setWriteIndex(start);
    EXPECT_EQ(late.run(input), fresh) << "starting at write position " << start;
  }
}

TEST(Roomwash, BlockSizeAndSharedBuffersDoNotChangeTheOutput) {
  expectBlockingChangesNothing<Reverb>(burst(5000));
}

TEST(Roomwash, EmptyBlockChangesNothingAndInitResets) {
  Reverb r;
  const std::vector<float> input = burst(3000);
  const std::vector<float> fresh = Reverb().run(input);
  r.run(input);
  r.expectIdleBlocksChangeNothing({0, -1});

  *r.dryWet = 1;
  *r.roomSize = 0.9f;
  *r.damp = 0.1f;
  r.processor->init(48000);
  EXPECT_EQ(*r.dryWet, 0.3333f);
  EXPECT_EQ(*r.roomSize, 0.5f);
  EXPECT_EQ(*r.damp, 0.5f);
  EXPECT_EQ(r.run(input), fresh) << "init left the tail or the write position behind";
}

TEST(Roomwash, AnyControlValueIsSafeAndInitRecovers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> input = burst(3000);
  const std::vector<float> fresh = Reverb().run(input);
  for (float bad : {nan, inf, -inf, 1e38f, -1e38f, 5.0f}) {
    for (int control = 0; control < 3; ++control) {
      Reverb r;
      *r.registry.elements[control].cell = bad;
      r.run(input);
      r.processor->init(44100);
      EXPECT_EQ(r.run(input), fresh) << "control " << control << " set to " << bad;
    }
  }
}

// A Damp or Room Size of inf or NaN, or one block of inf or NaN input, puts
// inf or NaN into the lines, where the loops would carry it round for good
// (0 x NaN is NaN). The reverb starts afresh instead: with the controls
// back, it runs exactly as a fresh one fed the same signal.
TEST(Roomwash, StartsAfreshAfterItsLinesTookInfOrNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int control;  // element index, -1: the input
    float value;
  };
  const Case cases[] = {{0, nan}, {0, inf}, {0, -inf}, {2, nan},  {2, inf},
                        {2, -inf}, {-1, inf}, {-1, -inf}, {-1, nan}};
  const std::vector<float> before = burst(4032), after = burst(8000, 8000);
  for (const Case& c : cases) {
    Reverb abused, fresh;
    abused.run(before);  // the lines full of a tail
    float* cell = c.control < 0 ? nullptr : abused.registry.elements[c.control].cell;
    const float kept = cell ? *cell : 0.0f;
    if (cell) *cell = c.value;
    abused.run(std::vector<float>(64, cell ? 0.5f : c.value));  // one abusive block
    if (cell) *cell = kept;
    EXPECT_EQ(abused.run(after), fresh.run(after))
        << (c.control < 0 ? "input" : abused.registry.elements[c.control].path) << " = "
        << c.value << ": the reverb did not start afresh";
  }
}

// Values below the lines' bound (2^10) are the loops' own and stay: a block
// of input 60000 fills the combs with 900, which comes back as an echo. A
// block of 1e5 (1500 into each comb) passes the bound: the reverb starts
// afresh from the next block on, rather than ringing for seconds.
TEST(Roomwash, KeepsLoudEchoesBelowItsBoundAndClearsFromIt) {
  for (const float loud : {60000.0f, 1e5f, FLT_MAX}) {
    Reverb r;
    *r.dryWet = 1;
    std::vector<float> in(1200, 0.0f);
    for (std::size_t i = 0; i < 64; ++i) in[i] = loud;
    const std::vector<float> out = r.run(in);
    if (0.015f * loud < 1024.0f) {
      EXPECT_EQ(out[1116], 0.015f * loud) << "the first echo of the block was lost";
    } else {
      for (std::size_t i = 64; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << loud << ", sample " << i << ": the lines were not cleared";
    }
  }
}

namespace {

const char* name(Roomwash::Lanes lanes) {
  switch (lanes) {
    case Roomwash::Lanes::one: return "one sample at a time";
    case Roomwash::Lanes::four: return "four lanes";
    case Roomwash::Lanes::eight: return "eight lanes (AVX)";
    case Roomwash::Lanes::eightAvx512: return "eight lanes (AVX-512)";
  }
  return "?";
}

// Two of the passes, each chosen by force, give the same bits from every
// block size, write position, control and input, including those that
// clear the lines. Skipped where the processor lacks the wider one.
void expectSameBits(Roomwash::Lanes narrow, Roomwash::Lanes wide) {
  {
    Reverb probe;
    if (probe.processor->useLanes(wide) != wide)
      GTEST_SKIP() << "no " << name(wide) << " on this processor";
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  enum class Controls { held, moving, hostile };
  enum class Input { noise, hostile };
  struct Case {
    const char* name;
    std::vector<int> blocks;  // sizes, in turn
    uint32_t start;           // first write position
    Controls controls;
    Input input;
    bool inPlace;
  };
  const Case cases[] = {
      {"blocks of 64", {64}, 0, Controls::held, Input::noise, false},
      {"blocks of 1", {1}, 0, Controls::moving, Input::noise, false},
      {"odd sizes", {3, 7, 8, 9, 15, 16, 17, 63, 65, 100, 2, 1000}, 0, Controls::moving,
       Input::noise, false},
      {"odd sizes, lines' ends", {5, 8, 13, 64, 31}, 2048u - 37u, Controls::moving, Input::noise,
       false},
      {"passes across 2^32", {64, 9, 23}, 0xFFFFFFFFu - 700u, Controls::held, Input::noise, false},
      {"hostile controls", {64, 7, 129}, 0, Controls::hostile, Input::noise, false},
      {"hostile input", {64, 11, 8}, 0, Controls::moving, Input::hostile, false},
      {"in place", {64, 3, 24, 8192}, 1234u, Controls::moving, Input::noise, true},
  };
  const float hostile[] = {nan, inf, -inf, 1e30f, -FLT_MAX, 5.0f, -3.0f, 1e-40f};
  for (const Case& c : cases) {
    for (bool flushZeros : {false, true}) {
      Reverb four, eight;  // the narrower passes and the wider
      ASSERT_EQ(four.processor->useLanes(narrow), narrow);
      ASSERT_EQ(eight.processor->useLanes(wide), wide);
      four.processor->setWriteIndex(c.start);
      eight.processor->setWriteIndex(c.start);
      zeltatest::FlushToZero mode(flushZeros);
      uint32_t random = 99;
      const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
      std::vector<float> in4(8192), in8(8192), out4(8192), out8(8192);
      long sample = 0;
      for (long block = 0; sample < 40000; ++block) {
        const int n = c.blocks[block % c.blocks.size()];
        if (c.controls != Controls::held && block % 3 == 0) {
          for (int k = 0; k < 3; ++k) {
            const float unit = static_cast<float>(next() >> 8) / 16777216.0f;
            const float value = c.controls == Controls::hostile && block % 6 == 0
                                    ? hostile[next() % (sizeof hostile / sizeof hostile[0])]
                                    : unit;
            *four.registry.elements[k].cell = value;
            *eight.registry.elements[k].cell = value;
          }
        }
        for (int i = 0; i < n; ++i) {
          float x = 0.8f * (static_cast<float>(next() >> 8) / 8388608.0f - 1.0f);
          if (c.input == Input::hostile && (sample + i) % 1500 == 700)
            x = hostile[next() % (sizeof hostile / sizeof hostile[0])];
          in4[i] = in8[i] = x;
        }
        float* i4 = in4.data();
        float* i8 = in8.data();
        float* o4 = c.inPlace ? i4 : out4.data();
        float* o8 = c.inPlace ? i8 : out8.data();
        four.processor->compute(n, &i4, &o4);
        eight.processor->compute(n, &i8, &o8);
        for (int i = 0; i < n; ++i) {
          const bool same = std::memcmp(&o4[i], &o8[i], sizeof(float)) == 0 ||
                            (std::isnan(o4[i]) && std::isnan(o8[i]));
          ASSERT_TRUE(same) << c.name << (flushZeros ? ", flush-to-zero" : "") << ": sample "
                            << sample + i << " is " << o8[i] << " in " << name(wide) << ", "
                            << o4[i] << " in " << name(narrow);
        }
        sample += n;
      }
    }
  }
}

}  // namespace

// Every width against the one-sample reference.
TEST(Roomwash, FourLanesGiveTheBitsOfOneSampleAtATime) {
  expectSameBits(Roomwash::Lanes::one, Roomwash::Lanes::four);
}
TEST(Roomwash, EightLanesGiveTheBitsOfOneSampleAtATime) {
  expectSameBits(Roomwash::Lanes::one, Roomwash::Lanes::eight);
}
TEST(Roomwash, EightLanesWithAvx512GiveTheBitsOfOneSampleAtATime) {
  expectSameBits(Roomwash::Lanes::one, Roomwash::Lanes::eightAvx512);
}

// The eight-lane passes (where the processor has AVX) against the four-lane
// ones. (The golden rows check whichever the machine chooses by default,
// and again with ZELTA_FOUR_LANES and with ZELTA_NO_AVX512.)
TEST(Roomwash, EightLanesGiveTheBitsOfFour) {
  expectSameBits(Roomwash::Lanes::four, Roomwash::Lanes::eight);
}

// The eight-lane passes compiled for AVX-512's registers (where the
// processor has it) against the AVX ones and the four-lane ones.
TEST(Roomwash, EightLanesWithAvx512GiveTheBitsOfAvxAndOfFour) {
  expectSameBits(Roomwash::Lanes::eight, Roomwash::Lanes::eightAvx512);
  expectSameBits(Roomwash::Lanes::four, Roomwash::Lanes::eightAvx512);
}

// Each path is chosen only where the processor has it, and the choice
// follows the environment's limits.
TEST(Roomwash, LanesAreChosenOnlyWhereTheProcessorHasThem) {
  Reverb r;
  EXPECT_EQ(r.processor->useLanes(Roomwash::Lanes::one), Roomwash::Lanes::one);
  EXPECT_EQ(r.processor->useLanes(Roomwash::Lanes::four), Roomwash::Lanes::four);
  EXPECT_FALSE(r.processor->useWideLanes(false));
  const Roomwash::Lanes widest = r.processor->useLanes(Roomwash::Lanes::eightAvx512);
  const zelta::Isa isa = zelta::widestIsa();
  const Roomwash::Lanes expected = isa == zelta::Isa::avx512 ? Roomwash::Lanes::eightAvx512
                                   : isa != zelta::Isa::base ? Roomwash::Lanes::eight
                                                             : Roomwash::Lanes::four;
  EXPECT_EQ(widest, expected) << "widest available: " << name(widest);
  EXPECT_EQ(r.processor->useWideLanes(true), widest != Roomwash::Lanes::four);
  if (widest != Roomwash::Lanes::four) {
    EXPECT_EQ(r.processor->useLanes(Roomwash::Lanes::eight), Roomwash::Lanes::eight);
  }
}
