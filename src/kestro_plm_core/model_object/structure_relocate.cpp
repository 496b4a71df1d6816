// The structure: bringing files into the work space, their drawings, the files left behind,
// the clash check; the write-back into the CAD and the previews.
#include <zip.h>

#include <filesystem>
#include <unordered_set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/library_paths.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
namespace paths = kestrova::filesystem::paths;
using cad::GLOBAL_CONFIGURATION;

namespace {

std::string absoluteKey(const std::string& path) { return paths::comparisonKey(path_rules::absolutePath(path)); }

std::string listText(const std::vector<std::string>& names) {
    Value list = Value::array();
    for (const auto& name : names) list.push_back(name);
    return pyc::repr(list);
}

// Writes `path` into a new archive `archive` under its base name, deflated.
void zipOne(const std::string& path, const std::string& archive) {
    std::string error;
    zip_t* zip = kestrova::filesystem::openZipArchive(archive, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!zip) throw std::runtime_error(error);
    zip_source_t* source = kestrova::filesystem::zipFileSource(zip, path);
    if (!source) {
        std::string text = zip_strerror(zip);
        zip_discard(zip);
        throw std::runtime_error(text);
    }
    const zip_int64_t index = zip_file_add(zip, paths::baseName(path).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        std::string text = zip_strerror(zip);
        zip_source_free(source);
        zip_discard(zip);
        throw std::runtime_error(text);
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    if (zip_close(zip) != 0) {
        std::string text = zip_strerror(zip);
        zip_discard(zip);
        throw std::runtime_error(text);
    }
}

}  // namespace

RelocationClash::RelocationClash(std::vector<SaveMessage> clashes)
    : NotWritable([&] {
          std::string text;
          for (const auto& clash : clashes) text += (text.empty() ? "" : "\n\n") + clash.title + "\n" + clash.message;
          return text;
      }()),
      clashes_(std::move(clashes)) {}

bool Structure::_samePath(const std::string& a, const std::string& b) {
    return absoluteKey(a) == absoluteKey(b);
}

std::vector<Move> Structure::relocationMoves() {
    std::vector<FileModelObject*> order;
    std::unordered_set<FileModelObject*> taken;
    std::function<void(RelationModelObject&)> visit = [&](RelationModelObject& relation) {
        for (const auto& child : relation.children()) visit(*child);
        if (taken.insert(relation.innerFileNode()).second) order.push_back(relation.innerFileNode());
    };
    if (_root_relation) visit(*_root_relation);
    const NodeSet skipped = skippedFiles();
    refreshReferences();
    std::vector<Move> moves;
    for (FileModelObject* node : order) {
        if (node->isLocal() || node->isAbstract() || node->fileName().empty() || skipped.count(node)) continue;
        const std::string target = node->targetPath();
        if (!_samePath(target, node->fileName())) moves.emplace_back(node, node->fileName(), target);
    }
    return moves;
}

std::vector<Move> Structure::relocateFiles(const std::function<void(int, int)>& callableMessage) {
    const std::vector<Move> moves = relocationMoves();
    if (moves.empty()) return {};
    if (!_templateCadExtention->offers("saveFileAs")) {
        LK_WARNING(_templateCadExtention->repr() + " cannot save a file under a new name: " +
                   std::to_string(moves.size()) + " files are left outside the PWS or with their old name");
        return {};
    }
    // A clash stops the save before anything moves: the CAD would save over the file already
    // there, or refuse the second file half way, leaving the assembly half moved.
    if (auto clashes = _relocationClashes(moves); !clashes.empty()) throw RelocationClash(std::move(clashes));
    const std::string pws = GLOBAL_CONFIGURATION().current_pws_path();
    if (!fs::is_directory(pws)) fs::create_directories(pws);
    Value done = Value::object();
    const int total = static_cast<int>(moves.size());
    int position = 0;
    for (const auto& [node, now, target] : moves) {
        ++position;
        if (callableMessage) callableMessage(position, total);
        _progress("Saving " + paths::baseName(now) + " as " + target);
        try {
            _templateCadExtention->saveFileAs(now, target, done);
        } catch (const std::exception& error) {
            // A work space that cannot be written was told as the CAD's automation error, which
            // names the file but not what to do. The files saved before stay where they went.
            raiseWhenNotWritable(target, error);
            throw;
        }
        done[now] = target;
        node->relocatedTo(target);
        const bool renamed = paths::comparisonKey(paths::baseName(now)) != paths::comparisonKey(paths::baseName(target));
        if (renamed && GLOBAL_CONFIGURATION().pwsDrawings == "copy") _bringDrawings(*node, now, target);
        _handleOriginal(now);
    }
    return moves;
}

std::vector<std::string> Structure::_drawingExtensions() {
    try {
        return _templateCadExtention->drawingExtensions();
    } catch (const std::exception& error) {
        LK_WARNING("No drawing extensions from " + _templateCadExtention->repr() + ": " + error.what());
        return {};
    }
}

void Structure::_bringDrawings(FileModelObject&, const std::string& before, const std::string& now) {
    const bool canRepoint = _templateCadExtention->offers("replaceReference");
    const std::string folder = paths::dirName(before);
    const std::string oldStem = path_rules::stem(before);
    const std::string newStem = path_rules::stem(now);
    const std::string newFolder = paths::dirName(now);
    for (const auto& extension : _drawingExtensions()) {
        std::error_code ec;
        const fs::path drawing = fs::path(folder) / (oldStem + extension);
        if (!fs::is_regular_file(drawing, ec)) continue;
        const fs::path target = fs::path(newFolder) / (newStem + extension);
        if (fs::exists(target, ec)) {
            LK_WARNING(target.string() + " is already in the PWS: the drawing " + drawing.string() + " is not copied");
            continue;
        }
        if (!canRepoint) {
            LK_WARNING(_templateCadExtention->repr() + " cannot point a drawing at another file: " + drawing.string() +
                       " is not copied");
            continue;
        }
        fs::copy_file(drawing, target);
        fs::last_write_time(target, fs::last_write_time(drawing));
        fs::permissions(target, fs::status(drawing).permissions());
        _templateCadExtention->replaceReference(target.string(), before, now);
        LK_INFO("Drawing " + drawing.string() + " copied to " + target.string() + ", pointing at " + now);
    }
}

void Structure::_handleOriginal(const std::string& path) {
    const std::string option = GLOBAL_CONFIGURATION().pwsOriginalFile;
    if (option == "copy") return;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    try {
        if (option == "copy_zip") {
            zipOne(path, path + ".zip");
            fs::remove(path);
        } else if (option == "copy_rename") {
            fs::rename(path, path + GLOBAL_CONFIGURATION().ported_suffix());
        } else if (option == "remove") {
            fs::remove(path);
        } else {
            LK_WARNING("Unknown pwsOriginalFile " + pyc::repr(option) + ": " + path + " left as it is");
        }
    } catch (const std::exception& error) {
        LK_ERROR("Cannot " + option + " the original " + path + ": " + error.what());
    }
}

std::vector<SaveMessage> Structure::relocationProblems() { return _relocationClashes(relocationMoves()); }

std::vector<SaveMessage> Structure::_relocationClashes(const std::vector<Move>& moves) {
    std::vector<SaveMessage> errors;
    std::unordered_map<std::string, std::string> claimed;
    for (const auto& [node, now, target] : moves) {
        const std::string key = absoluteKey(target);
        auto claim = claimed.find(key);
        if (claim != claimed.end()) {
            errors.push_back(SaveMessage{"error",
                                         paths::baseName(claim->second) + " and " + paths::baseName(now) +
                                             " would both be saved as " + paths::baseName(target),
                                         claim->second + " and " + now + " would both be saved in the PWS as " + target +
                                             ". Change the document code or the rename of one of them.",
                                         {node->unique_id()},
                                         std::nullopt});
            continue;
        }
        claimed.emplace(key, now);
        std::error_code ec;
        if (fs::exists(target, ec)) {
            errors.push_back(SaveMessage{"error", paths::baseName(target) + " is already in the PWS",
                                         now + " would be saved as " + target +
                                             ", and a file of that name is already in the PWS. Change the document "
                                             "code or the rename, or move the file that is there.",
                                         {node->unique_id()},
                                         std::nullopt});
        }
    }
    return errors;
}

std::vector<std::pair<FileModelObject*, std::string>> Structure::writeToCad(
    const std::function<void(int, int)>& callableMessage) {
    const NodeSet skipped = skippedFiles();
    // (node, configuration, read-only): a read-only file is not tried, and is reported as not
    // written with the rest. Left out of the answer, its changes would be lost with only a log
    // line to say so: the callers tell the user of every pair answered, and a user told nothing
    // would take the form's values for written into that file.
    std::vector<std::tuple<FileModelObject*, std::string, bool>> writes;
    int total = 0;
    for (const auto& [id, node] : _innerObjects) {
        if (node->isAbstract() || skipped.count(node)) continue;
        const auto changed = node->changedConfigurations();
        if (changed.empty()) continue;
        const bool readOnly = node->isReadOnly();
        if (readOnly)
            LK_WARNING(node->fileName() + " is read-only: " + listText(changed) +
                       " not written");
        for (const auto& configuration : changed) {
            writes.emplace_back(node, configuration, readOnly);
            if (!readOnly) ++total;
        }
    }
    std::vector<std::pair<FileModelObject*, std::string>> notWritten;
    int index = 0;
    for (const auto& [node, configuration, readOnly] : writes) {
        if (readOnly) {
            notWritten.emplace_back(node, configuration);
            continue;
        }
        ++index;
        if (callableMessage) callableMessage(index, total);
        if (node->writeCadProps(configuration)) {
            node->markWritten(configuration);
        } else {
            notWritten.emplace_back(node, configuration);
        }
    }
    return notWritten;
}

void Structure::extractImages(bool force) {
    for (const auto& [id, node] : _innerObjects) {
        if (node->isLocal() || node->isAbstract()) continue;
        // A placeholder copy on its way counts as there: its batch has it on disk before it ends.
        if (!force && !node->_imagePath.empty() && previewOnDisk(node->_imagePath)) continue;
        try {
            node->extractImage();
        } catch (const std::exception& error) {
            LK_WARNING("No preview for " + node->fileName() + ": " + error.what());
            continue;
        }
        if (!node->_imagePath.empty() && !previewOnDisk(node->_imagePath)) {
            LK_WARNING("The extractor produced no preview for " + node->fileName());
            node->_imagePath.clear();
        }
    }
}

}  // namespace kestro_plm_core::model_object
