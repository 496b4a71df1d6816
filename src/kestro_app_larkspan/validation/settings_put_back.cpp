#include "kestro_app_larkspan/validation/settings_put_back.h"

#include <QLockFile>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_erp_odoo/backend.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestrova/filesystem/folders.h"
#include "tabulo/rpc/connection.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan::validation_mode {

using common::Value;
namespace fs = std::filesystem;

namespace settings_put_back_detail {

common::logging::Logger& log() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_app_larkspan.validation_mode");
    return logger;
}

// What a run notes before it writes the settings: the server and database it writes them on,
// the settings' name, the mark of its own document, and every content it sent there (Base64
// text, as stored). Its document holds the last it sent, or one before when a write was lost.
struct Note {
    std::string server;
    std::string database;
    std::string name;
    std::string marker;
    std::vector<std::string> written;

    Value toValue() const {
        Value out{{"server", server}, {"database", database}, {"name", name}, {"marker", marker}, {"written", Value::array()}};
        for (const auto& content : written) out["written"].push_back(content);
        return out;
    }

    static std::optional<Note> fromValue(const Value& value) {
        const auto text = [&value](const char* key) -> std::optional<std::string> {
            if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return std::nullopt;
            return value[key].get<std::string>();
        };
        Note note;
        const auto server = text("server"), database = text("database"), name = text("name"), marker = text("marker");
        if (!server || !database || !name || !marker || marker->empty() || !value.contains("written") ||
            !value["written"].is_array())
            return std::nullopt;
        note.server = *server;
        note.database = *database;
        note.name = *name;
        note.marker = *marker;
        for (const auto& content : value["written"]) {
            if (!content.is_string()) return std::nullopt;
            note.written.push_back(content.get<std::string>());
        }
        return note;
    }
};

void writeNote(const fs::path& file, const Note& note) {
    kestrova::filesystem::replaceFileContent(file, note.toValue().dump());
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

std::optional<Note> readNote(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return Note::fromValue(Value::parse(text.str(), nullptr, false));
}

// Where the logged-in backend writes: its server and database.
std::pair<std::string, std::string> whereOf(kestro_erp_odoo::OdooBackend& odoo) {
    auto rpc = odoo.activedbConnection();
    return {rpc->getCleanServer(), rpc->databaseName()};
}

// The lock a run holds on its note while it lives. A lock whose run died is taken over.
std::unique_ptr<QLockFile> lockOf(const fs::path& note) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(fs::path(note).replace_extension(".lock").string()));
    lock->setStaleLockTime(0);  // only a run that is gone leaves its note, however long it lives
    return lock;
}

// What became of a run's document, as one text when it was not put back; none when it was.
std::optional<std::string> outcomeText(const std::string& name, const kestro_erp_odoo::OdooBackend::ApartPutBack& outcome) {
    if (outcome.left.empty()) return std::nullopt;
    std::string ids;
    for (const int id : outcome.left) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return "the company settings " + name + ".json were written by someone else since the run wrote its mapping there " +
           "(attachment " + ids + "): they are left as they are";
}

// On Odoo: the mapping goes into a document of the run's own, noted before each write.
class OdooPutBack : public SettingsPutBack {
public:
    OdooPutBack(std::shared_ptr<vuvidevur::core::ErpBackend> backend, kestro_erp_odoo::OdooBackend& odoo,
                const std::string& name, const std::string& loginFile)
        : backend_(std::move(backend)), odoo_(odoo) {
        const std::string folder = settingsNotesFolder(loginFile);
        kestrova::filesystem::ensurePrivateFolder(folder);
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        file_ = fs::path(folder) / (id + ".json");
        lock_ = lockOf(file_);
        if (!lock_->tryLock(0)) throw std::runtime_error("the note of the company settings cannot be locked: " + file_.string());
        const auto [server, database] = whereOf(odoo_);
        note_ = Note{server, database, name, "Mapping of a validation run, removed at its end: " + id, {}};
        writeNote(file_, note_);
        odoo_.write_settings_apart(name, note_.marker, [this](const std::string& content) {
            // On disk before it is sent: a run that dies after sending leaves what it sent noted.
            note_.written.push_back(content);
            writeNote(file_, note_);
        });
        apart_ = true;
    }

    ~OdooPutBack() override {
        if (apart_) odoo_.end_settings_apart(note_.name);
    }

    std::optional<std::string> putBack(bool) override {
        odoo_.end_settings_apart(note_.name);
        apart_ = false;
        if (!note_.written.empty()) {
            // A failure leaves the note for the next start, its lock let go.
            const auto outcome = odoo_.remove_settings_apart(note_.name, note_.marker, note_.written);
            forget();
            return outcomeText(note_.name, outcome);
        }
        forget();
        return std::nullopt;
    }

private:
    void forget() {
        std::error_code ignored;
        fs::remove(file_, ignored);
        lock_->unlock();
    }

    std::shared_ptr<vuvidevur::core::ErpBackend> backend_;  // kept alive for the put back
    kestro_erp_odoo::OdooBackend& odoo_;
    fs::path file_;
    std::unique_ptr<QLockFile> lock_;
    Note note_;
    bool apart_ = false;
};

// Elsewhere: the settings as the backend reads them, written again when the mapping was saved.
class ValuesPutBack : public SettingsPutBack {
public:
    explicit ValuesPutBack(Larkspan& client) : client_(client) {
        values_ = client.erp_backend()->custom_settings(*client.server_settings_name());
    }
    std::optional<std::string> putBack(bool saved) override {
        if (saved) client_.save_mapping(values_);
        return std::nullopt;
    }

private:
    Larkspan& client_;
    Value values_;
};

}  // namespace settings_put_back_detail

std::string settingsNotesFolder(const std::string& loginFile) { return loginFile + ".validation-settings"; }

SettingsPutBack::~SettingsPutBack() = default;

std::unique_ptr<SettingsPutBack> SettingsPutBack::begin(Larkspan& client, const std::string& loginFile) {
    namespace d = settings_put_back_detail;
    auto backend = client.erp_backend();
    const std::string name = *client.server_settings_name();
    // The run saves the settings it found with the job's links added, as its user: functions a
    // user who may not write company settings wrote would run as trusted then. They are not
    // saved unattended; an administrator looks at them in the Mapping dialog first.
    if (kestro_plm_core::cad::settingsHaveFunctions(backend->custom_settings(name))) {
        const auto writer = backend->settings_writer(name);
        if (!writer.trusted())
            throw std::runtime_error("Mapping not saved: the functions of the company settings " + name + ".json were last written by " +
                                     (writer.login ? common::pycompat::repr(*writer.login) : std::string("a user who cannot be named")) +
                                     ", who may not write the company settings: a validation run does not save them as its "
                                     "own (an administrator checks and saves them in the Mapping dialog)");
    }
    if (auto* odoo = dynamic_cast<kestro_erp_odoo::OdooBackend*>(backend.get()))
        return std::make_unique<d::OdooPutBack>(backend, *odoo, name, loginFile);
    return std::make_unique<d::ValuesPutBack>(client);
}

std::vector<std::string> putBackDeadRuns(Larkspan& client, const std::string& loginFile) {
    namespace d = settings_put_back_detail;
    std::vector<std::string> notPutBack;
    const fs::path folder = settingsNotesFolder(loginFile);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return notPutBack;
    auto backend = client.erp_backend();
    auto* odoo = dynamic_cast<kestro_erp_odoo::OdooBackend*>(backend.get());
    if (!odoo) return notPutBack;
    const auto [server, database] = d::whereOf(*odoo);
    std::vector<fs::path> notes;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") notes.push_back(entry.path());
    std::sort(notes.begin(), notes.end());
    for (const auto& file : notes) {
        const auto lock = d::lockOf(file);
        if (!lock->tryLock(0)) continue;  // its run is still going
        const auto note = d::readNote(file);
        if (!note) {
            LK_LOG_TO(d::log(), common::logging::WARNING, "The note " + file.string() + " of a validation run is not readable: removed");
            fs::remove(file, ec);
            continue;
        }
        // Another server's or database's is put back by a run that logs in there.
        if (note->server != server || note->database != database) continue;
        try {
            const auto outcome = odoo->remove_settings_apart(note->name, note->marker, note->written);
            fs::remove(file, ec);
            if (!outcome.removed.empty())
                LK_LOG_TO(d::log(), common::logging::WARNING,
                          "The mapping a validation run that ended early left in the company settings " + note->name +
                              ".json was put back.");
            if (const auto text = d::outcomeText(note->name, outcome)) notPutBack.push_back(*text);
        } catch (const std::exception& error) {
            notPutBack.push_back(error.what());
        }
    }
    return notPutBack;
}

}  // namespace kestro_app_larkspan::validation_mode
