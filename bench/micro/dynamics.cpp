// compute per sample of the dynamics family.
#include "micro/ProcessorBench.h"
#include "processors/dynamics/Dynaquad.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Dynaquad);
