#pragma once
// Internal to the document model: file names cut by Windows rules wherever the client runs
// (paths come from the CAD), and the characters Windows refuses in a file name.
#include <string>
#include <utility>

#include "common/value.h"

namespace kestro_plm_core::model_object::path_rules {

// (the path without its extension, the extension with its dot or empty): the extension
// starts at the last dot of the last component, dots that begin the name not counting.
std::pair<std::string, std::string> splitExtension(const std::string& path);
// The file name without folder and extension.
std::string stem(const std::string& path);
// The path made absolute (unchanged when it cannot be), dot segments resolved.
std::string absolutePath(const std::string& path);
// Whether two paths the CAD gave name one file by Windows rules: "." and ".." segments and
// doubled separators resolved, then case folded with "/" read as "\\".
bool sameFile(const std::string& a, const std::string& b);
// The text without surrounding white space.
std::string strip(const std::string& text);
// A value's text: a text as it is, none as the empty text, anything else as Python's str().
std::string textOf(const common::Value& value);
// Each character Windows refuses in a file name replaced by "_"; a name of dots only is empty.
std::string safeFileName(const std::string& name);

}  // namespace kestro_plm_core::model_object::path_rules
