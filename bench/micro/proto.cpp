// The prototypes of proto/ beside the processors they copy, compute per
// sample as in the family benchmarks.
#include "micro/ProcessorBench.h"
#include "proto/Prototypes.h"

#define ZELTA_BENCH_PAIR(Name, Proto)                                                      \
  static const int registered##Name =                                                      \
      (benchmark::RegisterBenchmark(#Name, bench::computePerSample<Name>, #Name),          \
       benchmark::RegisterBenchmark(#Name "/proto", bench::computePerSample<Proto>, #Name), \
       0);
ZELTA_PROTO_BENCHMARKS(ZELTA_BENCH_PAIR)
