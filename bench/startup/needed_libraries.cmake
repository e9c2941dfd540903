# cmake -DPROGRAM=<program> -DREADELF=<readelf> -DOUTPUT=<file> -P needed_libraries.cmake
#
# Writes a linker script naming, in the program's own order, the file of each
# shared library the program names (its DT_NEEDED entries), as the dynamic
# loader finds them for it.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 ${PROGRAM}
  OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the dynamic loader could not list what ${PROGRAM} loads")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" entries "${dynamic}")
set(files "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" name "${entry}")
  string(REGEX REPLACE "([][+.*^$?|()])" "\\\\\\1" pattern "${name}")
  if(loaded MATCHES "[ \t]${pattern} => ([^ \t\n]+)")
    list(APPEND files "${CMAKE_MATCH_1}")
  elseif(loaded MATCHES "[ \t]([^ \t\n]*/${pattern})[ \t]")
    list(APPEND files "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "${PROGRAM} names ${name}, which the dynamic loader does not find")
  endif()
endforeach()
list(JOIN files "\n  " joined)
file(WRITE ${OUTPUT}.new "/* The shared libraries ${PROGRAM} names, in its order. */\nINPUT(\n  ${joined}\n)\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
