// The binding's own cost per block, without Pd: the perform routine of a
// processor that does nothing (floating-point mode, compute call, hold-buffer
// copy), beside a block multiply written as Pd's [*~ 0.5] does it.
#include <benchmark/benchmark.h>

#include "micro/pd_stub.h"

extern "C" void Nulltest_tilde_setup(void);

namespace {

constexpr int kBlock = 64;

void binding_perform(benchmark::State& state) {
  Nulltest_tilde_setup();
  void* object = pdstub::create("Nulltest~");
  pdstub::Chain chain = pdstub::startDsp(object, 1, 1, kBlock, 48000.0f);
  for (auto _ : state) {
    chain.run();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_block"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What one vanilla [*~ 0.5] does per block: a scalar multiply, eight
// samples per step.
t_int* scalarTimes(t_int* w) {
  const t_sample* in = reinterpret_cast<const t_sample*>(w[1]);
  const t_float gain = *reinterpret_cast<const t_float*>(w[2]);
  t_sample* out = reinterpret_cast<t_sample*>(w[3]);
  for (int n = static_cast<int>(w[4]); n > 0; n -= 8, in += 8, out += 8) {
    for (int i = 0; i < 8; ++i) out[i] = in[i] * gain;
  }
  return w + 5;
}

void reference_multiply(benchmark::State& state) {
  static t_sample in[kBlock], out[kBlock];
  static t_float gain = 0.5f;
  t_int words[5] = {0, reinterpret_cast<t_int>(in), reinterpret_cast<t_int>(&gain),
                    reinterpret_cast<t_int>(out), kBlock};
  t_perfroutine routine = scalarTimes;
  benchmark::DoNotOptimize(routine);
  for (auto _ : state) {
    routine(words);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_block"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(binding_perform);
BENCHMARK(reference_multiply);
