// The thumbnails of the check-in form: the cache in a folder of the process's own, the pool of four threads
// that extracts them, and the label that shows them.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QPixmap>
#include <QShowEvent>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/handoff.h"
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/thumbnails.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

namespace fs = std::filesystem;

std::mutex& extractorMutex() {
    static std::mutex mutex;
    return mutex;
}

TumbnailExtractor& currentExtractor() {
    static TumbnailExtractor extractor;
    return extractor;
}

TumbnailExtractor extractorInForce() {
    std::lock_guard lock(extractorMutex());
    if (currentExtractor()) return currentExtractor();
    return [](const std::string& from, const std::string& to) {
        kestrova::filesystem::extractThumbnail(from, to);
    };
}

// One lock per cache file: two forms asking for the same file at once extract it once.
std::shared_ptr<std::mutex> cacheFileLock(const std::string& cache) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    auto& slot = locks[cache];
    auto found = slot.lock();
    if (!found) {
        found = std::make_shared<std::mutex>();
        slot = found;
    }
    return found;
}

// Whether the cache file is a picture this user made (a plain file of their own, no link),
// its source exists and the picture is at least as new.
bool cacheIsCurrent(const std::string& cache, const std::string& source) {
    const fs::path cachePath = fs::path(cache);
    const fs::path sourcePath = fs::path(source);
    if (!kestrova::filesystem::isOwnPlainFile(cache) || !fs::exists(sourcePath)) return false;
    return fs::last_write_time(cachePath) >= fs::last_write_time(sourcePath);
}

// A source dated after the extraction (a clock ahead on a file server) would make a new
// picture look stale at once: a finished picture is dated no earlier than its source.
void notOlderThanSource(const std::string& cache, const std::string& source) {
    std::error_code ec;
    const auto sourceTime = fs::last_write_time(fs::path(source), ec);
    if (ec) return;
    const auto cacheTime = fs::last_write_time(fs::path(cache), ec);
    if (!ec && cacheTime < sourceTime) fs::last_write_time(fs::path(cache), sourceTime, ec);
}

// The picture is made beside its place under a name nobody else knows and renamed over it:
// whatever stood at the place (an old picture, a link) is replaced, never written through.
void extractBesideAndRename(const std::string& source, const std::string& cache) {
    const fs::path target(cache);
    const fs::path beside = kestrova::filesystem::freshBeside(cache);
    try {
        extractorInForce()(source, beside.string());
        notOlderThanSource(beside.string(), source);
        fs::rename(beside, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(beside, ignored);
        fs::remove(target, ignored);  // an older picture is not left to be taken for this one
        throw;
    }
}

// The last level of a path, whatever separator or drive it uses: a plain file name.
std::string plainSourceName(const std::string& source) {
    const auto cut = source.find_last_of("/\\:");
    return cut == std::string::npos ? source : source.substr(cut + 1);
}

// The most of a file's own name a cache name keeps: the digest tells files apart, the name only
// helps a person who looks into the folder. A long name whole would leave no room for the digest
// and the name the picture is made under beside it (file names end at 255 bytes).
constexpr std::size_t kCachedNameBytes = 64;

// The name cut to `most` bytes, not inside a character.
std::string cutName(const std::string& name, std::size_t most) {
    if (name.size() <= most) return name;
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

void setTumbnailExtractor(TumbnailExtractor extractor) {
    std::lock_guard lock(extractorMutex());
    currentExtractor() = std::move(extractor);
}

std::string tumbnailCacheFolder() {
    // A folder of the user's own, not the shared TEMP: there other users saw the previews of
    // the user's parts, and a picture they put at a part's name showed beside it.
    const std::string folder = (std::filesystem::path(kestrova::filesystem::privateTempDir()) / "thumbnails").string();
    kestrova::filesystem::ensurePrivateFolder(folder);
    return folder;
}

std::string tumbnailCachePath(const std::string& source) {
    // Two files of one name in different folders (a part in two projects of the work space)
    // are two pictures: the name carries a digest of the whole path beside (the start of) the
    // file's own name.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(source), QCryptographicHash::Sha256).toHex().left(16);
    return (std::filesystem::path(tumbnailCacheFolder()) /
            (cutName(plainSourceName(source),
                                                 kCachedNameBytes) +
             "-" + digest.toStdString() + ".png"))
        .string();
}

std::string extract_tumbnail(const std::string& source) {
    try {
        const std::string cache = tumbnailCachePath(source);
        auto fileLock = cacheFileLock(cache);
        std::lock_guard lock(*fileLock);
        try {
            if (cacheIsCurrent(cache, source)) {
                LK_DEBUG("Tumbnail cache hit " + common::pycompat::repr(cache));
                return cache;
            }
        } catch (const std::exception& error) {
            LK_ERROR(error.what());
        }
        extractBesideAndRename(source, cache);
        return cache;
    } catch (const std::exception& error) {
        LK_ERROR("No preview for " + source + ": " + error.what());
        return "";
    }
}

QThreadPool* _tumbnail_pool() {
    // The one thumbnail pool of the process, none until the first thumbnail is shown, then kept
    // for the life of the process: tasks of a closed form still finish their files. Only the
    // GUI thread asks for it.
    static QThreadPool* _TUMBNAIL_POOL = nullptr;
    if (!_TUMBNAIL_POOL) {
        _TUMBNAIL_POOL = new QThreadPool();
        _TUMBNAIL_POOL->setMaxThreadCount(TUMBNAIL_THREADS);
    }
    return _TUMBNAIL_POOL;
}

TumbnailSignalsPtr makeTumbnailSignals() {
    // The last owner may be a pool thread: the carrier is deleted on the thread it lives in.
    return TumbnailSignalsPtr(new TumbnailSignals(), [](TumbnailSignals* carrier) { carrier->deleteLater(); });
}

TumbnailTask::TumbnailTask(std::string from_file, TumbnailSignalsPtr signals)
    : _from_file(std::move(from_file)), _signals(std::move(signals)) {
    setAutoDelete(true);
    common::handOver(this);  // the pool's queue hands the task to a pool thread
}

void TumbnailTask::run() {
    common::takeOver(this);
    std::string result;
    try {
        result = extract_tumbnail(_from_file);
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Thumbnail of ") + _from_file + ": " + error.what());
        result.clear();
    }
    try {
        if (_signals) Q_EMIT _signals->done(QString::fromStdString(result));
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Thumbnail not handed over: ") + error.what());
    }
}

ImgWidgetTumbnail::ImgWidgetTumbnail(QWidget* parent, const QString& image_from)
    : QLabel(parent), _image_from(image_from), _signals(makeTumbnailSignals()) {
    setFixedSize(TUMBNAIL_SIDE, TUMBNAIL_SIDE);
    setAlignment(Qt::AlignCenter);
    setText("...");
    // Emitted on a pool thread, delivered queued on the GUI thread; ends with the label.
    connect(_signals.get(), &TumbnailSignals::done, this, &ImgWidgetTumbnail::_onTumbnailReady);
}

void ImgWidgetTumbnail::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (_load_started || _image_from.isEmpty()) return;
    _load_started = true;
    try {
        _tumbnail_pool()->start(new TumbnailTask(_image_from.toStdString(), _signals));
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Thumbnail not started: ") + error.what());
    }
}

void ImgWidgetTumbnail::_onTumbnailReady(const QString& path) {
    try {
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            QPixmap picture(path);
            if (!picture.isNull()) {
                setPixmap(picture.scaled(TUMBNAIL_SIDE, TUMBNAIL_SIDE, Qt::KeepAspectRatio));
                _fitCell();
                return;
            }
        }
        setText(QString());
        // Without a picture the cell gives back the room kept for one: rows of 100 pixels with
        // nothing in them showed 5 of 17 documents, under an Image column as wide and as empty
        // (issue 83 asked for it). A picture that comes later for another row keeps its own. (No
        // fixed size of its own: the table bounds a row's and a column's height and width by
        // every cell widget's least and greatest size, so a small fixed one cut the pictures'.)
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        _fitCell();
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Thumbnail not shown: ") + error.what());
    }
}

void ImgWidgetTumbnail::_fitCell() {
    auto* table = parentWidget() ? qobject_cast<QTableView*>(parentWidget()->parentWidget()) : nullptr;
    if (!table || !table->model()) return;
    // Looked up, not taken from where the label stands: rows fitted before it moved it up, and
    // the view places its cell widgets again only later.
    QModelIndex cell;
    const QAbstractItemModel& model = *table->model();
    for (int row = 0; row < model.rowCount() && !cell.isValid(); ++row)
        for (int column = 0; column < model.columnCount() && !cell.isValid(); ++column)
            if (table->indexWidget(model.index(row, column)) == this) cell = model.index(row, column);
    if (!cell.isValid()) return;
    table->resizeRowToContents(cell.row());
    // The column once for every picture that arrives in the same turn of the event loop.
    const char* pending = "thumbnailColumnPending";
    if (table->property(pending).toBool()) return;
    table->setProperty(pending, true);
    QTimer::singleShot(0, table, [table, column = cell.column(), pending] {
        table->setProperty(pending, false);
        table->resizeColumnToContents(column);
    });
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
