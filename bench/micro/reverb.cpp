// compute per sample of the reverb family.
#include "micro/ProcessorBench.h"
#include "processors/reverb/Roomwash.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Roomwash);
