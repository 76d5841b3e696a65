// The dynamics processors, compiled into this binary (see subjects.h).
#include "processors/dynamics/Dynaquad.cpp"
