// The add-in's menus and toolbars inside SolidWorks: one menu per document type and one toolbar
// per document template type, each entry calling back a command by its method name, with
// images from the icons folder (toolbar strips joined once from per-command images).
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "kestrova/filesystem/platform_processes.h"

namespace kestro_cad_solidworks {

using namespace access;
using namespace constant;
namespace fs = std::filesystem;

namespace {

long long numberOf(const Value& command, const char* key) {
    const Value& v = command.at(key);
    return v.is_boolean() ? (v.get<bool>() ? 1 : 0) : v.get<long long>();
}

// The commands a menu (of a document type) or a toolbar (of a template type) offers.
Value commandsFor(const Value& commands, bool noDocumentType, bool assemblyType) {
    Value out = Value::array();
    for (const auto& c : commands) {
        if (noDocumentType && numberOf(c, "DocumentRequired") != 0) continue;
        if (!assemblyType && numberOf(c, "DocumentType") == 0) continue;
        out.push_back(c);
    }
    return out;
}

// The toolbar ids by template type in the map's text form: "{1: 5, 2: 6}".
std::string toolbarIdsText(const std::vector<std::pair<int, long long>>& ids) {
    std::string text = "{";
    for (const auto& [type, id] : ids) text += (text.size() > 1 ? ", " : "") + std::to_string(type) + ": " + std::to_string(id);
    return text + "}";
}

// A bitmap's pixels, rows from the top, 3 bytes (blue, green, red) per pixel.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

// The grey of a strip's ground: the colour of a blank place and of a picture's transparent parts.
constexpr std::uint8_t GROUND = 0xC0;
// The largest picture read, in pixels a side; its header is read first, so a larger one is
// never decoded.
constexpr int MAX_PICTURE_SIDE = 4096;

// Reads a command's picture, any bitmap form (24-bit, 32-bit with bit masks and an alpha
// channel, indexed), as it shows on the strip's ground: none when it cannot be read (a missing
// image leaves its place in the strip blank).
std::optional<QImage> readBitmap(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MAX_PICTURE_SIDE || size.height() > MAX_PICTURE_SIDE) return std::nullopt;
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    QImage shown(picture.size(), QImage::Format_RGB32);
    shown.fill(QColor(GROUND, GROUND, GROUND));
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
    painter.end();
    return shown;
}

void writeBitmap(const std::string& path, const Pixels& p) {
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) & ~std::size_t(3);
    const std::uint32_t size = static_cast<std::uint32_t>(54 + stride * p.height);
    std::vector<std::uint8_t> out(size, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(p.width));
    put32(22, static_cast<std::uint32_t>(p.height));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<std::uint32_t>(stride * p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                out[54 + (p.height - 1 - y) * stride + static_cast<std::size_t>(x) * 3 + c] = p.bgr[(static_cast<std::size_t>(y) * p.width + x) * 3 + c];
    const std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
    std::error_code ec;
    fs::rename(part, path, ec);
}

// Places the images side by side, each in a square of the strip's height: image n at n times
// the height, so that button index n shows the n-th image.
void joinBitmaps(const std::vector<std::string>& images, const std::string& strip, int side) {
    Pixels out{side * static_cast<int>(std::max<std::size_t>(images.size(), 1)), side, {}};
    out.bgr.assign(static_cast<std::size_t>(out.width) * side * 3, GROUND);
    for (std::size_t n = 0; n < images.size(); ++n) {
        const auto image = readBitmap(images[n]);
        if (!image) continue;
        for (int y = 0; y < side && y < image->height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = 0; x < side && x < image->width(); ++x) {
                std::uint8_t* to = &out.bgr[(static_cast<std::size_t>(y) * out.width + n * side + x) * 3];
                to[0] = static_cast<std::uint8_t>(qBlue(row[x]));
                to[1] = static_cast<std::uint8_t>(qGreen(row[x]));
                to[2] = static_cast<std::uint8_t>(qRed(row[x]));
            }
        }
    }
    writeBitmap(strip, out);
}

}  // namespace

namespace {
// The add-in cookie, read where a SolidWorks call needs it: an integration made outside an
// add-in has none, and the first such call fails; the menus made before it stay.
long long cookieOf(const std::optional<long long>& cookie) {
    if (!cookie) throw tessarix::AttributeError("'SolidWorksIntegration' object has no attribute '_cookie'");
    return *cookie;
}
}  // namespace

std::string& SolidWorksIntegration::iconsModuleFolder() {
    static std::string folder = [] {
        const fs::path program = kestrova::filesystem::executablePath();
        std::error_code ec;
        const fs::path base = program.empty() ? fs::current_path(ec) : program.parent_path();
        return (base / "kestro_cad_solidworks" / "tessarix").string();
    }();
    return folder;
}

std::optional<std::string> SolidWorksIntegration::_getIconsPath() {
    SW_TIMED("_getIconsPath");
    const fs::path module = fs::weakly_canonical(iconsModuleFolder());
    for (const fs::path& candidate : {module.parent_path() / "Icons Trans", module.parent_path().parent_path().parent_path().parent_path() / "icons trans"}) {
        LK_DEBUG("[_getIconsPath] Trying to evaluate this path (" + q(candidate.string()) + ") to find icons.");
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

void SolidWorksIntegration::InstallInterface(const Value& applicationMethods) {
    SW_TIMED("InstallInterface");
    LK_DEBUG("Run Install Interface");
    const auto icons = _getIconsPath();
    if (!icons) {
        LK_DEBUG("[InstallInterface] No interface was installed due to missing icons.");
        return;
    }
    _createMenuBar(applicationMethods, mainMenuName, *icons);
    _createToolBar(applicationMethods, mainMenuName, *icons);
}

void SolidWorksIntegration::_createMenuBar(const Value& methods, const std::string& menuName, const std::string& folder) {
    SW_TIMED("_createMenuBar");
    LK_DEBUG("Creating Menu");
    for (int type : enumTypeDocs) {
        if (!sldworks::AddMenu(app(), type, menuName, -1)) continue;
        for (const auto& c : commandsFor(methods, type == swDocNONE, type == swDocASSEMBLY)) {
            const std::string name = c.at("Name").get<std::string>();
            sldworks::AddMenuItem4(app(), type, cookieOf(_cookie), name + "@" + menuName, 1, c.at("Method").get<std::string>(), "",
                                   c.at("ToolTip").get<std::string>(), (fs::path(folder) / (name + "_16.bmp")).string());
        }
    }
}

void SolidWorksIntegration::_createToolBar(const Value& methods, const std::string& menuName, const std::string& folder) {
    SW_TIMED("_createToolBar");
    LK_DEBUG("Creating Toolbars");
    std::vector<std::pair<int, long long>> ids;
    for (int type : enumSwDocTemplateType) {
        const auto strips = _getBitmaps(methods, folder, type);
        const long long id =
            sldworks::AddToolbar4(app(), cookieOf(_cookie), menuName + "_" + std::to_string(type), strips[0], strips[1], swDockTop, type);
        ids.emplace_back(type, id);
        LK_DEBUG("Toolbar Id " + toolbarIdsText(ids));
        if (id < 0) continue;
        int index = 0;
        for (const auto& c : commandsFor(methods, type == swDocTemplateTypeNONE, type == swDocTemplateTypeASSEMBLY)) {
            sldworks::AddToolbarCommand2(app(), cookieOf(_cookie), id, index, c.at("Method").get<std::string>(), "", c.at("Name").get<std::string>(),
                                         c.at("ToolTip").get<std::string>());
            ++index;
        }
    }
}

std::vector<std::string> SolidWorksIntegration::_getBitmaps(const Value& methods, const std::string& folder, int templateType) {
    SW_TIMED("_getBitmaps");
    const std::string t = std::to_string(templateType);
    const std::vector<std::string> strips = {(fs::path(folder) / ("JOINED_BITMAP_16_" + t + ".BMP")).string(),
                                             (fs::path(folder) / ("JOINED_BITMAP_24_" + t + ".BMP")).string(),
                                             (fs::path(folder) / ("JOINED_BITMAP_32_" + t + ".BMP")).string()};
    if (fileExists(strips[0])) return strips;
    const Value commands = commandsFor(methods, templateType == swDocTemplateTypeNONE, templateType == swDocTemplateTypeASSEMBLY);
    const int sides[] = {16, 24, 32};
    const char* const suffixes[] = {"_16.BMP", "_24.BMP", "_32.BMP"};
    for (int s = 0; s < 3; ++s) {
        std::vector<std::string> images;
        for (const auto& c : commands) images.push_back((fs::path(folder) / (c.at("Method").get<std::string>() + suffixes[s])).string());
        joinBitmaps(images, strips[static_cast<std::size_t>(s)], sides[s]);
    }
    return strips;
}

}  // namespace kestro_cad_solidworks
