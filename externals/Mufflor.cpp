// Mufflor~: resonant low-pass filter.
#include "host/external.h"
#include "processors/filters/Mufflor.h"

ZELTA_EXTERNAL(Mufflor)
