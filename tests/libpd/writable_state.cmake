# Fails when a module of MODULES holds writable data beyond the binding's
# set-up data (written once by the set-up routine, read by every Pd instance
# of the process afterwards). Anything else in .data or .bss would be state
# that two Pd instances share, and that two threads could race on.
set(setup_data "createProcessor|objectName|objectNameText|processorName|zelta_class|zelta_kind_symbols|zelta_multiout|zelta_processor_size|failCountdown|names")
file(GLOB modules ${MODULES}/*.pd_linux)
if(NOT modules)
  message(FATAL_ERROR "no modules in ${MODULES}")
endif()
foreach(module ${modules})
  execute_process(COMMAND ${NM} -C ${module} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm failed on ${module}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line ${lines})
    if(NOT line MATCHES "^[0-9a-f]+ [bBdD] (.*)$")
      continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    # The linker's, the C++ runtime's and the compiler's own.
    if(symbol MATCHES "^(_DYNAMIC|_GLOBAL_OFFSET_TABLE_|__|completed\\.|DW\\.ref|typeinfo |vtable )")
      continue()
    endif()
    # The last name component, without parameters: "zelta_class",
    # "zelta::setup(...)::objectNameText" -> "objectNameText".
    string(REGEX REPLACE ".*::" "" last "${symbol}")
    if(NOT last MATCHES "^(${setup_data})$")
      get_filename_component(name ${module} NAME)
      message(FATAL_ERROR "${name} holds writable data ${symbol}: state shared by every Pd instance of a process")
    endif()
  endforeach()
endforeach()
list(LENGTH modules count)
message(STATUS "${count} modules: no writable data but the set-up's")
