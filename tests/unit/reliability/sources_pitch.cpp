// The pitch processors, compiled into this binary (see subjects.h).
#include "processors/pitch/Tonewarp.cpp"
