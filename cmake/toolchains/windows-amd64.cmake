# 64-bit Windows, with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64). The externals link against pd.dll through an
# import library that MinGW-w64's dlltool makes from cmake/pd-windows.def.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(ZELTA_DLLTOOL x86_64-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZELTA_EXTERNAL_SUFFIX .m_amd64)
set(ZELTA_DEKEN_PLATFORM Windows-amd64-32)
