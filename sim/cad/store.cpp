#include "sim/cad/store.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace sim::cad {

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Lower-cases ASCII letters only, as paths compare (samePath).
void lowerInPlace(std::string& text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A file brought from another computer names the files it uses where they stood there. The
// CADs look for such a file beside the document using it (the work space a download fills),
// and use the one found there; a file still at its recorded place is used where it is.
std::string foundBeside(const std::string& recorded, const std::string& user) {
    std::error_code ec;
    if (fs::exists(recorded, ec)) return recorded;
    const fs::path beside = fs::path(user).parent_path() / fs::path(recorded).filename();
    if (fs::is_regular_file(beside, ec)) return beside.lexically_normal().generic_string();
    return recorded;
}

std::string lowered(std::string text) {
    lowerInPlace(text);
    return text;
}

// The thread that writes a path: paths that differ only in letter case name one file where
// the file system ignores case, and go to the same thread.
std::size_t writerOf(std::string path, std::size_t writers) {
    lowerInPlace(path);
    return std::hash<std::string>{}(path) % writers;
}

}  // namespace

Store::Store(fs::path root, std::map<std::string, std::string> kinds)
    : root_(fs::absolute(root).lexically_normal().generic_string()), kinds_(std::move(kinds)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string Store::resolve(std::string_view path) const { return fullPath(path, root_); }

FixtureStart Store::install(const Value& fixture) { return install(prepare(fixture)); }

PreparedFixture Store::prepare(const Value& fixture) const {
    if (!fixture.is_object()) throw std::invalid_argument("a CAD fixture must be a JSON object");
    PreparedFixture prepared;
    FixtureStart& start = prepared.start;
    if (fixture.contains("application")) start.application = fixture["application"];
    // Looked at where it stands: a fixture of thousands of documents is not copied first.
    static const Value none = Value::array();
    const auto found = fixture.find("documents");
    const Value& docs = found == fixture.end() ? none : *found;
    if (!docs.is_array()) throw std::invalid_argument("\"documents\" of a CAD fixture must be a list");
    prepared.documents.reserve(docs.size());
    for (const auto& item : docs) {
        if (!item.is_object() || !item.contains("path") || !item["path"].is_string())
            throw std::invalid_argument("every document of a CAD fixture needs a \"path\"");
        const std::string path = resolve(item["path"].get<std::string>());
        Document doc = documentFromJson(item, path, root_);
        if (doc.kind.empty()) {
            const auto it = kinds_.find(lowerExtension(path));
            if (it != kinds_.end()) doc.kind = it->second;
        }
        prepared.documents.push_back({std::move(doc), item.value("readOnly", false)});
        if (item.value("open", false) || item.value("active", false)) start.open.push_back(path);
        if (item.value("active", false)) start.active = path;
    }
    return prepared;
}

FixtureStart Store::install(PreparedFixture prepared) {
    auto& documents = prepared.documents;
    for (const auto& entry : documents) installed_.erase(entry.document.path);
    // A file takes the system tens of microseconds to make, most of the time of a large
    // fixture: its files are written by a few threads at once. One path is always written by
    // the same thread, in the fixture's order, so that the last document named there stands.
    const std::size_t wanted = documents.size() / kDocumentsPerWriter;
    const std::size_t writers =
        std::clamp<std::size_t>(std::min<std::size_t>(wanted, std::thread::hardware_concurrency()), 1, kMostWriters);
    struct Written {
        std::size_t index;
        FileStamp stamp;
    };
    struct Share {
        std::vector<Written> written;
        std::optional<std::size_t> failedAt;  // the first document it could not write
        std::exception_ptr failure;
    };
    std::vector<Share> shares(writers);
    // Each document's thread, found once rather than by every thread for every document.
    std::vector<std::size_t> writerOfDocument(writers > 1 ? documents.size() : 0);
    for (std::size_t i = 0; i < writerOfDocument.size(); ++i)
        writerOfDocument[i] = writerOf(documents[i].document.path, writers);
    const auto writeShare = [&](std::size_t k) {
        Share& share = shares[k];
        std::string folderMade;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const auto& [doc, readOnly] = documents[i];
            if (writers > 1 && writerOfDocument[i] != k) continue;
            try {
                writeNewFile(doc, doc.path, folderMade);
                if (readOnly) {
                    fs::permissions(doc.path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
                }
            } catch (...) {
                share.failedAt = i;
                share.failure = std::current_exception();
                return;
            }
            if (const auto stamp = stampOf(doc.path)) share.written.push_back({i, *stamp});
        }
    };
    if (writers == 1) {
        writeShare(0);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(writers - 1);
        for (std::size_t k = 1; k < writers; ++k) threads.emplace_back(writeShare, k);
        writeShare(0);
        for (auto& thread : threads) thread.join();
    }
    // As a fixture written in order: what was written before the first document that could
    // not be is installed, and that document's failure is the answer.
    std::size_t upTo = documents.size();
    const Share* failed = nullptr;
    for (const Share& share : shares)
        if (share.failedAt && *share.failedAt < upTo) {
            upTo = *share.failedAt;
            failed = &share;
        }
    for (Share& share : shares)
        for (const Written& written : share.written)
            if (written.index < upTo) {
                Document& doc = documents[written.index].document;
                const std::string path = doc.path;
                installed_[path] = Installed{std::move(doc), written.stamp};
            }
    if (failed) std::rethrow_exception(failed->failure);
    return std::move(prepared.start);
}

std::optional<Store::FileStamp> Store::stampOf(const std::string& full) {
#ifdef _WIN32
    std::error_code ec;
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    FileStamp stamp;
    stamp.size = fs::file_size(full, ec);
    if (ec) return std::nullopt;
    stamp.written = static_cast<std::int64_t>(fs::last_write_time(full, ec).time_since_epoch().count());
    if (ec) return std::nullopt;
    return stamp;
#else
    struct stat info {};
    if (::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uintmax_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
#endif
}

bool Store::exists(std::string_view path) const { return fs::is_regular_file(resolve(path)); }

bool Store::isReadOnly(std::string_view path) const {
    std::error_code ec;
    const auto status = fs::status(resolve(path), ec);
    if (ec || !fs::exists(status)) return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

std::optional<Document> Store::takeInstalled(const std::string& full) const {
    const auto it = installed_.find(full);
    if (it == installed_.end()) return std::nullopt;
    Installed entry = std::move(it->second);
    installed_.erase(it);
    const auto stamp = stampOf(full);
    if (!stamp || *stamp != entry.stamp) return std::nullopt;
    return std::move(entry.document);
}

Document Store::read(std::string_view path) const {
    const std::string full = resolve(path);
    if (auto installed = takeInstalled(full)) return std::move(*installed);
    std::ifstream in(full, std::ios::binary);
    if (!in) throw StoreError("File not found: " + full);
    std::stringstream buffer;
    buffer << in.rdbuf();
    Value json;
    try {
        json = Value::parse(buffer.str());
    } catch (const std::exception&) {
        throw StoreError("The file is damaged or not a document: " + full);
    }
    Document doc;
    try {
        doc = documentFromJson(json, full, fs::path(full).parent_path().generic_string());
    } catch (const std::invalid_argument& e) {
        throw StoreError("The file is damaged or not a document: " + std::string(e.what()));
    }
    for (auto& occurrence : doc.occurrences) occurrence.document = foundBeside(occurrence.document, full);
    for (auto& reference : doc.references) reference = foundBeside(reference, full);
    if (doc.kind.empty()) {
        const auto it = kinds_.find(lowerExtension(full));
        if (it != kinds_.end()) doc.kind = it->second;
    }
    return doc;
}

void Store::write(const Document& document, std::string_view path) const {
    std::string folderMade;
    writeFile(document, resolve(path), folderMade);
}

void Store::writeFile(const Document& document, const std::string& full, std::string& folderMade) const {
    installed_.erase(full);
    writeNewFile(document, full, folderMade);
}

void Store::writeNewFile(const Document& document, const std::string& full, std::string& folderMade) const {
    std::error_code ec;
    const auto contents = [&document] { return documentToJson(document).dump(2) + '\n'; };
    if (const std::string folder = fs::path(full).parent_path().string(); folder != folderMade) {
        fs::create_directories(folder, ec);
        // A folder that may not be written takes no file, as the CAD's save into it fails. Its
        // mode bits say so, not the system's refusal: the tests run as root, whom none refuses.
        const auto folderStatus = fs::status(folder, ec);
        if (!ec && fs::is_directory(folderStatus) &&
            (folderStatus.permissions() & fs::perms::owner_write) == fs::perms::none)
            throw StoreError("Cannot write the file: " + full);
        folderMade = folder;
    }
    // A file that is not there yet (every file of a fixture being installed) is made at once:
    // the exclusive create tells that nothing stood at the path, without a look of its own first.
    if (std::FILE* made = std::fopen(full.c_str(), "wbx")) {
        const std::string text = contents();
        const bool written = std::fwrite(text.data(), 1, text.size(), made) == text.size();
        if (std::fclose(made) != 0 || !written) {
            fs::remove(full, ec);
            throw StoreError("Cannot write the file: " + full);
        }
        return;
    }
    const auto status = fs::status(full, ec);
    const bool present = !ec && fs::exists(status);
    if (present && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw StoreError("The file is read-only: " + full);
    const std::string target = present ? full + ".part" : full;
    const auto fail = [&] {
        fs::remove(target, ec);
        throw StoreError("Cannot write the file: " + full);
    };
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) fail();
        out << contents();
        if (!out.flush()) fail();
    }
    if (present) {
        fs::rename(target, full, ec);
        if (ec) fail();
    }
}

std::shared_ptr<Document> Store::find(std::string_view path) const {
    // Paths compare without regard to letter case: the lower-cased full path is the key, and
    // compares as the full path itself does. The index holds every open document under its
    // path (the first one opened when two share it), rebuilt when the list or a path changed.
    std::string key = resolve(path);
    lowerInPlace(key);
    if (indexedCount_ != documents_.size()) {
        byPath_.clear();
        for (const auto& d : documents_) {
            std::string indexed = d->path;
            lowerInPlace(indexed);
            byPath_.emplace(std::move(indexed), d);
        }
        indexedCount_ = documents_.size();
    }
    const auto it = byPath_.find(key);
    return it == byPath_.end() ? nullptr : it->second.lock();
}

std::shared_ptr<Document> Store::open(std::string_view path, bool visible) {
    if (auto existing = find(path)) {
        if (visible) {
            existing->visible = true;
            active_ = existing;
        }
        return existing;
    }
    return opened(read(path), visible);
}

std::shared_ptr<Document> Store::opened(Document document, bool visible) {
    auto doc = std::make_shared<Document>(std::move(document));
    doc->visible = visible;
    documents_.push_back(doc);
    ++changes_;
    if (indexedCount_ + 1 == documents_.size()) {
        std::string key = doc->path;
        lowerInPlace(key);
        byPath_[key] = doc;
        indexedCount_ = documents_.size();
    }
    if (visible) active_ = doc;
    // The paths the document uses otherwise than through occurrences left unloaded, lowered;
    // none looked at while no occurrence is left unloaded.
    std::unordered_set<std::string> loaded;
    const bool leavesSome = unloaded_ && std::any_of(doc->occurrences.begin(), doc->occurrences.end(), unloaded_);
    if (leavesSome) {
        for (const auto& o : doc->occurrences)
            if (!unloaded_(o)) loaded.insert(lowered(o.document));
        for (const auto& r : doc->references) loaded.insert(lowered(r));
    }
    for (const auto& dep : doc->dependencies()) {
        if (leavesSome && !loaded.count(lowered(dep))) continue;
        if (find(dep)) continue;
        // A file its fixture just wrote is opened from what was written, with one look at it.
        if (auto installed = takeInstalled(resolve(dep)))
            opened(std::move(*installed), false);
        else if (exists(dep))
            open(dep, false);
    }
    return doc;
}

void Store::close(const std::shared_ptr<Document>& document) {
    std::erase(documents_, document);
    indexedCount_ = static_cast<std::size_t>(-1);
    ++changes_;
    if (active_.lock() == document || active_.expired()) {
        active_.reset();
        for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
            if ((*it)->visible) {
                active_ = *it;
                break;
            }
        }
    }
}

void Store::closeAll() {
    documents_.clear();
    indexedCount_ = static_cast<std::size_t>(-1);
    ++changes_;
    active_.reset();
}

std::shared_ptr<Document> Store::active() const { return active_.lock(); }

void Store::activate(const std::shared_ptr<Document>& document) {
    document->visible = true;
    active_ = document;
}

std::shared_ptr<Document> Store::placed(const Occurrence& occurrence) {
    PlacedMemo& memo =
        placedMemo_[(reinterpret_cast<std::uintptr_t>(&occurrence) / alignof(Occurrence)) % placedMemo_.size()];
    if (memo.occurrence == &occurrence && memo.changes == changes_ && memo.document == occurrence.document) {
        if (auto doc = memo.placed.lock()) return doc;
    }
    std::shared_ptr<Document> doc = find(occurrence.document);
    if (!doc && exists(occurrence.document)) doc = open(occurrence.document, false);
    if (doc) {
        memo.occurrence = &occurrence;
        memo.changes = changes_;  // after it was opened, if it was
        memo.document = occurrence.document;
        memo.placed = doc;
    }
    return doc;
}

const Occurrence& Store::occurrenceAt(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain) {
    std::shared_ptr<Document> doc = top;
    const Occurrence* found = nullptr;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const std::string& name = chain[level];
        found = nullptr;
        if (doc) found = doc->occurrence(name);
        if (!found) throw StoreError("The occurrence no longer exists: " + name);
        if (level + 1 < chain.size()) doc = placed(*found);
    }
    if (!found) throw StoreError("The occurrence no longer exists");
    return *found;
}

void Store::move(Document& document, std::string path) {
    document.path = std::move(path);
    indexedCount_ = static_cast<std::size_t>(-1);
    ++changes_;
}

void Store::save(Document& document) {
    write(document, document.path);
    document.dirty = false;
}

void Store::saveAs(Document& document, std::string_view path, bool copy) {
    const std::string full = resolve(path);
    write(document, full);
    if (!copy) {
        move(document, full);
        document.dirty = false;
    }
}

void Store::repoint(const std::string& from, const std::string& to) {
    for (const auto& d : documents_) {
        bool touched = false;
        for (auto& o : d->occurrences) {
            if (samePath(o.document, from)) {
                o.document = to;
                touched = true;
            }
        }
        for (auto& r : d->references) {
            if (samePath(r, from)) {
                r = to;
                touched = true;
            }
        }
        if (touched) d->dirty = true;
    }
}

void Store::repointViews(const std::string& sheetsKey, const std::string& from, const std::string& to) {
    for (const auto& d : documents_) {
        if (!d->data.contains(sheetsKey)) continue;
        bool touched = false;
        for (auto& sheet : d->data[sheetsKey])
            if (sheet.contains("views"))
                for (auto& v : sheet["views"])
                    if (v.contains("model") && v["model"].is_string() &&
                        samePath(resolve(v["model"].get<std::string>()), from)) {
                        v["model"] = to;
                        touched = true;
                    }
        if (touched) d->dirty = true;
    }
}

}  // namespace sim::cad
