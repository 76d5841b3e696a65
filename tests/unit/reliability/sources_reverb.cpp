// The reverb processors, compiled into this binary (see subjects.h).
#include "processors/reverb/Roomwash.cpp"
