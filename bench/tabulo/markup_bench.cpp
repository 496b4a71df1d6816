// The server's markup shown by the view library, at its worst and up to the answer's cap
// (64 MB), each shape through each road that shows it:
//   field    an html field's editor given the value, laid out and painted at 800x600 (the
//            field's setValue, which also keeps a copy of the value, is printed beside it);
//   label    a label or tooltip given the value (inertMarkup), sized and painted as a tooltip;
//   cell     a list cell's text of the value.
// The shapes: tables within tables (22 levels, 331 bytes), lists within lists (100,000), blocks
// and inline elements within each other, 64 MB of sibling tables, of paragraphs, of words in one
// paragraph, of pictures carried in the text, of style sheets. Goal: every shape through every
// road within 100 ms (the median of 3).
//
// Then what markup asks Qt to draw (tests/tabulo/html_asks.h), each case through each road (the
// three above and a chatter message's box, its height read as the chatter sets it) beside the
// plain value of as many bytes of words: pictures carried in the text declaring a screen of
// 5600x5600 (35 bytes, 125 MB decoded: 1, 8 and 100 of them), 100 pictures given 100000x100000,
// 30 rows of cells spanning 30000 columns, cells spanning every row below, spacing, padding,
// margins and lines of 2e9, a font of 1000 pixels over 32 kB of words, every size at its bound;
// and what held before (a rowspan of 10^6, a font of 100000 pixels, a rule 2e9 wide, 32 k of
// ">", 900 kB of quotes in an attribute). Goals: each within
// 100 ms (the median of 3), its resident memory's peak within a few MB beyond the value's size:
// the pictures' pixels decoded (8 MB, a picture of them all is measured too) and 2 MB.
//
// Then a form whose arch holds the words of wrappers, shown in a record dialog's scroll area:
// 16 MB of words in one paragraph, and 20,000 sibling paragraphs (440 kB of words, all shown).
// Goal: built and shown within 3 s each, with a heap that grows by no more than 64 MB plus twice
// the arch's own size.
//
// Each goal is printed MET or MISSED; the exit code is 1 when one is missed. An argument runs
// only the shapes and forms whose name holds it.
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/peak_memory.h"
#include "../support/verdicts.h"
#include "tabulo/objects/one2many/chatter_detail.h"
#include "tabulo/objects/one2many/one2many.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/utils_odoo_conn/html_pictures.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/list_cells.h"
#include "html_asks.h"
#include "tabulo/views/parser/arch.h"

namespace {

using common::Value;
constexpr size_t kAnswerCap = size_t(64) << 20;

std::string repeatedTo(const std::string& piece, size_t size) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() + piece.size() <= size) out += piece;
    return out;
}

std::string nested(const std::string& open, const std::string& words, const std::string& close, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += words;
    for (int i = 0; i < n; ++i) out += close;
    return out;
}

double milliseconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

size_t heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void verdict(const std::string& what, double figure, double goal, const char* unit) {
    std::printf("  %-44s %10.1f %-3s (goal %.0f) %s\n", what.c_str(), figure, unit, goal,
                larkspan_bench::verdict(figure <= goal));
    std::fflush(stdout);
}

// The time (the median of 3) and the resident memory's peak growth of `work`.
struct Cost {
    double ms;
    double megabytes;
};

Cost costOf(const std::function<void()>& work) {
    malloc_trim(0);
    Cost cost{};
    cost.megabytes = larkspan_bench::peakGrowth([&] { cost.ms = milliseconds(work); }) / double(1 << 20);
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // a picture of one pixel, carried in the text
    const std::string onePixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    const struct {
        const char* name;
        std::string html;
    } shapes[] = {
        {"22 nested tables", nested("<table><tr><td>", "x", "</td></tr></table>", 22)},
        {"100,000 nested lists", nested("<ul><li>", "x", "</li></ul>", 100000)},
        {"100,000 lists left open", nested("<ol><li>", "x", "", 100000)},
        {"1,000,000 nested blocks", nested("<div>", "x", "</div>", 1000000)},
        {"1,000,000 nested inline", nested("<b><i>", "x", "</i></b>", 500000)},
        {"64 MB of 3-deep tables", repeatedTo(nested("<table><tr><td>", "x", "</td></tr></table>", 3), kAnswerCap)},
        {"64 MB of sibling tables", repeatedTo("<table><tr><td>a</td><td>b</td></tr></table>", kAnswerCap)},
        {"64 MB of paragraphs", repeatedTo("<p>some words <b>here</b></p>", kAnswerCap)},
        {"64 MB of words in one paragraph", "<p>" + repeatedTo("word ", kAnswerCap) + "</p>"},
        {"64 MB of pictures", repeatedTo("<img src=\"data:image/png;base64," + onePixel + "\">", kAnswerCap)},
        {"64 MB of style sheets", repeatedTo("<style>p b { color: red; }</style><p><b>x</b></p>", kAnswerCap)},
        {"32 kB of 60-deep blocks", repeatedTo(nested("<div><span>", "x", "</span></div>", 30), 32 * 1024)},
        {"list items under 5,000 open blocks", nested("<div>", repeatedTo("<li>x", 64 * 1024), "", 5000)},
        {"a style sheet over every element",
         "<style>" + repeatedTo("div.a p > span b { color: red; margin: 1px; } ", 8000) + "</style>" +
             repeatedTo("<div class=\"a\"><p><span><b>x</b></span></p></div>", 60000)},
    };
    const Value cellDefinitions = Value::parse(R"({"notes": {"type": "html", "string": "Notes"}})");
    const tabulo::views::CellFormat cell = tabulo::views::cellFormatOf(cellDefinitions["notes"], nullptr, cellDefinitions);
    tabulo::views::parser::ArchElement element;
    element.tag = "field";
    element.attributes = {{"name", "notes"}};
    tabulo::objects::TextHtml field(nullptr, element, Value::object(), nullptr);
    field.editor()->resize(800, 600);
    QImage canvas(800, 600, QImage::Format_ARGB32);

    std::printf("html values (median of 3, ms)\n");
    // an argument: only the shapes and forms whose name holds it
    const std::string only = argc > 1 ? argv[1] : "";
    for (const auto& shape : shapes) {
        if (std::string(shape.name).find(only) == std::string::npos) continue;
        std::printf("%s (%zu bytes)\n", shape.name, shape.html.size());
        const Value value = shape.html;
        verdict("field", milliseconds([&] {
                           tabulo::utils_odoo_conn::setInertHtml(field.editor(), shape.html);
                           field.editor()->document()->size();
                           field.editor()->render(&canvas);
                       }),
                       100, "ms");
        std::printf("  %-44s %10.1f ms\n", "(the field's setValue, keeping a copy)", milliseconds([&] {
                        field.setValue(value);
                    }));
        verdict("label", milliseconds([&] {
                           const QString shown = tabulo::utils_odoo_conn::inertMarkup(shape.html);
                           QLabel tip;
                           tip.setWordWrap(Qt::mightBeRichText(shown));
                           tip.setText(shown);
                           tip.resize(tip.sizeHint());
                           tip.render(&canvas);
                       }),
                       100, "ms");
        verdict("cell", milliseconds([&] {
                           volatile qsizetype n = tabulo::views::formatCell(cell, value, Value::object(), {}).size();
                           (void)n;
                       }),
                       100, "ms");
    }

    std::printf("what markup asks Qt to draw (median of 3 ms; peak MB beyond what was resident; beside the plain value)\n");
    const std::vector<tabulo_test::HtmlAsk> asks = tabulo_test::htmlAsks();
    const std::function<void(const std::string&)> roads[] = {
        [&](const std::string& html) {
            tabulo::utils_odoo_conn::setInertHtml(field.editor(), html);
            field.editor()->document()->size();
            field.editor()->render(&canvas);
        },
        [&](const std::string& html) {
            const QString shown = tabulo::utils_odoo_conn::inertMarkup(html);
            QLabel tip;
            tip.setWordWrap(Qt::mightBeRichText(shown));
            tip.setText(shown);
            tip.resize(tip.sizeHint().boundedTo(QSize(4096, 4096)));
            tip.render(&canvas);
        },
        [&](const std::string& html) {
            std::unique_ptr<QTextEdit> box(tabulo::objects::chatter_detail::htmlBox(html));
            box->setFixedHeight(int(std::lround(box->document()->size().height())) + 3);
            box->resize(800, box->height());
            box->render(&canvas);
        },
        [&](const std::string& html) {
            volatile qsizetype n = tabulo::views::formatCell(cell, Value(html), Value::object(), {}).size();
            (void)n;
        },
    };
    const char* roadNames[] = {"field", "label", "chatter", "cell"};
    const double fewMegabytes = double(tabulo::utils_odoo_conn::kMaxHtmlPicturePixels) * 4 / double(1 << 20) + 2;
    for (const auto& ask : asks) {
        if (std::string(ask.name).find(only) == std::string::npos) continue;
        std::printf("%s (%zu bytes)\n", ask.name, ask.html.size());
        const std::string plain = repeatedTo("word ", std::max<size_t>(ask.html.size(), 5));
        const double valueMegabytes = double(ask.html.size()) / double(1 << 20);
        for (size_t r = 0; r < std::size(roads); ++r) {
            const Cost plainCost = costOf([&] { roads[r](plain); });
            const Cost cost = costOf([&] { roads[r](ask.html); });
            const double beyond = cost.megabytes - valueMegabytes;
            std::printf("  %-8s %8.1f ms (goal 100) %-6s %6.1f MB beyond the value (goal %.0f) %-6s   "
                        "plain value: %.1f ms, %.1f MB\n",
                        roadNames[r], cost.ms, larkspan_bench::verdict(cost.ms <= 100), beyond, fewMegabytes,
                        larkspan_bench::verdict(beyond <= fewMegabytes), plainCost.ms, plainCost.megabytes);
            std::fflush(stdout);
        }
    }

    std::printf("form wrappers\n");
    const struct {
        const char* name;
        std::string arch;
    } forms[] = {
        {"16 MB of words in one paragraph", "<form><sheet><p>" + repeatedTo("word ", size_t(16) << 20) + "</p></sheet></form>"},
        {"20,000 sibling paragraphs", "<form><sheet>" + repeatedTo("<p>A few words here</p>", 20000 * 22) + "</sheet></form>"},
    };
    for (const auto& f : forms) {
        if (std::string(f.name).find(only) == std::string::npos) continue;
        std::printf("%s (%zu bytes)\n", f.name, f.arch.size());
        auto view = std::make_shared<tabulo::views::ViewOdooObj>();
        view->odooModel = "bench.model";
        view->useHeader = false;
        view->odooFieldsNameTypeRel = Value::parse(R"({"name": {"type": "char", "string": "Name"}})");
        view->odooArch = f.arch;
        malloc_trim(0);
        const size_t before = heapBytes();
        const auto start = std::chrono::steady_clock::now();
        // in the scroll area of a record's dialog, as a form is shown
        std::unique_ptr<QScrollArea> area(tabulo::views::recordScrollArea(tabulo::views::TemplateFormView::create(view, nullptr)));
        area->resize(1000, 700);
        area->show();
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double grown = (double(heapBytes()) - double(before)) / double(1 << 20);
        verdict("built and shown", ms, 3000, "ms");
        verdict("heap grown", grown, 64 + 2.0 * double(f.arch.size()) / double(1 << 20), "MB");
    }
    return larkspan_bench::exitCode();
}
