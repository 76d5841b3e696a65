// compute per sample of the delays family.
#include "micro/ProcessorBench.h"
#include "processors/delays/Duorepeat.h"
#include "processors/delays/Glidetap.h"
#include "processors/delays/Monorepeat.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Monorepeat);
ZELTA_BENCH_PROCESSOR(Duorepeat);
ZELTA_BENCH_PROCESSOR(Glidetap);
