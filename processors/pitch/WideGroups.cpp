#include "processors/pitch/WideGroups.h"

#include <cstddef>

#include "core/blocks/Lanes8.h"

#if defined(ZELTA_HAS_LANES8)
#include <immintrin.h>
#define ZELTA_WIDE_GROUPS 1
#endif

namespace zelta {
namespace pitch {

#if defined(ZELTA_WIDE_GROUPS)

bool wideGroupsAvailable() { return haveIntegerLanes8(); }

namespace {

constexpr uint32_t kMask = 65535;

// The row of four floats from the slot before near slot a, beside the one
// before near slot b.
__attribute__((target("avx2"), always_inline)) inline __m256 rowPair(const float* history,
                                                                    uint32_t a, uint32_t b) {
  const __m128 low = _mm_loadu_ps(history + 2 * static_cast<size_t>(a));
  const __m128 high = _mm_loadu_ps(history + 2 * static_cast<size_t>(b));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// Each tap's far and near slot in both channels, eight samples, from the
// slot before each near one: rows of (far 0, far 1, near 0, near 1), row j
// beside row j + 4, transposed within each half into far and near per
// channel. The slot indices go out of their lanes through memory, which
// the empty asm keeps GCC from turning into lane extractions.
__attribute__((target("avx2"), always_inline)) inline void taps8(
    const float* history, __m256i slots, __m256 nearWeight, __m256 farWeight, __m256& left,
    __m256& right) {
  uint32_t at[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), slots);
  __asm__("" : "+m"(at));
  const __m256 r0 = rowPair(history, at[0], at[4]), r1 = rowPair(history, at[1], at[5]);
  const __m256 r2 = rowPair(history, at[2], at[6]), r3 = rowPair(history, at[3], at[7]);
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  const __m256 farLeft = _mm256_shuffle_ps(t0, t2, 0x44), farRight = _mm256_shuffle_ps(t0, t2, 0xee);
  const __m256 nearLeft = _mm256_shuffle_ps(t1, t3, 0x44), nearRight = _mm256_shuffle_ps(t1, t3, 0xee);
  left = _mm256_add_ps(_mm256_mul_ps(nearLeft, nearWeight), _mm256_mul_ps(farLeft, farWeight));
  right = _mm256_add_ps(_mm256_mul_ps(nearRight, nearWeight), _mm256_mul_ps(farRight, farWeight));
}

}  // namespace

// The four-lane drifting groups of Tonewarp::compute, eight lanes wide:
// the same sums, checks, writes before reads, weights, taps and mix, lane
// by lane. Eight slots short of the line's last need no copy before the
// line, and no tap in a window of at most 32000 reaches a slot that a
// later sample of the eight writes.
__attribute__((target("avx2"))) int runWideGroups(DriftGroups& g, int i, int count) {
  const float span = g.span, drift = g.drift;
  const __m256 span8 = _mm256_set1_ps(span), one = _mm256_set1_ps(1.0f);
  const __m256 fadeScale8 = _mm256_set1_ps(g.fadeScale);
  const __m256 wet8 = _mm256_set1_ps(g.wetGain), dry8 = _mm256_set1_ps(g.dryGain);
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i mask = _mm256_set1_epi32(kMask), oneStep = _mm256_set1_epi32(1);
  float* const history = g.history;
  float* const line = history + 2;
  const float* const inLeft = g.inLeft;
  const float* const inRight = g.inRight;
  float* const outLeft = g.outLeft;
  float* const outRight = g.outRight;
  uint32_t p = g.p;
  float sum = g.sum, position = g.position;
  for (; i + 8 <= count && (p & kMask) <= kMask - 8; i += 8) {
    const float s1 = sum + drift;
    const float s2 = s1 + drift;
    const float s3 = s2 + drift;
    const float s4 = s3 + drift;
    const float s5 = s4 + drift;
    const float s6 = s5 + drift;
    const float s7 = s6 + drift;
    if (!(s7 >= span && s7 - span < span)) break;  // the four-lane groups take it
    const __m256 where = _mm256_sub_ps(_mm256_setr_ps(sum, s1, s2, s3, s4, s5, s6, s7), span8);
    position = s7 - span;
    sum = s7 + drift;
    const __m256 whereB = _mm256_add_ps(span8, where);  // one window further back
    const __m256i backA = _mm256_cvttps_epi32(where);
    const __m256i backB = _mm256_cvttps_epi32(whereB);
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p)), steps);
    // The eight inputs, channels side by side, into slots p .. p + 7.
    {
      const __m256 xLeft = _mm256_loadu_ps(inLeft + i), xRight = _mm256_loadu_ps(inRight + i);
      const __m256 low = _mm256_unpacklo_ps(xLeft, xRight);   // samples 0 1, 4 5
      const __m256 high = _mm256_unpackhi_ps(xLeft, xRight);  // samples 2 3, 6 7
      float* const slot = line + 2 * static_cast<size_t>(p & kMask);
      _mm256_storeu_ps(slot, _mm256_permute2f128_ps(low, high, 0x20));
      _mm256_storeu_ps(slot + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    __m256 aLeft, aRight, bLeft, bRight;
    const __m256 nearA =
        _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(backA, oneStep)), where);
    const __m256 farA = _mm256_sub_ps(where, _mm256_cvtepi32_ps(backA));
    taps8(history, _mm256_and_si256(_mm256_sub_epi32(at, backA), mask), nearA, farA, aLeft, aRight);
    const __m256 nearB =
        _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(backB, oneStep)), whereB);
    const __m256 farB = _mm256_sub_ps(whereB, _mm256_cvtepi32_ps(backB));
    taps8(history, _mm256_and_si256(_mm256_sub_epi32(at, backB), mask), nearB, farB, bLeft, bRight);
    const __m256 fade = _mm256_min_ps(_mm256_mul_ps(where, fadeScale8), one);
    const __m256 rest = _mm256_sub_ps(one, fade);
    // Both inputs again before either output (they may share memory).
    const __m256 xLeft = _mm256_loadu_ps(inLeft + i), xRight = _mm256_loadu_ps(inRight + i);
    const __m256 wetLeft = _mm256_add_ps(_mm256_mul_ps(fade, aLeft), _mm256_mul_ps(rest, bLeft));
    const __m256 wetRight = _mm256_add_ps(_mm256_mul_ps(fade, aRight), _mm256_mul_ps(rest, bRight));
    _mm256_storeu_ps(outLeft + i,
                     _mm256_add_ps(_mm256_mul_ps(wet8, wetLeft), _mm256_mul_ps(dry8, xLeft)));
    _mm256_storeu_ps(outRight + i,
                     _mm256_add_ps(_mm256_mul_ps(wet8, wetRight), _mm256_mul_ps(dry8, xRight)));
    p += 8;
  }
  g.p = p;
  g.sum = sum;
  g.position = position;
  return i;
}

#else

bool wideGroupsAvailable() { return false; }

int runWideGroups(DriftGroups&, int i, int) { return i; }

#endif

}  // namespace pitch
}  // namespace zelta
