// Download into a work space, and attachments.
//
// A download writes each document under its stored file name directly into the work space.
// A name from the store that is not a plain file name (a folder part, "..", a drive, an
// absolute path) is never written, so nothing lands outside the work space; a document below
// the root never replaces the root's file, which would take another document's content; the
// root's file already in the work space is kept unless `force_root`. What was not written is
// listed by download_problems(), rather than left out without a word.
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
namespace paths = kestrova::filesystem::paths;
using core::ErpServerError;
using detail::field;

namespace {

std::string_view content_of(const Value& record) {
    const Value& content = field(record, "content");
    if (content.is_binary()) {
        const auto& bytes = content.get_binary();
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    if (content.is_string()) return content.get_ref<const std::string&>();
    return {};
}

}  // namespace

std::optional<core::Path> FakeBackend::download(const ErpRef& ref, const core::Path& workspace, bool force_root) {
    download_problems_.clear();
    // A work space that cannot be made fails with the platform's error.
    kestrova::filesystem::makePrivateFolders(workspace);

    // Each document is written as the walk reaches it: a foreign root fails before any file is
    // written, a document below that the store does not hold where the walk meets it.
    std::optional<core::Path> root_path;
    std::string root_name;
    _documents_below(ref, [&](const ErpRef& current, const Value& record) {
        const std::string file_name = detail::text(field(record, core::Field::DOCUMENT_FILE_NAME));
        const bool is_root = current == ref;

        if (!paths::isPlainFileName(file_name)) {
            if (is_root)
                throw ErpServerError(r::fill("Cannot download %s: %r is not a plain file name", {current.str(), file_name}));
            download_problems_.push_back(file_name + ": not a plain file name, not written");
            return;
        }
        const core::Path target = workspace / file_name;
        if (is_root) {
            root_path = target;
            root_name = file_name;
            std::error_code probe;
            if (!force_root && std::filesystem::exists(std::filesystem::symlink_status(target, probe))) return;
        } else if (paths::samePath(file_name, root_name)) {
            download_problems_.push_back(file_name + ": has the name of the document downloaded, not written over it");
            return;
        }
        // A file that cannot be written ends the download with the platform's error; the files
        // written before it stay.
        kestrova::filesystem::replaceFileContent(target, content_of(record));
    });
    return root_path;
}

std::vector<std::string> FakeBackend::download_problems() { return download_problems_; }

std::vector<std::optional<std::string>> FakeBackend::file_checksums(const std::vector<ErpRef>& refs) {
    std::vector<std::optional<std::string>> out;
    for (const auto& ref : refs) {
        const std::string_view content = content_of(_get(ref, core::Kind::DOCUMENT));
        if (content.empty())
            out.emplace_back();
        else
            out.push_back(kestrova::filesystem::compute_checksum(content));
    }
    return out;
}

ErpRef FakeBackend::attach_file(const ErpRef& owner, const core::Path& path, bool replace) {
    // Read first and check the owner: a failure changes nothing.
    const core::Bytes content = detail::read_file(path);
    Value* owner_record = owner.kind() == core::Kind::DOCUMENT ? &_get(owner, core::Kind::DOCUMENT) : nullptr;

    const std::string file_name = path.filename().string();
    const Value owner_value = owner.to_value();
    if (replace) {
        std::vector<std::int64_t> gone;
        for (const auto& [key, record] : documents_)
            if (field(record, "attached_to") == owner_value &&
                field(record, core::Field::DOCUMENT_FILE_NAME) == Value(file_name))
                gone.push_back(key);
        if (!gone.empty()) {
            const std::unordered_set<std::int64_t> removed(gone.begin(), gone.end());
            for (std::int64_t key : gone) remove_document(key);
            for (auto& [key, record] : documents_) {
                Value& children = record["children"];
                for (std::int64_t g : gone) {
                    for (auto it = children.begin(); it != children.end(); ++it) {
                        if (*it == Value(g)) {
                            children.erase(it);
                            break;
                        }
                    }
                }
            }
        }
    }
    const ErpRef made = add_document(path.stem().string(), 0, file_name, content);
    const std::int64_t key = made.key().get<std::int64_t>();
    documents_.at(key)["attached_to"] = owner_value;
    if (owner_record) {
        owner_record = &_get(owner, core::Kind::DOCUMENT);  // the table changed since
        (*owner_record)["children"].push_back(key);
    }
    return made;
}

}  // namespace vuvidevur::backends::fake
