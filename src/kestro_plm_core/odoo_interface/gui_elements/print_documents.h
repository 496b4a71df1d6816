#pragma once
// The merge of the printouts the search window's print collects: whole PDF documents appended
// one after the other, all their pages in their order, written as one file.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace kestro_plm_core::odoo_interface::gui_elements {

class PrintoutMerge {
public:
    PrintoutMerge();
    ~PrintoutMerge();
    PrintoutMerge(const PrintoutMerge&) = delete;
    PrintoutMerge& operator=(const PrintoutMerge&) = delete;

    // Appends the document of that file. It is read whole when it is taken, so what is merged
    // does not depend on what happens to the file afterwards. Throws std::runtime_error with
    // the PDF library's words for a file it cannot read, PdfTooLarge naming the file for one
    // beyond the printout limits or that would take the merge past its page limit.
    void append(const std::string& path);
    // Nothing appended yet.
    bool empty() const { return !merged_; }
    int pageCount() const;
    // Writes the merge privately beside `target` and renames it over `target`, so an older
    // file is replaced only whole and no other user's file at that name is written through.
    void write(const std::filesystem::path& target) const;

private:
    std::deque<std::string> contents_;
    std::vector<std::unique_ptr<QPDF>> sources_;
    std::unique_ptr<QPDF> merged_;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
