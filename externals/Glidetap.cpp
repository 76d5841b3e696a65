// Glidetap~: feedback delay whose time moves without clicks.
#include "host/external.h"
#include "processors/delays/Glidetap.h"

ZELTA_EXTERNAL(Glidetap)
