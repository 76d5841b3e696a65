// Duorepeat~: stereo feedback echo.
#include "host/external.h"
#include "processors/delays/Duorepeat.h"

ZELTA_EXTERNAL(Duorepeat)
