// Basstilt~: low-shelving equaliser.
#include "host/external.h"
#include "processors/filters/Basstilt.h"

ZELTA_EXTERNAL(Basstilt)
