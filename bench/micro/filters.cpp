// compute per sample of the filters family.
#include "micro/ProcessorBench.h"
#include "processors/filters/Basstilt.h"
#include "processors/filters/Mufflor.h"
#include "processors/filters/Trebletilt.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Mufflor);
ZELTA_BENCH_PROCESSOR(Trebletilt);
ZELTA_BENCH_PROCESSOR(Basstilt);
