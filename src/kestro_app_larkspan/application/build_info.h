#pragma once
// The build record. VERSION is the product's version (the application's version, the About box,
// "larkspan --version", the validation result); the build's number, revision and date are
// written from the source checkout at each build (cmake/BuildRecord.cmake), empty when it was
// not built from one, and shown by "larkspan --version" alone: the application keeps the
// engine's build ("0"), which its About box shows.
#include <string>

namespace kestro_app_larkspan::build_info {

inline constexpr char VERSION[] = "2026.1.25";
extern const char BUILD_NUMBER[];  // the count of commits up to the one built
extern const char COMMIT[];        // the short identifier of the revision built
extern const char BUILD_DATE[];    // the built revision's date, "YYYY-MM-DD HH:MM:SS" in UTC

// The build as "larkspan --version" names it: "412 (ff5f81a2, 2026-12-17 08:43:01)"; "0" when
// the record is empty.
std::string build();
// The same from given values, for the tests.
std::string build(const std::string& number, const std::string& commit, const std::string& date);

}  // namespace kestro_app_larkspan::build_info
