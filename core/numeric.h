// Numeric helpers shared by the processors and the host binding. Depends on
// the standard library alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelta {

// The bits of a float or double, and the float or double of some bits (no
// conversion).
inline uint32_t bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline float floatOf(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
inline uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline double doubleOf(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Float to int32, truncating toward zero like a plain cast for every value
// that fits, and defined for every other float: NaN gives 0, values beyond
// the int32 range give its nearest end. Control cells are never clamped, so
// any value a message can set passes through here instead of a bare cast.
inline int32_t saturatingTruncate(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The sampling rate limited to 1..192000, as every rate-dependent processor
// uses it.
inline int clampRate(int rate) {
  if (rate <= 1) return 1;
  if (rate > 191999) return 192000;
  return rate;
}

// True when v is neither infinite nor NaN.
inline bool isFinite(float v) { return std::isfinite(v); }

// v where it is finite, else fallback: where a smoother that can no longer
// follow its control starts again (the control's value, while that is sane).
inline float finiteOr(float v, float fallback) { return isFinite(v) ? v : fallback; }

// 2^(128 - e), for 1 <= e <= 127: a finite v times it rounds to infinity
// exactly when |v| >= 2^e (the product reaches 2^128, past FLT_MAX), and
// stays finite for every smaller v. How a watch folds a magnitude bound of
// 2^e into its test for inf and NaN with one multiply.
// Formed from three exact powers of two of at most 2^63 each, so that a
// constant e folds to a constant (a loop of doublings would be left to run
// in every block).
constexpr float overflowScale(int e) {
  const int s = 128 - e;                  // 1..127
  const int a = s > 63 ? 63 : s;          // 1..63
  const int b = s - a > 63 ? 63 : s - a;  // 0..63
  const int c = s - a - b;                // 0..1
  return static_cast<float>(1ull << a) * static_cast<float>(1ull << b) *
         static_cast<float>(1ull << c);
}
static_assert(overflowScale(1) == 0x1p127f && overflowScale(14) == 0x1p114f &&
                  overflowScale(127) == 2.0f,
              "2^(128 - e)");

// Watches the samples that a block writes into a delay line (or a state at
// the block's end), for a once-per-block look afterwards. A line that holds
// inf or NaN would carry it round for good (0 x inf is NaN), and one that
// holds a finite but absurd value (after a feedback far out of range, or a
// burst of 1e30 at the input) rings for seconds at levels no sound reaches:
// to a loudspeaker the same hazard. Either way the processor clears it.
// Each value is scaled by overflowScale(e) of the state's bound 2^e, then
// multiplied by 0: +-0 while |v| < 2^e, NaN once v is beyond it, infinite
// or NaN. The sum stays 0 exactly while every value noted was sound: two
// multiplies and one add per value, no branch. Each processor chooses e
// per state: far above the level legitimate use reaches there, and low
// enough that the state, cleared at that bound or left just below it,
// dies away within the promised time once the controls are sane.
struct FiniteWatch {
  float sum = 0.0f;  // +-0, or NaN once an unsound value was noted
  float scale;       // overflowScale of the bound's exponent
  explicit constexpr FiniteWatch(int boundExponent) : scale(overflowScale(boundExponent)) {}
  void note(float v) { sum += (v * scale) * 0.0f; }
  // A lane's sum of such terms (the lane watches fold into this).
  void merge(float laneSum) { sum += laneSum; }
  bool allSound() const { return sum == 0.0f; }
};

// The same test for a single state at a block's end (a filter's memory, an
// envelope, a smoother): false for inf, NaN or |v| >= 2^e.
inline bool isSound(float v, int boundExponent) {
  return (v * overflowScale(boundExponent)) * 0.0f == 0.0f;
}

// The last arguments of a pure computation (a libm call, a coefficient law)
// and its result for them. The same argument bits give the same result, so
// a computation whose arguments repeat those of its last run is not run
// again: a control at rest, or a smoother on its fixed point, costs nothing.
template <class Result, int kArguments = 1>
struct LastResult {
  bool known = false;               // a result is held
  uint32_t bits[kArguments] = {};   // the bits of its arguments
  Result result{};                  // the computation's result for them

  // True (and the arguments noted) when they differ from the last ones:
  // the caller then sets result.
  template <class... Floats>
  bool isNew(Floats... arguments) {
    static_assert(sizeof...(arguments) == kArguments, "one float per argument");
    const float values[kArguments] = {arguments...};
    uint32_t now[kArguments];
    std::memcpy(now, values, sizeof now);
    bool same = known;
    for (int i = 0; i < kArguments; ++i) same = same && now[i] == bits[i];
    if (same) return false;
    std::memcpy(bits, now, sizeof bits);
    known = true;
    return true;
  }
  // Whatever the computation depends on besides its arguments has changed.
  void forget() { known = false; }
};

}  // namespace zelta
