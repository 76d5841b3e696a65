// Roomwash~: mono comb-and-all-pass room reverb.
#include "host/external.h"
#include "processors/reverb/Roomwash.h"

ZELTA_EXTERNAL(Roomwash)
