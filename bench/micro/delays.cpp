// compute per sample of the delays family.
#include "micro/ProcessorBench.h"
#include "processors/delays/Duorepeat.h"
#include "processors/delays/Glidetap.h"
#include "processors/delays/Monorepeat.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Monorepeat);
ZELTA_BENCH_PROCESSOR(Duorepeat);
ZELTA_BENCH_PROCESSOR(Glidetap);

// Duorepeat~ and Monorepeat~ held at short intervals with feedback 1: an
// interval under four samples feeds each sample from one just computed,
// the path the moving runs' slowest block takes when Delay sweeps through 0.
namespace {

template <class T>
void shortInterval(benchmark::State& state, const char* name, const char* delaySelector,
                   const char* feedbackSelector, float feedbackValue) {
  bench::flushDenormals();
  dsp* processor = zelta::create<T>();
  PdUI ui(name, nullptr);
  processor->init(bench::kRate);
  processor->buildUserInterface(&ui);
  const float delay = static_cast<float>(state.range(0)) / 1000.0f;  // range in µs
  for (int i = 0; i < ui.elementCount; ++i) {
    if (!ui.elements[i].cell) continue;
    if (selectorMatches(delaySelector, ui.elements[i].path)) *ui.elements[i].cell = delay;
    if (selectorMatches(feedbackSelector, ui.elements[i].path))
      *ui.elements[i].cell = feedbackValue;
  }
  const int inputs = processor->getNumInputs();
  float* in[2] = {nullptr, nullptr};
  float hold[2][bench::kBlock];
  float* out[2] = {hold[0], hold[1]};
  int position = 0;
  auto block = [&] {
    for (int c = 0; c < inputs; ++c)
      in[c] = const_cast<float*>(bench::noise()) +
              (position + c * 17 * bench::kBlock) % bench::kNoiseLength;
    processor->compute(bench::kBlock, in, out);
    position = (position + bench::kBlock) % bench::kNoiseLength;
  };
  bench::timeBlocks(state, block, 16, hold);
  processor->~dsp();
  zelta::release(processor);
}

// Delay in µs at 48 samples a millisecond: 0, 21, 42, 63 ... 168 µs are
// Duorepeat~'s intervals 1 to 9, 189 to 357 µs its intervals 10 to 18,
// 300000 µs the bench's setting; Monorepeat~'s 21 to 84 µs are its
// intervals 1 to 4, and its 0 the whole line, 65536.
const int registeredShort =
    (benchmark::RegisterBenchmark("Duorepeat_short", shortInterval<Duorepeat>, "Duorepeat",
                                  "Delay", "Feedback", 1.0f)
         ->Arg(0)->Arg(21)->Arg(42)->Arg(63)->Arg(84)->Arg(105)->Arg(126)->Arg(147)->Arg(168)->Arg(189)->Arg(210)->Arg(252)->Arg(315)->Arg(357)->Arg(300000),
     benchmark::RegisterBenchmark("Monorepeat_short", shortInterval<Monorepeat>, "Monorepeat",
                                  "millisecond", "feedback", 100.0f)
         ->Arg(0)->Arg(21)->Arg(42)->Arg(63)->Arg(84)->Arg(300000),
     0);

}  // namespace

// Glidetap~ gliding, as a chorus or tape wobble drives it: Delay on a
// sawtooth from 50 to 150 ms over 97 blocks, a new value every block,
// Feedback 0 and every other control at its default; the taps cross-fade
// almost all the time. The same workload as bench/run.py's glide rows.
namespace {

void glide(benchmark::State& state) {
  bench::flushDenormals();
  dsp* processor = zelta::create<Glidetap>();
  PdUI ui("Glidetap", nullptr);
  processor->init(bench::kRate);
  processor->buildUserInterface(&ui);
  float* delay = nullptr;
  for (int i = 0; i < ui.elementCount; ++i)
    if (ui.elements[i].cell && selectorMatches("Delay", ui.elements[i].path))
      delay = ui.elements[i].cell;
  float hold[bench::kBlock];
  float* in[1] = {nullptr};
  float* out[1] = {hold};
  int position = 0;
  long blockNumber = 0;
  auto block = [&] {
    *delay = 50.0f + 100.0f * static_cast<float>(blockNumber % 97) / 97.0f;
    ++blockNumber;
    in[0] = const_cast<float*>(bench::noise()) + position % bench::kNoiseLength;
    processor->compute(bench::kBlock, in, out);
    position = (position + bench::kBlock) % bench::kNoiseLength;
  };
  bench::timeBlocks(state, block, bench::kRate / bench::kBlock, hold);  // one second to settle
  processor->~dsp();
  zelta::release(processor);
}

const int registeredGlide = (benchmark::RegisterBenchmark("Glidetap_glide", glide), 0);

}  // namespace
