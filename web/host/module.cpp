// The WebAssembly module's own unit: everything it exports is in web_host.cpp,
// kept alive by the link's list of exports.
#include "web/host/web_host.h"
