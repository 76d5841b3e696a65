// compute per sample of the pitch family.
#include "micro/ProcessorBench.h"
#include "processors/pitch/Tonewarp.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Tonewarp);
