// Tonewarp~: two-channel delay-line pitch shifter.
#include "host/external.h"
#include "processors/pitch/Tonewarp.h"

ZELTA_EXTERNAL(Tonewarp)
