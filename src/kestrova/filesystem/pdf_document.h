#pragma once
// The PDF facility the barcode stamping works with: open and create documents, read and turn
// pages, draw one page into a rectangle of another, place an image, list the vector paths a
// page draws, save. Coordinates are points with the origin at the page's top-left corner, x to
// the right and y downwards.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPDF;

namespace kestrova::filesystem {

// How much one printout from the server may hold and make the program do. Real printouts are
// drawings of a few pages; a hostile one names one page thousands of times, inflates its
// content to hundreds of megabytes, or draws a form that draws itself over and over.
struct PdfLimits {
    int maxPages = 2000;
    std::int64_t maxObjects = 500000;
    std::uint64_t maxContentBytes = std::uint64_t(64) << 20;  // decoded content read per printout
    std::uint64_t maxOperations = 4000000;                    // drawing operations walked per printout
};

// A printout refused by PdfLimits; the text names the file and the limit.
class PdfTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses (PdfTooLarge) a document whose page tree names more pages than the limit (counted
// without building the pages, each leaf as often as the tree names it) or that holds more
// objects. `fileName` names the printout in the message.
void refuseOversizedPdf(QPDF& pdf, const std::string& fileName, const PdfLimits& limits = {});

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool operator==(const Rect&) const = default;
};
// "Rect(x0, y0, x1, y1)" with the numbers as Python prints floats.
std::string rectText(const Rect& rect);

class PdfDocument;

class PdfPage {
public:
    // The page's box (its crop box, else its media box) from (0, 0).
    Rect rect() const;
    int rotation() const;
    void setRotation(int degrees);
    // Whether the page's drawing is closed off in one save/restore pair of the graphics state.
    bool isWrapped() const;
    // Closes the page's drawing off in one save/restore pair, so that what is added after it
    // starts from the default graphics state.
    void wrapContents();
    // Draws page `pageIndex` of `source` into `rect`, scaled with its proportions kept, centred.
    void showPdfPage(const Rect& rect, const PdfDocument& source, int pageIndex = 0);
    // Places an image (PNG or any format Qt reads) into `rect`, turned by `rotate` degrees (a
    // multiple of 90, positive anticlockwise), scaled with its proportions kept, centred.
    void insertImage(const Rect& rect, const std::string& imageBytes, int rotate = 0);
    // The bounding rectangle of every vector path the page strokes or fills.
    // Form XObjects are followed into. The content read and the operations walked count
    // against the document's PdfLimits (PdfTooLarge beyond them).
    std::vector<Rect> drawingRects() const;
    // The rectangle of every image the page places.
    std::vector<Rect> imageRects() const;

private:
    friend class PdfDocument;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

class PdfDocument {
public:
    // An empty document.
    PdfDocument();
    // Opens a file; throws std::runtime_error with the PDF library's words when it cannot, and
    // PdfTooLarge for one beyond `limits` (which also bound what its pages' walks may read).
    static PdfDocument open(const std::string& path, const PdfLimits& limits = {});
    int pageCount() const;
    PdfPage page(int index) const;
    // Inserts a new page of that size at `index` and answers it.
    PdfPage newPage(int index, double width, double height);
    // Writes the document to `path`, replacing a file there only once it is written whole.
    void save(const std::string& path) const;

private:
    friend class PdfPage;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace kestrova::filesystem
