#pragma once
#include <cstdint>
#include <filesystem>

namespace kestrova::filesystem::detail {

// Sets the access and the modification time of a path to one moment, in microseconds since
// 1970-01-01 00:00:00 UTC. Throws std::filesystem::filesystem_error on failure.
void setAccessAndModificationTime(const std::filesystem::path& path, std::int64_t micros);

}  // namespace kestrova::filesystem::detail
