#include "processors/pitch/WideGroups.h"

#include <cstddef>

#include "core/blocks/Lanes8.h"

#if defined(ZELTA_HAS_LANES8)
#include <immintrin.h>
#define ZELTA_WIDE_GROUPS 1
// Where the lanes have an AVX-512 build (not on Windows, whose GCC does
// not realign the stack for a 64-byte register it spills).
#if defined(ZELTA_HAS_LANES8_AVX512)
#define ZELTA_WIDE_GROUPS_512 1
#endif
#endif

namespace zelta {
namespace pitch {

#if defined(ZELTA_WIDE_GROUPS)

Groups widestGroups() {
  if (!haveIntegerLanes8()) return Groups::four;
#if defined(ZELTA_WIDE_GROUPS_512)
  if (haveLanes8Avx512() && haveAvx512dq()) return Groups::avx512;
#endif
  return Groups::avx2;
}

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
// slot before each near one, whose indices are at[0..7]: rows of (far 0,
// far 1, near 0, near 1), row j beside row j + 4, transposed within each
// half into far and near per channel.
struct TapRows {
  __m256 farLeft, farRight, nearLeft, nearRight;
};
__attribute__((target("avx2"), always_inline)) inline TapRows tapRows(const float* history,
                                                                     const uint32_t* at) {
  const __m256 r0 = rowPair(history, at[0], at[4]), r1 = rowPair(history, at[1], at[5]);
  const __m256 r2 = rowPair(history, at[2], at[6]), r3 = rowPair(history, at[3], at[7]);
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  return {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
          _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
}

// The taps of eight samples, weighted. The slot indices go out of their
// lanes through memory, which the empty asm keeps GCC from turning into
// lane extractions.
__attribute__((target("avx2"), always_inline)) inline void taps8(
    const float* history, __m256i slots, __m256 nearWeight, __m256 farWeight, __m256& left,
    __m256& right) {
  uint32_t at[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), slots);
  __asm__("" : "+m"(at));
  const TapRows t = tapRows(history, at);
  left = _mm256_add_ps(_mm256_mul_ps(t.nearLeft, nearWeight), _mm256_mul_ps(t.farLeft, farWeight));
  right =
      _mm256_add_ps(_mm256_mul_ps(t.nearRight, nearWeight), _mm256_mul_ps(t.farRight, farWeight));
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

#if defined(ZELTA_WIDE_GROUPS_512)

#define ZELTA_GROUPS_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))

// GCC's AVX-512 intrinsics start some results from a deliberately
// uninitialised register, which its own warnings then report.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// The constants of slots16, held in registers across the groups.
struct Picks {
  __m512i reach;       // 14 in every lane: the farthest slot from the first in two registers
  __m512i farReach;    // 30: in four
  __m512i upper;       // 32: the bit of an index into the last two of four
  __m512i farOffset;   // channel c of the first's far slot: float c
  __m512i nearOffset;  // and of its near slot: float 2 + c
};

// Far and near slots of both channels picked from 32 slots in four
// registers, by indices `twice` (twice each slot's distance from the first
// of the 32, less one): each lane's float picked from the first two
// registers and from the last two (the permute reads an index's low five
// bits), and taken from the second pick where the index is 32 or more.
ZELTA_GROUPS_AVX512 __attribute__((always_inline)) inline void pick32(__m512 r0, __m512 r1, __m512 r2,
                                                               __m512 r3, __m512i twice,
                                                               const Picks& picks, __m512& far,
                                                               __m512& near) {
  const __m512i farAt = _mm512_add_epi32(twice, picks.farOffset);
  const __m512i nearAt = _mm512_add_epi32(twice, picks.nearOffset);
  far = _mm512_mask_mov_ps(_mm512_permutex2var_ps(r0, farAt, r1),
                           _mm512_test_epi32_mask(farAt, picks.upper),
                           _mm512_permutex2var_ps(r2, farAt, r3));
  near = _mm512_mask_mov_ps(_mm512_permutex2var_ps(r0, nearAt, r1),
                            _mm512_test_epi32_mask(nearAt, picks.upper),
                            _mm512_permutex2var_ps(r2, nearAt, r3));
}

// The slots this group writes and the 24 before them, for taps within 23
// slots of the write position: read from memory, a load that straddles the
// group's store, or one of the stores before it still on its way to the
// cache, waits for the store to be written.
struct Recent {
  const float* line;
  uint32_t at;      // the group's first slot
  __m512 written;   // its eight slots, as stored
  __m512i origin;   // at - 23 in every lane
};

// A tap's slot reads from the eight near slots `slots` (lanes 0-7; the
// same in 8-15): far and near slots with channel 0 in lanes 0-7 and
// channel 1 in lanes 8-15. Near the write position, from the 32 slots up
// to the group's last, the last eight from the register stored (three
// loads, each exactly a store of an earlier group); else, where the eight
// lie in the 15 slots from the first, the 16 slots before and from it are
// two registers, from which one permute picks the far slots and one the
// near; where they lie in the 31 from the first, the 32 slots are four
// registers; otherwise each lane's row is read as runWideGroups reads it.
ZELTA_GROUPS_AVX512 __attribute__((always_inline)) inline void slots16(const float* history,
                                                                const Picks& picks,
                                                                const Recent& recent,
                                                                __m512i slots, __m512& far,
                                                                __m512& near) {
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(slots)));
  if (__builtin_expect(((recent.at - first) & kMask) <= 23 && recent.at >= 24, 0)) {
    // Each far slot's distance from slot at - 24: all in [0, 30] when
    // every near slot is inside the 32.
    const __m512i rel = _mm512_sub_epi32(slots, recent.origin);
    const __mmask16 inside = _mm512_cmp_epu32_mask(rel, picks.farReach, _MM_CMPINT_LE);
    if (_kortestc_mask16_u8(inside, inside)) {
      const float* const from = recent.line + 2 * static_cast<size_t>(recent.at - 24);
      pick32(_mm512_loadu_ps(from), _mm512_loadu_ps(from + 16), _mm512_loadu_ps(from + 32),
             recent.written, _mm512_add_epi32(rel, rel), picks, far, near);
      return;
    }
  }
  // Each slot's distance from the first, in lanes 0-7 and again in 8-15;
  // a slot behind the first, or past the line's end, is a huge one.
  const __m512i apart = _mm512_sub_epi32(slots, _mm512_broadcastd_epi32(_mm512_castsi512_si128(slots)));
  const __mmask16 near16 = _mm512_cmp_epu32_mask(apart, picks.reach, _MM_CMPINT_LE);
  if (__builtin_expect(_kortestc_mask16_u8(near16, near16), 1)) {
    // Float 2 k + c of the 32 from the first's far slot is slot k's
    // channel c.
    const float* const from = history + 2 * static_cast<size_t>(first);
    const __m512i twice = _mm512_add_epi32(apart, apart);
    const __m512 low = _mm512_loadu_ps(from), high = _mm512_loadu_ps(from + 16);
    far = _mm512_permutex2var_ps(low, _mm512_add_epi32(twice, picks.farOffset), high);
    near = _mm512_permutex2var_ps(low, _mm512_add_epi32(twice, picks.nearOffset), high);
    return;
  }
  const __mmask16 within = _mm512_cmp_epu32_mask(apart, picks.farReach, _MM_CMPINT_LE);
  if (_kortestc_mask16_u8(within, within)) {
    // Shifts up to two octaves: the 32 slots before and from the first.
    const float* const from = history + 2 * static_cast<size_t>(first);
    pick32(_mm512_loadu_ps(from), _mm512_loadu_ps(from + 16), _mm512_loadu_ps(from + 32),
           _mm512_loadu_ps(from + 48), _mm512_add_epi32(apart, apart), picks, far, near);
    return;
  }
  uint32_t at[16];
  _mm512_storeu_si512(at, slots);
  __asm__("" : "+m"(at));
  const TapRows t = tapRows(history, at);
  far = _mm512_insertf32x8(_mm512_castps256_ps512(t.farLeft), t.farRight, 1);
  near = _mm512_insertf32x8(_mm512_castps256_ps512(t.nearLeft), t.nearRight, 1);
}

}  // namespace

// runWideGroups with each sample in two lanes, j and j + 8, one for each
// channel: the sums, weights and fade computed once for both, the line
// written by one store a group, the mix of both channels in one register.
// Sample j's sum is the group's first sum with the drift added j times:
// seven adds of the drift in the lanes of the later samples, 0 in the rest.
ZELTA_GROUPS_AVX512 int runWideGroups512(DriftGroups& g, int i, int count) {
  const float span = g.span;
  const __m512 span16 = _mm512_set1_ps(span), drift16 = _mm512_set1_ps(g.drift);
  const __m512 fadeScale16 = _mm512_set1_ps(g.fadeScale);
  const __m512 wet16 = _mm512_set1_ps(g.wetGain), dry16 = _mm512_set1_ps(g.dryGain);
  const __m512i lastSample = _mm512_set1_epi32(7);
  // Lane k of a group's line store is input lane k / 2 + 8 (k % 2).
  const __m512i sideBySide =
      _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const __m512i mask = _mm512_set1_epi32(kMask);
  Picks picks{_mm512_set1_epi32(14), _mm512_set1_epi32(30), _mm512_set1_epi32(32),
              _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1),
              _mm512_setr_epi32(2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3)};
  __m512i eight = _mm512_set1_epi32(8);
  __m512 one = _mm512_set1_ps(1.0f);
  // Opaque to GCC, which would otherwise make these again in every group.
  __asm__("" : "+v"(picks.reach), "+v"(picks.farReach), "+v"(picks.upper), "+v"(picks.farOffset), "+v"(picks.nearOffset), "+v"(eight),
          "+v"(one));
  float* const history = g.history;
  float* const line = history + 2;
  const float* const inLeft = g.inLeft;
  const float* const inRight = g.inRight;
  float* const outLeft = g.outLeft;
  float* const outRight = g.outRight;
  uint32_t p = g.p;
  // The write positions of the group's samples, in both halves.
  __m512i at = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(p)),
                                _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
  const float drift = g.drift;
  float sum = g.sum;
  __m512 where = _mm512_set1_ps(g.position);
  // The drift in the lanes of samples k + 1 on, 0 below: adding it leaves
  // the lower lanes' sums as they are, but for -0, which no sum kept has.
  __m512 driftFrom[7];
  for (int k = 0; k < 7; ++k) {
    const unsigned half = (0xfeu << k) & 0xffu;  // samples k + 1 to 7
    const __mmask16 from = static_cast<__mmask16>(half | half << 8);
    driftFrom[k] = _mm512_maskz_mov_ps(from, drift16);
  }
  for (; i + 8 <= count && (p & kMask) <= kMask - 8; i += 8) {
    // The group's sums twice over: one after another in a scalar, the
    // chain from group to group, and from the first in the lanes, which no
    // later group waits for.
    float last = sum;
    #pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) last += drift;
    __m512 s = _mm512_set1_ps(sum);
    #pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) s = _mm512_add_ps(s, driftFrom[k]);
    const __m512 now = _mm512_sub_ps(s, span16);
    // Every sum in [span, 2 span), else the four-lane groups take it.
    const __mmask16 inside =
        _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(s, span16, _CMP_GE_OQ), now, span16, _CMP_LT_OQ);
    if (!_kortestc_mask16_u8(inside, inside)) break;
    where = now;
    sum = last + drift;
    const __m512 whereB = _mm512_add_ps(span16, where);  // one window further back
    const __m512i backA = _mm512_cvttps_epi32(where);
    const __m512i backB = _mm512_cvttps_epi32(whereB);
    // The eight inputs, channels side by side, into slots p .. p + 7.
    const __m512 x = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(inLeft + i)),
                                        _mm256_loadu_ps(inRight + i), 1);
    const Recent recent{line, p & kMask, _mm512_permutexvar_ps(sideBySide, x),
                        _mm512_set1_epi32(static_cast<int>(p & kMask) - 23)};
    _mm512_storeu_ps(line + 2 * static_cast<size_t>(recent.at), recent.written);
    // Below 2^24, i + 1 converts as the conversion of i, plus 1.
    const __m512 floorA = _mm512_cvtepi32_ps(backA), floorB = _mm512_cvtepi32_ps(backB);
    const __m512 nearA = _mm512_sub_ps(_mm512_add_ps(floorA, one), where);
    const __m512 farA = _mm512_sub_ps(where, floorA);
    const __m512 nearB = _mm512_sub_ps(_mm512_add_ps(floorB, one), whereB);
    const __m512 farB = _mm512_sub_ps(whereB, floorB);
    __m512 farSlotA, nearSlotA, farSlotB, nearSlotB;
    slots16(history, picks, recent, _mm512_and_si512(_mm512_sub_epi32(at, backA), mask), farSlotA, nearSlotA);
    slots16(history, picks, recent, _mm512_and_si512(_mm512_sub_epi32(at, backB), mask), farSlotB, nearSlotB);
    const __m512 a = _mm512_add_ps(_mm512_mul_ps(nearSlotA, nearA), _mm512_mul_ps(farSlotA, farA));
    const __m512 b = _mm512_add_ps(_mm512_mul_ps(nearSlotB, nearB), _mm512_mul_ps(farSlotB, farB));
    const __m512 fade = _mm512_min_ps(_mm512_mul_ps(where, fadeScale16), one);
    const __m512 rest = _mm512_sub_ps(one, fade);
    const __m512 wet = _mm512_add_ps(_mm512_mul_ps(fade, a), _mm512_mul_ps(rest, b));
    const __m512 out = _mm512_add_ps(_mm512_mul_ps(wet16, wet), _mm512_mul_ps(dry16, x));
    _mm256_storeu_ps(outLeft + i, _mm512_castps512_ps256(out));
    _mm256_storeu_ps(outRight + i, _mm512_extractf32x8_ps(out, 1));
    at = _mm512_add_epi32(at, eight);
    p += 8;
  }
  g.p = p;
  g.sum = sum;
  g.position = _mm512_cvtss_f32(_mm512_permutexvar_ps(lastSample, where));
  return i;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else

int runWideGroups512(DriftGroups&, int i, int) { return i; }

#endif

#else

Groups widestGroups() { return Groups::four; }

int runWideGroups(DriftGroups&, int i, int) { return i; }

int runWideGroups512(DriftGroups&, int i, int) { return i; }

#endif

}  // namespace pitch
}  // namespace zelta
