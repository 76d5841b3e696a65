// Instructions per sample of a processor or its prototype, for callgrind:
//   bench/proto/count.sh (callgrind, counting inside compute only)
// runs 1 s of settling and then 1 s (750 blocks of 64) of noise at 48 kHz.
#include <cstdio>
#include <cstring>
#include <string>

#include "micro/ProcessorBench.h"
#include "proto/Prototypes.h"

namespace {

template <class T>
int run(const char* name) {
  dsp* processor = zelta::create<T>();
  PdUI ui(name, nullptr);
  processor->init(bench::kRate);
  processor->buildUserInterface(&ui);
  std::string problem;
  if (!bench::applySettings(ui, name, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  float hold[2][bench::kBlock];
  float* out[2] = {hold[0], hold[1]};
  float* in[2];
  for (int b = 0; b < 2 * bench::kRate / bench::kBlock; ++b) {
    const int position = (b * bench::kBlock) % bench::kNoiseLength;
    for (int c = 0; c < 2; ++c)
      in[c] = const_cast<float*>(bench::noise()) + (position + c * 17 * bench::kBlock) % bench::kNoiseLength;
    processor->compute(bench::kBlock, in, out);
  }
  std::printf("%g\n", hold[0][0]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool proto = std::strcmp(argv[2], "proto") == 0;
#define ZELTA_COUNT(Name, Proto) \
  if (std::strcmp(argv[1], #Name) == 0) return proto ? run<Proto>(#Name) : run<Name>(#Name);
  ZELTA_PROTO_BENCHMARKS(ZELTA_COUNT)
  return 2;
}
