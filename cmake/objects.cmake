# The objects of the library, from objects.json (in the folder `root`):
# ZELTA_OBJECTS holds their names in the list's order; ZELTA_<name>_FAMILY,
# _INPUTS, _OUTPUTS and _PLAY what the list says of each. Read by the main
# build and by the web build (web/CMakeLists.txt).
macro(zelta_read_objects root)
  set(ZELTA_OBJECT_LIST ${root}/objects.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELTA_OBJECT_LIST})
  file(READ ${ZELTA_OBJECT_LIST} zelta_list_text)
  string(JSON zelta_count LENGTH "${zelta_list_text}" objects)
  math(EXPR zelta_last "${zelta_count} - 1")
  set(ZELTA_OBJECTS "")
  foreach(zelta_i RANGE ${zelta_last})
    string(JSON zelta_name GET "${zelta_list_text}" objects ${zelta_i} name)
    list(APPEND ZELTA_OBJECTS ${zelta_name})
    foreach(zelta_key family inputs outputs)
      string(TOUPPER ${zelta_key} zelta_upper)
      string(JSON ZELTA_${zelta_name}_${zelta_upper} GET "${zelta_list_text}" objects ${zelta_i}
             ${zelta_key})
    endforeach()
    string(JSON ZELTA_${zelta_name}_PLAY ERROR_VARIABLE zelta_no_play GET "${zelta_list_text}"
           objects ${zelta_i} play)
    if(zelta_no_play)
      set(ZELTA_${zelta_name}_PLAY "")
    endif()
  endforeach()
endmacro()
