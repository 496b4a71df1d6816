#pragma once
// File names handed to the libraries that open files themselves (libzip, qpdf). A narrow name is
// read in the ANSI code page on Windows, where a folder named outside it (a user's name in
// another script) would not be found: libzip gets the wide name there, qpdf its UTF-8 form.
#include <zip.h>

#include <filesystem>
#include <string>

namespace kestrova::filesystem {

// zip_open of `archive` with `flags` (ZIP_RDONLY, ZIP_CREATE | ZIP_TRUNCATE ...). On failure
// nullptr, with libzip's words for the error in `error`.
zip_t* openZipArchive(const std::filesystem::path& archive, int flags, std::string& error);
// zip_source_file of the whole of `file`, for adding to `zip`; nullptr on failure, when
// zip_strerror(zip) says why.
zip_source_t* zipFileSource(zip_t* zip, const std::filesystem::path& file);
// The name qpdf opens `file` by: UTF-8 on every system (qpdf widens it on Windows).
std::string qpdfFileName(const std::filesystem::path& file);

}  // namespace kestrova::filesystem
