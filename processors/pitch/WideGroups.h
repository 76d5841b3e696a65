// Tonewarp's drifting groups in four lanes, or eight samples at a time in
// AVX2's eight lanes or AVX-512's sixteen (both channels side by side) on
// the processors that have them (chosen at run time). Each lane is its
// sample's scalar arithmetic in the scalar order, so the output has the
// bits of the sample-by-sample form in every width.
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

// Runs the drifting groups from sample i on (processors/pitch/GroupKernel.h)
// while a whole group remains, its slots are short of the line's last and
// its last sum lies in [span, 2 span) (its first must); returns where it
// stopped. Four samples a group in Float4, on every processor; eight in
// AVX2's eight lanes, only where widestGroups() is at least Groups::avx2;
// eight with both channels in AVX-512's sixteen lanes, only where it is
// Groups::avx512. All three give the same bits.
int runFourGroups(DriftGroups& g, int i, int count);
int runWideGroups(DriftGroups& g, int i, int count);
int runWideGroups512(DriftGroups& g, int i, int count);

}  // namespace pitch
}  // namespace zelta
