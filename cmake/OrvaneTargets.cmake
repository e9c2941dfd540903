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
  get_target_property(reused_pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT pch AND NOT reused_pch)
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

# orvane_unity_build(<target> [BATCH <n>]): the target's C++ files compile in
# batches, each batch one translation unit, so that a header is parsed and
# its templates instantiated once a batch instead of once a file. A batch
# holds the files of one folder only (at most <n>, 16 by default, in name
# order), so a new file moves the batches of its own folder and no other.
# Names local to a file (an anonymous namespace's, a static function's) are
# therefore unique within its folder. Files with compile definitions or
# options of their own stay out of the batches; ORVANE_UNITY_BUILD=OFF
# compiles every file on its own (the sanitizers' build does, which also
# shows a file that leans on its batch-mates' includes).
option(ORVANE_UNITY_BUILD "Compile the project's files in batches" ON)
function(orvane_unity_build target)
  if(NOT ORVANE_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(arg "" "BATCH" "" ${ARGN})
  set(size 16)
  if(arg_BATCH)
    set(size ${arg_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc)$")
      continue()
    endif()
    get_filename_component(file ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${file} DIRECTORY)
    file(RELATIVE_PATH key ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${key}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${file})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(SORT files_${key})
    set(index 0)
    foreach(file IN LISTS files_${key})
      math(EXPR batch "${index} / ${size}")
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch every file but the batch's own is a header to the compiler,
  # which then warns of each type of an anonymous namespace that a class
  # (a coroutine's frame among them) holds. The build of single files still
  # warns of it where it matters: in a real header.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
