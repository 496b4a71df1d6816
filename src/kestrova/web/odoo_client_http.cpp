#include "kestrova/web/odoo_client_http.h"

#include <filesystem>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/pyutils/error_repr.h"
#include "kestrova/web/page_token.h"
#include "kestrova/web/private_files.h"

namespace kestrova::web {

namespace {

common::Value orFalse(const std::optional<std::string>& value) {
    return value ? common::Value(*value) : common::Value(false);
}

std::string plain(const common::Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return value.dump();
}

}  // namespace

OdooClientHttp::OdooClientHttp(std::string base_url, std::optional<std::string> database,
                               std::optional<std::string> user, std::optional<std::string> password, bool autenticate)
    : _base_url(std::move(base_url)), _database(std::move(database)), _user(std::move(user)), _password(std::move(password)) {
    if (autenticate) _autenticate();
}

bool OdooClientHttp::login(const std::optional<std::string>& database, const std::optional<std::string>& user,
                           const std::optional<std::string>& password) {
    _database = database;
    _user = user;
    _password = password;
    _autenticate();
    return is_autenticated();
}

void OdooClientHttp::_autenticate() {
    Request request;
    request.method = "POST";
    request.url = _base_url + "/web/session/authenticate";
    request.headers = {{"Content-Type", "application/json"}};
    request.cookies = false;
    request.timeouts = timeouts;
    common::Value body = common::Value::object();
    body["jsonrpc"] = "2.0";
    body["params"] = {{"db", orFalse(_database)}, {"login", orFalse(_user)}, {"password", orFalse(_password)}};
    request.body = body.dump();
    Session session;
    const Response answer = session.send(request);  // a transport failure leaves the fields as they were

    // Whatever the answer, the session held before it is over: a refused login never answers
    // true on an earlier session.
    _session_id.reset();
    bool failed = answer.status >= 400;
    if (!failed) {
        std::string cookies;
        for (const auto& [name, value] : answer.headers)
            if (filesystem::paths::comparisonKey(name) == "set-cookie") cookies += (cookies.empty() ? "" : ", ") + value;
        const auto at = cookies.find("session_id=");
        if (at == std::string::npos) {
            failed = true;
        } else {
            const auto start = at + std::string("session_id=").size();
            _session_id = cookies.substr(start, cookies.find(';', start) - start);
            try {
                const common::Value json = common::Value::parse(answer.body);
                const common::Value result = json.value("result", common::Value::object());
                const common::Value info = result.is_object() ? result.value("server_version_info", common::Value::array())
                                                              : common::Value::array();
                if (!info.is_array() || info.empty() || !info[0].is_number_integer()) throw std::runtime_error("no version");
                _odoo_version = info[0].get<int>();
            } catch (const std::exception&) {
                failed = true;
            }
        }
    }
    if (failed) LK_ERROR("Unable to autenticate");
    const common::Value json = common::Value::parse(answer.body);  // a body that is not JSON is raised
    const common::Value error = json.is_object() ? json.value("error", common::Value::object()) : common::Value::object();
    if (!error.empty() && !error.is_null()) {
        LK_ERROR(error.is_object() ? plain(error.value("message", common::Value(""))) : plain(error));
        std::string debug;
        if (error.is_object() && error.contains("data") && error["data"].is_object() && error["data"].contains("debug"))
            debug = plain(error["data"]["debug"]);
        size_t start = 0;
        for (;;) {
            const auto end = debug.find('\n', start);
            LK_ERROR(debug.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        _session_id.reset();
    }
}

HeaderList OdooClientHttp::get_cookie_header() const {
    if (!_session_id) throw std::logic_error("No session: log in first");
    return {{"Cookie", "session_id=" + *_session_id}};
}

std::string OdooClientHttp::download_attachment(const common::Value& attachment_id, const std::string& local_filename) {
    // The session goes in the cookie only, not as the address's csrf_token: addresses are kept
    // in proxy and server logs, where the session would let whoever reads them act as the user.
    const std::string url = _base_url + "/web/content?mimetype=application%2Foctet-stream&model=ir.attachment&id=" +
                            plain(attachment_id) + "&field=datas";
    const auto started = std::chrono::steady_clock::now();
    LK_INFO("download url " + url);
    LK_INFO("download file " + local_filename);
    Request request;
    request.url = url;
    request.headers = get_cookie_header();
    request.cookies = false;
    request.timeouts = timeouts;
    Session session;
    PrivateFileWriter writer(local_filename);
    long status = 0;
    HeaderList headers;
    const Response answer = session.stream(request, BodySink{[&](long s, const HeaderList& h) {
                                                                 status = s;
                                                                 headers = h;
                                                                 return s < 400;
                                                             },
                                                             [&](std::string_view chunk) { writer.write(chunk); }});
    raiseForStatus(status ? status : answer.status, headers, "", url);
    writer.commit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    LK_INFO(local_filename + " done in " + common::pycompat::floatRepr(seconds));
    return local_filename;
}

void OdooClientHttp::upload_attachment(const std::string& file_from, const common::Value& ref_model,
                                       const common::Value& ref_id) {
    Request request;
    request.method = "POST";
    request.url = _base_url + "/web/binary/upload_attachment";
    request.cookies = false;
    request.timeouts = timeouts;
    // Odoo's web routes want the CSRF token of the session's web page with a POST (the session
    // id is refused: "Session expired (invalid CSRF token)").
    const std::optional<std::string> token = _session_id ? _page_csrf_token() : std::nullopt;
    request.form = {{"model", plain(ref_model)}, {"id", plain(ref_id)}, {"csrf_token", token ? *token : "False"}};
    request.files = {{"ufile", filesystem::paths::baseName(file_from), filesystem::readFileContent(file_from)}};
    // The upload is authenticated by the session cookie, as the download is.
    if (_session_id) request.headers = get_cookie_header();
    Session session;
    const Response answer = session.send(request);
    raiseForStatus(answer.status, answer.headers, answer.body, request.url);
}

std::optional<std::string> OdooClientHttp::_page_csrf_token() {
    Request request;
    request.url = _base_url + "/web/login";
    request.headers = get_cookie_header();
    request.cookies = false;
    request.timeouts = timeouts;
    Session session;
    const Response answer = session.send(request);
    raiseForStatus(answer.status, answer.headers, answer.body, request.url);
    const auto token = pageToken(answer.body);
    if (!token) LK_WARNING("The web page of the session holds no CSRF token: " + request.url);
    return token;
}

std::optional<std::chrono::system_clock::time_point> getServerTime(ServerCalls&) { return std::nullopt; }

std::chrono::microseconds getDeltaTime(ServerCalls& connectionObj) {
    try {
        const auto server = getServerTime(connectionObj);
        if (!server) throw std::runtime_error("the server's time is not known");
        return std::chrono::duration_cast<std::chrono::microseconds>(*server - std::chrono::system_clock::now());
    } catch (...) {
        LK_WARNING("Cannot compute delta time due to error " + pyutils::currentErrorRepr());
        return std::chrono::microseconds(0);
    }
}

std::string downloadCustomProcedure(ServerCalls& connectionObj, const std::string& doDir) {
    try {
        const common::Value answer = connectionObj.callCustomMethod("res.users", "getCustomProcedure",
                                                                    common::Value::array({connectionObj.userId()}));
        if (!answer.is_array() || answer.size() != 2) throw std::runtime_error("the answer is not a pair");
        const common::Value& name = answer[1];
        if (!common::pycompat::truthy(name)) return {};
        const std::string fileName = filesystem::paths::baseName(name.get<std::string>());
        // A file name from the server is a plain name: "..", a device name is refused.
        if (!filesystem::paths::isPlainFileName(fileName))
            throw std::runtime_error("the file name " + common::pycompat::repr(name.get<std::string>()) + " is not plain");
        const std::string folder = doDir.empty() ? filesystem::getTempDir() : doDir;
        const std::string path = (std::filesystem::path(folder) / fileName).string();
        if (!answer[0].is_string()) throw std::runtime_error("the content is not bytes");
        filesystem::unpackFile(answer[0].get<std::string>(), path);
        return path;
    } catch (...) {
        filesystem::logError("Unable to download CustomProcedure due to error " +
                                 pyutils::currentErrorRepr(),
                             "downloadCustomProcedure");
        return {};
    }
}

common::Value getDbUID(ServerCalls& connectionObj, const std::string& product_model) {
    try {
        if (connectionObj.serverVersion() >= 12)
            return connectionObj.callCustomMethod(product_model, "getUuid", common::Value::array());
        const auto ids = connectionObj.search("ir.config_parameter",
                                              common::Value::array({common::Value::array({"key", "=", "database.uuid"})}));
        if (ids.empty()) return nullptr;
        const common::Value rows = connectionObj.read("ir.config_parameter", {"value"}, ids);
        if (!rows.is_array() || rows.empty()) return nullptr;
        return rows[0].value("value", common::Value());
    } catch (...) {
        filesystem::logError("Unable to get database uid from server " + pyutils::currentErrorRepr(),
                             "dbUID");
        return nullptr;
    }
}

}  // namespace kestrova::web
