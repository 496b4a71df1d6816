#include "kestrova/filesystem/library_paths.h"

namespace kestrova::filesystem {

namespace {

std::string zipErrorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

zip_t* openZipArchive(const std::filesystem::path& archive, int flags, std::string& error) {
    zip_error_t reason;
#ifdef _WIN32
    zip_error_init(&reason);
    zip_source_t* source = zip_source_win32w_create(archive.c_str(), 0, -1, &reason);
    zip_t* zip = source ? zip_open_from_source(source, flags, &reason) : nullptr;
    if (zip) {
        zip_error_fini(&reason);
        return zip;
    }
    // A source that did not become an archive is still the caller's.
    if (source) zip_source_free(source);
#else
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), flags, &code);
    if (zip) return zip;
    zip_error_init_with_code(&reason, code);
#endif
    error = zipErrorText(reason);
    return nullptr;
}

zip_source_t* zipFileSource(zip_t* zip, const std::filesystem::path& file) {
#ifdef _WIN32
    return zip_source_win32w(zip, file.c_str(), 0, -1);
#else
    return zip_source_file(zip, file.c_str(), 0, -1);
#endif
}

std::string qpdfFileName(const std::filesystem::path& file) {
    const std::u8string text = file.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kestrova::filesystem
