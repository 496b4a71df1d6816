/*
 * Replaces the stored content of Odoo attachments by copying files over their place in the file
 * store; the database is asked only where that place is. import_attachment opens one connection
 * and one transaction for the whole list, then takes the entries in order: find the row, make sure
 * it is the sole match, make sure no other row shares its stored file, copy. The first failure
 * throws and ends the run. Entries copied before it stay replaced, since the rollback undoes no
 * file.
 */
#include "kestrova/odoo/utils.h"

#include <libpq-fe.h>

#include <filesystem>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"

namespace kestrova::odoo {

namespace fs = std::filesystem;

namespace {

// Owns the connection through every throw. PQfinish is due even when connecting failed, and
// PQclear accepts the null result PQexec may then give. Don't copy it: both copies would finish
// the same conn.
struct Connection {
    PGconn* conn = nullptr;
    ~Connection() {
        if (conn) {
            PQclear(PQexec(conn, "ROLLBACK"));
            PQfinish(conn);
        }
    }
};

// Owns one PGresult. text() copies the value, so the string outlives the result; an SQL null reads
// as "", so ask null() first where the difference matters.
struct Result {
    PGresult* result = nullptr;
    ~Result() { PQclear(result); }
    int rows() const { return PQntuples(result); }
    bool null(int row, int column) const { return PQgetisnull(result, row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(result, row, column); }
};

// libpq ends its messages with a line break, which would split the thrown text.
std::string trimmed(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Runs one statement with its parameters bound; throws the server's message on failure.
std::unique_ptr<Result> query(PGconn* conn, const char* statement, const std::vector<std::string>& parameters) {
    // These pointers borrow from `parameters`, which must stay unchanged until PQexecParams
    // returns.
    std::vector<const char*> values;
    for (const auto& p : parameters) values.push_back(p.c_str());
    auto result = std::make_unique<Result>();
    // No types are given, so the server infers them, helped by casts such as $1::integer. Values
    // travel as text both ways.
    result->result = PQexecParams(conn, statement, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0);
    // A null result reads as a fatal error here, so it throws too. A SELECT without rows is still
    // PGRES_TUPLES_OK.
    const auto status = PQresultStatus(result->result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error("The attachment query failed: " + trimmed(PQerrorMessage(conn)));
    return result;
}

// The stored file's place in the file store; refuses a path that would lead out of it.
fs::path storedFile(const fs::path& store, const std::string& storeName, const std::string& id) {
    // Joining an absolute name with operator/ would drop `store` altogether. On Windows "D:x"
    // counts as relative, hence the separate root name test.
    const fs::path relative(storeName);
    bool inside = !storeName.empty() && relative.is_relative() && !relative.has_root_name();
    // Whole components are compared: "ab/../../x" is refused, "ab/..cd" passes.
    for (const auto& part : relative)
        if (part == "..") inside = false;
    if (!inside)
        throw std::runtime_error("The stored file " + common::pycompat::repr(storeName) + " of attachment " + id +
                                 " does not lie in the file store");
    return store / relative;
}

}  // namespace

std::string attachmentFileStore(const std::string& db_name) {
    return (fs::path(filesystem::getUserHomeDir()) / ".local" / "share" / "Odoo" / "filestore" / db_name).string();
}

void import_attachment(const std::string& db_name, const std::string& db_user, const std::string& db_password,
                       const std::vector<AttachmentPath>& attachment_paths, const std::string& db_host, int db_port) {
    const fs::path store = attachmentFileStore(db_name);
    const std::string port = db_port > 0 ? std::to_string(db_port) : std::string();
    // With db_port 0 or below, the null in the port's slot ends the list early and libpq picks its
    // default port.
    const char* keys[] = {"host", "dbname", "user", "password", port.empty() ? nullptr : "port", nullptr};
    const char* values[] = {db_host.c_str(), db_name.c_str(), db_user.c_str(), db_password.c_str(),
                            port.empty() ? nullptr : port.c_str(), nullptr};
    Connection connection;
    // The final 0 keeps libpq from expanding db_name as a connection string.
    connection.conn = PQconnectdbParams(keys, values, 0);
    if (!connection.conn || PQstatus(connection.conn) != CONNECTION_OK)
        throw std::runtime_error("Cannot connect to the database " + common::pycompat::repr(db_name) + ": " +
                                 trimmed(connection.conn ? PQerrorMessage(connection.conn) : "out of memory"));
    // The database is only read, and the transaction makes sure of it.
    query(connection.conn, "BEGIN TRANSACTION READ ONLY", {});

    for (const auto& entry : attachment_paths) {
        std::unique_ptr<Result> rows;
        std::string named;
        if (const auto* id = std::get_if<std::int64_t>(&entry.attachment)) {
            named = "id " + std::to_string(*id);
            rows = query(connection.conn, "SELECT id, store_fname FROM ir_attachment WHERE id = $1::integer",
                            {std::to_string(*id)});
        } else {
            // Without an id or a name, the file's own name is searched: "/tmp/plan.pdf" looks for
            // "plan.pdf".
            const std::string name = std::holds_alternative<std::string>(entry.attachment)
                                         ? std::get<std::string>(entry.attachment)
                                         : fs::path(entry.path).filename().string();
            named = "name " + common::pycompat::repr(name);
            rows = query(connection.conn, "SELECT id, store_fname FROM ir_attachment WHERE name = $1 ORDER BY id",
                            {name});
        }
        // An entry that matches no attachment is skipped without an error.
        if (rows->rows() == 0) continue;
        // One attachment, known by its identity (asked for by issue 13): by name alone one file
        // went over every revision of the document, each revision's stored content lost.
        if (rows->rows() > 1) {
            std::string ids;
            for (int r = 0; r < rows->rows(); ++r) ids += (r ? ", " : "") + rows->text(r, 0);
            throw std::runtime_error("Several attachments carry the " + named + " (ids " + ids +
                                     "): name the one to replace by its id");
        }
        const std::string id = rows->text(0, 0);
        if (rows->null(0, 1))
            throw std::runtime_error("Attachment " + id + " keeps its content in the database, not in the file store");
        const std::string storeName = rows->text(0, 1);
        // A stored file other attachments share is their content too: replaced, it changes them.
        const auto sharing = query(connection.conn,
                                      "SELECT count(*) FROM ir_attachment WHERE store_fname = $1 AND id <> $2::integer",
                                      {storeName, id});
        // The count arrives as text, and the query leaves out the attachment itself, so "0" means
        // it is the sole user.
        if (sharing->text(0, 0) != "0")
            throw std::runtime_error("The stored file " + common::pycompat::repr(storeName) + " of attachment " + id +
                                     " is also the content of " + sharing->text(0, 0) +
                                     " other attachments: replacing it would change them too");
        const fs::path destination = storedFile(store, storeName, id);
        // copy_file creates no folders: for "ab/abcd", "ab" must exist first.
        fs::create_directories(destination.parent_path());
        fs::copy_file(entry.path, destination, fs::copy_options::overwrite_existing);
    }
}

}  // namespace kestrova::odoo
