// Trebletilt~: high-shelving equaliser.
#include "host/external.h"
#include "processors/filters/Trebletilt.h"

ZELTA_EXTERNAL(Trebletilt)
