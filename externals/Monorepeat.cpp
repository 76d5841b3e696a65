// Monorepeat~: mono feedback echo.
#include "host/external.h"
#include "processors/delays/Monorepeat.h"

ZELTA_EXTERNAL(Monorepeat)
