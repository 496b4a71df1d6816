/*
 * Exercises barcode creation, the stamping of a barcode on a PDF page, paper sizes, the temporary
 * copy of a file and the limits on hostile PDFs. The PDFs are written by hand from drawing
 * operators, so the expected rectangles follow from known numbers; PDF coordinates count up from
 * the bottom left, the checked rectangles down from the top left. Stamping prints a line to
 * standard output, which is captured, and the written file is opened again to measure its drawing
 * and image. The developer preview outlives a single call, so a test that installs one removes it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QGraphicsPixmapItem>
#include <QTimer>
#include <functional>

#include "kestrova/filesystem/barcode.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/pdf_document.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/ui/rectangle_viewer.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::readFile;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::errorOf;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

namespace {

// Filled by position in the tests, as in {595, 842, kDrawing, 90}, so the order of the fields
// matters. The default size is A4 in points.
struct PageSpec {
    double width = 595;
    double height = 842;
    std::string content;  // PDF drawing operators in the page's own coordinates
    int rotate = 0;
};

// A PDF of the given objects (object 1 the catalog), numbered from 1 in order.
void writeRawPdf(const fs::path& path, const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte offset at which each object begins, so it is
        // noted before the object is appended.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One entry more than there are objects: entry 0 is the head of the free list, which the
    // format requires.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes long: 10 digits, a space, 5 digits, a space, the
        // letter, a space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    writeFile(path, out);
}

// Writes a small, valid PDF with the given pages.
void writePdf(const fs::path& path, const std::vector<PageSpec>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree, then each page is followed by its
    // content: page 0 is object 3 with content 4, page 1 is object 5 with content 6. Both loops
    // must keep to this numbering, because writeRawPdf() numbers objects by their place in the
    // list.
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Rotate " +
                          std::to_string(p.rotate) + " /Resources << >> /Contents " + std::to_string(4 + 2 * i) +
                          " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content +
                          "\nendstream");
    }
    writeRawPdf(path, objects);
}

// Paths spanning (20, 30, 100, 60) and (50, 10, 580, 40) in top-left coordinates of an A4 page.
const char* kDrawing = "0 0 0 RG 20 782 80 30 re S\nq 1 0 0 1 50 802 cm 0 0 530 30 re f Q\n";

std::string traceOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    // gtest allows one capture of standard output at a time, so a capture left open by an
    // exception would break the next one; it is closed before the exception goes on to the caller.
    try {
        call();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(BarcodeArea, CornersAndStrips) {
    const kf::Rect page{0, 0, 595, 842};
    struct Case {
        const char* position;
        kf::Rect area;
    };
    // SE puts the area against the page's right and bottom edges: x from 595 - 100 = 495, y from
    // 842 - 40 = 802. S gives a strip as wide as the page, and NWE the same corner as NE.
    const Case cases[] = {{"SE", {495, 802, 595, 842}}, {"SW", {0, 802, 100, 842}}, {"NE", {495, 0, 595, 40}},
                          {"NW", {0, 0, 100, 40}},      {"S", {0, 802, 595, 842}},  {"NWE", {495, 0, 595, 40}}};
    for (const auto& c : cases) EXPECT_EQ(kf::getImageRect(c.position, page, 100, 40), c.area) << c.position;
    // N alone is refused although S is a valid position, and lower case letters are not accepted.
    EXPECT_EQ(errorOf([&] { kf::getImageRect("N", page, 100, 40); }), "Position not allowed N");
    EXPECT_EQ(errorOf([&] { kf::getImageRect("se", page, 100, 40); }), "Position not allowed se");
}

TEST(PaperSizes, SeriesSizesUnitsAndErrors) {
    using P = std::pair<double, double>;
    // V gives the longer side first and O the shorter one. Without arguments the answer is that of
    // A4 in V, in millimetres.
    EXPECT_EQ(kf::get_paper_dimension(), P(297, 210));
    EXPECT_EQ(kf::get_paper_dimension("a4o", "mm"), P(210, 297));
    EXPECT_EQ(kf::get_paper_dimension("A4O", "IN"), P(8.3, 11.7));
    EXPECT_EQ(kf::get_paper_dimension("B4O", "IN"), P(9.8, 13.9));
    EXPECT_EQ(kf::get_paper_dimension("C4O", "IN"), P(9.0, 12.8));
    EXPECT_EQ(kf::get_paper_dimension("A10O", "IN"), P(1.0, 1.5));
    EXPECT_EQ(kf::get_paper_dimension("C0V"), P(1297, 917));
    EXPECT_EQ(kf::get_paper_dimension("B0O"), P(1000, 1414));
    EXPECT_EQ(kf::get_paper_dimension("B10O"), P(31, 44));
    EXPECT_EQ(errorOf([] { kf::get_paper_dimension("A4"); }), "Lable A4 not supported");
    // The unit is put in upper case before it is reported, so cm appears as CM.
    EXPECT_EQ(errorOf([] { kf::get_paper_dimension("A4V", "cm"); }), "Unit of mesure CM not supported");
    // Both the format D and the orientation X are wrong here; the orientation is the one reported,
    // so it is checked first.
    EXPECT_EQ(errorOf([] { kf::get_paper_dimension("D4X"); }),
              "Orientation X not supported. Supported value should be ['V','O']");
    EXPECT_EQ(errorOf([] { kf::get_paper_dimension("D4V"); }),
              "Format D not supported. Supported value should be ['A','B','C']");
    EXPECT_THROW(kf::get_paper_dimension("A11V"), std::out_of_range);
}

TEST(DrawingRect, EnclosesEveryPathIncludingTransformedOnes) {
    TempDir dir;
    // The first path of kDrawing starts at height 782 and is 30 high, so from the top of the page
    // it spans 842 - 812 = 30 to 842 - 782 = 60. The second is moved by (50, 802) and spans x 50
    // to 580 and y 10 to 40. Together they give (20, 10, 580, 60). The second page holds an empty
    // text object and no path, which is an error.
    writePdf(dir / "d.pdf", {{595, 842, kDrawing}, {595, 842, "BT ET"}});
    const auto doc = kf::PdfDocument::open((dir / "d.pdf").string());
    const kf::Rect expected{20, 10, 580, 60};
    EXPECT_EQ(kf::get_drawing_rect(doc.page(0)), expected);
    EXPECT_EQ(kf::kestro_add_rect({20, 30, 100, 60}, {50, 10, 580, 40}), expected);
    EXPECT_THROW(kf::get_drawing_rect(doc.page(1)), kf::FileUtilsError);
}

TEST(BarcodeImages, PngInMemoryAndOnDisk) {
    TempDir dir;
    const std::string png = kf::get_barcode_image_stream("590123412345");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    kf::generate_barcode_image("ABC-123", (dir / "code.png").string(), "code128");
    EXPECT_EQ(readFile(dir / "code.png").substr(0, 4), "\x89PNG");
    // saveBarcode() adds the .png ending itself and answers the full path.
    EXPECT_EQ(kf::saveBarcode(kf::get_barcode_ean("0317-8471", "issn"), (dir / "issn").string()), (dir / "issn.png").string());
    EXPECT_NE(kf::get_barcode_image_stream("12", "itf", {{"scale", 1}, {"write_text", false}}), png);

    EXPECT_EQ(errorOf([] { kf::get_barcode_ean("1", "qr"); }), "The barcode 'qr' you requested is not known.");
    EXPECT_NE(errorOf([] { kf::get_barcode_image_stream("NOT DIGITS"); }).find("Cannot encode 'NOT DIGITS' as ean13"),
              std::string::npos);
    EXPECT_NE(errorOf([] { kf::get_barcode_image_stream("1", "ean13", {{"colour", "red"}}); }).find("'colour'"),
              std::string::npos);
}

TEST(AddBarcode, StampsTheFirstPageInACorner) {
    TempDir dir;
    const fs::path source = dir / "P-100.pdf";
    // The first page is turned by 90 degrees, yet the stamped page has rotation 0 and the printed
    // source rectangle is 595 x 842: the area is placed on the unturned page.
    writePdf(source, {{595, 842, kDrawing, 90}, {595, 842, "BT ET"}, {595, 842, ""}});
    std::string written;
    const std::string trace = traceOf([&] { written = kf::add_barcode(source.string(), "590123412345"); });
    EXPECT_EQ(written, (dir / "converted_P-100.pdf").string());
    EXPECT_EQ(trace, "SE - Source:Rect(0.0, 0.0, 595.0, 842.0) - Image: Rect(495.0, 802.0, 595.0, 842.0) \n");
    const auto out = kf::PdfDocument::open(written);
    EXPECT_EQ(out.pageCount(), 3);
    EXPECT_EQ(out.page(0).rotation(), 0);
    // The stamped image does not count as a drawing, so the rectangle is that of kDrawing alone.
    EXPECT_EQ(kf::get_drawing_rect(out.page(0)), (kf::Rect{20, 10, 580, 60}));
    const auto images = out.page(0).imageRects();
    ASSERT_EQ(images.size(), 1u);
    // The image keeps its proportions: it spans the area's width or its height, centred.
    const kf::Rect area{495, 802, 595, 842};
    const kf::Rect img = images[0];
    EXPECT_NEAR((img.x0 + img.x1) / 2, 545, 0.01);
    EXPECT_NEAR((img.y0 + img.y1) / 2, 822, 0.01);
    EXPECT_TRUE(std::abs(img.width() - 100) < 0.01 || std::abs(img.height() - 40) < 0.01);
    EXPECT_LE(img.width(), area.width() + 0.01);
    EXPECT_LE(img.height(), area.height() + 0.01);
    EXPECT_TRUE(kf::PdfDocument::open(source.string()).page(0).rotation() == 90);  // the source is left alone

    fs::create_directory(dir / "out");
    kf::BarcodeStampOptions options;
    options.prefix = "A";
    options.where_directory = (dir / "out").string();
    traceOf([&] { written = kf::add_barcode(source.string(), "590123412345", options); });
    EXPECT_EQ(written, (dir / "out/A_P-100.pdf").string());
    // The same settings given one by one, in the order a caller passes them.
    traceOf([&] {
        // After the position come the prefix, the image size, the orientation, the flag for
        // stamping outside, the encoding and the target folder.
        written = kf::add_barcode(source.string(), "590123412345", "SE", "B", {100, 40}, "O", false, "ean13",
                                  (dir / "out").string());
    });
    EXPECT_EQ(written, (dir / "out/B_P-100.pdf").string());
}

TEST(AddBarcode, OutsideStripsAndVerticalBarcodes) {
    TempDir dir;
    const fs::path source = dir / "P-200.pdf";
    writePdf(source, {{595, 842, "0 0 595 842 re S"}, {595, 842, ""}, {595, 842, ""}});
    struct Case {
        const char* orientation;
        const char* position;
        kf::Rect page;
        kf::Rect drawing;
        kf::Rect area;
    };
    // Stamping outside enlarges the page by the barcode's 40 points. Lying barcodes add height,
    // 842 + 40 = 882; upright ones add width, 595 + 40 = 635, and their area is 40 wide and 100
    // high, from y 842 - 100 = 742. In the NE and SW cases the drawing is shifted by 40 to make
    // room; in the SE cases it keeps its place.
    const Case cases[] = {
        {"O", "NE", {0, 0, 595, 882}, {0, 40, 595, 882}, {495, 0, 595, 40}},
        {"O", "SE", {0, 0, 595, 882}, {0, 0, 595, 842}, {495, 842, 595, 882}},
        {"V", "SW", {0, 0, 635, 842}, {40, 0, 635, 842}, {0, 742, 40, 842}},
        {"V", "SE", {0, 0, 635, 842}, {0, 0, 595, 842}, {595, 742, 635, 842}},
    };
    for (const auto& c : cases) {
        kf::BarcodeStampOptions options;
        options.barcode_orientation = c.orientation;
        options.position = c.position;
        options.barcode_out = true;
        std::string written;
        const std::string trace = traceOf([&] { written = kf::add_barcode(source.string(), "590123412345", options); });
        const auto out = kf::PdfDocument::open(written);
        // With the barcode outside, only one page is written although the source has three.
        ASSERT_EQ(out.pageCount(), 1) << c.position;
        EXPECT_EQ(out.page(0).rect(), c.page) << c.position;
        const kf::Rect drawing = kf::get_drawing_rect(out.page(0));
        EXPECT_NEAR(drawing.x0, c.drawing.x0, 0.01) << c.position;
        EXPECT_NEAR(drawing.y0, c.drawing.y0, 0.01) << c.position;
        EXPECT_NEAR(drawing.x1, c.drawing.x1, 0.01) << c.position;
        EXPECT_NEAR(drawing.y1, c.drawing.y1, 0.01) << c.position;
        EXPECT_EQ(trace, std::string(c.position) + " - Source:Rect(0.0, 0.0, 595.0, 842.0) - Image: " +
                             kf::rectText(c.area) + " \n");
        const auto images = out.page(0).imageRects();
        ASSERT_EQ(images.size(), 1u);
        // A vertical barcode is turned: it is taller than wide.
        EXPECT_EQ(images[0].height() > images[0].width(), std::string(c.orientation) == "V") << c.position;
    }
}

TEST(AddBarcode, FailuresLeaveNoOutput) {
    ScopedTestFolders env;
    const fs::path source = env.root() / "P-300.pdf";
    writePdf(source, {{595, 842, kDrawing}});
    const fs::path output = env.root() / "converted_P-300.pdf";
    kf::BarcodeStampOptions options;
    options.barcode_orientation = "X";
    // The file does not exist, yet the bad option is what is reported: orientation and encoding
    // are checked before the file is opened.
    EXPECT_EQ(errorOf([&] { kf::add_barcode((env.root() / "missing.pdf").string(), "1", options); }),
              "Value not supported X");
    options = {};
    options.barcode_encode = "qr";
    EXPECT_EQ(errorOf([&] { kf::add_barcode((env.root() / "missing.pdf").string(), "1", options); }),
              "The barcode 'qr' you requested is not known.");
    options = {};
    options.position = "N";
    EXPECT_EQ(errorOf([&] { kf::add_barcode(source.string(), "590123412345", options); }), "Position not allowed N");
    EXPECT_THROW(kf::add_barcode((env.root() / "missing.pdf").string(), "590123412345"), std::exception);
    EXPECT_FALSE(fs::exists(output));

    options = {};
    options.show_canvas = true;
    // No preview is installed at this point, so asking for one fails, and it does so before the
    // output is saved. traceOf() sits inside errorOf() and passes the exception on.
    EXPECT_EQ(errorOf([&] { traceOf([&] { kf::add_barcode(source.string(), "590123412345", options); }); }),
              "The developer preview window is not available");
    EXPECT_FALSE(fs::exists(output));

    std::string title;
    std::vector<kf::PreviewRectangle> rects;
    std::vector<kf::PreviewImage> images;
    // The callback copies what it is given into the locals above. It refers to them, so it has to
    // be removed before they go out of scope.
    kf::setDeveloperPreview([&](const std::string& t, const auto& r, const auto& i) {
        title = t;
        rects = r;
        images = i;
    });
    traceOf([&] { kf::add_barcode(source.string(), "590123412345", options); });
    kf::setDeveloperPreview(nullptr);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(title, "SE O IN");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].colour, "red");
    EXPECT_EQ(rects[1].x1, 595);
    ASSERT_EQ(images.size(), 1u);
    // The picture's name carries the left and top of the barcode area, 495 and 802.
    EXPECT_EQ(images[0].path, (kf::privateTempFolder() / "barcode_495.0_802.0.png").string());
    EXPECT_TRUE(fs::exists(images[0].path));
    EXPECT_EQ(images[0].anchor, "ne");
}

// The user interface's preview is the rectangle viewer: the stamping waits for its window.
TEST(AddBarcode, ThePreviewIsTheRectangleViewer) {
    ScopedTestFolders env;
    const fs::path source = env.root() / "P-400.pdf";
    writePdf(source, {{595, 842, kDrawing}});
    kestrova::testing::app();
    kestrova::ui::installDeveloperPreview();
    QString title;
    std::size_t rectangles = 0;
    std::vector<QSize> pictures;
    // add_barcode() blocks while the viewer is open, so the look at the window is queued
    // beforehand and runs in the viewer's event loop. The values to check are copied out first,
    // and closing the canvas lets the stamping go on.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* canvas = dynamic_cast<kestrova::ui::RectangleCanvas*>(window); canvas && canvas->isVisible()) {
                title = canvas->windowTitle();
                rectangles = canvas->rectangleItems.size();
                for (auto* item : canvas->pictureItems) pictures.push_back(item->pixmap().size());
                canvas->close();
            }
    });
    kf::BarcodeStampOptions options;
    options.show_canvas = true;
    traceOf([&] { kf::add_barcode(source.string(), "590123412345", options); });
    kf::setDeveloperPreview(nullptr);
    EXPECT_EQ(title, "SE O IN");
    EXPECT_EQ(rectangles, 2u);
    EXPECT_EQ(pictures, std::vector<QSize>{QSize(40, 40)});
    EXPECT_TRUE(fs::exists(env.root() / "converted_P-400.pdf"));
}

TEST(FileToTmp, CopiesOrMovesReplacingTheOldCopy) {
    ScopedTestFolders env;
    const fs::path file = env.root() / "drawing.pdf";
    const fs::path copy = kf::privateTempFolder() / "drawing.pdf";
    writeFile(file, "new");
    writeFile(copy, "old");
    // Another user's file at the same name in the shared folder is neither used nor written.
    writeFile(env.tmp() / "drawing.pdf", "theirs");
    kf::file_to_tmp(file.string());
    EXPECT_EQ(readFile(copy), "new");
    EXPECT_TRUE(fs::exists(file));
    writeFile(file, "moved");
    // With true as second argument the file is moved, so the source is gone afterwards.
    kf::file_to_tmp(file.string(), true);
    EXPECT_EQ(readFile(copy), "moved");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(env.tmp() / "drawing.pdf"), "theirs");
}

namespace {

std::string streamObject(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Answers the message of a PdfTooLarge. Another kind of exception is not caught and fails the
// test, and a call that succeeds gives a text that matches no expected message.
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const kf::PdfTooLarge& e) {
        return e.what();
    }
    return "not refused";
}

}  // namespace

TEST(PdfLimits, HostilePrintoutsAreRefusedNamingTheFile) {
    TempDir dir;
    // A page tree that names its one page 200,000 times (1.2 MB on disk).
    std::string kids;
    // Each kid names the same object 3, so the page count is large while the file holds a single
    // page object.
    for (int i = 0; i < 200000; ++i) kids += "3 0 R ";
    writeRawPdf(dir / "many.pdf", {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [" + kids + "] /Count 200000 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                                   streamObject("", "0 0 10 10 re S")});
    EXPECT_EQ(refusal([&] { kf::PdfDocument::open((dir / "many.pdf").string()); }),
              "The printout 'many.pdf' is refused: it has more than 2000 pages");

    // Content that inflates far past what a drawing holds (2 MB of blanks here, against a
    // limit of 1 MB; 160 MB in the report).
    const QByteArray zipped = qCompress(QByteArray(2 << 20, ' '), 9).mid(4);  // the zlib stream
    // qCompress() writes the uncompressed length in four bytes before the zlib data, but a
    // FlateDecode stream must begin with the zlib data itself, so those bytes were cut off above.
    // The 2 << 20 = 2,097,152 blanks are twice the limit of 1 << 20 = 1,048,576 set below.
    writeRawPdf(dir / "inflating.pdf",
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                 streamObject("/Filter /FlateDecode", zipped.toStdString())});
    kf::PdfLimits small;
    small.maxContentBytes = 1 << 20;
    // Opening succeeds, unlike with too many pages: the limit on content takes effect when
    // drawingRects() reads the page.
    const auto inflating = kf::PdfDocument::open((dir / "inflating.pdf").string(), small);
    EXPECT_EQ(refusal([&] { inflating.page(0).drawingRects(); }),
              "The printout 'inflating.pdf' is refused: its drawing content is larger than 1048576 bytes");

    // A form that draws itself 40 times at each of its levels: 40 to the 16th drawings.
    std::string selfDrawing;
    // The form's own resources name /F as the form itself, so each level multiplies the drawings
    // by 40; four levels already give 2,560,000, far past the limit of 200,000 set below.
    for (int i = 0; i < 40; ++i) selfDrawing += "0 0 1 1 re S /F Do\n";
    writeRawPdf(dir / "forms.pdf",
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                 "/Resources << /XObject << /F 5 0 R >> >> >>",
                 streamObject("", "/F Do"),
                 streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F 5 0 R >> >>",
                              selfDrawing)});
    kf::PdfLimits fewOperations;
    fewOperations.maxOperations = 200000;
    const auto forms = kf::PdfDocument::open((dir / "forms.pdf").string(), fewOperations);
    EXPECT_EQ(refusal([&] { forms.page(0).drawingRects(); }),
              "The printout 'forms.pdf' is refused: it draws more than 200000 operations");

    // What a real drawing needs stays well inside every limit.
    writePdf(dir / "drawing.pdf", {PageSpec{595, 842, kDrawing}});
    EXPECT_EQ(kf::PdfDocument::open((dir / "drawing.pdf").string()).page(0).drawingRects().size(), 2u);
}
