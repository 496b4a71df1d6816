#pragma once
// Where this checkout's sources, fixtures and build folder are, for the test programs.
//
// The paths are compiled into one generated file per test program (lark_tests in
// cmake/Larkspan.cmake), not into every object as macro values: every other object of a test
// program is then the same in each checkout, and a second checkout's build takes them from the
// compiler cache instead of compiling them again.
namespace larkspan_where {
const char* sourceDir();
const char* fixturesDir();
const char* binaryDir();
// The recorded answers of a real Odoo 18 server (may be absent: the tests replaying them skip).
const char* odoo18Dir();
// The larkspan program, for the tests that run it as a script would.
const char* executable();
}  // namespace larkspan_where

#define LARKSPAN_SOURCE_DIR (::larkspan_where::sourceDir())
#define LARKSPAN_FIXTURES_DIR (::larkspan_where::fixturesDir())
#define LARKSPAN_BINARY_DIR (::larkspan_where::binaryDir())
#define LARKSPAN_ODOO18_DIR (::larkspan_where::odoo18Dir())
#define LARKSPAN_EXECUTABLE (::larkspan_where::executable())
