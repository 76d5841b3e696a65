// Lyrion~: strummed harp of eight plucked strings, played by sweeping Hand.
#include "host/external.h"
#include "processors/strings/Lyrion.h"

ZELTA_EXTERNAL(Lyrion)
