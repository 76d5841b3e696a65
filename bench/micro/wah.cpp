// compute per sample of the wah family.
#include "micro/ProcessorBench.h"
#include "processors/wah/Duoquack.h"
#include "processors/wah/Envquack.h"
#include "processors/wah/Treadquack.h"
#include "processors/wah/Vocaglide.h"

using namespace zelta;

ZELTA_BENCH_PROCESSOR(Treadquack);
ZELTA_BENCH_PROCESSOR(Duoquack);
ZELTA_BENCH_PROCESSOR(Envquack);
ZELTA_BENCH_PROCESSOR(Vocaglide);
