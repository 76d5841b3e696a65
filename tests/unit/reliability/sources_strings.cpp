// The strings processors, compiled into this binary (see subjects.h).
#include "processors/strings/Selfstrum.cpp"
#include "processors/strings/StrummedHarp.cpp"
