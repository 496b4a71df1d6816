#pragma once
// Barcode images and the barcode stamping of PDF drawings: a barcode of a text in a symbology
// chosen by name, put in a corner of the first page of a drawing or in a strip added beside
// it, written as a new PDF file. Also the paper sizes of the A, B and C series and two small
// file services.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestrova/filesystem/pdf_document.h"

namespace kestrova::filesystem {

// A barcode: the symbology looked up by name and the text it encodes.
struct Barcode {
    std::string symbology;  // the name it was asked by ("ean13", "code128", ...)
    int zintSymbology = 0;
    std::string text;
};

// The symbology names offered: "code128", "code39", "ean", "ean13", "ean14", "ean8", "gs1",
// "gs1_128", "gtin", "isbn", "isbn10", "isbn13", "issn", "itf", "jan", "pzn", "upc", "upca".
// Throws FileUtilsError for a name not among them.
Barcode get_barcode_ean(const std::string& text, const std::string& barcode_encode = "ean13");
// The barcode as a PNG image in memory. Settings: "scale" (module width in pixels, default
// 2), "height" (in modules), "quiet_zone" (modules left and right), "write_text" (the text
// under the bars, default true). Throws FileUtilsError for a text the symbology cannot encode
// or an unknown setting.
std::string get_barcode_image_stream(const std::string& text, const std::string& barcode_encode = "ean13",
                                     const common::Value& options = common::Value::object());
// Writes get_barcode_image_stream of the text to `image_path`, replacing a file there.
void generate_barcode_image(const std::string& text, const std::string& image_path,
                            const std::string& barcode_encode = "ean13");
// Saves the barcode's image under a path given without extension; answers the full name.
std::string saveBarcode(const Barcode& barcode, const std::string& pathWithoutExtension);

// The barcode area on a page: a strip at the bottom ("S") or at the top, in the east ("E") or
// west ("W") corner, or the full width for a bottom strip. FileUtilsError "Position not
// allowed <position>" for a top strip with neither "E" nor "W".
Rect getImageRect(const std::string& position, const Rect& page_source_rect, double barcode_x, double barcode_y);
// The rectangle enclosing both.
Rect kestro_add_rect(const Rect& r1, const Rect& r2);
// The rectangle enclosing every vector path the page draws; FileUtilsError for a page that
// draws none.
Rect get_drawing_rect(const PdfPage& page);
// A new document with one page of `rect`'s size onto which the first page of the source is
// drawn into `rect`.
std::pair<PdfDocument, PdfPage> scale_document(const PdfDocument& source_document, const Rect& rect);

// (shorter side, longer side) for orientation "O", swapped for "V", of a label such as "A4V"
// (letter, size 0 to 10, orientation) in "MM" or "IN". Errors in the order: label length,
// unit, orientation, letter, size.
std::pair<double, double> get_paper_dimension(const std::string& lable = "A4V", const std::string& uom = "MM");

// Copies (or with `move`, moves) a file into the system's temporary folder under its own name,
// replacing a file of that name there.
void file_to_tmp(const std::string& from_file, bool move = false);
// Hands the file to the program registered for its type, without waiting.
void openDocument(const std::string& path);

// The developer preview window: title, rectangles (x0, y0, x1, y1, colour name) and images
// (x, y, file path, anchor). The user interface installs it; without one, a stamping that asks
// for the preview fails naming the missing window.
struct PreviewRectangle {
    double x0, y0, x1, y1;
    std::string colour;
};
struct PreviewImage {
    double x, y;
    std::string path;
    std::string anchor;
};
using DeveloperPreview = std::function<void(const std::string& title, const std::vector<PreviewRectangle>& rectangles,
                                            const std::vector<PreviewImage>& images)>;
void setDeveloperPreview(DeveloperPreview preview);

struct BarcodeStampOptions {
    std::string position = "SE";
    std::string prefix = "converted";
    std::pair<double, double> barcode_dimension = {100, 40};
    std::string barcode_orientation = "O";  // "O" horizontal, "V" turned by 90 degrees
    bool barcode_out = false;               // in a strip added to the page instead of over it
    std::string barcode_encode = "ean13";
    std::string where_directory;  // empty: the source's folder
    bool show_canvas = false;
};
// Stamps the barcode of `barcode_text` on the first page of `source_pdf` and writes
// "<prefix>_<source name>" into the output folder; answers its path. Prints the trace line
// "<position> - Source:<page rect> - Image: <area> " on the standard output.
std::string add_barcode(const std::string& source_pdf, const std::string& barcode_text,
                        const BarcodeStampOptions& options = {});
// The same with the settings given one by one, in their order (an empty `where_directory`
// counts as none).
std::string add_barcode(const std::string& source_pdf, const std::string& barcode_text, const std::string& position,
                        const std::string& prefix = "converted",
                        std::pair<double, double> barcode_dimension = {100, 40},
                        const std::string& barcode_orientation = "O", bool barcode_out = false,
                        const std::string& barcode_encode = "ean13", const std::string& where_directory = "",
                        bool show_canvas = false);

}  // namespace kestrova::filesystem
