# Zelta for programs that embed Pd (libpd hosts), beside the modules for the
# pd program in zelta/:
#   zelta-multi/          the sixteen modules for a multi-instance Pd, whose
#                         every instance has its own symbols and may run on
#                         its own thread (PDINSTANCE and PDTHREADS)
#   lib/libzelta.a        all sixteen objects for a single-instance Pd, and
#   lib/libzelta-multi.a  for a multi-instance one; each object's code is one
#                         relocatable object whose only global symbol is its
#                         set-up routine, so the objects share nothing and
#                         clash with nothing in the host
#   lib/zelta_setup.h     declares zelta_setup(), which registers all sixteen

option(ZELTA_PDINSTANCE "Build the modules and static library for a multi-instance Pd" ON)
option(ZELTA_STATIC "Build the static libraries of all sixteen objects" ON)

set(ZELTA_MULTI_DEFINITIONS PDINSTANCE PDTHREADS=1)

# One build of the binding and its modules: zelta_registry<suffix>,
# zelta_host<suffix> and, when compile options are given (a sanitizer),
# zelta_<family><suffix> for every processor family, all compiled with
# DEFINITIONS and OPTIONS; the modules go to DIRECTORY.
function(zelta_add_variant suffix)
  cmake_parse_arguments(V "" "DIRECTORY" "DEFINITIONS;OPTIONS" ${ARGN})
  if(V_OPTIONS)
    add_library(zelta_registry${suffix} STATIC ${CMAKE_SOURCE_DIR}/host/PdUI.cpp
                ${CMAKE_SOURCE_DIR}/host/memory.cpp)
    target_compile_options(zelta_registry${suffix} PUBLIC ${V_OPTIONS})
    target_link_options(zelta_registry${suffix} PUBLIC ${V_OPTIONS})
    foreach(family ${ZELTA_FAMILIES})
      file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/processors/${family}/*.cpp)
      if(sources)
        add_library(zelta_${family}${suffix} STATIC ${sources})
        target_compile_options(zelta_${family}${suffix} PRIVATE ${V_OPTIONS})
      endif()
    endforeach()
    set(registry zelta_registry${suffix})
  else()
    set(registry zelta_registry)  # Pd-free: the same for every Pd
  endif()
  set(host ${CMAKE_SOURCE_DIR}/host)
  add_library(zelta_host${suffix} STATIC ${host}/external.cpp ${host}/messages.cpp ${host}/signal.cpp ${host}/hint.cpp)
  target_include_directories(zelta_host${suffix} PUBLIC ${PD_INCLUDE_DIRS})
  target_compile_options(zelta_host${suffix} PUBLIC ${PD_CFLAGS_OTHER} ${V_OPTIONS})
  target_compile_definitions(zelta_host${suffix} PUBLIC ${V_DEFINITIONS})
  target_link_libraries(zelta_host${suffix} PUBLIC ${registry})
  set_target_properties(zelta_host${suffix} PROPERTIES ZELTA_REGISTRY ${registry})
  if(V_DIRECTORY)
    foreach(source ${ZELTA_EXTERNAL_SOURCES})
      get_filename_component(name ${source} NAME_WE)
      zelta_add_external(${name} ${source} ${V_DIRECTORY} ${suffix})
    endforeach()
  endif()
endfunction()

# The static library lib/lib<archive>.a of variant <suffix>: every object
# linked on its own with the binding and its family into one relocatable
# object, every symbol but the set-up routine made local, then all sixteen
# and zelta_setup() archived together.
function(zelta_add_static suffix archive)
  set(generated ${CMAKE_BINARY_DIR}/generated)
  set(objects "")
  foreach(source ${ZELTA_EXTERNAL_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    set(unit zelta_unit_${name}${suffix})
    add_library(${unit} OBJECT ${source})
    get_target_property(options zelta_host${suffix} INTERFACE_COMPILE_OPTIONS)
    target_compile_options(${unit} PRIVATE ${options})
    get_target_property(registry zelta_host${suffix} ZELTA_REGISTRY)
    if(NOT registry)
      set(registry zelta_registry)
    endif()
    set(libraries zelta_host${suffix} ${registry})
    zelta_family_of(${source} family)
    if(family AND TARGET zelta_${family}${suffix})
      list(APPEND libraries zelta_${family}${suffix})
    elseif(family)
      list(APPEND libraries zelta_${family})
    endif()
    set(files "")
    foreach(library ${libraries})
      list(APPEND files $<TARGET_FILE:${library}>)
    endforeach()
    set(out ${CMAKE_BINARY_DIR}/prelinked${suffix}/${name}.o)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/prelinked${suffix}
      COMMAND ${CMAKE_LINKER} -r -o ${out}.whole $<TARGET_OBJECTS:${unit}>
              --start-group ${files} --end-group
      # Section groups go too: with every symbol local, two objects' copies of
      # one inline function must both stay, not be merged by the final link.
      COMMAND ${CMAKE_OBJCOPY} --keep-global-symbol=${name}_tilde_setup -R .group
              ${out}.whole ${out}
      DEPENDS ${unit} $<TARGET_OBJECTS:${unit}> ${libraries}
      COMMENT "Prelinking ${name} (${archive})"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${out})
  endforeach()
  add_library(zelta_static${suffix} STATIC host/zelta_setup.cpp ${objects})
  target_include_directories(zelta_static${suffix} PRIVATE ${generated})
  get_target_property(options zelta_host${suffix} INTERFACE_COMPILE_OPTIONS)
  target_compile_options(zelta_static${suffix} PRIVATE ${options})
  target_include_directories(zelta_static${suffix} INTERFACE ${CMAKE_BINARY_DIR}/lib)
  set_target_properties(zelta_static${suffix} PROPERTIES
    OUTPUT_NAME ${archive} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()

# The list of objects zelta_setup() registers, from externals/.
set(list "")
foreach(source ${ZELTA_EXTERNAL_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  string(APPEND list "ZELTA_OBJECT(${name})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/zelta_objects.inc CONTENT "${list}")
configure_file(host/zelta_setup.h ${CMAKE_BINARY_DIR}/lib/zelta_setup.h COPYONLY)

if(ZELTA_STATIC)
  zelta_add_static("" zelta)
endif()

if(ZELTA_PDINSTANCE)
  set(ZELTA_MULTI_DIR ${CMAKE_BINARY_DIR}/zelta-multi)
  zelta_add_variant(_multi DEFINITIONS ${ZELTA_MULTI_DEFINITIONS} DIRECTORY ${ZELTA_MULTI_DIR})
  zelta_library_files(${ZELTA_MULTI_DIR})
  if(ZELTA_STATIC)
    zelta_add_static(_multi zelta-multi)
  endif()
endif()
