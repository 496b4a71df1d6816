#pragma once
// A file's whole content, read and written. Replacing a file's content never leaves it empty
// or half written: the new content is written to a file beside it and renamed over it once
// complete. A failure at any point leaves the earlier file as it was.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::filesystem {

// Writes `bytes` as the whole content of `target` (made when missing). A new file is its
// owner's only (octal 600) whatever the umask; an existing target keeps its permission bits
// less any write right of group or others; a read-only one is refused (std::filesystem::filesystem_error,
// permission denied) as writing into it would be. The folder must exist.
void replaceFileContent(const std::filesystem::path& target, std::string_view bytes);
// The whole content of a file. Throws std::filesystem::filesystem_error when it cannot be read
// (nothing there, a folder, no right).
std::string readFileContent(const std::filesystem::path& path);

}  // namespace kestrova::filesystem
