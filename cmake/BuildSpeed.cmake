# What keeps a clean build short and a second build folder nearly free.
#
# ccache: the build sets what ccache needs itself, so that a fresh machine without a ccache
# configuration gets the same hits as a developer's:
# - paths below the folder that holds the source tree are hashed relative to the build folder
#   (CCACHE_BASEDIR), so a clone in another folder hits the cache the same machine filled;
# - the precompiled headers need "pch_defines,time_macros" and, because each build folder
#   makes its own headers just before the compiles that use them, the include file times are
#   not checked ("include_file_mtime,include_file_ctime"); without these ccache refuses
#   nearly every compile ("Could not use precompiled header");
# - the build folder's path is not hashed for compiles with debug information
#   (CCACHE_NOHASHDIR); objects fetched from the cache name the folder that filled it as
#   their compile folder.
# Set LARKSPAN_CCACHE=OFF, or CCACHE_DISABLE=1 in the environment, to compile without it.
option(LARKSPAN_CCACHE "Compile through ccache when it is installed" ON)
find_program(CCACHE_PROGRAM ccache)
if(LARKSPAN_CCACHE AND CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(LARKSPAN_CCACHE_BASEDIR "${PROJECT_SOURCE_DIR}/.." ABSOLUTE)
  set(LARKSPAN_CCACHE_SLOPPINESS pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(_lark_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${LARKSPAN_CCACHE_BASEDIR}
    CCACHE_SLOPPINESS=${LARKSPAN_CCACHE_SLOPPINESS}
    CCACHE_NOHASHDIR=1
    ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_lark_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${_lark_launcher})
endif()

# Unity builds: each target compiles its sources in batches of LARKSPAN_UNITY_BATCH_SIZE
# files, so the headers and the JSON value's templates are compiled once per batch instead of
# once per file. Batches of 16 took a quarter less compile time than batches of 8, for the
# libraries and the tests alike (reading the headers is much of each batch's work); a batch
# of 16 needs at most about 1.5 GB, and changing one file compiles its whole batch again.
# Files of one target share a batch, so names local to a file (anonymous namespaces, static
# functions, using-directives, macros) must not clash with those of its neighbours: give
# file-local helpers names that say what they do, not `helper` or `impl`.
# A file that cannot join a batch is named in its target's UNITY_EXCLUDE list (see
# lark_package and lark_tests); a whole target opts out with NO_UNITY.
# -DLARKSPAN_UNITY_BUILD=OFF compiles file by file (handy while editing one file of a large
# target, and to check that each file includes what it uses).
option(LARKSPAN_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(LARKSPAN_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

# Debug information where it earns its cost. By default every target of a RelWithDebInfo or
# Debug build keeps line tables only (-g1): enough for a debugger's or a crash report's
# backtrace with file and line, at about two thirds of the compile time of full information.
# -DLARKSPAN_DEBUG_INFO=full gives the libraries and the program full debug information
# (variables and types) for a debugging session; LARKSPAN_TEST_DEBUG_INFO does the same for the
# test and benchmark executables.
set(LARKSPAN_DEBUG_INFO lines CACHE STRING "Debug information of the libraries and the program: full, lines or none")
set_property(CACHE LARKSPAN_DEBUG_INFO PROPERTY STRINGS full lines none)
set(LARKSPAN_TEST_DEBUG_INFO lines CACHE STRING "Debug information of tests and benchmarks: full, lines or none")
set_property(CACHE LARKSPAN_TEST_DEBUG_INFO PROPERTY STRINGS full lines none)
function(_lark_debug_flags out level)
  set(flags "")
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE MATCHES "RelWithDebInfo|Debug")
    if(level STREQUAL "lines")
      set(flags -g1)
    elseif(level STREQUAL "none")
      set(flags -g0)
    endif()
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
_lark_debug_flags(LARKSPAN_DEBUG_FLAGS "${LARKSPAN_DEBUG_INFO}")
_lark_debug_flags(LARKSPAN_TEST_DEBUG_FLAGS "${LARKSPAN_TEST_DEBUG_INFO}")
# The last -g option on a command line wins, so these follow the build type's flags.
add_compile_options(${LARKSPAN_DEBUG_FLAGS})

# The test programs check behaviour, not speed: they are compiled without optimisation (-O0),
# which took a third less compile time than -O1 and left the tests' run time about as it was:
# what they spend their time on is the libraries, the program and the test servers. The libraries
# they test, the program and the benchmarks keep the build type's optimisation, so what
# optimised code does differently is still what the tests test.
# -DLARKSPAN_TEST_OPTIMIZATION="" compiles the tests like the libraries.
set(LARKSPAN_TEST_OPTIMIZATION -O0 CACHE STRING "Optimisation flag of the test programs (empty: the build type's)")
set(LARKSPAN_TEST_COMPILE_FLAGS ${LARKSPAN_TEST_DEBUG_FLAGS})
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE MATCHES "RelWithDebInfo|Release|MinSizeRel")
  list(APPEND LARKSPAN_TEST_COMPILE_FLAGS ${LARKSPAN_TEST_OPTIMIZATION})
endif()
# Test programs share their precompiled headers with each other (see _lark_shared_pch), which
# needs one kind of position independence for all of them: the libraries' -fPIC, which Qt's
# own targets ask of their users anyway.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32)
  list(APPEND LARKSPAN_TEST_COMPILE_FLAGS -fPIC)
endif()

# lld links the large test executables in a fraction of the time of the default linker.
option(LARKSPAN_USE_LLD "Link with lld when the compiler can use it" ON)
if(LARKSPAN_USE_LLD AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" LARKSPAN_HAVE_LLD)
  if(LARKSPAN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# _lark_unity(<target> <NO_UNITY> <excluded files...>)
function(_lark_unity target no_unity)
  if(NOT LARKSPAN_UNITY_BUILD OR no_unity)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${LARKSPAN_UNITY_BATCH_SIZE})
  # The batch files name their sources by absolute path, so a second folder of the same
  # sources misses the cache for them; from CMake 3.32 they can name them relative to the
  # build folder instead. With an older CMake, -DLARKSPAN_UNITY_BUILD=OFF shares the cache.
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.32)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_RELOCATABLE ON)
  endif()
  foreach(file ${ARGN})
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${target}: UNITY_EXCLUDE names ${file}, which does not exist")
    endif()
    set_source_files_properties("${path}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
