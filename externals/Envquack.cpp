// Envquack~: envelope wah.
#include "host/external.h"
#include "processors/wah/Envquack.h"

ZELTA_EXTERNAL(Envquack)
