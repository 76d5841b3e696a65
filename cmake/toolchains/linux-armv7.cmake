# Linux on 32-bit ARMv7 with hardware floating point (Raspberry Pi OS 32-bit,
# Debian armhf), with Debian's cross compiler (g++-arm-linux-gnueabihf),
# whose defaults are Debian's armhf baseline: ARMv7-A, VFPv3-D16, Thumb-2.
# Built programs run here through qemu-arm-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -L /usr/arm-linux-gnueabihf)
set(ZELTA_EXTERNAL_SUFFIX .l_arm)
set(ZELTA_DEKEN_PLATFORM Linux-armv7-32)
