#pragma once
// A small client of the ERP's standard web routes, apart from the transfer session: it logs
// in with one JSON request to "/web/session/authenticate", keeps the session id the answer
// sets, and with it downloads the content of an attachment and uploads a file as an
// attachment of a record. Every request stands alone (no cookie store: the session id goes
// back as an explicit "Cookie" header, never in a URL) and has a time-out. The password is
// sent in the login request only and never logged.
//
// Beside it, lookups over the RPC connection (reached through ServerCalls, which the
// connection of the ERP-view library provides): the server clock offset, the user's custom
// procedure file and the database's unique id.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestrova/web/http.h"

namespace kestrova::web {

class OdooClientHttp {
public:
    explicit OdooClientHttp(std::string base_url, std::optional<std::string> database = std::nullopt,
                            std::optional<std::string> user = std::nullopt,
                            std::optional<std::string> password = std::nullopt, bool autenticate = false);

    // Stores the three values, authenticates again and answers is_autenticated.
    bool login(const std::optional<std::string>& database, const std::optional<std::string>& user,
               const std::optional<std::string>& password);
    bool is_autenticated() const { return _session_id.has_value(); }
    // {"Cookie": "session_id=<id>"}. Throws std::logic_error without a session.
    HeaderList get_cookie_header() const;
    // Writes the attachment's content into the file (replaced only once complete) and answers
    // its path. Throws HTTPError for an error status, the client's errors when unreachable.
    std::string download_attachment(const common::Value& attachment_id, const std::string& local_filename);
    // Sends the file as a new attachment of the record, with the CSRF token of the session's
    // web page. Throws as the download does.
    void upload_attachment(const std::string& file_from, const common::Value& ref_model = false,
                           const common::Value& ref_id = false);
    void _autenticate();
    // The CSRF token the session's web page ("/web/login") carries; none when it has none.
    std::optional<std::string> _page_csrf_token();

    std::string _base_url;
    std::optional<std::string> _database;
    std::optional<std::string> _user;
    std::optional<std::string> _password;
    std::optional<std::string> _session_id;
    std::optional<int> _odoo_version;
    Timeouts timeouts;
};

// The calls of the RPC connection these lookups need.
class ServerCalls {
public:
    virtual ~ServerCalls() = default;
    virtual common::Value callCustomMethod(const std::string& model, const std::string& method,
                                           const common::Value& parameters) = 0;
    virtual std::vector<long long> search(const std::string& model, const common::Value& domain) = 0;
    virtual common::Value read(const std::string& model, const std::vector<std::string>& fields,
                               const std::vector<long long>& ids) = 0;
    virtual int serverVersion() const = 0;
    virtual common::Value userId() const = 0;
};

// The server's current time: not read here, so none.
std::optional<std::chrono::system_clock::time_point> getServerTime(ServerCalls& connectionObj);
// The server clock less this computer's; zero (with a warning) when it cannot be computed,
// which, with no server time, is always.
std::chrono::microseconds getDeltaTime(ServerCalls& connectionObj);
// Writes the user's custom procedure file into `doDir` (the temporary folder when empty) and
// answers its path; the empty text when the server has none or on failure (logged).
std::string downloadCustomProcedure(ServerCalls& connectionObj, const std::string& doDir = "");
// The database's unique id, or null (failures logged).
common::Value getDbUID(ServerCalls& connectionObj, const std::string& product_model);

}  // namespace kestrova::web
