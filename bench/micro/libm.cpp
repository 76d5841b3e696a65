// The costs the lower bounds are built from: each float libm call the
// processors make, per call, over arguments from the range the processors
// give it (independent calls, as the out-of-order core overlaps them), and
// the latency of one dependent float add, multiply and max, of one step of
// the strings' noise generator and of their step clock's modulo, and of each
// recursive chain the processors carry, timed as a whole: on some cores a
// result passed from a multiply to an add (or back) takes a cycle more than
// one passed between two adds, so a chain can cost more than its
// operations timed alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/libm4.h"
#include "core/math/maths.h"

using namespace zelta;

namespace {

constexpr int kCalls = 1024;

// kCalls arguments spread evenly over [low, high).
struct Arguments {
  float values[kCalls];
  Arguments(float low, float high) {
    for (int i = 0; i < kCalls; ++i) values[i] = low + (high - low) * (i + 0.5f) / kCalls;
  }
};

template <class Call>
void perCall(benchmark::State& state, float low, float high, Call call) {
  static float results[kCalls];
  const Arguments arguments(low, high);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) results[i] = call(arguments.values[i]);
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The wah law and the pitch ratio: 2^x over a few octaves.
void powf_exp2(benchmark::State& s) {
  perCall(s, -3.0f, 3.0f, [](float x) { return powf(2.0f, x); });
}
// The same as the wahs compute them now: exp2f(x) for powf(2, x) and
// exp2f(x + x) for powf(4, x), identical for every float argument
// (proofs/libm_identities.cpp).
void exp2f_exp2(benchmark::State& s) {
  perCall(s, -3.0f, 3.0f, [](float x) { return exp2f(x); });
}
void exp2f_4(benchmark::State& s) {
  perCall(s, 0.0f, 1.0f, [](float x) { return exp2f(x + x); });
}
// exp2f4 and cosf4, four of the same at once with the same bits, per value:
// how the wahs that run their law every sample compute it. Not libm calls,
// so no bound counts them: they are how those wahs beat theirs.
template <class Lanes>
void perValue(benchmark::State& state, float low, float high, Lanes lanes) {
  static float results[kCalls];
  const Arguments arguments(low, high);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; i += 4) {
      Float4 x;
      std::memcpy(&x, arguments.values + i, sizeof x);
      const Float4 y = lanes(x);
      std::memcpy(results + i, &y, sizeof y);
    }
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void exp2f4_lane(benchmark::State& s) { perValue(s, -3.0f, 3.0f, exp2f4); }
void cosf4_lane(benchmark::State& s) { perValue(s, 0.05f, 0.4f, cosf4); }
// The wah gain 4^w, the compander threshold 10^(dB/20), its curve s^p.
void powf_4(benchmark::State& s) {
  perCall(s, 0.0f, 1.0f, [](float x) { return powf(4.0f, x); });
}
void powf_10(benchmark::State& s) {
  perCall(s, -4.8f, -1.0f, [](float x) { return powf(10.0f, x); });
}
void powf_general(benchmark::State& s) {
  perCall(s, 0.01f, 1.0f, [](float x) { return powf(x, 2.5f + x); });
}
// Attack and release coefficients exp(-ms / time).
void expf_coefficient(benchmark::State& s) {
  perCall(s, -1.0f, -0.001f, [](float x) { return expf(x); });
}
void logf_unit(benchmark::State& s) {
  perCall(s, 0.001f, 1.0f, [](float x) { return logf(x); });
}
// The compander curve up to the top of the sine; the wah pole angle.
void sinf_quarter(benchmark::State& s) {
  perCall(s, 0.0f, 1.5708f, [](float x) { return sinf(x); });
}
void cosf_angle(benchmark::State& s) {
  perCall(s, 0.05f, 0.4f, [](float x) { return cosf(x); });
}
void sincosf_angle(benchmark::State& s) {
  perCall(s, 0.0f, 1.5f, [](float x) {
    float sine, cosine;
    sincosf(x, &sine, &cosine);
    return sine + cosine;
  });
}
// The pitch shifter's tap position modulo a window of 1000 samples. glibc's
// fmodf is a bit loop whose branches follow the data: in a recursion its
// cost swings between processes (4 to 60 ns, by how the predictor is hit).
void fmodf_window(benchmark::State& s) {
  perCall(s, 1000.0f, 2000.0f, [](float x) { return fmodf(x, 1000.0f); });
}
void sqrtf_envelope(benchmark::State& s) {
  perCall(s, 0.0f, 2.0f, [](float x) { return sqrtf(x); });
}

// zelta's own maths (core/math/), beside each call above that it replaces,
// over the same arguments: the same bits, inline.
void own_exp2f(benchmark::State& s) {
  perCall(s, -3.0f, 3.0f, [](float x) { return zmath::exp2f(x); });
}
void own_exp2f_4(benchmark::State& s) {
  perCall(s, 0.0f, 1.0f, [](float x) { return zmath::exp2f(x + x); });
}
void own_powf_general(benchmark::State& s) {
  perCall(s, 0.01f, 1.0f, [](float x) { return zmath::powf(x, 2.5f + x); });
}
void own_pow10f(benchmark::State& s) {
  perCall(s, -4.8f, -1.0f, [](float x) { return zmath::pow10f(x); });
}
void own_expf(benchmark::State& s) {
  perCall(s, -1.0f, -0.001f, [](float x) { return zmath::expf(x); });
}
void own_sinf(benchmark::State& s) {
  perCall(s, 0.0f, 1.5708f, [](float x) { return zmath::sinf(x); });
}
void own_cosf(benchmark::State& s) {
  perCall(s, 0.05f, 0.4f, [](float x) { return zmath::cosf(x); });
}
void own_sincosf(benchmark::State& s) {
  perCall(s, 0.0f, 1.5f, [](float x) {
    float sine, cosine;
    zmath::sincosf(x, &sine, &cosine);
    return sine + cosine;
  });
}
// The wahs' stability guard: log2 of (1 − R) / scale.
void log2f_guard(benchmark::State& s) {
  perCall(s, 1e-4f, 1.0f, [](float x) { return log2f(x); });
}
void own_log2f(benchmark::State& s) {
  perCall(s, 1e-4f, 1.0f, [](float x) { return zmath::log2f(x); });
}
void own_logf(benchmark::State& s) {
  perCall(s, 0.001f, 1.0f, [](float x) { return zmath::logf(x); });
}
// Beyond the processors' ranges: the reduction by π/2 (below 120) and the
// far one, for both.
void sinf_reduced(benchmark::State& s) {
  perCall(s, 1.0f, 100.0f, [](float x) { return sinf(x); });
}
void own_sinf_reduced(benchmark::State& s) {
  perCall(s, 1.0f, 100.0f, [](float x) { return zmath::sinf(x); });
}
void sinf_far(benchmark::State& s) {
  perCall(s, 1e4f, 1e6f, [](float x) { return sinf(x); });
}
void own_sinf_far(benchmark::State& s) {
  perCall(s, 1e4f, 1e6f, [](float x) { return zmath::sinf(x); });
}

// Latency of one operation: a chain of kCalls dependent operations.
template <class Op>
void latency(benchmark::State& state, Op op) {
  float x = 1.0f;
  float operand = 1.0f;  // opaque, so nothing folds
  benchmark::DoNotOptimize(operand);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) x = op(x, operand);
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void latency_add(benchmark::State& s) {
  latency(s, [](float x, float o) { return x + (o - 1.0f); });
}
void latency_mul(benchmark::State& s) {
  latency(s, [](float x, float o) { return x * o; });
}
void latency_max(benchmark::State& s) {
  latency(s, [](float x, float o) { return x > o ? x : o; });
}
// One step of the linear congruential noise the strings share.
void latency_noise(benchmark::State& state) {
  uint32_t noise = 1;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) noise = noise * 1103515245u + 12345u;
    benchmark::DoNotOptimize(noise);
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One step of the self-playing harp's step clock: (counter + 1) % period,
// an integer division whose divisor is only known at run time.
void latency_modulo(benchmark::State& state) {
  int32_t counter = 0;
  int32_t period = 3675;
  benchmark::DoNotOptimize(period);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) counter = (counter + 1) % period;
    benchmark::DoNotOptimize(counter);
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A recursive chain of operations timed as a whole: kCalls steps, each the
// operations in order on the one carried value. The operands (1, 0 and a
// floor below the value) keep it at 1, and are opaque, so nothing folds.
enum class Step { kAdd, kMul, kMax };
template <Step... kSteps>
void chain(benchmark::State& state) {
  float x = 1.0f;
  float one = 1.0f, zero = 0.0f, floor = 0.5f;
  benchmark::DoNotOptimize(one);
  benchmark::DoNotOptimize(zero);
  benchmark::DoNotOptimize(floor);
  const auto step = [&](Step s, float v) {
    switch (s) {
      case Step::kAdd: return v + zero;
      case Step::kMul: return v * one;
      case Step::kMax: return v > floor ? v : floor;
    }
    return v;
  };
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) ((x = step(kSteps, x)), ...);
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCalls,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The chains of the processors' lower bounds (bench/bounds.py names them
// chain_ and the operations in order).
[[maybe_unused]] const bool kChainsRegistered = [] {
  using S = Step;
  benchmark::RegisterBenchmark("chain_add", chain<S::kAdd>);
  benchmark::RegisterBenchmark("chain_mul_add", chain<S::kMul, S::kAdd>);
  benchmark::RegisterBenchmark("chain_mul_add_add", chain<S::kMul, S::kAdd, S::kAdd>);
  benchmark::RegisterBenchmark("chain_mul_add_max", chain<S::kMul, S::kAdd, S::kMax>);
  benchmark::RegisterBenchmark("chain_mul_add_mul_add", chain<S::kMul, S::kAdd, S::kMul, S::kAdd>);
  benchmark::RegisterBenchmark("chain_max_add_add", chain<S::kMax, S::kAdd, S::kAdd>);
  return true;
}();

}  // namespace

BENCHMARK(powf_exp2);
BENCHMARK(powf_4);
BENCHMARK(exp2f_exp2);
BENCHMARK(exp2f_4);
BENCHMARK(exp2f4_lane);
BENCHMARK(cosf4_lane);
BENCHMARK(powf_10);
BENCHMARK(powf_general);
BENCHMARK(expf_coefficient);
BENCHMARK(logf_unit);
BENCHMARK(sinf_quarter);
BENCHMARK(cosf_angle);
BENCHMARK(sincosf_angle);
BENCHMARK(fmodf_window);
BENCHMARK(sqrtf_envelope);
BENCHMARK(own_exp2f);
BENCHMARK(own_exp2f_4);
BENCHMARK(own_pow10f);
BENCHMARK(own_powf_general);
BENCHMARK(own_expf);
BENCHMARK(own_sinf);
BENCHMARK(own_cosf);
BENCHMARK(own_sincosf);
BENCHMARK(log2f_guard);
BENCHMARK(own_log2f);
BENCHMARK(own_logf);
BENCHMARK(sinf_reduced);
BENCHMARK(own_sinf_reduced);
BENCHMARK(sinf_far);
BENCHMARK(own_sinf_far);
BENCHMARK(latency_add);
BENCHMARK(latency_mul);
BENCHMARK(latency_max);
BENCHMARK(latency_noise);
BENCHMARK(latency_modulo);
