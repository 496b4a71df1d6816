#pragma once
// The client's one connection to the ERP server: the connection values, one transport
// (JSON-RPC or XML-RPC, plain or secure), the logged-in user with the user context that travels
// with every model call, the user's companies and the active one, the server's clock offset,
// the model calls with their caches, record look-ups and a web session on the server's routes.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/http_session.h"
#include "tabulo/rpc/transport.h"

namespace tabulo::rpc {

// The connection values, in the order the login dialog and the backend hand them over.
struct ConnectionValues {
    std::string connectionType;
    std::string userName;
    std::string userPassword;
    std::string databaseName;
    common::Value xmlrpcPort = 8069;  // a number or its text
    std::string scheme = "http";
    std::string xmlrpcServerIP = "127.0.0.1";
};

// The file parts of a web request: field name to file.
using HttpFiles = std::vector<std::pair<std::string, HttpFilePart>>;
using HttpPairs = std::vector<std::pair<std::string, std::string>>;

// What a web request sends: form fields, or a body sent as it is with its content type.
struct HttpData {
    HttpData() = default;
    HttpData(HttpPairs fields) : form(std::move(fields)) {}
    HttpData(std::initializer_list<std::pair<std::string, std::string>> fields) : form(fields) {}
    static HttpData raw(std::string content, std::string contentType) {
        HttpData data;
        data.body = std::move(content);
        data.contentType = std::move(contentType);
        return data;
    }

    HttpPairs form;
    std::optional<std::string> body;
    std::string contentType;
};

class RpcConnection {
public:
    RpcConnection();
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // ---- settings for the transports made from now on ----
    Timeouts timeouts;
    HttpOptions httpOptions;

    // ---- connection state ----
    std::vector<std::string> availableConnTypes{"jsonrpc", "secure-jsonrpc", "xmlrpc", "secure-xmlrpc"};
    bool useInterface = true;
    // The name of the field that holds a record's id in the database it came from.
    std::string db_from_field;

    // Stores the values and makes the transport of the type; throws std::invalid_argument
    // "Missing value connectionType for initConnection function" for an unknown type.
    void initConnection(const ConnectionValues& values);
    // Readies a transport for calls that need no user (made from `values` when none is held).
    bool loginNoUser(const ConnectionValues& values);
    common::Value listDb();
    void logout();
    // The server's major version; throws std::logic_error without a transport.
    int serverVersion() const;
    // The address logged-in calls go to; throws std::logic_error without a transport.
    std::string url() const;
    // "<scheme>://<host>:<port>"; "https" for a secure connection type, which connects over
    // HTTPS whatever the scheme: the web routes built on this address (uploads, downloads) then
    // go where the calls go, never in the clear beside a secure connection.
    std::string getCleanServer() const;
    // userName, userPassword, databaseName, xmlrpcPort, scheme, xmlrpcServerIP, connectionType.
    common::Value getLoginInfos() const;
    void clearCache();
    // "UID: <login> DB: <database> URL <host>"
    std::string toString() const;

    // The connection values, each a copy: another thread may log in again meanwhile.
    std::string connectionType() const { return values().connectionType; }
    std::string userName() const { return values().userName; }
    std::string databaseName() const { return values().databaseName; }
    std::string userPassword() const { return values().userPassword; }
    common::Value xmlrpcPort() const { return values().xmlrpcPort; }
    std::string scheme() const { return values().scheme; }
    std::string xmlrpcServerIP() const { return values().xmlrpcServerIP; }
    ConnectionValues values() const;
    // The current transport (none before the first connection and after logout).
    std::shared_ptr<OdooTransport> sockInstance() const;

    // ---- login, user context, companies, clock ----
    // While it runs, model calls of other threads fail with "Not logged in" instead of meeting
    // a transport whose login is under way; the logging-in thread's own calls go through.
    bool loginWithUser(const ConnectionValues& values);
    // Why the last login failed (the transport's error), null when it did not fail that way.
    std::exception_ptr lastLoginError() const;
    // The words for the last login when the server said its database does not exist (Odoo
    // answers that with an error, not with a refusal); none for any other outcome.
    std::optional<std::string> lastLoginMissingDatabase() const;
    common::Value userId() const;
    bool userLogged() const;
    std::optional<int64_t> companyId() const;
    std::string companyName() const;
    bool isMultiCompany() const;
    common::Value userCompanies() const;
    std::optional<int64_t> userDefaultCompanyId() const;
    // The ids of the logged user's groups, those they imply included, as the login read them
    // with the user's companies; none when the server did not let the user read them.
    std::optional<std::vector<int64_t>> userGroupIds() const;
    // The field of a user's groups with the groups they imply, by server version: "groups_id"
    // up to Odoo 18 (which writes the implied groups into it), "all_group_ids" from Odoo 19.
    static std::string userGroupsField(int serverVersion);
    // `company` an id (integer) or a name (text); throws ValueError.
    int64_t getCompanyId(const common::Value& company) const;
    int64_t updateCompany(const common::Value& company);
    bool computeUserLanguage();
    void computeUserCompanies();
    common::Value loadUserCompanies();
    // Measures the clock offset with a request of its own (a login takes it from its version
    // answer instead).
    std::chrono::seconds computeDeltaTime();
    std::chrono::seconds deltaTime() const;

    // The user context: a copy, and the application's own keys.
    common::Value contextUser() const;
    void setContextValue(const std::string& key, const common::Value& value);
    void removeContextValue(const std::string& key);

    // ---- model calls ----
    // The positional values are taken by value: a call's own list is moved in, not copied.
    common::Value callCustomMethod(const std::string& odooObj, const std::string& functionName,
                                   common::Value parameters = common::Value::array(),
                                   const common::Value& kwargParameters = common::Value::object(),
                                   const common::Value& context = common::Value::object(),
                                   bool forceHideInterface = false, bool forceRaise_error = false);
    common::Value search(const std::string& obj, const common::Value& filterList, const common::Value& limit = false,
                         const common::Value& offset = false, const common::Value& context = common::Value::object());
    common::Value read(const std::string& obj, const common::Value& fields, const common::Value& ids,
                       const common::Value& context = common::Value::object(), const common::Value& limit = false,
                       const std::string& load = "_classic_read");
    common::Value readCached(const std::string& obj, const common::Value& fields, const common::Value& ids,
                             const common::Value& context = common::Value::object(),
                             const common::Value& limit = false, const std::string& load = "_classic_read");
    common::Value readSearch(const std::string& obj, const common::Value& fields,
                             const common::Value& filterList = common::Value::array(),
                             const common::Value& order = false, const common::Value& context = common::Value::object());
    common::Value write(const std::string& obj, const common::Value& values, const common::Value& idsToWrite,
                        const common::Value& context = common::Value::object());
    common::Value writeSearch(const std::string& obj, const common::Value& values, const common::Value& filterList,
                              const common::Value& context = common::Value::object());
    common::Value delete_(const std::string& obj, const common::Value& idsToUnlink,
                          const common::Value& context = common::Value::object());
    common::Value deleteSearch(const std::string& obj, const common::Value& filterList,
                               const common::Value& context = common::Value::object());
    common::Value searchCount(const std::string& obj, const common::Value& filterList,
                              const common::Value& context = common::Value::object());
    common::Value create(const std::string& obj, const common::Value& values,
                         const common::Value& context = common::Value::object());
    common::Value fieldsGet(const std::string& obj, const common::Value& attributesToRead = nullptr,
                            const common::Value& context = common::Value::object());
    std::string activeLanguage() const;
    common::Value defaultGet(const std::string& obj, const common::Value& fieldsToRead = common::Value::array(),
                             const common::Value& context = common::Value::object());
    common::Value fieldsViewGet(const std::string& obj, const common::Value& view_id, const std::string& view_type,
                                const common::Value& context = common::Value::object());
    common::Value on_change(const std::string& obj, const common::Value& activeIds, const common::Value& allVals,
                            const common::Value& fieldName, const common::Value& allOnchanges,
                            const common::Value& context = common::Value::object());
    common::Value onchange(const std::string& obj, const common::Value& activeIds, const common::Value& values,
                           const common::Value& fieldNames, const common::Value& fieldsSpec,
                           const common::Value& context = common::Value::object());
    void action_archive(const std::string& obj, const common::Value& obj_id);
    common::Value isActive(const std::string& obj, const common::Value& obj_id);
    // Kept for older callers; they change no behaviour of any call.
    void EnableException();
    void DisableException();
    void setXmlRpcError(bool value = false);

    // ---- record look-ups ----
    common::Value cacheSearch(const std::string& objName, const common::Value& condition = common::Value::array(),
                              const common::Value& limit = false, const common::Value& offset = false,
                              const common::Value& context = common::Value::object());
    common::Value cacheSearchCreate(const std::string& objName, const common::Value& objVals,
                                    const common::Value& condition,
                                    const common::Value& context = common::Value::object(), bool overWrite = false,
                                    bool only_get = false);
    common::Value searchObjectFromOldId(const std::string& objName, int64_t OldID);
    common::Value writeOrCreateObject(const std::string& objName, const common::Value& attributes,
                                      const common::Value& cleanAttributes = common::Value::array(),
                                      const common::Value& mapAttributes = common::Value::object(),
                                      const common::Value& context = common::Value::object());

    // ---- web session ----
    void loadSessionId();
    std::string getSessionId(bool reload = false);
    std::optional<std::string> sessionId() const;
    // `data`: form fields, or a raw body with its content type (which replaces a
    // "Content-Type" among `headers`). A raw body goes without `files`.
    HttpResponse http_post(const std::string& url, const HttpPairs& param = {}, const HttpFiles& files = {},
                           const HttpPairs& headers = {}, const HttpData& data = {});
    HttpResponse http_get(const std::string& url, const HttpPairs& param = {}, const HttpPairs& headers = {},
                          const HttpData& data = {});

private:
    common::Value callContext(const common::Value& context) const;
    std::shared_ptr<OdooTransport> requireTransport() const;
    // The transport for a call; "Not logged in" when there is none.
    std::shared_ptr<OdooTransport> callTransport(const std::string& model, const std::string& method) const;
    static bool secureType(const ConnectionValues& values);
    // Sets deltaTime from what `measure` saw of the two clocks, with the log lines of
    // computeDeltaTime; a failure of `measure` or a missing or unreadable "Date" leaves zero.
    std::chrono::seconds keepDeltaTime(const std::function<DatedAnswer()>& measure);
    HttpSession& webSession();

    ConnectionValues values_{"", "", "", "", "", "", ""};
    mutable std::mutex stateMutex_;  // connection values, transport, user context and login state
    std::mutex loginMutex_;          // one login with a user at a time
    std::optional<std::thread::id> loginThread_;  // the thread of the login under way
    std::shared_ptr<OdooTransport> transport_;
    common::Value contextUser_ = common::Value::object();
    common::Value userId_ = nullptr;
    common::Value userCompanies_ = common::Value::array();
    std::optional<int64_t> userDefaultCompanyId_;
    std::optional<std::vector<int64_t>> userGroupIds_;
    std::chrono::seconds deltaTime_{0};
    std::optional<std::string> _session_id;

    using FieldsKey = std::tuple<std::string, std::optional<std::vector<std::string>>, std::string>;
    mutable std::mutex cacheMutex_;
    std::map<FieldsKey, common::Value> _cache_fields_get;
    std::map<std::string, std::map<int64_t, common::Value>> _cache_read;
    std::map<std::string, common::Value> _cache_search_condition;
    std::map<std::string, std::map<int64_t, int64_t>> _cache_search;

    std::mutex webMutex_;
    std::unique_ptr<PerThreadSessions> web_;
    bool webSecure_ = false;
};

// The clock offset from the two readings of this computer's clock around a request and the
// server's "Date": (server + 0.5 s) less the middle of the call, rounded half to even.
std::chrono::seconds clockOffset(std::chrono::system_clock::time_point before,
                                 std::chrono::system_clock::time_point after,
                                 std::chrono::system_clock::time_point serverDate);
// An Internet date and time ("Sun, 06 Nov 1994 08:49:37 GMT", numeric zones, two-digit years);
// none when the text is not one.
std::optional<std::chrono::system_clock::time_point> parseHttpDate(const std::string& text);

}  // namespace tabulo::rpc
