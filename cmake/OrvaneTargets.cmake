# Shared settings for the project's own targets (not for generated code).
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  # A task that is called and dropped is an error, with or without -Werror.
  # A target with precompiled headers gets the declaration as their first
  # header (a precompiled header must come before anything else).
  target_compile_options(${target} PRIVATE -Werror=unused-result)
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  if(NOT pch)
    target_compile_options(${target} PRIVATE "SHELL:-include ${ORVANE_TASK_NODISCARD_HEADER}")
  endif()
endfunction()

set(ORVANE_TASK_NODISCARD_HEADER ${CMAKE_CURRENT_LIST_DIR}/orvane_task_nodiscard.h)

# Collects the sources below the given folders (relative to the current source dir).
function(orvane_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A shared library's calls and function pointers to its own functions, its
# vtables and its type information are bound when it is linked instead of
# looked up in every loaded library at each start (most of libapp's vtable
# slots, calls and base-class links). Its other data (static members, inline
# variables, statics in inline functions) still resolves to one copy for every
# library and program: shared_data_symbols.list names it. Nothing in the
# project replaces a library's function by defining it again in a program.
function(orvane_bind_own_symbols target)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions
    LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/shared_data_symbols.list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/shared_data_symbols.list)
endfunction()

# orvane_add_on_demand_library(<name> SOURCES ... [LIBS ...]): lib<name>.so, a
# library the program loads when it first needs it
# (orvane/platform/on_demand_library.h) and never links, so its dependencies
# stay out of the start. It is written beside the platform library, where the
# loader looks, and built before every program that links the platform's
# implementations. Tests of its inside may link it directly.
function(orvane_add_on_demand_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:orvane_platform>)
  orvane_warnings(${name})
  orvane_bind_own_symbols(${name})
  set_property(GLOBAL APPEND PROPERTY ORVANE_ON_DEMAND_LIBRARIES ${name})
endfunction()

# orvane_link_app_objects(<program>): the program links the app's objects
# itself instead of libapp, so a start loads no 700 MB library with its own
# symbol table and relocations (libapp stays for the tests and benchmarks).
# The on-demand libraries, which call into the app, are named to the linker
# as needed only: never loaded at start, but the program exports every symbol
# of its own they use or share, so when one is loaded it binds to the
# program's code and data. Call after every on-demand library is defined.
function(orvane_link_app_objects target)
  target_link_libraries(${target} PRIVATE orvane_base orvane_ui orvane_screenshots orvane_entry)
  orvane_on_demand_library_files(files)
  list(JOIN files "," joined)
  target_link_options(${target} PRIVATE "LINKER:--push-state,--as-needed,${joined},--pop-state")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
  # The dynamic loader looks each symbol of every library up through the
  # libraries in the order the program names them, and stops at the first that
  # has it: the C library, Qt's core, the C++ library and Qt's GUI and widgets,
  # which hold most of what is looked up, are named first.
  target_link_options(${target} BEFORE PRIVATE
    "LINKER:--push-state,--no-as-needed,-l:libc.so.6,$<TARGET_FILE:Qt6::Core>,-l:libstdc++.so.6"
    "LINKER:$<TARGET_FILE:Qt6::Gui>,$<TARGET_FILE:Qt6::Widgets>,--pop-state")
endfunction()

# orvane_on_demand_library_files(<var>): the files of every on-demand library
# defined so far.
function(orvane_on_demand_library_files out)
  get_property(libraries GLOBAL PROPERTY ORVANE_ON_DEMAND_LIBRARIES)
  set(files "")
  foreach(library IN LISTS libraries)
    list(APPEND files $<TARGET_FILE:${library}>)
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
