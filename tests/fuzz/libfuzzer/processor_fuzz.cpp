// libFuzzer target for one processor's compute, chosen at build time with
// -DFUZZ_PROCESSOR=<class> and -include <its header>. An input is a small
// program: a sampling rate, then control settings (raw float bits, extremes
// or in-range values), blocks of every length with inputs from silence to
// NaN, re-initialisations and jumps of the write position to near 2^32.
// ASan and UBSan watch every block; the processor lives in a heap block of
// exactly its own size and the signal buffers are exactly one block long,
// so a read or write outside either is caught. While every control and
// input stays in range the output must stay finite.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/PdUI.h"
#include "host/external.h"
#include "host/memory.h"
#include "tests/fuzz/libfuzzer/FuzzBytes.h"

using namespace zelta;

#ifndef FUZZ_PROCESSOR
#error "build with -DFUZZ_PROCESSOR=<processor class>"
#endif

namespace {

using Processor = FUZZ_PROCESSOR;

template <class T, class = void>
struct HasWriteIndex : std::false_type {};
template <class T>
struct HasWriteIndex<T, std::void_t<decltype(std::declval<T&>().setWriteIndex(0u))>>
    : std::true_type {};

// Puts the running write position just before 2^32, where the processor has
// a seam for it.
template <class T>
void jumpNearWrap(T* processor, uint16_t before) {
  if constexpr (HasWriteIndex<T>::value) processor->setWriteIndex(0xFFFFFFFFu - before);
}

const int kRates[] = {44100, 48000, 96000, 22050, 8000, 192000, 1, 0, -1, 7, 400000,
                      2147483647, -2147483647 - 1};
const float kExtremes[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN,
                           3.4028235e38f, 1e-40f, 2147483648.0f, -2147483904.0f, 4294967296.0f,
                           65536.0f, 131072.0f, 0.5f, 1000.0f, -1000.0f, 1e-7f};

float controlValue(FuzzBytes& in, const Element& e, bool& inRange) {
  const uint8_t mode = in.byte();
  float value;
  if (mode < 128) {
    value = e.min + (e.max - e.min) * (static_cast<float>(in.u16()) / 65535.0f);
    if (value < e.min) value = e.min;  // rounding must not leave the range here
    if (value > e.max) value = e.max;
  } else if (mode < 192) {
    value = kExtremes[in.byte() % (sizeof kExtremes / sizeof kExtremes[0])];
  } else {
    value = in.rawFloat();
  }
  inRange = inRange && value >= e.min && value <= e.max;
  return value;
}

// One block of input: kind, then a generator seed.
void fillInput(FuzzBytes& in, std::vector<float>& block, bool& inRange) {
  const uint8_t kind = in.byte() % 8;
  uint32_t seed = in.u32();
  const float extreme = kExtremes[seed % (sizeof kExtremes / sizeof kExtremes[0])];
  for (float& sample : block) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(static_cast<int32_t>(seed)) * 4.656613e-10f;
    switch (kind) {
      case 0: sample = 0.0f; break;
      case 1: case 2: case 3: sample = noise; break;
      case 4: sample = (seed >> 31) ? 1.0f : -1.0f; break;
      case 5: sample = noise * 1e6f; break;
      case 6: sample = (seed & 0xff) == 0 ? extreme : noise; break;
      default: {
        float raw;
        std::memcpy(&raw, &seed, sizeof raw);
        sample = raw;
      }
    }
  }
  if (kind >= 5) inRange = false;
}

// FUZZ_VERBOSE=1 when replaying one input: every step is printed.
bool verbose() {
  static const bool on = std::getenv("FUZZ_VERBOSE") != nullptr;
  return on;
}

void fail(const char* what, int block, int sample, float value) {
  std::fprintf(stderr, "processor fuzz: %s in block %d, sample %d: %g\n", what, block, sample,
               value);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  dsp* processor = zelta::create<Processor>();
  if (!processor) return 0;
  const uint8_t rateChoice = in.byte();
  const int rate = rateChoice < 200 ? kRates[rateChoice % (sizeof kRates / sizeof kRates[0])]
                                    : static_cast<int>(in.u32());
  processor->init(rate);
  PdUI registry("Fuzz", nullptr);
  processor->buildUserInterface(&registry);
  const int inputs = processor->getNumInputs(), outputs = processor->getNumOutputs();
  // The finiteness check holds for in-range controls and inputs within +-1
  // at the usual rates: from 44.1 kHz up every filter slider stays below
  // half the rate (lower rates are a known weakness of the equalisers).
  bool inRange = rate >= 44100 && rate <= 192000;

  for (int block = 0; block < 64 && !in.empty(); ++block) {
    const uint8_t op = in.byte();
    if (op < 96 && registry.elementCount > 0) {
      const Element& e = registry.elements[op % registry.elementCount];
      *e.cell = controlValue(in, e, inRange);
      if (verbose()) std::fprintf(stderr, "set %s = %.9g\n", e.path, *e.cell);
      continue;
    }
    if (op >= 250) {
      processor->init(rate);  // back to defaults, state cleared
      if (verbose()) std::fprintf(stderr, "init %d\n", rate);
      continue;
    }
    if (op >= 244) {
      jumpNearWrap(static_cast<Processor*>(processor), in.u16());
      continue;
    }
    const uint16_t lengthChoice = in.u16();
    const int count = lengthChoice >= 65000 ? -static_cast<int>(lengthChoice % 3)
                                            : static_cast<int>(lengthChoice % 4097);
    const std::size_t length = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::vector<std::unique_ptr<float[]>> ins, outs;
    std::vector<float*> inPointers, outPointers;
    for (int c = 0; c < inputs; ++c) {
      std::vector<float> samples(length);
      fillInput(in, samples, inRange);
      ins.emplace_back(length ? new float[length] : nullptr);
      std::copy(samples.begin(), samples.end(), ins.back().get());
      inPointers.push_back(ins.back().get());
    }
    for (int c = 0; c < outputs; ++c) {
      outs.emplace_back(length ? new float[length] : nullptr);
      outPointers.push_back(outs.back().get());
    }
    processor->compute(count, inPointers.data(), outPointers.data());
    if (verbose()) {
      std::fprintf(stderr, "block %d: %d samples at rate %d, in range %d, inputs:", block, count,
                   rate, inRange);
      for (int c = 0; c < inputs; ++c)
        for (int i = 0; i < count && i < 4; ++i) std::fprintf(stderr, " %g", inPointers[c][i]);
      std::fprintf(stderr, "\n");
    }
    if (inRange)
      for (int c = 0; c < outputs; ++c)
        for (int i = 0; i < count; ++i)
          if (!std::isfinite(outPointers[c][i]))
            fail("non-finite output with every control and input in range", block, i,
                 outPointers[c][i]);
  }
  processor->~dsp();
  zelta::release(processor);
  return 0;
}
