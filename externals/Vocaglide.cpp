// Vocaglide~: sweeping wah.
#include "host/external.h"
#include "processors/wah/Vocaglide.h"

ZELTA_EXTERNAL(Vocaglide)
