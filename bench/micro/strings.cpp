// compute per sample of the strings family.
#include "micro/ProcessorBench.h"
#include "processors/strings/Harp.h"
#include "processors/strings/Lyrion.h"
#include "processors/strings/Selfstrum.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Lyrion);
ZELTA_BENCH_PROCESSOR(Harp);
ZELTA_BENCH_PROCESSOR(Selfstrum);
