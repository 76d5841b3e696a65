// Treadquack~: pedal wah.
#include "host/external.h"
#include "processors/wah/Treadquack.h"

ZELTA_EXTERNAL(Treadquack)
