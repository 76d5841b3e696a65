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

// Watches the samples that a block writes into a delay line, for a once-
// per-block look afterwards: a line that holds inf or NaN would carry it
// round for good (0 x inf is NaN), so the processor clears it instead. v x 0
// is +-0 for every finite v and NaN for inf or NaN, so the sum stays 0
// exactly while every value noted was finite: one multiply and one add per
// value, no branch.
struct FiniteWatch {
  float sum = 0.0f;  // +-0, or NaN once a non-finite value was noted
  void note(float v) { sum += v * 0.0f; }
  void note(const FiniteWatch& other) { sum += other.sum; }
  bool allFinite() const { return sum == 0.0f; }
};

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
