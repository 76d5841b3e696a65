// The filters processors, compiled into this binary (see subjects.h).
#include "processors/filters/Basstilt.cpp"
#include "processors/filters/Mufflor.cpp"
#include "processors/filters/Trebletilt.cpp"
