/*
 * Reads, measures, draws on and saves PDF pages through qpdf, handing out rectangles with their
 * origin at the top left while PDF itself counts upward from the bottom left. A document and the
 * pages taken from it share one QPDF object and one budget of decoded bytes and operations.
 * Opening a file first counts its objects and page tree leaves, and only then sets the budget that
 * the later page walks use up. Measuring goes from decoded bytes to a list of operators to a walk
 * that follows the transformation matrix into nested forms. Drawing registers an object in the
 * page's resources and appends a small content stream that paints it.
 */
#include "kestrova/filesystem/pdf_document.h"

// Has to stand before the first qpdf header, which reads it to decide how the old PointerHolder
// type relates to std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/library_paths.h"

namespace kestrova::filesystem {

std::string rectText(const Rect& r) {
    using common::pycompat::floatRepr;
    return "Rect(" + floatRepr(r.x0) + ", " + floatRepr(r.y0) + ", " + floatRepr(r.x1) + ", " + floatRepr(r.y1) + ")";
}

// In a namespace of its own, not an anonymous one: the documents' and the pages' Impl, which the
// header declares, hold it.
namespace pdf_document_detail {

// What the walks over one document's pages may still read and do.
struct WalkBudget {
    std::string fileName;  // empty for a document made here
    PdfLimits limits;
    // Both counters run for the whole life of the budget and are not reset between pages or calls,
    // so reading the same page twice is paid for twice.
    std::uint64_t contentBytes = 0;
    std::uint64_t operations = 0;

    // Also used by refuseOversizedPdf, so that refusals on opening and refusals during a walk are
    // worded alike.
    [[noreturn]] void refuse(const std::string& what) const {
        throw PdfTooLarge("The printout " + common::pycompat::repr(fileName.empty() ? std::string("(new)") : fileName) +
                          " is refused: " + what);
    }
    // The sum is raised before it is checked, so once the limit is crossed it stays crossed.
    // BudgetedBuffer::pipe relies on this to find out afterwards why the decoding stopped.
    void chargeBytes(std::size_t n) {
        contentBytes += n;
        checkBytes();
    }
    void checkBytes() const {
        if (contentBytes > limits.maxContentBytes)
            refuse("its drawing content is larger than " + std::to_string(limits.maxContentBytes) + " bytes");
    }
    // With a limit of 1000 the 1000th operation still passes and the 1001st is refused. Parsing
    // charges each operator once and DrawingWalker::walk charges it again.
    void chargeOperation() {
        if (++operations > limits.maxOperations)
            refuse("it draws more than " + std::to_string(limits.maxOperations) + " operations");
    }
};

}  // namespace pdf_document_detail

using pdf_document_detail::WalkBudget;

namespace {

// Collects a stream's decoded bytes, charging them to the budget as they come. Past the budget
// it stops the decoding; the PDF library takes that for a damaged stream and goes on, so
// whoever pipes into it calls pipe() and the refusal is made there.
class BudgetedBuffer : public Pipeline {
public:
    // The null next pipeline makes this the end of the decoding chain.
    explicit BudgetedBuffer(WalkBudget& budget) : Pipeline("budgeted buffer", nullptr), budget_(budget) {}
    void write(unsigned char const* data, size_t len) override {
        // Charged before the append, so the buffer does not grow by a chunk that goes past the
        // limit.
        budget_.chargeBytes(len);
        bytes.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    // Decodes `stream` (a page's contents when `page`) into `bytes`; PdfTooLarge past the budget.
    void pipe(QPDFObjectHandle stream, bool page) {
        try {
            if (page) QPDFPageObjectHelper(stream).pipeContents(this);
            else stream.pipeStreamData(this, 0, qpdf_dl_generalized, true);
        } catch (...) {
            // Throws PdfTooLarge in place of the caught error when the budget is spent; otherwise
            // the original error goes on to the caller.
            budget_.checkBytes();  // the stop was the budget's, not damage
            throw;
        }
        // Needed after a normal return too: the library may have swallowed the exception thrown in
        // write(), and the caller would then take cut-off content for the whole.
        budget_.checkBytes();
    }
    std::string bytes;

private:
    WalkBudget& budget_;
};

}  // namespace

// Held by shared pointers so that a PdfPage keeps the QPDF object and the budget alive even when
// its PdfDocument is gone.
struct PdfDocument::Impl {
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    std::shared_ptr<WalkBudget> budget = std::make_shared<WalkBudget>();
};

struct PdfPage::Impl {
    std::shared_ptr<QPDF> pdf;
    QPDFObjectHandle page;
    std::shared_ptr<WalkBudget> budget;
};

void refuseOversizedPdf(QPDF& pdf, const std::string& fileName, const PdfLimits& limits) {
    // Serves only to word the refusals; nothing is charged to it.
    WalkBudget why{fileName, limits};
    if (static_cast<std::int64_t>(pdf.getObjectCount()) > limits.maxObjects)
        why.refuse("it holds more than " + std::to_string(limits.maxObjects) + " objects");
    // The leaves of the page tree, counted as often as the tree names them, without building
    // the pages; a tree that names its own nodes again is cut at its 64th level.
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{pdf.getRoot().getKey("/Pages"), 0}};
    long pages = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        // A dictionary without a /Kids array counts as a page, whatever its /Type says.
        if (!kids.isArray()) {
            if (++pages > limits.maxPages) why.refuse("it has more than " + std::to_string(limits.maxPages) + " pages");
            continue;
        }
        if (depth > 64) why.refuse("its page tree is nested deeper than 64 levels");
        const int n = kids.getArrayNItems();
        // Checked before the children are queued, so one huge /Kids array cannot fill the stack
        // first.
        if (n > limits.maxPages) why.refuse("it has more than " + std::to_string(limits.maxPages) + " pages");
        for (int i = 0; i < n; ++i) pending.emplace_back(kids.getArrayItem(i), depth + 1);
    }
}

namespace {

// Edges in PDF coordinates, where y grows upward and top is therefore the larger value.
struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
};

Box pageBox(QPDFObjectHandle page) {
    QPDFPageObjectHelper helper(page);
    QPDFObjectHandle box = helper.getCropBox();
    if (!box.isRectangle()) box = helper.getMediaBox();
    const auto r = box.getArrayAsRectangle();
    // A PDF rectangle may name any two opposite corners. [612 792 0 0] becomes left 0, bottom 0,
    // right 612, top 792, and the rest of the code can count on that order.
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// A rectangle of ours (top-left origin) in the page's own coordinates.
QPDFObjectHandle::Rectangle toPdf(const Box& box, const Rect& r) {
    // The y values change places as they are flipped. With left 0 and top 792, a Rect with y0 10
    // and y1 30 gets its lower edge at 762 and its upper edge at 782.
    return {box.left + r.x0, box.top - r.y1, box.left + r.x1, box.top - r.y0};
}

// Fixed notation because PDF content knows no exponents; 0.5 becomes "0.5000".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Creates what is missing on the way. The handle returned refers to the dictionary inside the
// page, so a key set on it is a change of the page.
QPDFObjectHandle resourceDictionary(QPDFObjectHandle page, const char* kind) {
    if (!page.hasKey("/Resources") || !page.getKey("/Resources").isDictionary()) {
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    }
    QPDFObjectHandle resources = page.getKey("/Resources");
    if (!resources.hasKey(kind) || !resources.getKey(kind).isDictionary()) {
        resources.replaceKey(kind, QPDFObjectHandle::newDictionary());
    }
    return resources.getKey(kind);
}

// Takes the first free number: with /Fx0 present the stem "Fx" gives "/Fx1". The leading slash is
// part of the result because both the dictionary key and the Do operator need it.
std::string uniqueName(QPDFObjectHandle dictionary, const std::string& stem) {
    for (int i = 0;; ++i) {
        const std::string name = "/" + stem + std::to_string(i);
        if (!dictionary.hasKey(name)) return name;
    }
}

// Adds a separate stream before or after the present ones, whose bytes are left as they are.
// Content added last is painted on top.
void appendContent(QPDF& pdf, QPDFObjectHandle page, const std::string& content, bool first = false) {
    QPDFPageObjectHelper(page).addPageContents(pdf.newStream(content), first);
}

// Collects the operators of a content stream with their operands.
class OperatorCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    OperatorCollector() = default;
    explicit OperatorCollector(WalkBudget* budget) : budget_(budget) {}
    struct Operation {
        std::string op;
        std::vector<double> operands;
        std::string name;  // the last name operand (the XObject of "Do")
    };
    std::vector<Operation> operations;

    // In a content stream the operands come before their operator, so they are gathered until one
    // arrives: "10 20 m" becomes the operation m with the operands 10 and 20.
    void handleObject(QPDFObjectHandle obj) override {
        if (obj.isOperator()) {
            // Charged before the operation is stored, which keeps the list itself within the
            // budget.
            if (budget_) budget_->chargeOperation();
            operations.push_back({obj.getOperatorValue(), std::move(operands_), std::move(name_)});
            // A moved-from vector or string has an unspecified value, so both are cleared before
            // the next operation collects into them.
            operands_.clear();
            name_.clear();
        } else if (obj.isNumber()) {
            operands_.push_back(obj.getNumericValue());
        } else {
            if (obj.isName()) name_ = obj.getName();
            // A placeholder for anything that is not a number, so that the operand count checked
            // by the walker stays that of the stream.
            operands_.push_back(0);
        }
    }
    // Operands left over without an operator are dropped.
    void handleEOF() override {}

private:
    WalkBudget* budget_ = nullptr;
    std::vector<double> operands_;
    std::string name_;
};

// The operations of decoded content, charged to the budget.
std::vector<OperatorCollector::Operation> parseBudgeted(const std::string& content,
                                                        WalkBudget& budget) {
    // The parser wants a stream object, so the bytes are wrapped in one of a throwaway document.
    // The result holds only strings and numbers and does not depend on that document afterwards.
    QPDF scratch;
    scratch.emptyPDF();
    OperatorCollector ops(&budget);
    QPDFObjectHandle::parseContentStream(scratch.newStream(content), &ops);
    // A member of a local object is not moved on return by itself; without std::move the whole
    // list would be copied.
    return std::move(ops.operations);
}

// The six numbers of a PDF matrix in the order of the cm operator; the default is the identity.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this applied after m: m x this
    Matrix then(const Matrix& m) const {
        // Despite the name, m acts on a point first and this matrix second, as PDF asks of cm. If
        // this matrix scales by 2 and m shifts x by 10, the product has e = 10 * 2 + 0 = 20, so
        // the shift is scaled as well.
        return {m.a * a + m.b * c, m.a * b + m.b * d, m.c * a + m.d * c,
                m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
    }
    std::pair<double, double> apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

}  // namespace

Rect PdfPage::rect() const {
    const Box box = pageBox(impl_->page);
    // The remainder in C++ keeps the sign, so 360 is added first: -90 becomes 270. Only the size
    // is swapped here; toPdf and the drawing walk measure in the unturned page box.
    const int rot = ((rotation() % 360) + 360) % 360;
    const double w = box.right - box.left;
    const double h = box.top - box.bottom;
    return rot == 90 || rot == 270 ? Rect{0, 0, h, w} : Rect{0, 0, w, h};
}

int PdfPage::rotation() const {
    QPDFObjectHandle rotate = impl_->page.getKey("/Rotate");
    // A missing or non-integer entry counts as no rotation, and a value such as -90 is returned as
    // it stands.
    return rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
}

void PdfPage::setRotation(int degrees) { impl_->page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees)); }

// Tells whether one outer q ... Q pair encloses the whole content, so that no change of the
// graphics state outlasts it. Each call decodes and parses the page anew and charges the budget.
bool PdfPage::isWrapped() const {
    BudgetedBuffer content(*impl_->budget);
    content.pipe(impl_->page, true);
    const auto operations = parseBudgeted(content.bytes, *impl_->budget);
    // Empty content changes no state, so it needs no wrapping.
    if (operations.empty()) return true;
    if (operations.front().op != "q" || operations.back().op != "Q") return false;
    int depth = 0;
    for (size_t i = 0; i < operations.size(); ++i) {
        const std::string& op = operations[i].op;
        if (op == "q") ++depth;
        if (op == "Q") --depth;
        // Back at depth 0 before the end means that the first q does not enclose everything, as in
        // "q Q q Q". Because the content starts with q, this also catches a surplus Q before the
        // depth could turn negative.
        if (depth == 0 && i + 1 < operations.size()) return false;
    }
    // Still above 0 when a q was left open, as in "q q Q".
    return depth == 0;
}

// Puts the existing content between q and Q, so that a matrix it leaves behind does not shift what
// showPdfPage or insertImage append later. Each call adds another pair; isWrapped tells whether
// one is there already.
void PdfPage::wrapContents() {
    appendContent(*impl_->pdf, impl_->page, "q\n", true);
    appendContent(*impl_->pdf, impl_->page, "\nQ\n", false);
}

void PdfPage::showPdfPage(const Rect& rect, const PdfDocument& source, int pageIndex) {
    // Throws std::out_of_range for an index outside the source, before this page is changed.
    QPDFObjectHandle sourcePage = source.page(pageIndex).impl_->page;
    QPDFObjectHandle form = QPDFPageObjectHelper(sourcePage).getFormXObjectForPage();
    // An object belongs to one QPDF, so a form from another document is copied over together with
    // the objects it refers to. Comparing the pointers lets a page be placed within its own
    // document too.
    if (source.impl_->pdf != impl_->pdf) form = impl_->pdf->copyForeignObject(form);
    else form = impl_->pdf->makeIndirectObject(form);
    QPDFObjectHandle xobjects = resourceDictionary(impl_->page, "/XObject");
    const std::string name = uniqueName(xobjects, "Fx");
    xobjects.replaceKey(name, form);
    // The three flags undo this page's own rotation and let the form both shrink and grow to fit
    // the rectangle; its proportions are kept.
    const std::string content = QPDFPageObjectHelper(impl_->page)
                                    .placeFormXObject(form, name, toPdf(pageBox(impl_->page), rect), true, true, true);
    appendContent(*impl_->pdf, impl_->page, "\nq\n" + content + "\nQ\n");
}

void PdfPage::insertImage(const Rect& rect, const std::string& imageBytes, int rotate) {
    QImage image;
    // Decoded before anything is added, so an unreadable image leaves the page unchanged.
    if (!image.loadFromData(QByteArray(imageBytes.data(), static_cast<qsizetype>(imageBytes.size())))) {
        throw std::runtime_error("cannot read the image to place on the page");
    }
    // Three bytes per pixel without transparency, matching the /DeviceRGB colour space and 8 bits
    // declared below.
    image = image.convertToFormat(QImage::Format_RGB888);
    std::string pixels;
    pixels.reserve(static_cast<size_t>(image.width()) * image.height() * 3);
    // Copied row by row because QImage pads each row to a multiple of four bytes, while PDF
    // expects the rows packed: a row 5 pixels wide has 15 bytes of colour in 16 bytes of memory.
    for (int y = 0; y < image.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), static_cast<size_t>(image.width()) * 3);
    }
    QPDF& pdf = *impl_->pdf;
    QPDFObjectHandle xobject = pdf.newStream(pixels);
    QPDFObjectHandle dict = xobject.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height()));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    QPDFObjectHandle xobjects = resourceDictionary(impl_->page, "/XObject");
    const std::string name = uniqueName(xobjects, "Im");
    xobjects.replaceKey(name, xobject);

    // The image's unit square, turned, then scaled to fit the rectangle and centred in it.
    const int turn = ((rotate % 360) + 360) % 360;
    const bool sideways = turn == 90 || turn == 270;
    const double w = image.width();
    const double h = image.height();
    // The space the image needs once turned; a quarter turn swaps width and height.
    const double boxW = sideways ? h : w;
    const double boxH = sideways ? w : h;
    // The smaller ratio fits both directions. An image of 200 x 100 turned by 90 in a 100 x 100
    // rectangle needs 100 x 200, so the scale is 0.5, W is 100 and H is 50.
    const double scale = std::min(rect.width() / boxW, rect.height() / boxH);
    const double W = w * scale;
    const double H = h * scale;
    const double rad = turn * M_PI / 180.0;
    // Rounding removes the tiny remainder that cos and sin leave at quarter turns, so the matrix
    // gets exact zeros.
    const double cosT = std::round(std::cos(rad));
    const double sinT = std::round(std::sin(rad));
    Matrix m{W * cosT, W * sinT, -H * sinT, H * cosT, 0, 0};
    // Turning about the origin can move the image to negative coordinates; the lowest corner is
    // found here so that the shift below can make up for it. In the example above minX is -50 and
    // minY is 0.
    double minX = 1e300, minY = 1e300;
    for (auto [ux, uy] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
        const auto [x, y] = m.apply(ux, uy);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
    }
    const QPDFObjectHandle::Rectangle target = toPdf(pageBox(impl_->page), rect);
    const double drawnW = sideways ? H : W;
    const double drawnH = sideways ? W : H;
    // Moves the lowest corner to the centred place. In the example e is llx + (100 - 50) / 2 + 50
    // = llx + 75, so the image spans llx + 25 to llx + 75.
    m.e = target.llx + (rect.width() - drawnW) / 2 - minX;
    m.f = target.lly + (rect.height() - drawnH) / 2 - minY;
    appendContent(pdf, impl_->page,
                  "\nq\n" + number(m.a) + " " + number(m.b) + " " + number(m.c) + " " + number(m.d) + " " + number(m.e) +
                      " " + number(m.f) + " cm\n" + name + " Do\nQ\n");
}

namespace {

// Walks what a page draws, into its form XObjects, and collects the bounding rectangles of the
// vector paths it paints and of the images it places, in top-left page coordinates.
class DrawingWalker {
public:
    DrawingWalker(const Box& box, WalkBudget& budget) : box_(box), budget_(budget) {}
    // One rectangle per painting operator, however many subpaths it paints. Line width and
    // clipping do not enter into it.
    std::vector<Rect> paths;
    std::vector<Rect> images;

    // The matrix comes by value and the stack is local, so nothing a form does to its state
    // reaches the content that draws it.
    void walk(const std::vector<OperatorCollector::Operation>& operations, QPDFObjectHandle resources, Matrix ctm,
              int depth) {
        std::vector<Matrix> stack;
        std::vector<std::pair<double, double>> path;
        // Points are transformed as they are added, with the matrix in force at that moment.
        auto point = [&](double x, double y) { path.push_back(ctm.apply(x, y)); };
        for (const auto& [op, v, name] : operations) {
            budget_.chargeOperation();
            if (op == "q") {
                stack.push_back(ctm);
            } else if (op == "Q") {
                // A surplus Q is ignored instead of reading from an empty stack.
                if (!stack.empty()) {
                    ctm = stack.back();
                    stack.pop_back();
                }
            } else if (op == "cm" && v.size() == 6) {
                ctm = ctm.then(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
            } else if ((op == "m" || op == "l") && v.size() == 2) {
                point(v[0], v[1]);
            } else if (op == "c" && v.size() == 6) {
                // Control points count like end points. A curve stays within their hull, so the
                // rectangle encloses it but can be larger than the curve itself.
                for (size_t i = 0; i < 6; i += 2) point(v[i], v[i + 1]);
            } else if ((op == "v" || op == "y") && v.size() == 4) {
                point(v[0], v[1]);
                point(v[2], v[3]);
            } else if (op == "re" && v.size() == 4) {
                // All four corners are needed, since under a turning or slanting matrix two
                // opposite ones no longer give the bounds.
                point(v[0], v[1]);
                point(v[0] + v[2], v[1]);
                point(v[0], v[1] + v[3]);
                point(v[0] + v[2], v[1] + v[3]);
            } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                       op == "b" || op == "b*" || op == "n") {
                // "n" ends a path used only to clip: nothing is drawn.
                if (op != "n" && !path.empty()) paths.push_back(bounds(path));
                // Also after "n", or the clip path would be added to the next painted one.
                path.clear();
            } else if (op == "Do") {
                doXObject(name, resources, ctm, depth);
            }
        }
    }

private:
    Rect bounds(const std::vector<std::pair<double, double>>& points) const {
        // Starts inside out, so the first point sets all four edges. Callers pass at least one
        // point.
        Rect r{1e300, 1e300, -1e300, -1e300};
        for (const auto& [x, y] : points) {
            const double tx = x - box_.left;
            const double ty = box_.top - y;
            r = {std::min(r.x0, tx), std::min(r.y0, ty), std::max(r.x1, tx), std::max(r.y1, ty)};
        }
        return r;
    }

    void doXObject(const std::string& name, QPDFObjectHandle resources, const Matrix& ctm, int depth) {
        if (!resources.isDictionary() || !resources.getKey("/XObject").isDictionary()) return;
        QPDFObjectHandle xobject = resources.getKey("/XObject").getKey(name);
        // An unknown name gives a null object, which ends here as well.
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        const std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
        if (subtype == "/Image") {
            // PDF draws an image into the unit square, so its place on the page is that square
            // under the current matrix.
            images.push_back(bounds({ctm.apply(0, 0), ctm.apply(1, 0), ctm.apply(0, 1), ctm.apply(1, 1)}));
        } else if (subtype == "/Form" && depth < 16) {
            // Stays the identity when /Matrix is missing or does not have six entries. Page
            // content has depth 0, so forms are followed sixteen levels deep and those nested
            // further are left out.
            Matrix form;
            QPDFObjectHandle m = dict.getKey("/Matrix");
            if (m.isArray() && m.getArrayNItems() == 6) {
                form = {m.getArrayItem(0).getNumericValue(), m.getArrayItem(1).getNumericValue(),
                        m.getArrayItem(2).getNumericValue(), m.getArrayItem(3).getNumericValue(),
                        m.getArrayItem(4).getNumericValue(), m.getArrayItem(5).getNumericValue()};
            }
            // Each time a form is drawn its content is read again and counted again: a form
            // that draws itself over and over runs out of budget instead of time.
            BudgetedBuffer content(budget_);
            content.pipe(xobject, false);
            QPDFObjectHandle own = dict.getKey("/Resources");
            // A form without resources of its own looks names up in those of the content drawing
            // it. Its matrix acts before the current one, so the points still end up in page
            // coordinates.
            walk(parseBudgeted(content.bytes, budget_), own.isDictionary() ? own : resources, ctm.then(form), depth + 1);
        }
    }

    Box box_;
    WalkBudget& budget_;
};

DrawingWalker walkPage(QPDFObjectHandle page, WalkBudget& budget) {
    BudgetedBuffer content(budget);
    content.pipe(page, true);
    DrawingWalker walker(pageBox(page), budget);
    walker.walk(parseBudgeted(content.bytes, budget), page.getKey("/Resources"), Matrix{}, 0);
    return walker;
}

}  // namespace

// Walks the whole page and keeps only one of the two lists. A page of 1000 operations without
// forms costs 2000 from the budget here, and 2000 more when imageRects is asked as well.
std::vector<Rect> PdfPage::drawingRects() const { return walkPage(impl_->page, *impl_->budget).paths; }

std::vector<Rect> PdfPage::imageRects() const { return walkPage(impl_->page, *impl_->budget).images; }

PdfDocument::PdfDocument() : impl_(std::make_shared<Impl>()) { impl_->pdf->emptyPDF(); }

PdfDocument PdfDocument::open(const std::string& path, const PdfLimits& limits) {
    PdfDocument doc;
    // The constructor has already made its QPDF an empty document, so the file is read into a
    // fresh one.
    doc.impl_->pdf = std::make_shared<QPDF>();
    doc.impl_->pdf->processFile(qpdfFileName(path).c_str());
    const std::string fileName = std::filesystem::path(path).filename().string();
    // Comes before any page list is built or content decoded, so an oversized file is turned away
    // early.
    refuseOversizedPdf(*doc.impl_->pdf, fileName, limits);
    // Replaces the default budget before any page is handed out; a page taken earlier would go on
    // charging the old one.
    doc.impl_->budget = std::make_shared<WalkBudget>(WalkBudget{fileName, limits});
    return doc;
}

int PdfDocument::pageCount() const {
    return static_cast<int>(QPDFPageDocumentHelper(*impl_->pdf).getAllPages().size());
}

PdfPage PdfDocument::page(int index) const {
    // The list is fetched anew on each call, so an index refers to the page order at that moment.
    const auto pages = QPDFPageDocumentHelper(*impl_->pdf).getAllPages();
    if (index < 0 || index >= static_cast<int>(pages.size())) throw std::out_of_range("page not in document");
    PdfPage page;
    page.impl_ = std::make_shared<PdfPage::Impl>(
        PdfPage::Impl{impl_->pdf, pages[static_cast<size_t>(index)].getObjectHandle(), impl_->budget});
    return page;
}

PdfPage PdfDocument::newPage(int index, double width, double height) {
    QPDF& pdf = *impl_->pdf;
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, width, height}));
    dict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    dict.replaceKey("/Contents", pdf.newStream(std::string()));
    QPDFPageDocumentHelper helper(pdf);
    const auto pages = helper.getAllPages();
    QPDFPageObjectHelper page(pdf.makeIndirectObject(dict));
    // Past the front, the page goes in after the one before `index`, and a large index means the
    // end. With three pages, index 1 inserts after the first and index 9 after the third.
    if (index <= 0 || pages.empty()) helper.addPage(page, true);
    else helper.addPageAt(page, false, pages[std::min<size_t>(static_cast<size_t>(index), pages.size()) - 1]);
    // The count now includes the new page: index 9 in the example is cut to 3, the page just
    // added, and a negative index becomes 0.
    return this->page(std::max(0, std::min(index, pageCount() - 1)));
}

void PdfDocument::save(const std::string& path) const {
    QPDFWriter writer(*impl_->pdf);
    // The whole file is built in memory first. qpdf reads streams from the source file only when
    // needed, so `path` may be the very file this document was opened from, and a failure while
    // writing leaves it untouched.
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // The view points into `buffer`, which has to live until the call returns.
    replaceFileContent(path, std::string_view(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()));
}

}  // namespace kestrova::filesystem
