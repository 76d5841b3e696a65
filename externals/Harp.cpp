// Harp~: strummed harp of eight plucked strings, played by sweeping Hand.
#include "host/external.h"
#include "processors/strings/Harp.h"

ZELTA_EXTERNAL(Harp)
