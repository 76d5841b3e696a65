# 64-bit Windows, with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64). The externals link against the pd.dll of a Pd for
# Windows: ZELTA_PD_WINDOWS names its folder (tests/pd/build_pd.sh mingw
# prints it), holding bin/pd.dll and include/m_pd.h.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZELTA_EXTERNAL_SUFFIX .m_amd64)
set(ZELTA_DEKEN_PLATFORM Windows-amd64-32)
