#pragma once
// The one place where path texts are compared and joined by Windows rules, and where the
// read-only state of a file is read and set. Every package that compares paths, joins the
// parts of a Windows path or asks whether a file is read-only goes through here.
//
// Paths coming from a CAD or from the ERP are Windows paths ("C:\dwg\P-100.pdf") whatever
// machine runs the client: they compare without regard to case and with "/" and "\" alike.
// Read-only is the file's own permission bits (the owner's write bit; on Windows the
// read-only attribute), never an access test: an access test answers for the process, and a
// process running as an administrator or root may write any file.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::filesystem::paths {

// The text a Windows path compares by: "/" turned into "\", letters folded to one case,
// separators repeated and trailing ones removed (a drive root keeps its "\").
std::string comparisonKey(std::string_view path);
// Whether two paths name the same place by Windows rules (case and "/" or "\" ignored).
bool samePath(std::string_view a, std::string_view b);
// Whether `path` is `folder` or lies below it, by Windows rules.
bool isInside(std::string_view path, std::string_view folder);

// `path` with its "." levels and repeated separators dropped and each ".." taking away the
// level before it, never climbing above the root (a drive "C:\", a share's server and share
// names, a leading separator); a ".." with nothing before it in a relative path stays. "\" and
// "/" both separate levels on the way in; `separator` joins them on the way out. Case is kept.
std::string foldLevels(std::string_view path, char separator = '\\');

// `a` and `b` joined with one "\" between them (Windows form, on every platform).
std::string joinWindows(std::string_view a, std::string_view b);
// The last level of a path whose levels are separated by "\" or "/".
std::string baseName(std::string_view path);
// Everything before the last "\" or "/" (empty when there is none).
std::string dirName(std::string_view path);

// Whether a file name received from outside (the ERP, a job file) is a plain name that may
// be put into a folder as it is: not empty, no "\" or "/", not "." or "..", no drive ("C:"),
// no character Windows refuses in a file name, no control character.
bool isPlainFileName(std::string_view name);

// Read-only by the file's own permission bits: the owner may not write it (on Windows the
// read-only attribute). Throws std::filesystem::filesystem_error when nothing is at `path`.
bool isReadOnly(const std::filesystem::path& path);
// The same rule, for a status already looked at: its owner may not write it.
bool isReadOnly(const std::filesystem::file_status& status);
// Owner read and write (octal 600) when `writable`, owner read only (octal 400) otherwise;
// on Windows the read-only attribute is cleared or set. Throws filesystem_error on failure.
void setWritable(const std::filesystem::path& path, bool writable);

}  // namespace kestrova::filesystem::paths
