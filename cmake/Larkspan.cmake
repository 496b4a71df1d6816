# Shared helpers for the package targets.

set(LARKSPAN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# The precompiled header every package shares: the JSON value and Qt core.
set(LARKSPAN_PCH_HEADERS <nlohmann/json.hpp> <string> <vector> <map> <memory> <functional> <optional>)

# lark_package(<name> SOURCES ... [DEPS ...] [QT] [AUTOMOC])
# One static library per package; namespaces follow the folders.
function(lark_package name)
  cmake_parse_arguments(P "QT;AUTOMOC" "" "SOURCES;DEPS;PCH" ${ARGN})
  add_library(${name} STATIC ${P_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${LARKSPAN_WARNINGS})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(${name} PUBLIC ${P_DEPS})
  if(P_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(P_PCH)
    target_precompile_headers(${name} PRIVATE ${P_PCH})
  else()
    target_precompile_headers(${name} PRIVATE ${LARKSPAN_PCH_HEADERS})
  endif()
endfunction()

# lark_tests(<package> SOURCES ... [DEPS ...] [AUTOMOC])
# One GoogleTest executable per package, labelled with the package's name.
function(lark_tests package)
  cmake_parse_arguments(T "AUTOMOC" "" "SOURCES;DEPS;PCH" ${ARGN})
  set(target ${package}_tests)
  add_executable(${target} ${T_SOURCES})
  target_compile_options(${target} PRIVATE ${LARKSPAN_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    LARKSPAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LARKSPAN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(T_PCH)
    target_precompile_headers(${target} PRIVATE ${T_PCH})
  else()
    target_precompile_headers(${target} PRIVATE ${LARKSPAN_PCH_HEADERS} <gtest/gtest.h>)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${package}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${package} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
