// Selfstrum~: self-playing harp, a loop of 15 steps recorded from the Note control.
#include "host/external.h"
#include "processors/strings/Selfstrum.h"

ZELTA_EXTERNAL(Selfstrum)
