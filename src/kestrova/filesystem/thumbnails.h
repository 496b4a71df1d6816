#pragma once
// A PNG preview of any file: the preview the file carries itself (FreeCAD documents), else the
// picture the system draws for its type (on Windows the shell's thumbnail, then the type's
// image-extraction handler, see shell_thumbnails.h; elsewhere the freedesktop thumbnailer
// registered for its MIME type), then, when asked, cut square around what is drawn. Files and images only, no
// widget: it may run on any thread. Calls at the same time must write different files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrova::filesystem {

// Width and height, as a PNG header stores them.
using ImageSize = std::pair<std::uint32_t, std::uint32_t>;

// Writes the preview of `from_file` at `to_file` and answers its size. Any file at `to_file`
// is removed first, so a failure never leaves an older preview there. Throws with the reason
// when there is no preview.
ImageSize extractThumbnail(const std::string& from_file, const std::string& to_file, int size = 256,
                           bool square = true);

// While one lives, the freedesktop road's look-ups are made once, not once per file (an Upload
// asks for every part's preview): whether xdg-mime is installed, each thumbnailer file as read,
// and the thumbnailer each MIME type was answered. Outside one every call looks again, so a program installed or a thumbnailer changed
// meanwhile is seen. Scopes may nest; the look-ups are forgotten when the outermost ends.
class OneThumbnailerLookup {
public:
    OneThumbnailerLookup();
    ~OneThumbnailerLookup();
    OneThumbnailerLookup(const OneThumbnailerLookup&) = delete;
    OneThumbnailerLookup& operator=(const OneThumbnailerLookup&) = delete;
};

// A name nobody else knows, beside `target`, to make a picture under before renaming it over
// `target` ("<target>.<random>.png": thumbnailers tell the format by the extension).
std::string freshBeside(const std::string& target);

// Why extractThumbnail would find no preview for `from_file`, when that is known without
// trying (no file, process or thumbnailer run): the text it would throw. None when a try may
// give a preview or fail otherwise.
std::optional<std::string> knownWithoutPreview(const std::string& from_file);
// Has the types of file names read (the MIME database and the patterns not told by an ending),
// which the first file asked about would otherwise pay for.
void prepareFileTypes();

// The size in the head (24 bytes or more) of PNG bytes; throws "Not a PNG image".
ImageSize _pngSize(std::string_view head);
// The largest embedded preview read: a larger one is refused before it is read whole.
inline constexpr std::size_t EMBEDDED_PREVIEW_MAX_BYTES = std::size_t(32) << 20;
// The preview a file of a listed type carries; none, with nothing written, when it has none.
// Throws for a preview larger than EMBEDDED_PREVIEW_MAX_BYTES.
std::optional<ImageSize> _embeddedThumbnail(const std::string& from_file, const std::string& to_file);
// The freedesktop thumbnailer of the file's MIME type writes `to_file`.
ImageSize _freedesktopThumbnail(const std::string& from_file, const std::string& to_file, int size);
// The MIME type the file's name gives by the MIME database's patterns; "" when none.
std::string _mimeTypeOfName(const std::string& path);
// The "Exec" line of the first installed thumbnailer that serves the type; "" when none. The
// thumbnailer folders are read at every call, except inside a OneThumbnailerLookup, where a type
// is looked up once and its answer (or what it threw) serves the rest.
std::string _thumbnailerFor(const std::string& mime_type);
// Cuts the image at `path` square around what is drawn on it (corners as background), in
// place; an image without a plain background is left as it is.
ImageSize fitSquareImage(const std::string& path, double margin = 0.04, int tolerance = 24);
// Writes the image at `from_file` (format told from its content) to `to_file` in the format
// its extension names, at `quality` (-1: the writer's default), fitted into `size` keeping its
// proportions when it is not that size already. Another file at `to_file` is removed first, so
// a failed write never leaves an older image there; the source itself is written over in place.
// Answers the size written. Throws "Unable to read the image %r" / "Unable to write the image
// %r: format not supported by this Qt?".
ImageSize saveImage(const std::string& from_file, const std::string& to_file,
                    std::optional<std::pair<int, int>> size = std::nullopt, int quality = -1);

}  // namespace kestrova::filesystem
