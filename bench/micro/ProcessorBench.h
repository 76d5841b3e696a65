// Google Benchmark of one processor's compute: 64-sample blocks of noise at
// 48000 Hz, the controls set as objects.json's bench settings say (the
// build's bench-settings.txt, which CMake writes from it), after one second
// of audio so that smoothed controls have settled as they have in a long run.
// Each family's file registers its processors with ZELTA_BENCH_PROCESSOR.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "host/PdUI.h"
#include "host/external.h"
#include "host/memory.h"

using zelta::dsp;
using zelta::Element;
using zelta::PdUI;
using zelta::selectorMatches;

namespace bench {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kNoiseLength = 64 * kBlock;  // a ring of blocks, so inputs vary

// Uniform noise in [-1, 1), like Pd's noise~, the same on every run.
inline const float* noise() {
  static float samples[kNoiseLength + kBlock];
  static bool made = false;
  if (!made) {
    uint32_t state = 307;
    for (float& s : samples) {
      state = state * 1103515245u + 12345u;
      s = static_cast<float>(static_cast<int32_t>(state)) * 4.656613e-10f;
    }
    made = true;
  }
  return samples;
}

// Sets every control the settings file lists for `name`, by selector as a
// Pd message would. A selector that matches nothing stops the benchmark: a
// renamed control must not silently leave the object at its defaults.
inline bool applySettings(PdUI& ui, const char* name, std::string& problem) {
  std::FILE* file = std::fopen(ZELTA_BENCH_SETTINGS, "r");
  if (!file) {
    problem = "cannot read " ZELTA_BENCH_SETTINGS;
    return false;
  }
  char line[512];
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, file)) {
    char* token = std::strtok(line, " \t\r\n");
    if (!token || token[0] == '#' || std::strcmp(token, name) != 0) continue;
    while (char* selector = std::strtok(nullptr, " \t\r\n")) {
      const char* value = std::strtok(nullptr, " \t\r\n");
      int matched = 0;
      for (int i = 0; value && i < ui.elementCount; ++i) {
        if (ui.elements[i].cell && selectorMatches(selector, ui.elements[i].path)) {
          *ui.elements[i].cell = std::strtof(value, nullptr);
          ++matched;
        }
      }
      if (matched == 0) {
        problem = std::string("no control ") + selector;
        ok = false;
        break;
      }
    }
  }
  std::fclose(file);
  return ok;
}

// Flush-to-zero and denormals-are-zero, as Pd and the binding run every
// block: without them a decaying tail turns denormal and slows to a crawl,
// which no object in Pd ever sees.
inline void flushDenormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

// With moving: before every block, each control k (in the registry's order)
// takes the next value of a triangle from its minimum to its maximum and back
// over kMovingPeriod / (k + 1) blocks, as bench/run.py's moving runs send it
// in Pd (bench/moving.py), so that coefficients and smoothers never settle.
constexpr int kMovingPeriod = 3000;

inline float sweep(const Element& e, int k, long blockNumber) {
  const long period = kMovingPeriod / (k + 1);
  const float phase = static_cast<float>(blockNumber % period) / static_cast<float>(period);
  const float triangle = 2.0f * phase - 1.0f;
  return e.min + (e.max - e.min) * (triangle < 0.0f ? -triangle : triangle);
}

// Runs block() settle times, then times it: ns per sample of a block, with
// what the blocks write (observed) kept from the optimiser.
template <class Block, class Observed>
void timeBlocks(benchmark::State& state, Block& block, int settle, Observed& observed) {
  for (int i = 0; i < settle; ++i) block();
  for (auto _ : state) {
    block();
    benchmark::DoNotOptimize(observed);
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void computePerSample(benchmark::State& state, const char* name, bool moving) {
  flushDenormals();
  dsp* processor = zelta::create<T>();
  PdUI ui(name, nullptr);
  processor->init(kRate);
  processor->buildUserInterface(&ui);
  std::string problem;
  if (!applySettings(ui, name, problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const int inputs = processor->getNumInputs();
  const int outputs = processor->getNumOutputs();
  float* in[2] = {nullptr, nullptr};
  float hold[2][kBlock];
  float* out[2] = {hold[0], hold[1]};
  int position = 0;
  long blockNumber = 0;
  auto block = [&] {
    if (moving) {
      int k = 0;
      for (int i = 0; i < ui.elementCount; ++i)
        if (ui.elements[i].cell) *ui.elements[i].cell = sweep(ui.elements[i], k++, blockNumber);
      ++blockNumber;
    }
    // Each input channel reads its own window of the ring.
    for (int c = 0; c < inputs; ++c)
      in[c] = const_cast<float*>(noise()) + (position + c * 17 * kBlock) % kNoiseLength;
    processor->compute(kBlock, in, out);
    position = (position + kBlock) % kNoiseLength;
  };
  timeBlocks(state, block, kRate / kBlock, hold);  // one second to settle
  state.counters["channels"] = outputs > inputs ? outputs : inputs;
  processor->~dsp();
  zelta::release(processor);
}

}  // namespace bench

// Each processor twice: at its settings ("Name"), and with every control
// moving ("Name_moving").
#define ZELTA_BENCH_PROCESSOR(Name)                                                          \
  static const int registered##Name =                                                        \
      (benchmark::RegisterBenchmark(#Name, bench::computePerSample<Name>, #Name, false),     \
       benchmark::RegisterBenchmark(#Name "_moving", bench::computePerSample<Name>, #Name, true), \
       0)
