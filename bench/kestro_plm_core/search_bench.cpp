// The search window's print and preview strip: merging printouts into one PDF beside a bare qpdf
// merge of the same files, and placing preview buttons in a strip beside bare push buttons with
// a rich-text label, each at 10 and 100.
// qpdf's smart pointers as the standard ones, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/gui_elements/preview_strip.h"
#include "kestro_plm_core/odoo_interface/gui_elements/print_documents.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"

namespace {

namespace fs = std::filesystem;
namespace gui = kestro_plm_core::odoo_interface::gui_elements;

// Only the two button benchmarks call this; the PDF merges run without a QApplication. The static
// argc and argv stay valid for as long as the application refers to them.
QApplication& searchBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_plm_core_search_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A small PDF of `pages` pages of text.
std::string searchBenchPdf(const std::string& label, int pages) {
    // The entry at index i becomes PDF object i + 1: the catalog is 1, the page tree 2 and the
    // font 3. The page tree stays empty for now because it lists pages that have no number yet.
    // Page n then takes two objects, its content 2n + 2 and itself 2n + 3, so three pages use
    // objects 4 to 9.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int number = 1; number <= pages; ++number) {
        const std::string text = "BT /F1 24 Tf 72 720 Td (" + label + " page " + std::to_string(number) + ") Tj ET";
        // The length counts the text alone, without the line breaks around it. The label goes into
        // a PDF string unescaped, so it must not contain unbalanced parentheses or backslashes.
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
        // Read right after the push, the size equals the number of the content object just added.
        const std::size_t content = objects.size();
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    // Now the page numbers are known; for three pages the list is "5 0 R 7 0 R 9 0 R".
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the table needs the byte where it starts.
        // The first is 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table also counts the free entry 0, so nine objects are announced as 10.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        // A table entry has to be exactly 20 bytes long, and the space before the line break is
        // part of that.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// 100 printouts of 3 pages each, made once.
const std::vector<std::string>& searchBenchPrintouts() {
    static const std::vector<std::string> paths = [] {
        // The process id keeps concurrent runs apart. Both merge benchmarks build the same folder
        // name for their results, so a change here has to be made there too.
        const fs::path folder = fs::temp_directory_path() / ("larkspan-search-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::string> made;
        for (int i = 0; i < 100; ++i) {
            const fs::path path = folder / ("printout" + std::to_string(i) + ".pdf");
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before its path is handed out.
            std::ofstream(path, std::ios::binary) << searchBenchPdf("DOC-" + std::to_string(i), 3);
            made.push_back(path.string());
        }
        return made;
    }();
    return paths;
}

// Fetching the printouts first writes them and creates the folder the result goes into, outside
// the timed loop. They are indexed unchecked, so an argument above 100 would read past the end.
void BM_PrintoutMerge(benchmark::State& state) {
    const auto& printouts = searchBenchPrintouts();
    const fs::path target = fs::temp_directory_path() / ("larkspan-search-bench-" + std::to_string(::getpid())) / "ours.pdf";
    for (auto _ : state) {
        gui::PrintoutMerge merge;
        for (int i = 0; i < state.range(0); ++i) merge.append(printouts[i]);
        merge.write(target);
        benchmark::DoNotOptimize(merge.pageCount());
    }
    // An item is a printout, not a page, in both merges.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// qpdf alone: each file opened from disk, its pages added, the result written to a file.
void BM_BareQpdfMerge(benchmark::State& state) {
    const auto& printouts = searchBenchPrintouts();
    const std::string target =
        (fs::temp_directory_path() / ("larkspan-search-bench-" + std::to_string(::getpid())) / "bare.pdf").string();
    for (auto _ : state) {
        // Keeps the source documents open until the result is written, because qpdf may read the
        // streams of copied pages only then. Declared before `merged`, it is also destroyed after
        // it.
        std::vector<std::unique_ptr<QPDF>> sources;
        QPDF merged;
        merged.emptyPDF();
        QPDFPageDocumentHelper pages(merged);
        for (int i = 0; i < state.range(0); ++i) {
            auto source = std::make_unique<QPDF>();
            source->processFile(printouts[i].c_str());
            // False appends the page at the end, which keeps the order of the files and of their
            // pages.
            for (auto& page : QPDFPageDocumentHelper(*source).getAllPages()) pages.addPage(page, false);
            sources.push_back(std::move(source));
        }
        QPDFWriter writer(merged, target.c_str());
        writer.write();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::string searchBenchFace(int i) {
    return "<div style=\"text-align:center\"><p><b>DOC-" + std::to_string(i) + "</b> rev 0</p><p>part" +
           std::to_string(i) + ".fprt</p></div>";
}

// The strip is built once, and each iteration fills and empties it, so the measured time includes
// deleting the buttons. Inserting at 0 puts the newest button first.
void BM_StripPlaceButtons(benchmark::State& state) {
    searchBenchApp();
    kestro_plm_core::odoo_interface::OdooInterfaceConnector connector(nullptr);
    gui::DocumentContainer strip(connector);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            strip.documents_lay->insertWidget(0, strip.getHtmlButtons(i + 1, i + 1, searchBenchFace(i), ""));
        // takeAt hands the layout item to the caller and leaves its widget alone, so both are
        // deleted here. It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = strip.documents_lay->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Plain push buttons holding a rich-text label, sized to it, in a plain scroll area.
void BM_BarePreviewButtons(benchmark::State& state) {
    searchBenchApp();
    QScrollArea area;
    auto* inner = new QWidget;
    auto* layout = new QHBoxLayout(inner);
    // The scroll area takes ownership of the inner widget, which in turn owns the layout, so
    // neither is deleted here.
    area.setWidget(inner);
    area.setWidgetResizable(true);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            auto* button = new QPushButton;
            auto* label = new QLabel(button);
            label->setTextFormat(Qt::RichText);
            (new QHBoxLayout(button))->addWidget(label);
            label->setText(QString::fromStdString(searchBenchFace(i)));
            // The size hint depends on the text, so it is asked for after setText.
            button->setFixedSize(label->sizeHint());
            layout->insertWidget(0, button);
        }
        // Deleting a button also deletes its label and inner layout, which are its children.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_PrintoutMerge)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQpdfMerge)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripPlaceButtons)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreviewButtons)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
