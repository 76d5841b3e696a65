// zelta_setup(): the one registration call of the static library, which
// runs the set-up routine of every object.
#include "host/zelta_setup.h"

// zelta_objects.inc (written by the build) lists the objects as
// ZELTA_OBJECT(Name), one per line.
#define ZELTA_OBJECT(Name) extern "C" void Name##_tilde_setup(void);
#include "zelta_objects.inc"
#undef ZELTA_OBJECT

namespace zelta {
namespace {

bool registerAll() {
#define ZELTA_OBJECT(Name) Name##_tilde_setup();
#include "zelta_objects.inc"
#undef ZELTA_OBJECT
  return true;
}

}  // namespace
}  // namespace zelta

void zelta_setup(void) {
  // Pd's classes belong to the whole process, and a host with one Pd
  // instance per plug-in may call this once per instance, even from two
  // threads at once: the objects are registered by the first call alone.
  static const bool registered = zelta::registerAll();
  (void)registered;
}
