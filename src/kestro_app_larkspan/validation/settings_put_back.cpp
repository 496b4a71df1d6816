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
#include "kestro_app_larkspan/validation/run_folder.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/calls.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestrova/filesystem/folders.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan::validation_mode {

using common::Value;
namespace fs = std::filesystem;

namespace {

common::logging::Logger& putBackLog() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_app_larkspan.validation_mode");
    return logger;
}

constexpr char NOTE[] = ".json";
constexpr char NOTE_LOCK_SUFFIX[] = ".lock";
// A note holds a few contents of the settings; one larger than this is no note of ours.
constexpr std::size_t NOTE_CAP = 64 << 20;

// What a run notes before it writes the settings: the server and database it writes them on
// (as addressed, and the database's identity where the server tells it), the settings' name,
// the mark of its own document, every content it sent there (Base64 text, as stored; its
// document holds the last it sent, or one before when a write was lost) and the document's id
// once the server answered its creation. A note of an earlier version holds no identity.
struct Note {
    std::string server;
    std::string database;
    std::string name;
    std::string marker;
    std::vector<std::string> written;
    std::optional<int> made;
    std::optional<std::string> identity;

    Value toValue() const {
        Value out{{"server", server}, {"database", database}, {"name", name}, {"marker", marker}, {"written", Value::array()}};
        for (const auto& content : written) out["written"].push_back(content);
        if (made) out["made"] = *made;
        if (identity) out["database_uuid"] = *identity;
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
        if (value.contains("made") && value["made"].is_number_integer()) note.made = value["made"].get<int>();
        if (const auto identity = text("database_uuid"); identity && !identity->empty()) note.identity = *identity;
        return note;
    }
};

// The mark of the document of the run `id`: a note names no other document than its run's.
std::string markerOf(const std::string& id) { return kestro_erp_odoo::SETTINGS_APART_MARK + id; }

// Whether a name of the notes folder is a run's note: its run's id (a UUID) and ".json".
std::optional<std::string> noteId(const std::string& name) {
    const std::string_view end(NOTE);
    if (name.size() <= end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) return std::nullopt;
    const std::string id = name.substr(0, name.size() - end.size());
    const QUuid uuid = QUuid::fromString(QString::fromStdString(id));
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).toStdString() != id) return std::nullopt;
    return id;
}

void writeNote(const RunFolder& folder, const std::string& id, const Note& note) {
    folder.write(id + NOTE, note.toValue().dump());
}

// Where the logged-in backend writes: its server and database.
std::pair<std::string, std::string> whereOf(kestro_erp_odoo::OdooBackend& odoo) {
    auto rpc = odoo.activedbConnection();
    return {rpc->getCleanServer(), rpc->databaseName()};
}

// The identity of the database the backend is logged in to, which Odoo makes with the database
// ("database.uuid"): the same whatever address reaches it (127.0.0.1, localhost, a name), where
// an address is not (one database behind two, two behind one name over time); issue 84 asked
// that a run know the server by it. The PLM module
// tells it to any user; a server without the module keeps it among its system parameters, which
// a settings administrator may read. None where the server tells neither.
std::optional<std::string> identityOf(kestro_erp_odoo::OdooBackend& odoo) {
    auto rpc = odoo.activedbConnection();
    const auto asText = [](const Value& value) -> std::optional<std::string> {
        if (value.is_string() && !value.get<std::string>().empty()) return value.get<std::string>();
        return std::nullopt;
    };
    try {
        if (rpc->serverVersion() >= 12)
            if (auto identity = asText(rpc->callCustomMethod(kestro_erp_odoo::PRODUCT_TABLE_NAME, "getUuid"))) return identity;
    } catch (const tabulo::rpc::OdooServerError& error) {
        LK_LOG_TO(putBackLog(), common::logging::DEBUG, std::string("The server tells no database identity through its PLM module: ") + error.what());
    }
    try {
        const Value rows = rpc->readSearch("ir.config_parameter", Value::array({"value"}),
                                           Value::array({Value::array({"key", "=", "database.uuid"})}));
        if (rows.is_array() && !rows.empty() && rows[0].is_object()) return asText(rows[0].value("value", Value()));
    } catch (const tabulo::rpc::OdooServerError& error) {
        LK_LOG_TO(putBackLog(), common::logging::DEBUG, std::string("The database's identity is not readable: ") + error.what());
    }
    return std::nullopt;
}

// Whether a note is of the database the backend is logged in to: by the database's identity
// where the note and the server both tell one (issue 84 asked for it), else by the address and
// the database's name, as a note of an earlier version was written. `identity` is asked once, when a note needs it.
bool sameDatabase(const Note& note, const std::pair<std::string, std::string>& where,
                  std::optional<std::optional<std::string>>& identity, kestro_erp_odoo::OdooBackend& odoo) {
    if (note.identity) {
        if (!identity) identity = identityOf(odoo);
        if (*identity) return *note.identity == **identity;
    }
    return note.server == where.first && note.database == where.second;
}

// The lock a run holds on its note while it lives. A lock whose run died is taken over.
std::unique_ptr<QLockFile> lockOf(const RunFolder& folder, const std::string& id) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(folder.path(id + NOTE_LOCK_SUFFIX).string()));
    lock->setStaleLockTime(0);  // only a run that is gone leaves its note, however long it lives
    return lock;
}

// What became of a run's document when it was not put back; none when it was.
std::optional<NotPutBack> outcomeOf(const std::string& name, const kestro_erp_odoo::OdooBackend::ApartPutBack& outcome) {
    if (outcome.left.empty()) return std::nullopt;
    std::string ids;
    for (const int id : outcome.left) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return NotPutBack{"the company settings " + name + ".json were written by someone else since the run wrote its mapping there " +
                          "(attachment " + ids + "): they are left as they are",
                      outcome.left};
}

// Whether a note is done with once its document was looked for: nothing was sent, the document
// was found (removed, or left to its other writer), it was seen made and is gone now, or it
// never appeared in the time a run may last (`age`: the note's). Otherwise the server may still
// make it.
bool noteDone(const Note& note, const kestro_erp_odoo::OdooBackend::ApartPutBack& outcome,
              std::chrono::system_clock::duration age) {
    return note.written.empty() || !outcome.removed.empty() || !outcome.left.empty() || note.made || age > LONGEST_RUN;
}

// On Odoo: the mapping goes into a document of the run's own, noted before each write.
class OdooPutBack : public SettingsPutBack {
public:
    OdooPutBack(std::shared_ptr<vuvidevur::core::ErpBackend> backend, kestro_erp_odoo::OdooBackend& odoo,
                const std::string& name, const std::string& loginFile)
        : backend_(std::move(backend)), odoo_(odoo), folder_(*RunFolder::open(settingsNotesFolder(loginFile), true)) {
        id_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        lock_ = lockOf(folder_, id_);
        if (!lock_->tryLock(0))
            throw std::runtime_error("the note of the company settings cannot be locked: " + folder_.path(id_ + NOTE_LOCK_SUFFIX).string());
        const auto [server, database] = whereOf(odoo_);
        note_ = Note{server, database, name, markerOf(id_), {}, std::nullopt, identityOf(odoo_)};
        writeNote(folder_, id_, note_);
        odoo_.write_settings_apart(
            name, note_.marker,
            [this](const std::string& content) {
                // On disk before it is sent: a run that dies after sending leaves what it sent noted.
                note_.written.push_back(content);
                writeNote(folder_, id_, note_);
            },
            [this](int id) {
                note_.made = id;
                writeNote(folder_, id_, note_);
            });
        apart_ = true;
    }

    ~OdooPutBack() override {
        if (apart_) odoo_.end_settings_apart(note_.name);
    }

    std::optional<NotPutBack> putBack(bool) override {
        odoo_.end_settings_apart(note_.name);
        apart_ = false;
        if (note_.written.empty()) {
            forget();
            return std::nullopt;
        }
        // A failure leaves the note for a later run, its lock let go.
        const auto outcome = odoo_.remove_settings_apart(note_.name, note_.marker, note_.written);
        if (noteDone(note_, outcome, std::chrono::system_clock::duration::zero())) {
            forget();
        } else {
            LK_LOG_TO(putBackLog(), common::logging::WARNING,
                      "The mapping the run sent to the company settings " + note_.name +
                          ".json is not on the server (yet): its note stays for a later run to remove it.");
        }
        return outcomeOf(note_.name, outcome);
    }

private:
    void forget() {
        folder_.remove(id_ + NOTE);
        lock_->unlock();
    }

    std::shared_ptr<vuvidevur::core::ErpBackend> backend_;  // kept alive for the put back
    kestro_erp_odoo::OdooBackend& odoo_;
    RunFolder folder_;
    std::string id_;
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
    std::optional<NotPutBack> putBack(bool saved) override {
        if (saved) client_.save_mapping(values_);
        return std::nullopt;
    }

private:
    Larkspan& client_;
    Value values_;
};

// How long ago the note was last written.
std::chrono::system_clock::duration ageOf(const RunFolder& folder, const std::string& name) {
    std::error_code ec;
    const auto written = fs::last_write_time(folder.path(name), ec);
    if (ec) return std::chrono::system_clock::duration::zero();
    return fs::file_time_type::clock::now() - written;
}

// The notes runs that died left in the folder: each run's document removed by the rule, the
// note let go once it is done with.
void putBackNotes(const RunFolder& folder, kestro_erp_odoo::OdooBackend& odoo, std::vector<NotPutBack>& notPutBack) {
    const auto where = whereOf(odoo);
    std::optional<std::optional<std::string>> identity;  // the database's, once a note asks it
    for (const auto& file : folder.names()) {
        const auto id = noteId(file);
        if (!id) continue;
        const auto lock = lockOf(folder, *id);
        if (!lock->tryLock(0)) continue;  // its run is still going
        std::optional<Note> note;
        try {
            const auto text = folder.read(file, NOTE_CAP);
            if (!text) continue;
            note = Note::fromValue(Value::parse(*text, nullptr, false));
        } catch (const RunFolderRefused& refused) {
            LK_LOG_TO(putBackLog(), common::logging::WARNING, std::string("A note of a validation run is refused (") + refused.what() + "): removed");
            folder.remove(file);
            continue;
        }
        if (!note || note->marker != markerOf(*id)) {
            LK_LOG_TO(putBackLog(), common::logging::WARNING,
                      "The note " + folder.path(file).string() + " of a validation run is not readable" +
                          (note ? std::string(", or names another document than its run's") : std::string()) + ": removed");
            folder.remove(file);
            continue;
        }
        // Another database's is put back by a run that logs in there, by whatever address.
        if (!sameDatabase(*note, where, identity, odoo)) continue;
        try {
            const auto outcome = odoo.remove_settings_apart(note->name, note->marker, note->written);
            if (noteDone(*note, outcome, ageOf(folder, file))) folder.remove(file);
            if (!outcome.removed.empty())
                LK_LOG_TO(putBackLog(), common::logging::WARNING,
                          "The mapping a validation run that ended early left in the company settings " + note->name +
                              ".json was put back.");
            if (auto left = outcomeOf(note->name, outcome)) notPutBack.push_back(std::move(*left));
        } catch (const std::exception& error) {
            notPutBack.push_back(NotPutBack{error.what(), {}});
        }
    }
}

}  // namespace

std::string settingsNotesFolder(const std::string& loginFile) { return loginFile + ".validation-settings"; }

SettingsPutBack::~SettingsPutBack() = default;

std::unique_ptr<SettingsPutBack> SettingsPutBack::begin(Larkspan& client, const std::string& loginFile) {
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
        return std::make_unique<OdooPutBack>(backend, *odoo, name, loginFile);
    return std::make_unique<ValuesPutBack>(client);
}

std::vector<NotPutBack> putBackDeadRuns(Larkspan& client, const std::string& loginFile) {
    std::vector<NotPutBack> notPutBack;
    auto backend = client.erp_backend();
    auto* odoo = dynamic_cast<kestro_erp_odoo::OdooBackend*>(backend.get());
    if (!odoo) return notPutBack;
    try {
        if (const auto folder = RunFolder::open(settingsNotesFolder(loginFile), /*make=*/false))
            putBackNotes(*folder, *odoo, notPutBack);
    } catch (const RunFolderRefused& refused) {
        notPutBack.push_back(NotPutBack{std::string(refused.what()) + " (the notes of earlier runs are not read)", {}});
    } catch (const std::exception& error) {
        notPutBack.push_back(NotPutBack{error.what(), {}});
    }
    // The documents of runs from other homes, which left no note here.
    const std::string name = *client.server_settings_name();
    try {
        const auto outcome = odoo->remove_stale_settings_apart(name, LONGEST_RUN);
        if (!outcome.removed.empty())
            LK_LOG_TO(putBackLog(), common::logging::WARNING,
                      "The mapping " + std::to_string(outcome.removed.size()) + " validation run(s) elsewhere left in the company settings " +
                          name + ".json more than " + std::to_string(LONGEST_RUN.count()) + " hours ago was removed.");
        if (auto left = outcomeOf(name, outcome)) notPutBack.push_back(std::move(*left));
    } catch (const std::exception& error) {
        notPutBack.push_back(NotPutBack{error.what(), {}});
    }
    return notPutBack;
}

}  // namespace kestro_app_larkspan::validation_mode
