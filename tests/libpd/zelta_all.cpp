// A Pd library made of the static library alone, so that the single-instance
// libzelta.a can be tried in the pd program: loading it (-lib zelta_all)
// calls zelta_setup(), as a program that links the library in would.
#include "host/zelta_setup.h"

extern "C" __attribute__((visibility("default"))) void zelta_all_setup(void) { zelta_setup(); }
