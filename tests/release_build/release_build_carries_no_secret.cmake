# Configures SOURCE_DIR as the release tool does, into BUILD_DIR, with
# AI_TURN_RUN_SECRET set, then fails when any file below BUILD_DIR holds it.
set(probe_secret "ReleaseProbeSecret7Q2w9E4r")
file(REMOVE_RECURSE "${BUILD_DIR}")
set(ENV{AI_TURN_RUN_SECRET} "${probe_secret}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    -DCMAKE_BUILD_TYPE=Release -DORVANE_RELEASE_BUILD=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF
  RESULT_VARIABLE configured
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The release configuration failed:\n${output}")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES false "${BUILD_DIR}/*")
set(holders "")
foreach(path IN LISTS written)
  file(STRINGS "${path}" hits REGEX "${probe_secret}" LIMIT_COUNT 1)
  if(hits)
    list(APPEND holders "${path}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BUILD_DIR}")
if(holders)
  string(REPLACE ";" "\n  " holders "${holders}")
  message(FATAL_ERROR "The release build tree carries the run secret in:\n  ${holders}")
endif()
