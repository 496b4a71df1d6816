#pragma once
// The Windows road of file thumbnails: the image the shell draws for a file (its thumbnail
// handler, through IShellItemImageFactory) and, failing that, the image of the image-extraction
// handler (IExtractImage) registered for the file's type. The Windows calls go through one small
// interface, ShellThumbnailApi: its Windows implementation lives in shell_thumbnails_win.cpp;
// the steps over it (the COM rule, the bitmap's pixels, the registry's order, the PNG written)
// are portable code, exercised here with a recording stand-in. No Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrova::filesystem {

// A failure of a Windows call: its kind ("OSError" for the system's, "COMError" for an
// interface's) and, where the platform gave one, its HRESULT.
class ShellError : public std::runtime_error {
public:
    ShellError(std::string kind, const std::string& message, long hresult = 0)
        : std::runtime_error(message), kind_(std::move(kind)), hresult_(hresult) {}
    const std::string& kind() const { return kind_; }
    long hresult() const { return hresult_; }

private:
    std::string kind_;
    long hresult_;
};

// The Windows calls of the thumbnail road, one member per call, as the platform names them.
// Handles (interfaces, bitmaps, device contexts) are opaque numbers; 0 is none. A member that
// fails on the platform throws ShellError, except those that answer the platform's own result.
class ShellThumbnailApi {
public:
    using Handle = std::uintptr_t;
    // BITMAP's sizes as GetObjectW fills them (bmHeight negative for a top-down bitmap).
    struct BitmapSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    virtual ~ShellThumbnailApi() = default;

    // ole32: the HRESULT as a number (a failure does not throw).
    virtual long CoInitializeEx(unsigned mode) = 0;
    virtual void CoUninitialize() = 0;
    // shell32: the file's shell item as an IShellItemImageFactory.
    virtual Handle SHCreateItemFromParsingName(const std::string& path) = 0;
    // IShellItemImageFactory::GetImage: the bitmap, owned by the caller.
    virtual Handle GetImage(Handle factory, int cx, int cy, int flags) = 0;
    // IUnknown::Release of any interface obtained.
    virtual void Release(Handle unknown) = 0;
    // gdi32 and user32.
    virtual int GetObjectW(Handle bitmap, BitmapSize& out) = 0;  // bytes stored, 0 on failure
    virtual Handle GetDC() = 0;                                  // the screen's device context
    // GetDIBits with a BITMAPINFOHEADER of `width`, `height` (negative: top-down), 32 bits,
    // BI_RGB, DIB_RGB_COLORS, into `pixels`: the number of lines copied.
    virtual int GetDIBits(Handle dc, Handle bitmap, unsigned first, unsigned lines, unsigned char* pixels,
                          std::int32_t width, std::int32_t height) = 0;
    virtual void ReleaseDC(Handle dc) = 0;
    virtual void DeleteObject(Handle object) = 0;
    // The registry, read only: the default value of a key under HKEY_CLASSES_ROOT; none when the
    // key or its default value is missing.
    virtual std::optional<std::string> classesRootDefault(const std::string& key) = 0;
    // CoCreateInstance of a class identifier text, in process, as an IPersistFile.
    virtual Handle CoCreateInstance(const std::string& clsid) = 0;
    // IPersistFile::Load.
    virtual void Load(Handle persistFile, const std::string& path, unsigned mode) = 0;
    // QueryInterface for IExtractImage.
    virtual Handle QueryExtractImage(Handle persistFile) = 0;
    // IExtractImage::GetLocation with a 260-character path buffer, priority 0, SIZE(cx, cy),
    // the colour depth and the flags: its HRESULT as a number (a failure does not throw).
    virtual long GetLocation(Handle extractImage, int cx, int cy, unsigned colourDepth, unsigned flags) = 0;
    // IExtractImage::Extract: the bitmap, owned by the caller.
    virtual Handle Extract(Handle extractImage) = 0;
};

// The interface id of IExtractImage, also the name of the handler's key under ShellEx.
inline constexpr const char* _IID_IEXTRACTIMAGE = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";

// The process's shell declarations, made once on first use under one lock: on Windows the
// platform's, elsewhere the one installed by setShellThumbnailApi (tests); throws ShellError
// "The Windows shell is not available here" when there is none.
std::shared_ptr<ShellThumbnailApi> _shellThumbnailApi();
// Installs (none: removes) the declarations the road uses; on Windows none puts back the
// platform's on next use. For tests.
void setShellThumbnailApi(std::shared_ptr<ShellThumbnailApi> api);
// Whether extractThumbnail takes the Windows road: on Windows, or with declarations installed.
bool windowsThumbnailRoad();

// The pixels of a bitmap, rows from the top, blue, green, red, alpha; the bitmap is deleted.
struct PixelBuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string bgra;
};
PixelBuffer _hbitmapPixels(ShellThumbnailApi& api, ShellThumbnailApi::Handle hbitmap, const std::string& from_file);
// The shell's thumbnail of `from_file` written at `to_file` as a PNG; its size.
std::pair<std::uint32_t, std::uint32_t> _windowsThumbnail(const std::string& from_file, const std::string& to_file,
                                                          int size);
// The class identifier of the image-extraction handler registered for the file's type; none.
std::optional<std::string> _extractImageHandler(const std::string& from_file);
// The handler's image of `from_file` written at `to_file` as a PNG; its size.
std::pair<std::uint32_t, std::uint32_t> _extractImageThumbnail(const std::string& from_file, const std::string& to_file,
                                                               int size);
// The shell's thumbnail, else the handler's: logs the first failure at INFO and throws
// "No thumbnail for %s: shell %r, IExtractImage %r" when both fail.
void _windowsRoadThumbnail(const std::string& from_file, const std::string& to_file, int size);

}  // namespace kestrova::filesystem
