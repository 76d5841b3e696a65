// compute per sample of the dynamics family.
#include "micro/ProcessorBench.h"
#include "processors/dynamics/Dynaquad.h"

ZELTA_BENCH_PROCESSOR(Dynaquad);
