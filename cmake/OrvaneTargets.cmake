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

# orvane_unity_build(<target> [BATCH_FILES <n>] [BATCH_BYTES <n>]
#                    [FOLDER_BYTES <n>] [ACROSS_FOLDERS]): the target's C++ files
# compile in batches, each batch one translation unit, so that a header is
# parsed and its templates instantiated and compiled once a batch instead of
# once a file. A batch holds the files of one folder, in name order, up to
# BATCH_FILES files or BATCH_BYTES of source. A folder whose files, with
# those its sub-folders hand up to it, come to less than FOLDER_BYTES hands
# them up to its parent folder's batches, so that small neighbouring folders
# fill batches together instead of each leaving one half empty. With ACROSS_FOLDERS
# the target's files are one group in path order, whatever their folders (a
# test program of a few small folders). A new file therefore moves the
# batches of its own group and no other, and a name local to a file (an
# anonymous namespace's, a static function's) is unique among its
# batch-mates (scripts/check-unity-names).
#
# The limits trade the clean build against the rebuild of one batch: the
# optimised code's batches stay within 200 KB (the costliest takes about 50 s
# to compile again on one core) but take up to 48 of the small files, and
# the unoptimised test code's batches are larger (tests/CMakeLists.txt).
#
# A batch is a file below the build folder, batches/<target>/<folder>_<n>.cpp,
# that includes its files by their path relative to it: another checkout of
# the same sources with its build folder in the same place writes the same
# batches, so the compiler cache serves it. The files themselves stay in the
# target as headers (for the meta-object compiler and the editors). Files
# with compile definitions, options or include folders of their own stay out
# of the batches; ORVANE_UNITY_BUILD=OFF compiles every file on its own (the
# sanitizers' build does, which also shows a file that leans on its
# batch-mates' includes).
option(ORVANE_UNITY_BUILD "Compile the project's files in batches" ON)
set(ORVANE_UNITY_BATCH_FILES 48)
set(ORVANE_UNITY_BATCH_BYTES 200000)
set(ORVANE_UNITY_FOLDER_BYTES 160000)
function(orvane_unity_build target)
  if(NOT ORVANE_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(arg "ACROSS_FOLDERS" "BATCH_FILES;BATCH_BYTES;FOLDER_BYTES" "" ${ARGN})
  foreach(limit BATCH_FILES BATCH_BYTES FOLDER_BYTES)
    if(NOT DEFINED arg_${limit})
      set(arg_${limit} ${ORVANE_UNITY_${limit}})
    endif()
  endforeach()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files "")
  set(folders "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc)$")
      continue()
    endif()
    get_filename_component(file ${source} ABSOLUTE BASE_DIR ${source_dir})
    set(own "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
        SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY)
      get_source_file_property(value ${file} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ${property})
      endif()
    endforeach()
    # Only the project's own sources: none the build writes.
    string(FIND "${file}" "${PROJECT_SOURCE_DIR}/" in_sources)
    string(FIND "${file}" "${PROJECT_BINARY_DIR}/" in_build)
    if(own OR NOT in_sources EQUAL 0 OR in_build EQUAL 0)
      continue()
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_key)
    if(NOT DEFINED bytes_${folder_key})
      set(bytes_${folder_key} 0)
    endif()
    file(SIZE ${file} file_bytes)
    math(EXPR bytes_${folder_key} "${bytes_${folder_key}} + ${file_bytes}")
    # The folder and those above it, up to the target's folder, deepest
    # first once sorted (by the count of their separators, padded).
    while(TRUE)
      string(FIND "${folder}/" "${source_dir}/" below)
      if(NOT below EQUAL 0)
        break()
      endif()
      string(REGEX REPLACE "[^/]" "" separators "${folder}")
      string(LENGTH "${separators}" depth)
      math(EXPR rank "1000 - ${depth}")
      list(APPEND folders "${rank}|${folder}")
      if(folder STREQUAL source_dir)
        break()
      endif()
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
    list(APPEND files ${file})
  endforeach()
  # A folder whose bytes, with those handed up to it, fall short of
  # FOLDER_BYTES hands them up to its parent (the target's folder keeps its own).
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  foreach(entry IN LISTS folders)
    string(REGEX REPLACE "^[0-9]+[|]" "" folder "${entry}")
    string(MAKE_C_IDENTIFIER "${folder}" folder_key)
    set(total 0)
    if(DEFINED bytes_${folder_key})
      set(total ${bytes_${folder_key}})
    endif()
    if(DEFINED handed_${folder_key})
      math(EXPR total "${total} + ${handed_${folder_key}}")
    endif()
    if(NOT folder STREQUAL source_dir AND total LESS arg_FOLDER_BYTES)
      set(joins_${folder_key} TRUE)
      get_filename_component(parent ${folder} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${parent}" parent_key)
      if(NOT DEFINED handed_${parent_key})
        set(handed_${parent_key} 0)
      endif()
      math(EXPR handed_${parent_key} "${handed_${parent_key}} + ${total}")
    endif()
  endforeach()
  # Each file's group: the nearest folder at or above its own that keeps its files.
  set(groups "")
  foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    if(arg_ACROSS_FOLDERS)
      set(folder ${source_dir})
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" folder_key)
    while(joins_${folder_key})
      get_filename_component(folder ${folder} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" folder_key)
    endwhile()
    file(RELATIVE_PATH key ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${key}" key)
    list(APPEND groups ${key})
    list(APPEND files_${key} ${file})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  set(batch_files "")
  foreach(key IN LISTS groups)
    list(SORT files_${key})
    set(batch 0)
    set(count 0)
    set(bytes 0)
    set(content_${key}_0 "")
    foreach(file IN LISTS files_${key})
      file(SIZE ${file} file_bytes)
      math(EXPR next_count "${count} + 1")
      math(EXPR next_bytes "${bytes} + ${file_bytes}")
      if(count GREATER 0 AND (next_count GREATER arg_BATCH_FILES OR next_bytes GREATER arg_BATCH_BYTES))
        math(EXPR batch "${batch} + 1")
        set(content_${key}_${batch} "")
        set(next_count 1)
        set(next_bytes ${file_bytes})
      endif()
      set(count ${next_count})
      set(bytes ${next_bytes})
      file(RELATIVE_PATH included ${batch_dir} ${file})
      string(APPEND content_${key}_${batch} "#include \"${included}\"\n")
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    foreach(index RANGE ${batch})
      set(batch_file ${batch_dir}/${key}_${index}.cpp)
      # Written only when it changes, so a configure run rebuilds nothing.
      file(CONFIGURE OUTPUT ${batch_file} CONTENT "// One translation unit of ${target}'s files (orvane_unity_build).\n${content_${key}_${index}}" @ONLY)
      list(APPEND batch_files ${batch_file})
    endforeach()
  endforeach()
  # A batch of an earlier configure that no longer exists is removed.
  file(GLOB stale ${batch_dir}/*.cpp)
  if(batch_files)
    list(REMOVE_ITEM stale ${batch_files})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_sources(${target} PRIVATE ${batch_files})
  # In a batch every file but the batch's own is a header to the compiler,
  # which then warns of each type of an anonymous namespace that a class
  # (a coroutine's frame among them) holds. The build of single files still
  # warns of it where it matters: in a real header.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# orvane_generated_protocol_code(<target>): protoc's and the gRPC plugin's
# generated code (the messages' encoding, the stubs) compiles at -O1 in the
# optimised builds. It is large and plain: -O2 takes a third longer to compile
# it (the largest file 10.5 against 7.4 CPU-seconds) for code that only copies
# fields in and out of the wire format.
function(orvane_generated_protocol_code target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# orvane_moc_without_compiler_headers(): every target of the project whose
# headers go through the automatic moc runs it through a small script that
# leaves out the compiler's own header folders
# (cmake/moc_without_compiler_headers.sh.in). Call once, after every target is
# defined.
function(orvane_moc_without_compiler_headers)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(moc Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  if(NOT moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return()
  endif()
  set(ORVANE_MOC ${moc})
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "|" ORVANE_MOC_SKIPPED_FOLDERS)
  set(script ${PROJECT_BINARY_DIR}/moc_without_compiler_headers.sh)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc_without_compiler_headers.sh.in ${script}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${script})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
endfunction()
