// Tonewarp's drifting groups eight samples at a time, in AVX2's eight
// lanes or AVX-512's sixteen (both channels side by side), for the
// processors that have them (chosen at run time). Each lane is its sample's
// scalar arithmetic in the scalar order, so the output has the bits of the
// four-lane groups and of the sample-by-sample form.
#pragma once

#include <cstdint>

namespace zelta {
namespace pitch {

// What the groups read, and the state they move on.
struct DriftGroups {
  float* history;  // two floats repeating the last slot, then the two-channel line
  const float* inLeft;
  const float* inRight;
  float* outLeft;
  float* outRight;
  float span;       // the window, in [1, 32000]
  float drift;      // step - span, exact
  float fadeScale;  // 1 / Crossfade
  float wetGain;
  float dryGain;
  uint32_t p;      // running write position
  float position;  // tap A's delay after the last sample run
  float sum;       // the next sample's sum, known to lie in [span, 2 span)
};

// The ways to run the drifting groups, narrowest first.
enum class Groups : uint8_t {
  four,    // Float4 lanes, on every processor
  avx2,    // eight samples in AVX2's eight lanes
  avx512,  // eight samples, both channels, in AVX-512's sixteen lanes
};

// The widest way this processor and system run: four where
// ZELTA_FOUR_LANES is set in the environment, at most AVX2 where
// ZELTA_NO_AVX512 is.
Groups widestGroups();

// True where the processor and the system run AVX2 (and ZELTA_FOUR_LANES
// is not set in the environment).
inline bool wideGroupsAvailable() { return widestGroups() != Groups::four; }

// Runs groups of eight samples from i on while each group's last sum lies
// in [span, 2 span) and its eight slots are short of the line's last;
// returns where it stopped (a multiple of eight from i, at most count).
// Only where wideGroupsAvailable().
int runWideGroups(DriftGroups& g, int i, int count);

// The same groups with the same results, in AVX-512: each tap's slots for
// the eight samples picked by permutes out of the 16 slots from the first
// where they lie there (every shift up to an octave), or out of the 32 (up
// to two octaves), else read slot by slot as runWideGroups reads them. Only
// where widestGroups() is Groups::avx512.
int runWideGroups512(DriftGroups& g, int i, int count);

}  // namespace pitch
}  // namespace zelta
