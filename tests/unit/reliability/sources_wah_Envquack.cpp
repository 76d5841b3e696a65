// The Envquack processor, compiled into this binary (see subjects.h); the wah
// sources each have file-scope aliases of their own, so one unit each.
#include "processors/wah/Envquack.cpp"
