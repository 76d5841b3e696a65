// compute per sample of the pitch family.
#include "micro/ProcessorBench.h"
#include "processors/pitch/Tonewarp.h"

ZELTA_BENCH_PROCESSOR(Tonewarp);
