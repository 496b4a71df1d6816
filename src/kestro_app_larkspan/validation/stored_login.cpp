#include "kestro_app_larkspan/validation/stored_login.h"

#include <QLockFile>
#include <QString>
#include <QUuid>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "kestro_app_larkspan/validation/run_folder.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/folders.h"

namespace kestro_app_larkspan::validation_mode {

namespace fs = std::filesystem;

namespace {

// A backup: "1" and the stored login's bytes, or "0" when there was no stored login.
constexpr char BACKUP[] = ".login";
constexpr char LOCK[] = ".lock";
// Held while a run takes or lets go of the stored login: what the others hold is looked at and
// the file changed by one run at a time.
constexpr char FOLDER_LOCK[] = "runs.lock";
// A stored login is a few hundred bytes; a backup larger than this is no backup of ours.
constexpr std::size_t BACKUP_CAP = 1 << 20;

std::unique_ptr<QLockFile> lockAt(const fs::path& file) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(file.string()));
    lock->setStaleLockTime(0);  // only a process that is gone leaves its lock, however long it runs
    return lock;
}

// The stored login file as the user has it: "1" and its bytes, "0" when there is none. Throws
// when something is there that cannot be read.
std::string currentLogin(const fs::path& loginFile) {
    std::error_code ec;
    const auto status = fs::status(loginFile, ec);
    if (!fs::exists(status)) {
        if (fs::exists(fs::symlink_status(loginFile, ec)))
            throw std::runtime_error("the stored login " + loginFile.string() + " is a link that leads nowhere");
        return "0";
    }
    if (status.type() != fs::file_type::regular)
        throw std::runtime_error("the stored login " + loginFile.string() + " is no plain file: it cannot be read");
    return "1" + kestrova::filesystem::readFileContent(loginFile);
}

// Puts a backup's login in the stored login file (removes the file for "0"); a file that already
// holds it is left as it is.
void putInPlace(const fs::path& loginFile, const std::string& backup) {
    if (backup.empty() || backup[0] != '1') {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(loginFile, ec))) fs::remove(loginFile);
        return;
    }
    const std::string bytes = backup.substr(1);
    try {
        if (currentLogin(loginFile) == backup) return;
    } catch (const std::exception&) {
        // Whatever is there is replaced.
    }
    kestrova::filesystem::replaceFileContent(loginFile, bytes);
    std::error_code ignored;
    fs::permissions(loginFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The backups of the other runs, as they are found while the folder is held.
struct Others {
    std::optional<std::string> live;       // what a run that lives keeps
    std::optional<std::string> dead;       // what a run that died kept
    std::vector<std::string> deadIds;      // the runs that died, their locks taken
    std::vector<std::unique_ptr<QLockFile>> deadLocks;
};

Others othersIn(const RunFolder& folder, const std::string& own) {
    Others others;
    for (const auto& name : folder.names()) {
        if (name[0] == '.' || !endsWith(name, BACKUP)) continue;
        const std::string id = name.substr(0, name.size() - std::string_view(BACKUP).size());
        if (id == own) continue;
        auto lock = lockAt(folder.path(id + LOCK));
        std::optional<std::string> kept;
        try {
            kept = folder.read(name, BACKUP_CAP);
        } catch (const RunFolderRefused&) {
            // No backup of ours: never put in place, removed below with the dead.
        }
        if (!lock->tryLock(0)) {
            if (kept && !others.live) others.live = kept;
            continue;
        }
        if (kept && !others.dead) others.dead = kept;
        others.deadIds.push_back(id);
        others.deadLocks.push_back(std::move(lock));
    }
    return others;
}

void forgetDead(const RunFolder& folder, Others& others) {
    for (const auto& id : others.deadIds) folder.remove(id + BACKUP);
    for (auto& lock : others.deadLocks) lock->unlock();
    others.deadIds.clear();
    others.deadLocks.clear();
}

// The earlier version's single backup, when there is one.
std::optional<std::string> legacyBackup(const std::string& loginFile) {
    const fs::path legacy = storedLoginBackupPath(loginFile);
    // Only a plain file of the user's: a FIFO would block the read, a link lead elsewhere.
    if (!kestrova::filesystem::isOwnPlainFile(legacy.string())) return std::nullopt;
    return kestrova::filesystem::readFileContent(legacy);
}

void removeLegacyBackup(const std::string& loginFile) {
    std::error_code ec;
    fs::remove(storedLoginBackupPath(loginFile), ec);
}

// With no run holding the stored login, puts back what runs that died kept; answers whether
// there was any.
bool putBackTheDead(const RunFolder& folder, Others& others, const std::string& loginFile) {
    const std::optional<std::string> legacy = legacyBackup(loginFile);
    const std::optional<std::string> kept = others.dead ? others.dead : legacy;
    if (kept) putInPlace(loginFile, *kept);
    forgetDead(folder, others);
    if (legacy) removeLegacyBackup(loginFile);
    return kept.has_value();
}

std::unique_ptr<QLockFile> holdFolder(const RunFolder& folder) {
    auto lock = lockAt(folder.path(FOLDER_LOCK));
    if (!lock->tryLock(60000))
        throw std::runtime_error("the stored login is not taken: another run has held " + folder.path().string() +
                                 " for a minute");
    return lock;
}

}  // namespace

struct StoredLoginHold::State {
    std::string loginFile;
    RunFolder folder;
    std::string id;
    std::string original;  // what the user has, as a backup holds it
    std::unique_ptr<QLockFile> lock;
};

std::string storedLoginRunsFolder(const std::string& loginFile) { return loginFile + ".validation-logins"; }

std::string storedLoginBackupPath(const std::string& loginFile) { return loginFile + ".validation-backup"; }

StoredLoginHold::StoredLoginHold(std::unique_ptr<State> state) : state_(std::move(state)) {}

StoredLoginHold::~StoredLoginHold() {
    if (state_ && state_->lock) state_->lock->unlock();
}

std::unique_ptr<StoredLoginHold> StoredLoginHold::take(const std::string& loginFile) {
    auto folder = RunFolder::open(storedLoginRunsFolder(loginFile), /*make=*/true);
    const auto held = holdFolder(*folder);
    Others others = othersIn(*folder, "");
    std::string original;
    if (others.live) {
        // The file holds a job's login now: the user's is what the others keep.
        original = *others.live;
        forgetDead(*folder, others);
    } else {
        putBackTheDead(*folder, others, loginFile);
        original = currentLogin(loginFile);
    }
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    auto lock = lockAt(folder->path(id + LOCK));
    if (!lock->tryLock(0)) throw std::runtime_error("the stored login cannot be held: " + folder->path(id + LOCK).string());
    try {
        folder->write(id + BACKUP, original);
    } catch (...) {
        lock->unlock();
        throw;
    }
    return std::unique_ptr<StoredLoginHold>(
        new StoredLoginHold(std::make_unique<State>(State{loginFile, std::move(*folder), id, original, std::move(lock)})));
}

void StoredLoginHold::putBack() {
    State& state = *state_;
    if (!state.lock) return;
    const auto held = holdFolder(state.folder);
    Others others = othersIn(state.folder, state.id);
    if (!others.live) {
        putInPlace(state.loginFile, state.original);
        putBackTheDead(state.folder, others, state.loginFile);
    } else {
        forgetDead(state.folder, others);
    }
    state.folder.remove(state.id + BACKUP);
    state.lock->unlock();
    state.lock.reset();
}

bool restoreStoredLogin(const std::string& loginFile) {
    auto folder = RunFolder::open(storedLoginRunsFolder(loginFile), /*make=*/false);
    if (!folder) {
        const auto legacy = legacyBackup(loginFile);
        if (!legacy) return false;
        putInPlace(loginFile, *legacy);
        removeLegacyBackup(loginFile);
        return true;
    }
    const auto held = holdFolder(*folder);
    Others others = othersIn(*folder, "");
    if (others.live) return false;
    return putBackTheDead(*folder, others, loginFile);
}

}  // namespace kestro_app_larkspan::validation_mode
