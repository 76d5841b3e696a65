// Dynaquad~: compander on the analytic-signal envelope.
#include "host/external.h"
#include "processors/dynamics/Dynaquad.h"

ZELTA_EXTERNAL(Dynaquad)
