#pragma once
// Helpers shared by the in-memory backend's files.
#include <filesystem>
#include <string>

#include "common/value.h"
#include "vuvidevur/core/types.h"

namespace vuvidevur::backends::fake::detail {

// The entry of a record, null when the record has none.
const common::Value& field(const common::Value& record, const std::string& name);
// A value as text the way a message shows it ("%s"): a text unchanged, else Python's str.
std::string text(const common::Value& value);
// A record key, when the value is an integer.
bool as_key(const common::Value& value, std::int64_t& key);
// The whole content of the file at `path`. A file that cannot be read fails with the platform's
// error for that path (std::filesystem::filesystem_error), not an ERP error: the ERP never saw it.
core::Bytes read_file(const std::filesystem::path& path);

}  // namespace vuvidevur::backends::fake::detail
