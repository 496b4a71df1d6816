#pragma once
// The ERP's text forms of dates, times and date-times (strftime/strptime directives: zero
// padded, 24-hour clock, no zone, no fraction; the ERP keeps date-times in UTC), and the
// attachment import: a developer's tool run by hand on the machine that holds the ERP's file
// store, which puts local files in place of the stored content of existing attachments.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::odoo {

inline const std::string DEFAULT_SERVER_DATE_FORMAT = "%Y-%m-%d";
inline const std::string DEFAULT_SERVER_TIME_FORMAT = "%H:%M:%S";
inline const std::string DEFAULT_SERVER_DATETIME_FORMAT = DEFAULT_SERVER_DATE_FORMAT + " " + DEFAULT_SERVER_TIME_FORMAT;

// A file to import: the file alone (the attachment named after its last level), with the
// attachment's name, or with the attachment's id.
struct AttachmentPath {
    std::string path;
    std::variant<std::monostate, std::string, std::int64_t> attachment;
    AttachmentPath(std::string p) : path(std::move(p)) {}  // NOLINT: a path converts
    AttachmentPath(const char* p) : path(p) {}              // NOLINT
    AttachmentPath(std::string p, std::string name) : path(std::move(p)), attachment(std::move(name)) {}
    AttachmentPath(std::string p, std::int64_t id) : path(std::move(p)), attachment(id) {}
};

// The file store of a database: ~/.local/share/Odoo/filestore/<db_name>.
std::string attachmentFileStore(const std::string& db_name);

// For each entry, in order: finds the one attachment it names in the database's
// "ir_attachment" table (by id, or by a name exactly one attachment carries; parameters are
// bound, never spliced into the statement), and copies the file over the attachment's stored
// file in the file store, making its folder when missing. A name no attachment carries is
// passed over. A name several attachments carry (the revisions of one document), a stored
// file other attachments share, or a stored path that would lead out of the file store stops
// the call with an error, as does any failure of the connection or of a file; what was copied
// before stays. The database is only read. `db_port` 0 is the client's default port (another
// serves a private server on a port of its own, as the tests start one).
void import_attachment(const std::string& db_name, const std::string& db_user, const std::string& db_password,
                       const std::vector<AttachmentPath>& attachment_paths, const std::string& db_host = "localhost",
                       int db_port = 0);

}  // namespace kestrova::odoo
