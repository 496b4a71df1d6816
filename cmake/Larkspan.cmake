# Shared helpers for the package targets.
#
# Sources are collected from the package's folder: every *.cpp below it, except files
# ending in "_win.cpp", which are compiled only for Windows. Adding a file needs no edit here.

if(MSVC)
  set(LARKSPAN_WARNINGS /W3)
  # Sources are UTF-8 (texts with accents among them); large objects for the JSON-heavy files;
  # __cplusplus says the standard in use; the C library's functions are used as the standard
  # names them, without Microsoft's "_s" forms.
  add_compile_options(/utf-8 /bigobj /Zc:__cplusplus)
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
else()
  set(LARKSPAN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
endif()

# The precompiled header every package shares: the JSON value and the standard library.
set(LARKSPAN_PCH_HEADERS <nlohmann/json.hpp> <string> <vector> <map> <memory> <functional> <optional>)

# _lark_shared_pch(<target> <library|test> <headers...>)
# Targets of one kind that precompile the same headers share one precompiled header, made
# once by a small object library of their own: a header is over 100 MB, and one per target
# filled gigabytes of the build folder and cost a compile each. The compiler uses a shared
# header only where the options that shape it (position independence, debug information,
# optimisation) match those it was made with; it says so otherwise (-Winvalid-pch), so these
# follow the kind's flags exactly, and every test program is compiled position independent as
# the libraries are (most of them already were, through Qt).
function(_lark_shared_pch target kind)
  set(headers ${ARGN})
  string(MD5 key "${kind};${headers}")
  string(SUBSTRING "${key}" 0 8 key)
  set(owner lark_pch_${kind}_${key})
  if(NOT TARGET ${owner})
    set(stub ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
    # Written only when its text changes (file(CONFIGURE) leaves an equal file alone): a stub
    # rewritten at every configure was compiled again, and a warm build was never empty.
    file(CONFIGURE OUTPUT ${stub}
      CONTENT "// Makes the precompiled header that the ${kind} targets listed in its name share.\n")
    add_library(${owner} OBJECT ${stub})
    target_compile_definitions(${owner} PRIVATE QT_NO_KEYWORDS)
    target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json)
    if(headers MATCHES "<pybind11/")
      target_link_libraries(${owner} PRIVATE pybind11::embed)
    endif()
    if(headers MATCHES "<gtest/")
      target_link_libraries(${owner} PRIVATE GTest::gtest)
    endif()
    if(kind STREQUAL "test")
      target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
      target_compile_options(${owner} PRIVATE ${LARKSPAN_WARNINGS} ${LARKSPAN_TEST_COMPILE_FLAGS})
    else()
      target_compile_options(${owner} PRIVATE ${LARKSPAN_WARNINGS})
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

function(_lark_collect out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT WIN32)
    list(FILTER found EXCLUDE REGEX "_win\\.cpp$")
  else()
    # The Windows sources include the Windows headers, whose macros (min, max, ERROR, GetObject
    # and many more) would reach every later file of a unity batch: each compiles on its own.
    set(windows_sources ${found})
    list(FILTER windows_sources INCLUDE REGEX "_win\\.cpp$")
    if(windows_sources)
      set_source_files_properties(${windows_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# lark_package(<name> [DEPS ...] [AUTOMOC] [PCH ...] [EXTRA_SOURCES ...]
#              [NO_UNITY] [UNITY_EXCLUDE <file relative to the folder> ...])
# NO_UNITY compiles every file of the target on its own; UNITY_EXCLUDE names the files that
# cannot share a unity batch with their neighbours (see cmake/BuildSpeed.cmake).
function(lark_package name)
  cmake_parse_arguments(P "AUTOMOC;NO_UNITY" "" "DEPS;PCH;EXTRA_SOURCES;UNITY_EXCLUDE" ${ARGN})
  _lark_collect(sources ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources AND NOT P_EXTRA_SOURCES)
    # A package that has no code yet still gives a target others can link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// ${name} has no sources yet.\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources} ${headers} ${P_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${LARKSPAN_WARNINGS})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(${name} PUBLIC ${P_DEPS})
  if(P_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(P_PCH)
    _lark_shared_pch(${name} library ${P_PCH})
  else()
    _lark_shared_pch(${name} library ${LARKSPAN_PCH_HEADERS})
  endif()
  _lark_unity(${name} "${P_NO_UNITY}" ${P_UNITY_EXCLUDE})
endfunction()

# How CTest runs the test programs: by default each program's cases run in a few processes
# (LARKSPAN_TEST_SHARDS); LARKSPAN_TEST_EACH_CASE_ALONE registers every case with CTest and
# runs it in a process of its own (slower; `ctest -R <case>` then picks single cases, and a case
# that depends on what an earlier one left behind shows up).
option(LARKSPAN_TEST_EACH_CASE_ALONE "Run every test case in a process of its own" OFF)
set(LARKSPAN_TEST_SHARDS 4 CACHE STRING "Processes each test program's cases are spread over")

# lark_tests(<package> [DEPS ...] [AUTOMOC] [PCH ...] [NO_UNITY] [UNITY_EXCLUDE <file> ...]
#            [EACH_CASE_ALONE])
# One GoogleTest executable per package from every *.cpp of the calling folder, labelled
# with the package's name so that `ctest -L <package>` runs it. EACH_CASE_ALONE runs each of
# the package's cases in a process of its own (for tests of process-wide objects such as the
# application and the ERP registry's requirements, which a case cannot undo).
# What a real Odoo 18 answered, recorded request by request (the shared folder beside the
# checkouts); the tests that replay it skip where it is absent.
set(LARKSPAN_ODOO18_DIR "${PROJECT_SOURCE_DIR}/../shared/odoo18" CACHE PATH
  "The recorded answers of a real Odoo 18 server")

function(lark_tests package)
  cmake_parse_arguments(T "AUTOMOC;NO_UNITY;EACH_CASE_ALONE" "" "DEPS;PCH;UNITY_EXCLUDE" ${ARGN})
  set(target ${package}_tests)
  _lark_collect(sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${LARKSPAN_WARNINGS} ${LARKSPAN_TEST_COMPILE_FLAGS})
  # The checkout's paths live in one generated file (see tests/support/larkspan_where.h),
  # declared through the shared precompiled header.
  set(where ${CMAKE_CURRENT_BINARY_DIR}/${target}_where.cpp)
  file(GENERATE OUTPUT ${where} CONTENT
"// Generated by lark_tests: where this checkout's test program finds its files.
#include <larkspan_where.h>
namespace larkspan_where {
const char* sourceDir() { return \"${PROJECT_SOURCE_DIR}\"; }
const char* fixturesDir() { return \"${PROJECT_SOURCE_DIR}/tests/fixtures\"; }
const char* binaryDir() { return \"${CMAKE_BINARY_DIR}\"; }
const char* odoo18Dir() { return \"${LARKSPAN_ODOO18_DIR}\"; }
const char* executable() { return \"$<$<TARGET_EXISTS:larkspan>:$<TARGET_FILE:larkspan>>\"; }
}  // namespace larkspan_where
")
  target_sources(${target} PRIVATE ${where})
  set_source_files_properties(${where} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(T_PCH)
    _lark_shared_pch(${target} test ${T_PCH} <larkspan_where.h>)
  else()
    _lark_shared_pch(${target} test ${LARKSPAN_PCH_HEADERS} <gtest/gtest.h> <larkspan_where.h>)
  endif()
  _lark_unity(${target} "${T_NO_UNITY}" ${T_UNITY_EXCLUDE})
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A TEST_F class derives from its file's fixture, which lives in an anonymous namespace;
    # GCC warns about that in every file but the one it compiles, which a unity batch is.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(LARKSPAN_TEST_EACH_CASE_ALONE OR T_EACH_CASE_ALONE)
    gtest_discover_tests(${target}
      TEST_PREFIX "${package}."
      DISCOVERY_MODE PRE_TEST
      # Listing the tests starts the program; on a busy two-core machine that can take a while.
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${package} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    # The program's cases are spread over LARKSPAN_TEST_SHARDS processes (GoogleTest's own
    # sharding): most cases take milliseconds, and a process each spent more time starting
    # programs and test servers than testing. A failure names its case in the output.
    math(EXPR last_shard "${LARKSPAN_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      set(name "${package}.${shard}-of-${LARKSPAN_TEST_SHARDS}")
      add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${name} PROPERTIES LABELS ${package} ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${LARKSPAN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  endif()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, in the given order
# first, then the rest alphabetically.
function(lark_subdirectories)
  set(done "")
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
      list(APPEND done ${d})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(d ${children})
    if(NOT d IN_LIST done AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# lark_copy_addin_pictures(<target>)
# Copies, after each build of the target, the pictures the CAD add-ins look for beside the
# program, each in its package's folder there: the Solid Edge add-in's under
# kestro_cad_solidedge/icons, the SolidWorks add-in's under kestro_cad_solidworks/Icons Trans, and
# the same command pictures under kestro_cad_inventor/icons (the Inventor add-in places its
# commands only where its package has that folder).
function(lark_copy_addin_pictures target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/src/kestro_cad_solidedge/icons
            $<TARGET_FILE_DIR:${target}>/kestro_cad_solidedge/icons
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${PROJECT_SOURCE_DIR}/src/kestro_cad_solidworks/Icons Trans"
            "$<TARGET_FILE_DIR:${target}>/kestro_cad_solidworks/Icons Trans"
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/src/kestro_cad_solidedge/icons
            $<TARGET_FILE_DIR:${target}>/kestro_cad_inventor/icons
    VERBATIM)
endfunction()


# lark_program_allocator(<target>): links <target> with the program's allocator (jemalloc, with
# app/allocator_options.cpp) where LARKSPAN_JEMALLOC is on; nothing elsewhere. Named whatever the
# linker's --as-needed says: the target never calls it by name, its malloc and free take the
# place of the C library's for every library the target loads.
function(lark_program_allocator target)
  if(LARKSPAN_JEMALLOC)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${JEMALLOC_LIBRARY} -Wl,--pop-state)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/allocator_options.cpp)
  endif()
endfunction()
