# Double-precision Pd ("Pd64"): the externals once more, compiled against a
# float64 Pd's m_pd.h with PD_FLOATSIZE=64, into their own library folder
# build/zelta64/. The processors are the same single-precision libraries;
# the binding converts every block at their boundary. Pd64 looks for
# externals named <object>.<os>-<cpu>-64.<system extension>, as Pd's
# loader forms them from its deken platform.
option(ZELTA_PD64 "Also build the externals for double-precision Pd into zelta64/" OFF)
set(ZELTA_PD64_INCLUDE "" CACHE PATH
    "Folder holding a double-precision Pd's m_pd.h (default: the Pd 0.56-5 float64 build of tests/pd/build_pd.sh)")
set(ZELTA_LIBRARY64_DIR ${CMAKE_BINARY_DIR}/zelta64)

if(ZELTA_PD64)
  if(NOT ZELTA_PD64_INCLUDE)
    if(DEFINED ENV{ZELTA_CACHE})
      set(cache $ENV{ZELTA_CACHE})
    else()
      set(cache $ENV{HOME}/.cache/zelta)
    endif()
    set(ZELTA_PD64_INCLUDE ${cache}/pd-0.56-5-float64/include/pd)
  endif()
  if(NOT EXISTS ${ZELTA_PD64_INCLUDE}/m_pd.h)
    message(FATAL_ERROR "ZELTA_PD64: no m_pd.h in ${ZELTA_PD64_INCLUDE} "
                        "(tests/pd/build_pd.sh float64 builds a double-precision Pd)")
  endif()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" cpu)
  if(cpu MATCHES "^(x86_64|amd64)$")
    set(cpu amd64)
  elseif(cpu MATCHES "^(aarch64|arm64)$")
    set(cpu arm64)
  elseif(cpu MATCHES "^i.86$")
    set(cpu i386)
  endif()
  set(ZELTA_PD64_SUFFIX ".linux-${cpu}-64.so")

  add_library(zelta_host64 STATIC host/external.cpp host/messages.cpp host/signal.cpp host/hint.cpp)
  target_include_directories(zelta_host64 PUBLIC ${ZELTA_PD64_INCLUDE})
  target_compile_definitions(zelta_host64 PUBLIC PD_FLOATSIZE=64)
  target_link_libraries(zelta_host64 PUBLIC zelta_registry ${CMAKE_DL_LIBS})

  foreach(name ${ZELTA_EXTERNALS})
    set(source ${CMAKE_SOURCE_DIR}/externals/${name}.cpp)
    set(target ${name}_external64)
    add_library(${target} MODULE ${source})
    zelta_family_of(${source} family)
    target_link_libraries(${target} PRIVATE zelta_host64)
    if(family)
      target_link_libraries(${target} PRIVATE zelta_${family})
    endif()
    # The same export list as the single-precision module's: the set-up
    # routine alone.
    set(script ${CMAKE_BINARY_DIR}/exports/${name}.map)
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME "${name}~" PREFIX "" SUFFIX "${ZELTA_PD64_SUFFIX}"
      LIBRARY_OUTPUT_DIRECTORY ${ZELTA_LIBRARY64_DIR}
      LINK_DEPENDS ${script})
  endforeach()

  # A complete library folder, like zelta/: help patches, meta file, README,
  # licence.
  zelta_library_files(${ZELTA_LIBRARY64_DIR})
endif()
