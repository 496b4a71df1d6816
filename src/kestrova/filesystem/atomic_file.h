#pragma once
// Replacing a file's content without ever leaving it empty or half written: the new content
// is written to a file beside it and renamed over it once complete. A failure at any point
// leaves the earlier file as it was.
#include <filesystem>
#include <string_view>

namespace kestrova::filesystem {

// Writes `bytes` as the whole content of `target` (made when missing). An existing target
// keeps its permission bits; a read-only one is refused (std::filesystem::filesystem_error,
// permission denied) as writing into it would be. The folder must exist.
void replaceFileContent(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kestrova::filesystem
