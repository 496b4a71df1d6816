#pragma once
// Checking a function text of the mapping settings without running it.
#include <optional>
#include <string>

namespace kestro_plm_core::cad {

// Checks a function text as compile_function does without running any of it: parsed and
// compiled only. A syntax error, or a text without a top-level `def`, raise the same
// MappingError; nothing of the text runs, so text read from the ERP may be checked anywhere.
void check_function(const std::optional<std::string>& source, const std::string& label);

// Makes ahead what the first check or compile of a function makes otherwise: the interpreter's
// syntax tree types, about a hundred and twenty classes made at the first tree it gives. For a
// moment the program waits anyway; nothing is run and nothing is said, and an interpreter not
// started is not started for it.
void prepare_function_checks();

}  // namespace kestro_plm_core::cad
