// The steps of the Windows thumbnail road over the ShellThumbnailApi calls; the calls
// themselves are in shell_thumbnails_win.cpp (Windows) or installed by tests.
#include "kestrova/filesystem/shell_thumbnails.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/png_writer.h"

namespace kestrova::filesystem {

namespace {

namespace fs = std::filesystem;
using Handle = ShellThumbnailApi::Handle;

// Joins the calling thread to a single-threaded apartment. If the thread already belongs to a
// multithreaded one, CoInitializeEx answers a negative result, which ComScope keeps so as not to
// undo anything.
constexpr unsigned COINIT_APARTMENTTHREADED = 2;
// 0x1 lets the shell hand back a bitmap larger than asked for; 0x8 makes it fail rather than
// substitute the file type's icon, and that failure is what sends _windowsRoadThumbnail on to the
// IExtractImage handler.
constexpr int SIIGBF_BIGGERSIZEOK_THUMBNAILONLY = 0x1 | 0x8;
constexpr unsigned IEIFLAG_ASPECT_ORIGSIZE = 0x4 | 0x40;
// Going through int32_t keeps the value negative even where long has 64 bits, so it compares equal
// to an HRESULT that was sign-extended into a long.
constexpr long E_PENDING = static_cast<long>(static_cast<std::int32_t>(0x8000000A));
constexpr unsigned STGM_READ = 0;

// Guards the making and publishing of the shell's declarations, and nothing else.
std::mutex& _SHELL_THUMBNAIL_LOCK() {
    // A function-local static is built on first use, so the lock works even when called during
    // another file's static initialisation.
    static std::mutex lock;
    return lock;
}

// The shell's declarations: none until the first call that could make them, then kept.
std::shared_ptr<ShellThumbnailApi>& _SHELL_THUMBNAIL_API() {
    // Read or replace this only while holding _SHELL_THUMBNAIL_LOCK. Callers take a copy of the
    // pointer and then work without the lock.
    static std::shared_ptr<ShellThumbnailApi> record;
    return record;
}

// Tells declarations put in by setShellThumbnailApi from those made on demand; a non-null record
// alone does not say which. Guarded by the same lock.
bool& apiInstalled() {
    static bool installed = false;
    return installed;
}

// Renders an error as its kind followed by the quoted message in parentheses. An exception that is
// not a ShellError, such as a filesystem or allocation error, is given the kind OSError.
std::string errorRepr(const std::exception& error) {
    const auto* shell = dynamic_cast<const ShellError*>(&error);
    const std::string kind = shell ? shell->kind() : std::string("OSError");
    return kind + "(" + common::pycompat::repr(std::string(error.what())) + ")";
}

// COM set up on the calling thread for one call, undone as the rule says: S_OK and S_FALSE are
// balanced by one CoUninitialize; a thread in a multithreaded apartment is left as it was.
class ComScope {
public:
    explicit ComScope(ShellThumbnailApi& api) : api_(api), result_(api.CoInitializeEx(COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // S_OK (0) and S_FALSE (1) pass this test; a refused mode change (0x80010106, negative as
        // an HRESULT) does not.
        if (result_ >= 0) api_.CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one initialisation.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    ShellThumbnailApi& api_;
    long result_;
};

// Interfaces released in the reverse order they were obtained, before COM is undone.
class Released {
public:
    explicit Released(ShellThumbnailApi& api) : api_(api) {}
    ~Released() {
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) api_.Release(*it);
    }
    // Hands the handle straight back so that a call can be wrapped where it is made. A handle of 0
    // is passed through but not recorded.
    Handle keep(Handle unknown) {
        if (unknown) held_.push_back(unknown);
        return unknown;
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

private:
    ShellThumbnailApi& api_;
    std::vector<Handle> held_;
};

void writePng(const std::string& to_file, const PixelBuffer& pixels) {
    // Encoding comes before the file is opened, so a failure there leaves an existing file at
    // to_file untouched.
    const std::string bytes = _pngFromBgra(pixels.width, pixels.height, pixels.bgra);
    std::ofstream out(fs::path(to_file), std::ios::binary | std::ios::trunc);
    if (!out) throw ShellError("OSError", "Unable to write " + common::pycompat::repr(to_file));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // write may only fill the stream's buffer; flushing here brings out a full disk as an
    // exception, where the stream's destructor would swallow it.
    if (!out.flush()) throw ShellError("OSError", "Unable to write " + common::pycompat::repr(to_file));
}

// Gives the key under which the registry files the type: "C:\docs\Report.PDF" yields ".pdf",
// "a.tar.gz" yields ".gz", and ".profile" or "README" yields the empty text.
std::string lowerExtension(const std::string& from_file) {
    // The extension of the last path component, either separator; a leading dot is none.
    const auto cut = from_file.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? from_file : from_file.substr(cut + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_not_of('.') == std::string::npos ||
        dot < name.find_first_not_of('.'))
        return "";
    std::string extension = name.substr(dot);
    // tolower is undefined for negative values, so each byte of a non-ASCII name is taken as
    // unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

#ifndef _WIN32
std::shared_ptr<ShellThumbnailApi> platformShellThumbnailApi() {
    throw ShellError("OSError", "The Windows shell is not available here");
}
#else
std::shared_ptr<ShellThumbnailApi> platformShellThumbnailApi();  // shell_thumbnails_win.cpp
#endif

std::shared_ptr<ShellThumbnailApi> _shellThumbnailApi() {
    std::lock_guard lock(_SHELL_THUMBNAIL_LOCK());
    // When the platform function throws, nothing has been stored, so the next call tries again.
    if (!_SHELL_THUMBNAIL_API()) _SHELL_THUMBNAIL_API() = platformShellThumbnailApi();
    return _SHELL_THUMBNAIL_API();
}

void setShellThumbnailApi(std::shared_ptr<ShellThumbnailApi> api) {
    std::lock_guard lock(_SHELL_THUMBNAIL_LOCK());
    // Must come before the move below, which leaves api null.
    apiInstalled() = api != nullptr;
    // A thumbnail in progress keeps its own shared_ptr, so the replaced declarations live until
    // that call ends.
    _SHELL_THUMBNAIL_API() = std::move(api);
}

bool windowsThumbnailRoad() {
#ifdef _WIN32
    return true;
#else
    // Asks the flag and does not call _shellThumbnailApi, which would throw here when nothing is
    // installed.
    std::lock_guard lock(_SHELL_THUMBNAIL_LOCK());
    return apiInstalled();
#endif
}

PixelBuffer _hbitmapPixels(ShellThumbnailApi& api, ShellThumbnailApi::Handle hbitmap, const std::string& from_file) {
    // Takes ownership of the bitmap from the first statement on, so it is deleted on every return
    // and every throw below.
    struct Deleted {
        ShellThumbnailApi& api;
        ShellThumbnailApi::Handle bitmap;
        ~Deleted() { api.DeleteObject(bitmap); }
    } deleted{api, hbitmap};
    ShellThumbnailApi::BitmapSize bitmap;
    if (api.GetObjectW(hbitmap, bitmap) == 0)
        throw ShellError("OSError", "GetObject failed on the thumbnail of " + from_file);
    PixelBuffer out;
    // A negative width becomes 0 and is refused by the check below.
    out.width = static_cast<std::uint32_t>(std::max(bitmap.width, 0));
    // The sign only tells the row order. Negation is done in 64 bits because -2147483648 has no
    // positive counterpart in 32.
    out.height = static_cast<std::uint32_t>(bitmap.height < 0 ? -static_cast<std::int64_t>(bitmap.height) : bitmap.height);
    // A thumbnail of more than 64 million pixels is refused rather than asking for gigabytes, and
    // one of no pixel at all rather than written as a PNG of none, which no reader takes for an
    // image.
    if (out.width == 0 || out.height == 0 || static_cast<std::uint64_t>(out.width) * out.height > (64u << 20))
        throw ShellError("OSError", "GetObject failed on the thumbnail of " + from_file);
    // Four bytes a pixel: 256 by 192 needs 196608 bytes. The limit above holds this to 256 MiB.
    out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, '\0');
    const ShellThumbnailApi::Handle dc = api.GetDC();
    int lines = 0;
    try {
        // The negated height asks for rows from the top whatever the bitmap's own order, so 192
        // lines are requested as -192.
        lines = api.GetDIBits(dc, hbitmap, 0, out.height, reinterpret_cast<unsigned char*>(out.bgra.data()),
                              static_cast<std::int32_t>(out.width), -static_cast<std::int32_t>(out.height));
    } catch (...) {
        api.ReleaseDC(dc);
        throw;
    }
    api.ReleaseDC(dc);
    // Fewer lines than asked, including the 0 of a failed call, would leave zeroed rows in the
    // image, so it counts as a failure.
    if (lines != static_cast<int>(out.height))
        throw ShellError("OSError", "GetDIBits read " + std::to_string(lines) + " of " + std::to_string(out.height) +
                                        " lines of the thumbnail of " + from_file);
    return out;
}

std::pair<std::uint32_t, std::uint32_t> _windowsThumbnail(const std::string& from_file, const std::string& to_file,
                                                          int size) {
    const auto api = _shellThumbnailApi();
    PixelBuffer pixels;
    {
        // Declaration order matters: released is destroyed first, while COM is still set up, and
        // com afterwards.
        ComScope com(*api);
        Released released(*api);
        const auto factory = released.keep(api->SHCreateItemFromParsingName(from_file));
        // The bitmap is not an interface, so it is not kept in released; _hbitmapPixels deletes
        // it.
        const auto bitmap = api->GetImage(factory, size, size, SIIGBF_BIGGERSIZEOK_THUMBNAILONLY);
        pixels = _hbitmapPixels(*api, bitmap, from_file);
    }
    // The pixels are a plain copy by now, so encoding and writing need neither COM nor the bitmap.
    // The size returned is the bitmap's own, which may differ from the one requested.
    writePng(to_file, pixels);
    return {pixels.width, pixels.height};
}

std::optional<std::string> _extractImageHandler(const std::string& from_file) {
    const std::string extension = lowerExtension(from_file);
    if (extension.empty()) return std::nullopt;
    const auto api = _shellThumbnailApi();
    std::vector<std::string> keys{extension};
    // The extension's default value names its program class. An empty one is skipped, since it
    // would produce a key starting with a backslash.
    if (const auto progId = api->classesRootDefault(extension); progId && !progId->empty()) keys.push_back(*progId);
    keys.push_back("SystemFileAssociations\\" + extension);
    for (const auto& key : keys) {
        // The first key with a non-empty value wins. For "a.PDF" whose class is "Some.Document"
        // the prefixes tried are ".pdf", "Some.Document" and "SystemFileAssociations\.pdf", in
        // that order.
        const auto clsid = api->classesRootDefault(key + "\\ShellEx\\" + _IID_IEXTRACTIMAGE);
        if (clsid && !clsid->empty()) return clsid;
    }
    return std::nullopt;
}

std::pair<std::uint32_t, std::uint32_t> _extractImageThumbnail(const std::string& from_file, const std::string& to_file,
                                                               int size) {
    // Reading the registry needs no COM, so a file without a handler fails before any apartment is
    // entered.
    const auto clsid = _extractImageHandler(from_file);
    if (!clsid || clsid->empty()) throw ShellError("OSError", "No IExtractImage handler registered for " + from_file);
    const auto api = _shellThumbnailApi();
    PixelBuffer pixels;
    {
        ComScope com(*api);
        Released released(*api);
        const auto persistFile = released.keep(api->CoCreateInstance(*clsid));
        // The handler receives a full path, resolved against the current working folder when
        // from_file is relative.
        api->Load(persistFile, fs::absolute(fs::path(from_file)).string(), STGM_READ);
        // QueryInterface adds a reference of its own, so both handles are kept and each is
        // released once.
        const auto extractImage = released.keep(api->QueryExtractImage(persistFile));
        const long located = api->GetLocation(extractImage, size, size, 32, IEIFLAG_ASPECT_ORIGSIZE);
        // GetLocation has to precede Extract, as it passes the size and flags to the handler.
        // E_PENDING is negative too, but is let through to Extract.
        if (located < 0 && located != E_PENDING) {
            char hex[16];
            // Narrowing to 32 bits keeps eight digits where long is wider: 0x80004005, not
            // 0xFFFFFFFF80004005.
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(located)));
            throw ShellError("COMError", std::string("IExtractImage::GetLocation failed (") + hex + ")", located);
        }
        const auto bitmap = api->Extract(extractImage);
        pixels = _hbitmapPixels(*api, bitmap, from_file);
    }
    writePng(to_file, pixels);
    return {pixels.width, pixels.height};
}

void _windowsRoadThumbnail(const std::string& from_file, const std::string& to_file, int size) {
    std::string shellFailure;
    try {
        _windowsThumbnail(from_file, to_file, size);
        return;
    } catch (const std::exception& error) {
        shellFailure = errorRepr(error);
    }
    LK_INFO("No shell thumbnail for " + from_file + ", trying its IExtractImage handler: " + shellFailure);
    try {
        _extractImageThumbnail(from_file, to_file, size);
    } catch (const std::exception& error) {
        throw ShellError("OSError",
                         "No thumbnail for " + from_file + ": shell " + shellFailure + ", IExtractImage " + errorRepr(error));
    }
}

}  // namespace kestrova::filesystem
