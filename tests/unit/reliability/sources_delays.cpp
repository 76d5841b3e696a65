// The delays processors, compiled into this binary (see subjects.h).
#include "processors/delays/Duorepeat.cpp"
#include "processors/delays/Glidetap.cpp"
#include "processors/delays/Monorepeat.cpp"
