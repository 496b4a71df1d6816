/*
 * Turns a text into a barcode image and stamps it on the first page of a PDF. A symbology name is
 * looked up, zint draws the raster, Qt encodes it as PNG, and the bytes are written to a file or
 * inserted into the page. Stamping settles the area's sides and encodes the image before it opens
 * the PDF, so a bad orientation or text fails early; the result is saved last, after the optional
 * preview. The preview callback is the state shared between calls and is guarded by a mutex. Paper
 * sizes and the file services stand apart from this path.
 */
#include "kestrova/filesystem/barcode.h"

#include <zint.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

// Several names share one zint code: "ean", "ean8" and "ean13" are all BARCODE_EANX, where zint
// picks the variant by the number of digits. "issn" is there too, but its text is rewritten before
// encoding. Names are matched exactly, in lower case.
const std::map<std::string, int>& symbologies() {
    static const std::map<std::string, int> table = {
        {"code128", BARCODE_CODE128}, {"code39", BARCODE_CODE39},   {"ean", BARCODE_EANX},
        {"ean13", BARCODE_EANX},      {"ean14", BARCODE_EAN14},     {"ean8", BARCODE_EANX},
        {"gs1", BARCODE_GS1_128},     {"gs1_128", BARCODE_GS1_128}, {"gtin", BARCODE_EAN14},
        {"isbn", BARCODE_ISBNX},      {"isbn10", BARCODE_ISBNX},    {"isbn13", BARCODE_ISBNX},
        {"issn", BARCODE_EANX},       {"itf", BARCODE_C25INTER},    {"jan", BARCODE_EANX},
        {"pzn", BARCODE_PZN},         {"upc", BARCODE_UPCA},        {"upca", BARCODE_UPCA},
    };
    return table;
}

// An ISSN is printed as the EAN-13 of "977", its first seven digits and "00".
std::string issnAsEan(const std::string& text) {
    std::string digits;
    for (char c : text) {
        // Hyphens and a final "X" drop out here. "2049-3630" leaves 20493630, whose first seven
        // digits give "977204936300"; zint adds the thirteenth, the check digit, so the ISSN's own
        // check digit is not needed.
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.size() < 7) throw FileUtilsError("ISSN must have at least 7 digits: " + text);
    return "977" + digits.substr(0, 7) + "00";
}

using SymbolPtr = std::unique_ptr<zint_symbol, void (*)(zint_symbol*)>;

// The barcode drawn by the generator as a raster in memory.
QImage renderBarcode(const Barcode& barcode, const common::Value& options) {
    // The deleter frees the symbol and its bitmap on each way out, the throws included.
    SymbolPtr symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw FileUtilsError("The barcode generator could not be started");
    symbol->symbology = barcode.zintSymbology;
    symbol->scale = 2.0f;
    symbol->show_hrt = 1;
    // In GS1 mode zint parses application identifiers written in square brackets, such as "[01]";
    // the other symbologies take the text as plain data.
    symbol->input_mode = barcode.zintSymbology == BARCODE_GS1_128 ? GS1_MODE : DATA_MODE;
    // The settings override the defaults above. A known key with a value of the wrong kind, such
    // as "scale" given as text, fits no branch and ends in the same error as an unknown key.
    for (const auto& [key, value] : options.items()) {
        if (key == "scale" && value.is_number()) symbol->scale = value.get<float>();
        else if (key == "height" && value.is_number()) symbol->height = value.get<float>();
        else if (key == "quiet_zone" && value.is_number()) symbol->whitespace_width = value.get<int>();
        else if (key == "write_text" && value.is_boolean()) symbol->show_hrt = value.get<bool>() ? 1 : 0;
        else throw FileUtilsError("Unknown barcode writer setting " + common::pycompat::repr(key));
    }
    const std::string text = barcode.symbology == "issn" ? issnAsEan(barcode.text) : barcode.text;
    const int status = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                                  static_cast<int>(text.size()), 0);
    // Codes below ZINT_ERROR are warnings, and the symbol is still drawn. The message quotes the
    // caller's text, not the digits made from an ISSN.
    if (status >= ZINT_ERROR) {
        throw FileUtilsError("Cannot encode " + common::pycompat::repr(barcode.text) + " as " + barcode.symbology + ": " +
                             symbol->errtxt);
    }
    QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB888);
    // Copied row by row because zint packs its pixels at 3 bytes each without padding, while
    // QImage aligns each row to 4 bytes: a width of 101 is 303 bytes in the source and 304 in the
    // image. The copy also lets the image outlive the symbol.
    for (int y = 0; y < symbol->bitmap_height; ++y) {
        std::copy_n(symbol->bitmap + static_cast<size_t>(y) * symbol->bitmap_width * 3,
                    static_cast<size_t>(symbol->bitmap_width) * 3, image.scanLine(y));
    }
    return image;
}

// The string holds binary data with zero bytes in it, so it must be handled by its size and not as
// a C string.
std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw FileUtilsError("Cannot write the barcode image as PNG");
    return bytes.toStdString();
}

// Guards previewSlot: hold it for each read or write of the slot.
std::mutex& previewMutex() {
    static std::mutex m;
    return m;
}

DeveloperPreview& previewSlot() {
    static DeveloperPreview preview;
    return preview;
}

// Python's str() of a float, for the preview file name.
std::string pyNumber(double v) { return common::pycompat::floatRepr(v); }

}  // namespace

// Only the name is checked here. A text the symbology cannot hold is found later, when the barcode
// is drawn.
Barcode get_barcode_ean(const std::string& text, const std::string& barcode_encode) {
    const auto it = symbologies().find(barcode_encode);
    if (it == symbologies().end()) {
        throw FileUtilsError("The barcode " + common::pycompat::repr(barcode_encode) + " you requested is not known.");
    }
    return Barcode{barcode_encode, it->second, text};
}

std::string get_barcode_image_stream(const std::string& text, const std::string& barcode_encode,
                                     const common::Value& options) {
    return pngBytes(renderBarcode(get_barcode_ean(text, barcode_encode), options));
}

void generate_barcode_image(const std::string& text, const std::string& image_path, const std::string& barcode_encode) {
    // The image is complete before the file is touched, so a text that cannot be encoded leaves an
    // earlier image in place.
    replaceFileContent(image_path, get_barcode_image_stream(text, barcode_encode));
}

std::string saveBarcode(const Barcode& barcode, const std::string& pathWithoutExtension) {
    // Appended even when the name already has a dot: "a.b" becomes "a.b.png".
    const std::string path = pathWithoutExtension + ".png";
    replaceFileContent(path, pngBytes(renderBarcode(barcode, common::Value::object())));
    return path;
}

// y grows downwards, so the bottom strip is measured back from y1. On a page (0, 0, 595, 842) with
// an area of 100 by 40, "SE" gives (495, 802, 595, 842) and "NW" gives (0, 0, 100, 40). With "S"
// alone barcode_x is not used, and "E" wins over "W" when both are present.
Rect getImageRect(const std::string& position, const Rect& page_source_rect, double barcode_x, double barcode_y) {
    Rect r = page_source_rect;
    const bool east = position.find('E') != std::string::npos;
    const bool west = position.find('W') != std::string::npos;
    if (position.find('S') != std::string::npos) {
        r.y0 = r.y1 - barcode_y;
    } else {
        r.y1 = r.y0 + barcode_y;
        if (!east && !west) throw FileUtilsError("Position not allowed " + position);
    }
    if (east) r.x0 = r.x1 - barcode_x;
    else if (west) r.x1 = r.x0 + barcode_x;
    return r;
}

// Takes the extremes over both corners of each rectangle, so one with swapped corners still gives
// a result with x0 <= x1 and y0 <= y1.
Rect kestro_add_rect(const Rect& r1, const Rect& r2) {
    return {std::min({r1.x0, r1.x1, r2.x0, r2.x1}), std::min({r1.y0, r1.y1, r2.y0, r2.y1}),
            std::max({r1.x0, r1.x1, r2.x0, r2.x1}), std::max({r1.y0, r1.y1, r2.y0, r2.y1})};
}

Rect get_drawing_rect(const PdfPage& page) {
    const std::vector<Rect> paths = page.drawingRects();
    if (paths.empty()) throw FileUtilsError("The page has no drawing");
    // Starts from a real path, since an empty rectangle would pull the origin into the result. The
    // loop joins this path with itself too, which puts its corners in order even when it is the
    // only one.
    Rect out = paths.front();
    for (const Rect& r : paths) out = kestro_add_rect(out, r);
    return out;
}

std::pair<PdfDocument, PdfPage> scale_document(const PdfDocument& source_document, const Rect& rect) {
    PdfDocument document;
    PdfPage page = document.newPage(0, rect.width(), rect.height());
    page.showPdfPage(rect, source_document, 0);
    return {document, page};
}

std::pair<double, double> get_paper_dimension(const std::string& lable, const std::string& uom) {
    // Changes ASCII letters only and does not depend on the locale; "a4v" and "mm" are accepted.
    auto upper = [](std::string s) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    };
    const std::string label = upper(lable);
    const std::string unit = upper(uom);
    if (label.size() != 3 && label.size() != 4) throw FileUtilsError("Lable " + label + " not supported");
    const std::string letter = label.substr(0, 1);
    // What lies between the first and last characters: "A4V" gives "4" and "A10V" gives "10",
    // which is why a label may have three or four characters.
    const std::string size = label.substr(1, label.size() - 2);
    const std::string orientation = label.substr(label.size() - 1);
    if (unit != "MM" && unit != "IN") throw FileUtilsError("Unit of mesure " + unit + " not supported");
    if (orientation != "O" && orientation != "V") {
        throw FileUtilsError("Orientation " + orientation + " not supported. Supported value should be ['V','O']");
    }
    if (letter != "A" && letter != "B" && letter != "C") {
        throw FileUtilsError("Format " + letter + " not supported. Supported value should be ['A','B','C']");
    }
    // Sizes 0 to 10 in millimetres (shorter side, longer side): ISO 216 A and B, ISO 269 C.
    static const std::map<std::string, std::map<char, std::pair<int, int>>> millimetres = {
        {"0", {{'A', {841, 1189}}, {'B', {1000, 1414}}, {'C', {917, 1297}}}},
        {"1", {{'A', {594, 841}}, {'B', {707, 1000}}, {'C', {648, 917}}}},
        {"2", {{'A', {420, 594}}, {'B', {500, 707}}, {'C', {458, 648}}}},
        {"3", {{'A', {297, 420}}, {'B', {353, 500}}, {'C', {324, 458}}}},
        {"4", {{'A', {210, 297}}, {'B', {250, 353}}, {'C', {229, 324}}}},
        {"5", {{'A', {148, 210}}, {'B', {176, 250}}, {'C', {162, 229}}}},
        {"6", {{'A', {105, 148}}, {'B', {125, 176}}, {'C', {114, 162}}}},
        {"7", {{'A', {74, 105}}, {'B', {88, 125}}, {'C', {81, 114}}}},
        {"8", {{'A', {52, 74}}, {'B', {62, 88}}, {'C', {57, 81}}}},
        {"9", {{'A', {37, 52}}, {'B', {44, 62}}, {'C', {40, 57}}}},
        {"10", {{'A', {26, 37}}, {'B', {31, 44}}, {'C', {28, 40}}}},
    };
    const auto row = millimetres.find(size);
    // A size outside the table, as in "A11V", is reported as std::out_of_range and not as
    // FileUtilsError, so a caller must catch both.
    if (row == millimetres.end()) throw std::out_of_range(common::pycompat::repr(size));
    // The lookup by letter cannot fail: the letter was checked above, and each row has A, B and C.
    const auto [shorter, longer] = row->second.at(letter[0]);
    std::pair<double, double> cell{shorter, longer};
    if (unit == "IN") {
        // Rounded to one decimal: A4 is 210 / 25.4 = 8.27 and 297 / 25.4 = 11.69, so "A4O" gives
        // (8.3, 11.7) and "A4V" gives (11.7, 8.3).
        cell = {common::pycompat::roundHalfEven(shorter / 25.4, 1), common::pycompat::roundHalfEven(longer / 25.4, 1)};
    }
    return orientation == "O" ? cell : std::pair<double, double>{cell.second, cell.first};
}

void file_to_tmp(const std::string& from_file, bool move) {
    // The process's private temporary folder, not the shared one, where another user could
    // have put a link at the guessable name.
    const fs::path target = privateTempFolder() / fs::path(from_file).filename();
    if (move) {
        std::error_code ec;
        fs::rename(from_file, target, ec);
        if (!ec) return;
        // Only a move between file systems falls back to copying; another error is thrown with the
        // source still in place.
        if (ec != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", from_file, target, ec);
        replaceFileContent(target, readFileContent(from_file));
        // A rename keeps the modification time but a copy does not, so it is carried over. The
        // source goes last: a failure in an earlier step leaves it where it was.
        fs::last_write_time(target, fs::last_write_time(from_file));
        fs::remove(from_file);
        return;
    }
    replaceFileContent(target, readFileContent(from_file));
}

void openDocument(const std::string& path) { PlatformShell::current()->openWithDefaultProgram(path); }

void setDeveloperPreview(DeveloperPreview preview) {
    std::lock_guard lock(previewMutex());
    // An empty function uninstalls the preview; a stamping that asks for it then fails again.
    previewSlot() = std::move(preview);
}

std::string add_barcode(const std::string& source_pdf, const std::string& barcode_text,
                        const BarcodeStampOptions& options) {
    // 1. Area sides and turn.
    double barcode_x = options.barcode_dimension.first;
    double barcode_y = options.barcode_dimension.second;
    int turn = 0;
    if (options.barcode_orientation == "V") {
        turn = 90;
        // The orientation decides which side is longer, whatever order the caller gave: (100, 40)
        // becomes (40, 100) for "V", and (40, 100) becomes (100, 40) for "O".
        if (barcode_x > barcode_y) std::swap(barcode_x, barcode_y);
    } else if (options.barcode_orientation == "O") {
        if (barcode_x < barcode_y) std::swap(barcode_x, barcode_y);
    } else {
        throw FileUtilsError("Value not supported " + options.barcode_orientation);
    }
    const bool vertical = turn == 90;
    // 2. Output path.
    const fs::path folder = options.where_directory.empty() ? fs::path(source_pdf).parent_path()
                                                            : fs::path(options.where_directory);
    const fs::path output = folder / (options.prefix + "_" + fs::path(source_pdf).filename().string());
    // 3. Barcode image.
    const std::string image = get_barcode_image_stream(barcode_text, options.barcode_encode);
    // 4. Source page.
    PdfDocument source = PdfDocument::open(source_pdf);
    PdfPage sourcePage = source.page(0);
    // Cleared before the rectangle is read, so that the sizes and positions below all refer to the
    // page at rotation 0.
    sourcePage.setRotation(0);
    const Rect sourceRect = sourcePage.rect();
    if (!sourcePage.isWrapped()) sourcePage.wrapContents();
    // 5. Outside strip.
    PdfDocument stamped = source;
    // The page grows by the barcode's short side. With 100 by 40 on a page of 595 by 842, "O"
    // makes it 595 by 882 and "V" makes it 635 by 842.
    if (options.barcode_out) {
        PdfDocument strip;
        const double width = sourceRect.width() + (vertical ? barcode_x : 0);
        const double height = sourceRect.height() + (vertical ? 0 : barcode_y);
        PdfPage page = strip.newPage(0, width, height);
        Rect destination = sourceRect;
        // The drawing moves down to free a strip at the top: with 40 added, it covers y 40 to 882
        // and the barcode 0 to 40. For "SE" and "SW" it stays, and the strip is below it.
        if ((options.position == "NE" || options.position == "NW") && !vertical) {
            destination.y0 += barcode_y;
            destination.y1 += barcode_y;
        }
        // The same sideways for a turned barcode: the drawing moves right to free a strip on the
        // left, while for "NE" and "SE" the strip is on the right.
        if ((options.position == "NW" || options.position == "SW") && vertical) {
            destination.x0 += barcode_x;
            destination.x1 += barcode_x;
        }
        page.showPdfPage(destination, source, 0);
        stamped = strip;
    }
    // 6.-7. Barcode area and image.
    PdfPage target = stamped.page(0);
    // Measured on the page being stamped, which includes an added strip: "SE" in the 595 by 882
    // case gives (495, 842, 595, 882), wholly below the drawing.
    const Rect area = getImageRect(options.position, target.rect(), barcode_x, barcode_y);
    target.insertImage(area, image, turn);
    // 8. Trace line.
    std::cout << options.position << " - Source:" << rectText(sourceRect) << " - Image: " << rectText(area) << " "
              << std::endl;
    // 9. Developer preview.
    if (options.show_canvas) {
        DeveloperPreview preview;
        {
            // The callback is copied under the lock and called after its release, so a preview
            // that installs another one does not deadlock.
            std::lock_guard lock(previewMutex());
            preview = previewSlot();
        }
        // Thrown before the save, so no output file is written when the window is missing.
        if (!preview) throw FileUtilsError("The developer preview window is not available");
        // In the private temporary folder, as every temporary file (its name can be guessed).
        const std::string saved =
            saveBarcode(get_barcode_ean(barcode_text, options.barcode_encode),
                        (privateTempFolder() / ("barcode_" + pyNumber(area.x0) + "_" + pyNumber(area.y0))).string());
        // Runs on the calling thread before the save; an exception from it also stops the output
        // from being written. The title reads like "SE O IN".
        preview(options.position + " " + options.barcode_orientation + " " + (options.barcode_out ? "OUT" : "IN"),
                {{area.x0, area.y0, area.x1, area.y1, "red"},
                 {sourceRect.x0, sourceRect.y0, sourceRect.x1, sourceRect.y1, "green"}},
                {{area.x0, area.y0, saved, "ne"}});
    }
    // 10. Save.
    stamped.save(output.string());
    return output.string();
}

std::string add_barcode(const std::string& source_pdf, const std::string& barcode_text, const std::string& position,
                        const std::string& prefix, std::pair<double, double> barcode_dimension,
                        const std::string& barcode_orientation, bool barcode_out, const std::string& barcode_encode,
                        const std::string& where_directory, bool show_canvas) {
    // The braces fill BarcodeStampOptions by position, so this list must follow the order of its
    // fields. Swapping two text fields there would still compile and would silently mix up the
    // settings.
    return add_barcode(source_pdf, barcode_text,
                       BarcodeStampOptions{position, prefix, barcode_dimension, barcode_orientation, barcode_out,
                                           barcode_encode, where_directory, show_canvas});
}

}  // namespace kestrova::filesystem
