// Duoquack~: stereo wah.
#include "host/external.h"
#include "processors/wah/Duoquack.h"

ZELTA_EXTERNAL(Duoquack)
