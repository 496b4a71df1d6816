#pragma once
// The disk and the open documents of one simulated CAD. Documents are real files under a
// root folder, in the JSON form of "sim/cad/document.h"; a save writes the file (beside it
// first, then renamed over it) and refuses a file whose mode bits make it read-only.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/cad/document.h"

namespace sim::cad {

// A failure of the simulated CAD with the sentence it shows ("File not found: ...").
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a fixture asks to be open when the program starts, and values of the program itself.
struct FixtureStart {
    std::vector<std::string> open;  // full paths, in order
    std::string active;             // full path; empty: the last one opened
    Value application = Value::object();
};

// A fixture read into its documents, not yet written under the root (Store::prepare).
struct PreparedFixture {
    struct Entry {
        Document document;
        bool readOnly = false;  // its file is made read-only once written
    };
    std::vector<Entry> documents;
    FixtureStart start;
};

class Store {
public:
    // `root`: the folder the files live in, against which relative paths are taken. `kinds`:
    // the kind of a document by lower-case file extension (".fasm"), for files that name none.
    Store(std::filesystem::path root, std::map<std::string, std::string> kinds);

    const std::string& root() const { return root_; }
    std::string resolve(std::string_view path) const;

    // Writes every document of a fixture into its file under the root. A fixture is
    // {"application": {...}, "documents": [{"path": "top.fasm", "open": true, "active": true,
    // ...the document's JSON form}]}; paths inside it are relative to the root.
    FixtureStart install(const Value& fixture);
    // The two halves of install: reading the fixture into its documents (std::invalid_argument
    // naming what is wrong, before any file is written), then writing their files.
    PreparedFixture prepare(const Value& fixture) const;
    FixtureStart install(PreparedFixture prepared);

    bool exists(std::string_view path) const;
    // What one look at a file says of it: a regular file's size and time of writing. Nothing
    // for anything else, or nothing there.
    struct FileStamp {
        std::uintmax_t size = 0;
        std::int64_t written = 0;  // in the file system's own units since its own epoch
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const std::string& full);
    // Whether the file's mode bits deny its owner writing.
    bool isReadOnly(std::string_view path) const;
    Document read(std::string_view path) const;
    void write(const Document& document, std::string_view path) const;

    // Documents open in the CAD, those loaded for what others use included, in opening order.
    const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
    std::shared_ptr<Document> find(std::string_view path) const;
    // Counts the changes of which documents are open or of their paths (from 1): what find
    // answered for a path still holds while the count is the same.
    std::uint64_t changes() const { return changes_; }
    // Opens a document with every document it uses (hidden; missing files are skipped, their
    // occurrences stay unresolved). An open document is answered again, made visible when asked.
    std::shared_ptr<Document> open(std::string_view path, bool visible);
    // Occurrences whose document a program leaves unloaded when the document using them opens
    // (SolidWorks' lightweight components): their files open only when placed, unless the
    // document uses them otherwise too. None by default.
    void setUnloaded(std::function<bool(const Occurrence&)> unloaded) { unloaded_ = std::move(unloaded); }
    void close(const std::shared_ptr<Document>& document);
    void closeAll();
    // The active document: the one last activated or opened visibly, while it is open.
    std::shared_ptr<Document> active() const;
    void activate(const std::shared_ptr<Document>& document);

    // The document an occurrence places: the open one, else its file opened hidden; null when
    // the file is missing.
    std::shared_ptr<Document> placed(const Occurrence& occurrence);
    // The occurrence reached from `top` through occurrence names, one per level. StoreError
    // "The occurrence no longer exists: <name>" when a name is not (or no longer) there.
    const Occurrence& occurrenceAt(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain);

    // Gives a document another full path (normalised, "/" separators): the only way an open
    // document's path changes, so that finding documents by path stays right.
    void move(Document& document, std::string path);
    // Writes the document to its file; it is no longer dirty.
    void save(Document& document);
    // Writes it under another path; without `copy` the document moves there.
    void saveAs(Document& document, std::string_view path, bool copy);
    // The open documents that used the file at `from` use the one at `to` now (their occurrences
    // and references), and hold changes not saved: what the CADs do when a document the open
    // ones use is saved under another name.
    void repoint(const std::string& from, const std::string& to);
    // The same for the open drawings' views: each sheet under `sheetsKey` of a drawing's data
    // holds "views" whose "model" names the file shown; a view of the file at `from` shows the
    // one at `to` now, and its drawing holds changes not saved.
    void repointViews(const std::string& sheetsKey, const std::string& from, const std::string& to);

private:
    // Writes the document's file at `full`. A file there is replaced by writing beside it and
    // renaming; a new file is written where it goes. `folderMade`: the folder last made by the
    // caller, not made again.
    void writeFile(const Document& document, const std::string& full, std::string& folderMade) const;
    // writeFile for a file the installed documents do not hold: touches nothing of the store
    // but the file itself, so that several threads may write at once.
    void writeNewFile(const Document& document, const std::string& full, std::string& folderMade) const;
    // Threads writing a fixture's files: one for every so many documents, at most so many.
    static constexpr std::size_t kDocumentsPerWriter = 128;
    static constexpr std::size_t kMostWriters = 4;
    // The document as its fixture installed it, while its file is still as written (taken:
    // asked once).
    std::optional<Document> takeInstalled(const std::string& full) const;
    std::shared_ptr<Document> opened(Document document, bool visible);

    std::string root_;
    std::map<std::string, std::string> kinds_;
    std::function<bool(const Occurrence&)> unloaded_;
    std::vector<std::shared_ptr<Document>> documents_;
    std::weak_ptr<Document> active_;
    // Open documents by lower-cased path, so that finding one stays cheap with thousands
    // open; rebuilt when documents opened or closed otherwise than one at a time, or one moved.
    mutable std::unordered_map<std::string, std::weak_ptr<Document>> byPath_;
    mutable std::size_t indexedCount_ = 0;
    std::uint64_t changes_ = 1;
    // The document placed by an occurrence, answered again without resolving its path while no
    // document opened, closed or moved and the occurrence names the same file: every member of
    // a simulated occurrence object resolves its chain, a placed document per level, and
    // resolving a path was most of it. What placed answers depends on nothing else; an
    // occurrence placing nothing found is asked again each time.
    struct PlacedMemo {
        const Occurrence* occurrence = nullptr;
        std::uint64_t changes = 0;
        std::string document;
        std::weak_ptr<Document> placed;
    };
    std::vector<PlacedMemo> placedMemo_ = std::vector<PlacedMemo>(256);
    // The documents a fixture installed, by full path, with the size and time of the file
    // written: the first read of a file still as written answers its document without reading
    // it back (a program starting on a large fixture opens every file it just wrote).
    struct Installed {
        Document document;
        FileStamp stamp;
    };
    mutable std::unordered_map<std::string, Installed> installed_;
};

}  // namespace sim::cad
