# Fails unless every defined global symbol of each archive in ARCHIVES is an
# object's set-up routine or zelta_setup, and there are SETUPS set-ups (one
# per object of objects.json).
foreach(archive ${ARCHIVES})
  execute_process(COMMAND ${NM} -g --defined-only ${archive}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm failed on ${archive}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(setups 0)
  foreach(line ${lines})
    if(line MATCHES ":$")  # the member's name
      continue()
    endif()
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" symbol "${line}")
    if(symbol MATCHES "^[A-Z][a-z]+_tilde_setup$")
      math(EXPR setups "${setups} + 1")
    elseif(NOT symbol STREQUAL "zelta_setup")
      message(FATAL_ERROR "${archive} exports ${symbol}")
    endif()
  endforeach()
  if(NOT setups EQUAL SETUPS)
    message(FATAL_ERROR "${archive}: ${setups} set-up routines, expected ${SETUPS}")
  endif()
  message(STATUS "${archive}: zelta_setup and ${setups} set-up routines, nothing else")
endforeach()
