# Pd's headers for the macOS externals, which link against no Pd library:
# their Pd symbols are looked up when Pd loads them. ZELTA_PD_INCLUDE names
# the folder holding m_pd.h: on a Mac, the Pd application's
# Pd-<version>.app/Contents/Resources/src; in the cross build, the headers
# of Debian's puredata-dev (cmake/macos/cross.cmake), the same API.
set(ZELTA_PD_INCLUDE "" CACHE PATH "Folder holding Pd's m_pd.h")
if(NOT EXISTS "${ZELTA_PD_INCLUDE}/m_pd.h")
  message(FATAL_ERROR "ZELTA_PD_INCLUDE=${ZELTA_PD_INCLUDE} holds no m_pd.h: name the src folder "
                      "of the Pd application (Pd-<version>.app/Contents/Resources/src)")
endif()
set(PD_INCLUDE_DIRS ${ZELTA_PD_INCLUDE})
set(PD_CFLAGS_OTHER -DPD)
set(PD_LINK_LIBRARIES "")
# Pd 0.51 and later load Name~.d_fat on every Mac: one universal file.
if(NOT ZELTA_EXTERNAL_SUFFIX)
  set(ZELTA_EXTERNAL_SUFFIX .d_fat)
endif()
