# Double-precision Pd ("Pd64"): the externals once more, compiled with
# PD_FLOATSIZE=64, which turns Pd's t_float and t_sample into double in any
# m_pd.h (Debian's puredata-dev among them), into their own library folder
# build/zelta64/. The processors are the same single-precision libraries;
# the binding converts every block at their boundary. Pd64 looks for
# externals named <object>.<os>-<cpu>-64.<system extension>, as Pd's
# loader forms them from its deken platform. Built by default on Linux,
# for its deken package; running them needs a double-precision Pd
# (tests/pd/build_pd.sh float64), which only their tests do.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(pd64_default ON)
else()
  set(pd64_default OFF)
endif()
option(ZELTA_PD64 "Also build the externals for double-precision Pd into zelta64/" ${pd64_default})
set(ZELTA_PD64_INCLUDE "" CACHE PATH
    "Folder holding the m_pd.h the Pd64 externals are built with (default: Pd's headers of the other externals)")
set(ZELTA_LIBRARY64_DIR ${CMAKE_BINARY_DIR}/zelta64)

if(ZELTA_PD64)
  if(ZELTA_PD64_INCLUDE)
    if(NOT EXISTS ${ZELTA_PD64_INCLUDE}/m_pd.h)
      message(FATAL_ERROR "ZELTA_PD64_INCLUDE: no m_pd.h in ${ZELTA_PD64_INCLUDE}")
    endif()
    set(pd64_include ${ZELTA_PD64_INCLUDE})
  else()
    set(pd64_include ${PD_INCLUDE_DIRS})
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
  target_include_directories(zelta_host64 PUBLIC ${pd64_include})
  target_compile_definitions(zelta_host64 PUBLIC PD_FLOATSIZE=64)
  target_link_libraries(zelta_host64 PUBLIC zelta_registry)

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
    target_link_options(${target} PRIVATE -Wl,--version-script=${script}
                        ${ZELTA_MODULE_LINK_OPTIONS})
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME "${name}~" PREFIX "" SUFFIX "${ZELTA_PD64_SUFFIX}"
      LIBRARY_OUTPUT_DIRECTORY ${ZELTA_LIBRARY64_DIR}
      LINK_DEPENDS ${script})
  endforeach()

  # A complete library folder, like zelta/: help patches, meta file, README,
  # licence.
  zelta_library_files(${ZELTA_LIBRARY64_DIR})
endif()
