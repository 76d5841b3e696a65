// Exhaustive checks, over every float argument, of faster calls that could
// stand in for a libm call bit for bit:
//   powf(2, x) == exp2f(x)        (the wah law's 2^(2.3 w) and 2^(2(w-1)-1))
//   powf(4, x) == exp2f(x + x)    (the wah gain 4^w; x + x is exact or inf)
//   powf(10, x) == exp10f(x)      (the shelves' and compander's 10^(dB/40))
//   fmodf(x, w) == x - w for w <= x < 2 w, x for 0 <= x < w (the pitch
//                                  shifter's window, for a few windows)
// Prints the number of arguments that differ (NaN results count as equal
// when both are NaN) and the first one. Takes about a minute per check on
// one core; runs the checks on two threads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

namespace {

float fromBits(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

bool same(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t ba, bb;
  std::memcpy(&ba, &a, 4);
  std::memcpy(&bb, &b, 4);
  return ba == bb;
}

// The fast path a pitch shifter's wrap could take before calling fmodf.
float wrapFast(float sum, float window) {
  if (sum >= 0.0f && sum < window) return sum;
  if (sum >= window && sum - window < window) return sum - window;
  return fmodf(sum, window);
}

template <class A, class B>
void check(const char* name, A reference, B candidate) {
  uint64_t differ = 0;
  uint32_t first = 0;
  for (uint64_t bits = 0; bits <= 0xffffffffull; ++bits) {
    const float x = fromBits(static_cast<uint32_t>(bits));
    if (!same(reference(x), candidate(x))) {
      if (differ++ == 0) first = static_cast<uint32_t>(bits);
    }
  }
  if (differ)
    std::printf("%-34s %llu arguments differ, first %a\n", name,
                static_cast<unsigned long long>(differ), fromBits(first));
  else
    std::printf("%-34s identical for all 2^32 arguments\n", name);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::thread a([] {
    check("powf(2, x) vs exp2f(x)", [](float x) { return powf(2.0f, x); },
          [](float x) { return exp2f(x); });
    check("powf(4, x) vs exp2f(x + x)", [](float x) { return powf(4.0f, x); },
          [](float x) { return exp2f(x + x); });
    check("powf(10, x) vs exp10f(x)", [](float x) { return powf(10.0f, x); },
          [](float x) { return exp10f(x); });
  });
  std::thread b([] {
    for (float window : {1000.0f, 50.0f, 1023.5f, 10000.0f}) {
      char name[64];
      std::snprintf(name, sizeof name, "fmodf(x, %g) vs its fast path", window);
      check(name, [window](float x) { return fmodf(x, window); },
            [window](float x) { return wrapFast(x, window); });
    }
  });
  a.join();
  b.join();
  return 0;
}
