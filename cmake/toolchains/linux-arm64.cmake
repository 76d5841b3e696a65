# Linux on 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64), with Debian's
# cross compiler (g++-aarch64-linux-gnu). Built programs run here through
# qemu-aarch64-static with the cross compiler's own run-time folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
# Pd's file name for this platform.
set(ZELTA_EXTERNAL_SUFFIX .l_arm64)
set(ZELTA_DEKEN_PLATFORM Linux-arm64-32)
