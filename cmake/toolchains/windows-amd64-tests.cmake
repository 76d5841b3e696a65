# The unit tests for 64-bit Windows, run by wine: the Windows toolchain with
# MinGW-w64's POSIX thread model, which GoogleTest's mutexes need, and the
# C++ runtime linked in, so that wine needs no DLL beside the executables.
include(${CMAKE_CURRENT_LIST_DIR}/windows-amd64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/platforms/wine.sh)
