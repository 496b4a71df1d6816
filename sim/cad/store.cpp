#include "sim/cad/store.h"

#include <algorithm>
#include <fstream>
#include <sstream>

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
    for (auto& [doc, readOnly] : prepared.documents) {
        const std::string path = doc.path;
        write(doc, path);
        if (readOnly) {
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        std::error_code sizeError, timeError;
        const auto size = fs::file_size(path, sizeError);
        const auto written = fs::last_write_time(path, timeError);
        if (!sizeError && !timeError) installed_[path] = Installed{std::move(doc), size, written};
    }
    return std::move(prepared.start);
}

bool Store::exists(std::string_view path) const { return fs::is_regular_file(resolve(path)); }

bool Store::isReadOnly(std::string_view path) const {
    std::error_code ec;
    const auto status = fs::status(resolve(path), ec);
    if (ec || !fs::exists(status)) return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

Document Store::read(std::string_view path) const {
    const std::string full = resolve(path);
    if (const auto it = installed_.find(full); it != installed_.end()) {
        Installed entry = std::move(it->second);
        installed_.erase(it);
        std::error_code sizeError, timeError;
        const auto size = fs::file_size(full, sizeError);
        const auto written = fs::last_write_time(full, timeError);
        if (!sizeError && !timeError && size == entry.size && written == entry.written) return std::move(entry.document);
    }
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
    if (doc.kind.empty()) {
        const auto it = kinds_.find(lowerExtension(full));
        if (it != kinds_.end()) doc.kind = it->second;
    }
    return doc;
}

void Store::write(const Document& document, std::string_view path) const {
    const std::string full = resolve(path);
    installed_.erase(full);
    if (isReadOnly(full)) throw StoreError("The file is read-only: " + full);
    std::error_code ec;
    fs::create_directories(fs::path(full).parent_path(), ec);
    const std::string part = full + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) throw StoreError("Cannot write the file: " + full);
        out << documentToJson(document).dump(2) << '\n';
        if (!out.flush()) throw StoreError("Cannot write the file: " + full);
    }
    fs::rename(part, full, ec);
    if (ec) {
        fs::remove(part, ec);
        throw StoreError("Cannot write the file: " + full);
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
    auto doc = std::make_shared<Document>(read(path));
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
    for (const auto& dep : doc->dependencies()) {
        if (!find(dep) && exists(dep)) open(dep, false);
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
    if (auto doc = find(occurrence.document)) return doc;
    if (!exists(occurrence.document)) return nullptr;
    return open(occurrence.document, false);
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

}  // namespace sim::cad
