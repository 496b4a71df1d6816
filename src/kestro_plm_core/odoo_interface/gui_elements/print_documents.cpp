// The search window's print: the PDF printouts the ERP keeps on the documents of the products
// selected in the product list, merged into one file in the temporary folder and opened with the
// program registered for PDF files.
// qpdf's smart pointers as the standard ones, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/odoo_interface/gui_elements/print_documents.h"
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestro_plm_core/odoo_interface/persistent_tray.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/pdf_document.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/web/private_files.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

using common::Value;
namespace fs = std::filesystem;

namespace {

std::function<void(const std::string&)>& printedFileOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}

int runWithQProcess(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    return QProcess::execute(QString::fromStdString(program), list);
}

}  // namespace

PrintoutMerge::PrintoutMerge() = default;
PrintoutMerge::~PrintoutMerge() = default;

void PrintoutMerge::append(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the printout " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents_.push_back(bytes.str());
    auto source = std::make_unique<QPDF>();
    source->processMemoryFile(path.c_str(), contents_.back().data(), contents_.back().size());
    const std::string fileName = fs::path(path).filename().string();
    const kestrova::filesystem::PdfLimits limits;
    // Checked before the page list is made: a page tree that names one page thousands of
    // times would otherwise become thousands of pages.
    kestrova::filesystem::refuseOversizedPdf(*source, fileName, limits);
    const auto pages = QPDFPageDocumentHelper(*source).getAllPages();
    if (pageCount() + static_cast<int>(pages.size()) > limits.maxPages)
        throw kestrova::filesystem::PdfTooLarge("The printout " + common::pycompat::repr(Value(fileName)) +
                                                " is refused: the merged printout would have more than " +
                                                std::to_string(limits.maxPages) + " pages");
    if (!merged_) {
        merged_ = std::make_unique<QPDF>();
        merged_->emptyPDF();
    }
    QPDFPageDocumentHelper target(*merged_);
    for (auto page : pages) target.addPage(page, false);
    sources_.push_back(std::move(source));
}

int PrintoutMerge::pageCount() const {
    return merged_ ? static_cast<int>(QPDFPageDocumentHelper(*merged_).getAllPages().size()) : 0;
}

void PrintoutMerge::write(const fs::path& target) const {
    QPDFWriter writer(*merged_);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    kestrova::web::PrivateFileWriter file(target);
    file.write(std::string_view(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()));
    file.commit();
}

void setPrintedFileOpener(std::function<void(const std::string& path)> opener) {
    printedFileOpener() = std::move(opener);
}

void openPrintedFile(const std::string& path, const ProgramRunner& run) {
    try {
        kestrova::filesystem::PlatformShell::current()->openWithDefaultProgram(path);
        return;
    } catch (const std::exception&) {
        LK_WARNING("Unable to open " + path + " with startfile");
    }
    int status = -1;
    try {
        status = run ? run("open", {path}) : runWithQProcess("open", {path});
    } catch (const std::exception&) {
        status = -1;
    }
    if (status != 0) LK_ERROR("Unable to open " + path + " with subprocess.run");
}

void Search::printSelectedDocuments() {
    if (comp_ids.empty()) {
        showWindowsWarningMessage(this, QString::fromStdString(cad::_("Attention")),
                                  QString::fromStdString(cad::_("No compoent Selected !!")));
        return;
    }
    Value ids = Value::array();
    for (const int64_t id : comp_ids) ids.push_back(id);
    const Value rows = _mainConnector->getRelatedDocuments(ids);
    PrintoutMerge merge;
    for (const auto& row : rows.is_array() ? rows : Value::array()) {
        Value linked = row.is_object() ? row.value("linkeddocuments", Value::array()) : Value::array();
        if (!linked.is_array()) linked = Value::array();
        const std::string printout = _mainConnector->getPdfAttachment(linked);
        if (printout.empty()) continue;
        merge.append(printout);
    }
    // In the process's private temporary folder: at its name in the shared one another user
    // could read the printouts or put a file of their own there for the viewer to open.
    const fs::path merged =
        kestrova::filesystem::privateTempFolder() / (std::to_string(comp_ids.front()) + "_document-output.pdf");
    if (merge.empty()) return;
    merge.write(merged);
    auto& opener = printedFileOpener();
    if (opener)
        opener(merged.string());
    else
        openPrintedFile(merged.string());
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
