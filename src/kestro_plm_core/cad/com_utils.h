#pragma once
// The answers of the engine's commands.

namespace kestro_plm_core::cad {

inline constexpr int S_OK = 0;
inline constexpr int E_FAIL = 1;

}  // namespace kestro_plm_core::cad
