#pragma once
// The build record: written by the release tooling's version step, not by hand. Only VERSION
// is read by the program (the application's version, the About box, the validation result).
namespace kestro_app_larkspan::build_info {

inline constexpr char VERSION[] = "2026.1.25";
inline constexpr char BUILD_DATE[] = "2026-12-05 11:07:31";
inline constexpr char COMMIT[] = "109cd12d";

}  // namespace kestro_app_larkspan::build_info
