# Writes the build record's source file (OUTPUT) from the source checkout (SOURCE_DIR): the
# number of commits up to the one built, its short identifier and its date (UTC). Run at every
# build; the file is rewritten only when a value changed, so an unchanged checkout compiles
# nothing again. Outside a git checkout the values are empty and the build is "0".
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P cmake/BuildRecord.cmake
set(number "")
set(commit "")
set(date "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE number OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(number "")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                            ${GIT_EXECUTABLE} log -1 --format=%cd "--date=format-local:%Y-%m-%d %H:%M:%S"
                    WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
set(content "// Written by cmake/BuildRecord.cmake at each build: the revision this program is built from.
#include \"kestro_app_larkspan/application/build_info.h\"

namespace kestro_app_larkspan::build_info {

const char BUILD_NUMBER[] = \"${number}\";
const char COMMIT[] = \"${commit}\";
const char BUILD_DATE[] = \"${date}\";

}  // namespace kestro_app_larkspan::build_info
")
set(previous "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
