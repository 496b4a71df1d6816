#include "tabulo/rpc/connection.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/rpc_log.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"
#include "tabulo/utils_odoo_conn/log.h"

namespace tabulo::rpc {

using common::Value;
using common::pycompat::truthy;

namespace {

bool isUserId(const Value& v) { return v.is_number_integer() && v.get<int64_t>() != 0; }

Value idList(const Value& ids) {
    if (ids.is_number_integer()) return Value::array({ids});
    return ids;
}

// The ids a search answered, each a whole number; anything else is an answer of a shape the
// caller cannot use, named in a typed error.
const Value& searchedIds(const Value& ids, const std::string& model) {
    if (!ids.is_array())
        throw OdooRpcError("The server answered " + common::pycompat::repr(ids).substr(0, 200) +
                               " where a list of record ids belongs",
                           model, "search");
    for (const auto& id : ids)
        if (!id.is_number_integer())
            throw OdooRpcError("The server answered " + common::pycompat::repr(id).substr(0, 200) +
                                   " where a record id belongs",
                               model, "search");
    return ids;
}

std::optional<int64_t> firstAllowedCompany(const Value& context) {
    auto it = context.find("allowed_company_ids");
    if (it == context.end() || !it->is_array() || it->empty()) return std::nullopt;
    const Value& first = it->front();
    if (!first.is_number_integer()) return std::nullopt;
    return first.get<int64_t>();
}

}  // namespace

RpcConnection::RpcConnection() { clearCache(); }

RpcConnection::~RpcConnection() = default;

// ---------------------------------------------------------------- connection state

void RpcConnection::initConnection(const ConnectionValues& values) {
    std::shared_ptr<OdooTransport> previous = sockInstance();
    if (previous && previous->hasClose()) {
        try {
            previous->close();
        } catch (const std::exception& e) {
            detail::logLine("warning", "Unable to close the previous connection: " + detail::reprError(e),
                            "initConnection");
        }
    }
    {
        std::lock_guard lock(stateMutex_);
        values_ = values;
    }
    const std::string& type = values.connectionType;
    std::shared_ptr<OdooTransport> made;
    if (type == "xmlrpc" || type == "secure-xmlrpc") {
        made = std::make_shared<xml_rpc::XmlRpcConnection>(values.userName, values.userPassword, values.databaseName,
                                                           values.xmlrpcPort, values.scheme, values.xmlrpcServerIP,
                                                           type == "secure-xmlrpc", timeouts, httpOptions);
    } else if (type == "jsonrpc" || type == "secure-jsonrpc") {
        made = std::make_shared<json_rpc::JsonRpcConnection>(values.userName, values.userPassword,
                                                             values.databaseName, values.xmlrpcPort, values.scheme,
                                                             values.xmlrpcServerIP, type == "secure-jsonrpc",
                                                             timeouts, httpOptions);
    } else {
        throw std::invalid_argument("Missing value connectionType for initConnection function");
    }
    made->useInterface = useInterface;
    std::lock_guard lock(stateMutex_);
    transport_ = std::move(made);
}

bool RpcConnection::loginNoUser(const ConnectionValues& values) {
    if (!sockInstance()) initConnection(values);
    return sockInstance()->loginNoUser();
}

Value RpcConnection::listDb() { return requireTransport()->listDb(); }

void RpcConnection::logout() {
    std::lock_guard lock(stateMutex_);
    values_.userName.clear();
    values_.userPassword.clear();
    transport_.reset();
    userId_ = nullptr;
    contextUser_.erase("allowed_company_ids");
    userCompanies_ = Value::array();
    userDefaultCompanyId_.reset();
    userGroupIds_.reset();
    deltaTime_ = std::chrono::seconds(0);
    _session_id.reset();
}

std::shared_ptr<OdooTransport> RpcConnection::sockInstance() const {
    std::lock_guard lock(stateMutex_);
    return transport_;
}

std::shared_ptr<OdooTransport> RpcConnection::requireTransport() const {
    auto transport = sockInstance();
    if (!transport) throw std::logic_error("No connection to the server: connect or log in first");
    return transport;
}

std::shared_ptr<OdooTransport> RpcConnection::callTransport(const std::string& model, const std::string& method) const {
    std::lock_guard lock(stateMutex_);
    if (loginThread_ && *loginThread_ != std::this_thread::get_id())
        throw OdooConnectionError("Not logged in: a new login is under way", model, method);
    if (!transport_) throw OdooConnectionError("Not logged in", model, method);
    return transport_;
}

ConnectionValues RpcConnection::values() const {
    std::lock_guard lock(stateMutex_);
    return values_;
}

int RpcConnection::serverVersion() const { return requireTransport()->serverVersion.load(); }

std::string RpcConnection::url() const { return requireTransport()->urlYesLogin(); }

bool RpcConnection::secureType(const ConnectionValues& values) {
    return values.connectionType.rfind("secure-", 0) == 0;
}

std::string RpcConnection::getCleanServer() const {
    const ConnectionValues v = values();
    const std::string scheme = secureType(v) ? "https" : v.scheme;
    return scheme + "://" + v.xmlrpcServerIP + ":" + common::pycompat::str(v.xmlrpcPort);
}

Value RpcConnection::getLoginInfos() const {
    const ConnectionValues v = values();
    return Value::array({v.userName, v.userPassword, v.databaseName, v.xmlrpcPort, v.scheme, v.xmlrpcServerIP,
                         v.connectionType});
}

void RpcConnection::clearCache() {
    std::lock_guard lock(cacheMutex_);
    _cache_fields_get.clear();
    _cache_read.clear();
    _cache_search_condition.clear();
    _cache_search.clear();
}

std::string RpcConnection::toString() const {
    const ConnectionValues v = values();
    return "UID: " + v.userName + " DB: " + v.databaseName + " URL " + v.xmlrpcServerIP;
}

// ---------------------------------------------------------------- login

bool RpcConnection::loginWithUser(const ConnectionValues& values) {
    std::lock_guard loginLock(loginMutex_);
    {
        std::lock_guard lock(stateMutex_);
        loginThread_ = std::this_thread::get_id();
    }
    struct LoginEnds {
        RpcConnection& connection;
        ~LoginEnds() {
            std::lock_guard lock(connection.stateMutex_);
            connection.loginThread_.reset();
        }
    } loginEnds{*this};
    initConnection(values);
    {
        std::lock_guard lock(stateMutex_);
        contextUser_.erase("allowed_company_ids");
        userCompanies_ = Value::array();
        userDefaultCompanyId_.reset();
        userGroupIds_.reset();
        _session_id.reset();
    }
    // What was cached belongs to the previous login's server, database, user and rights.
    clearCache();
    auto transport = sockInstance();
    const bool result = transport->loginWithUser();
    {
        std::lock_guard lock(stateMutex_);
        userId_ = transport->userId;
    }
    if (result && isUserId(transport->userId)) {
        computeUserLanguage();
        computeUserCompanies();
        // The login's version answer carries the server's "Date": the offset is measured from
        // it, and only a transport that read no version asks the server again.
        if (const auto dated = transport->versionAnswerDate())
            keepDeltaTime([&dated] { return *dated; });
        else
            computeDeltaTime();
    }
    if (!result) {
        std::lock_guard lock(stateMutex_);
        userId_ = nullptr;
    }
    return result;
}

std::exception_ptr RpcConnection::lastLoginError() const {
    auto transport = sockInstance();
    return transport ? transport->last_exception : nullptr;
}

std::optional<std::string> RpcConnection::lastLoginMissingDatabase() const {
    const std::exception_ptr failure = lastLoginError();
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return missingDatabase(error, databaseName(), getCleanServer());
    } catch (...) {
    }
    return std::nullopt;
}

Value RpcConnection::userId() const {
    std::lock_guard lock(stateMutex_);
    return userId_;
}

bool RpcConnection::userLogged() const {
    std::lock_guard lock(stateMutex_);
    // A login whose password the server has refused on a call since counts as none: the commands
    // then log in again (the stored login, then the dialog). The connection's values stay, for
    // the dialog to show.
    return isUserId(userId_) && !(transport_ && transport_->credentialsRefused());
}

bool RpcConnection::computeUserLanguage() {
    if (!userLogged()) return false;
    Value answer;
    try {
        answer = callCustomMethod("res.users", "context_get");
    } catch (const OdooRpcError& e) {
        detail::logLine("warning", std::string("Unable to get user context: ") + e.what(), "computeUserLanguage");
        answer = nullptr;
    }
    if (!truthy(answer)) detail::logLine("warning", "Unable to get user context.", "computeUserLanguage");
    if (answer.is_object()) {
        std::lock_guard lock(stateMutex_);
        for (auto it = answer.begin(); it != answer.end(); ++it) contextUser_[it.key()] = it.value();
    }
    return true;
}

namespace {

// What the login reads of the user: the default company, the company rows, the groups.
struct UserCompaniesRead {
    std::optional<int64_t> defaultCompany;
    Value rows = Value::array();
    std::optional<std::vector<int64_t>> groups;
    bool groupsRead = false;
};

std::optional<std::vector<int64_t>> groupIdsOf(const Value& user, const std::string& field) {
    const auto found = user.find(field);
    if (found == user.end() || !found->is_array()) return std::nullopt;
    std::vector<int64_t> ids;
    for (const auto& id : *found)
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    return ids;
}

// A company row of the answer of `model`.`method` ({"id", "name"}); throws for one without an id.
Value companyRow(const Value& record, const char* model, const char* method) {
    const auto id = record.is_object() ? record.find("id") : record.end();
    if (id == record.end() || !id->is_number_integer())
        throw OdooRpcError("A company the server answered has no 'id'", model, method);
    return Value{{"id", *id}, {"name", record.value("name", Value(""))}};
}

}  // namespace

Value RpcConnection::loadUserCompanies() {
    const Value uid = userId();
    if (!isUserId(uid)) return Value::array();
    // The user's groups come with the same read (rights checks then ask the server nothing).
    const std::string groupsField = userGroupsField(serverVersion());
    UserCompaniesRead got;
    bool done = false;
    if (serverVersion() >= 17) {
        // One request from Odoo 17 on: the user with its companies' names read in the same call
        // (web_read), which answers the companies as the search below does, in their own order.
        // A server that refuses it is asked the old way.
        try {
            const Value spec{{"company_id", {{"fields", {{"display_name", Value::object()}}}}},
                             {"company_ids", {{"fields", {{"name", Value::object()}}}}},
                             {groupsField, Value::object()}};
            const Value users = callCustomMethod("res.users", "web_read", Value::array({Value::array({uid}), spec}),
                                                 Value::object(), Value::object(), false, true);
            if (!users.is_array()) throw OdooRpcError("The server's answer is not a list of users", "res.users", "web_read");
            if (users.empty()) return Value::array();
            const Value& user = users.front();
            if (auto c = user.find("company_id"); c != user.end() && c->is_object() && c->contains("id") &&
                                                  (*c)["id"].is_number_integer())
                got.defaultCompany = (*c)["id"].get<int64_t>();
            if (auto c = user.find("company_ids"); c != user.end() && c->is_array())
                for (const auto& company : *c) got.rows.push_back(companyRow(company, "res.users", "web_read"));
            got.groups = groupIdsOf(user, groupsField);
            got.groupsRead = true;
            done = true;
        } catch (const OdooServerError& e) {
            detail::logLine("debug", "The user and the companies are read apart: " + std::string(e.what()),
                            "loadUserCompanies");
        }
    }
    if (!done) {
        // The user (with the groups, unless the server refuses the user that field), then the
        // companies' names.
        Value users;
        got.groupsRead = true;
        try {
            users = read("res.users", Value::array({"company_id", "company_ids", groupsField}), uid);
        } catch (const OdooServerError& e) {
            detail::logLine("debug", "The user's groups are not readable: " + std::string(e.what()), "loadUserCompanies");
            got.groupsRead = false;
            users = read("res.users", Value::array({"company_id", "company_ids"}), uid);
        }
        if (!truthy(users) || !users.is_array()) return Value::array();
        const Value& user = users.front();
        if (got.groupsRead) got.groups = groupIdsOf(user, groupsField);
        if (auto c = user.find("company_id"); c != user.end() && c->is_array() && !c->empty() && c->front().is_number_integer())
            got.defaultCompany = c->front().get<int64_t>();
        {
            std::lock_guard lock(stateMutex_);
            userDefaultCompanyId_ = got.defaultCompany;
            if (got.groupsRead) userGroupIds_ = got.groups;
        }
        Value companyIds = Value::array();
        if (auto c = user.find("company_ids"); c != user.end() && c->is_array()) companyIds = *c;
        if (!companyIds.empty()) {
            const Value records = readSearch("res.company", Value::array({"name"}),
                                             Value::array({Value::array({"id", "in", companyIds})}));
            if (!records.is_array())
                throw OdooRpcError("The server's answer is not a list of companies", "res.company", "search_read");
            for (const auto& record : records) got.rows.push_back(companyRow(record, "res.company", "search_read"));
        }
    }
    std::lock_guard lock(stateMutex_);
    userDefaultCompanyId_ = got.defaultCompany;
    if (got.groupsRead) userGroupIds_ = std::move(got.groups);
    userCompanies_ = got.rows;
    return got.rows;
}

void RpcConnection::computeUserCompanies() {
    try {
        loadUserCompanies();
    } catch (const OdooRpcError& e) {
        detail::logLine("warning", std::string("Unable to get user companies: ") + e.what(), "computeUserCompanies");
        return;
    }
    std::lock_guard lock(stateMutex_);
    if (userDefaultCompanyId_) contextUser_["allowed_company_ids"] = Value::array({*userDefaultCompanyId_});
}

std::chrono::seconds clockOffset(std::chrono::system_clock::time_point before,
                                 std::chrono::system_clock::time_point after,
                                 std::chrono::system_clock::time_point serverDate) {
    using namespace std::chrono;
    const auto here = before + (after - before) / 2;
    const double difference = duration<double>(serverDate - here).count() + 0.5;
    return seconds(static_cast<long long>(common::pycompat::roundHalfEven(difference, 0)));
}

std::optional<std::chrono::system_clock::time_point> parseHttpDate(const std::string& text) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string s = text;
    // The day name is optional and says nothing the date does not.
    if (auto comma = s.find(','); comma != std::string::npos) s = s.substr(comma + 1);
    std::istringstream in(s);
    std::string dayText, monthText, yearText, timeText, zone;
    in >> dayText;
    if (auto dash = dayText.find('-'); dash != std::string::npos) {  // the obsolete 06-Nov-94 form
        const auto dash2 = dayText.find('-', dash + 1);
        if (dash2 == std::string::npos) return std::nullopt;
        monthText = dayText.substr(dash + 1, dash2 - dash - 1);
        yearText = dayText.substr(dash2 + 1);
        dayText = dayText.substr(0, dash);
    } else {
        in >> monthText >> yearText;
    }
    in >> timeText >> zone;
    if (dayText.empty() || monthText.size() < 3 || yearText.empty() || timeText.empty()) return std::nullopt;
    std::tm tm{};
    try {
        size_t used = 0;
        tm.tm_mday = std::stoi(dayText, &used);
        if (used != dayText.size()) return std::nullopt;
        int year = std::stoi(yearText, &used);
        if (used != yearText.size()) return std::nullopt;
        if (yearText.size() <= 2) year += year < 50 ? 2000 : 1900;
        tm.tm_year = year - 1900;
        int hour = 0, minute = 0, second = 0;
        char c1 = 0, c2 = 0;
        std::istringstream t(timeText);
        t >> hour >> c1 >> minute;
        if (!t.eof() && t.peek() == ':') t >> c2 >> second;
        if (!t || c1 != ':' || hour > 23 || minute > 59 || second > 60) return std::nullopt;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::string month = monthText.substr(0, 3);
    for (auto& ch : month) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (month == months[i]) tm.tm_mon = i;
    if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
    long offsetSeconds = 0;
    if (!zone.empty() && (zone[0] == '+' || zone[0] == '-') && zone.size() == 5) {
        const int hh = std::atoi(zone.substr(1, 2).c_str()), mm = std::atoi(zone.substr(3, 2).c_str());
        offsetSeconds = (zone[0] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
    } else {
        static const std::pair<const char*, int> named[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},
                                                            {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                                            {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
        bool known = zone.empty();
        for (const auto& [name, hours] : named)
            if (zone == name) {
                offsetSeconds = hours * 3600L;
                known = true;
            }
        if (!known) return std::nullopt;
    }
    const auto utc = static_cast<std::time_t>(kestrova::filesystem::detail::secondsFromUtc(tm) - offsetSeconds);
    return std::chrono::system_clock::from_time_t(utc);
}

std::chrono::seconds RpcConnection::computeDeltaTime() {
    return keepDeltaTime([this] {
        HttpRequest request;
        request.url = getCleanServer() + "/jsonrpc";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = R"({"jsonrpc": "2.0", "method": "call", "id": 0, "params": {"service": "common", "method": "version", "args": []}})";
        request.timeoutSeconds = timeouts.clock;
        DatedAnswer dated;
        dated.before = std::chrono::system_clock::now();
        const HttpResponse response = webSession().post(request);
        dated.after = std::chrono::system_clock::now();
        if (const std::string* date = response.header("Date")) dated.date = *date;
        return dated;
    });
}

std::chrono::seconds RpcConnection::keepDeltaTime(const std::function<DatedAnswer()>& measure) {
    {
        std::lock_guard lock(stateMutex_);
        deltaTime_ = std::chrono::seconds(0);
    }
    try {
        const DatedAnswer dated = measure();
        if (!dated.date) throw ResponseError("The server's answer has no Date header");
        const auto server = parseHttpDate(*dated.date);
        if (!server) throw ResponseError("The server's Date header is not a date: " + *dated.date);
        const auto offset = clockOffset(dated.before, dated.after, *server);
        {
            std::lock_guard lock(stateMutex_);
            deltaTime_ = offset;
        }
        detail::logLine("info", "Server clock less this PC clock: " + detail::timeSpanText(offset), "computeDeltaTime");
        return offset;
    } catch (const std::exception& e) {
        detail::logLine("warning", "Unable to read the server time, no clock difference: " + detail::reprError(e),
                        "computeDeltaTime");
        return std::chrono::seconds(0);
    }
}

std::chrono::seconds RpcConnection::deltaTime() const {
    std::lock_guard lock(stateMutex_);
    return deltaTime_;
}

Value RpcConnection::userCompanies() const {
    std::lock_guard lock(stateMutex_);
    return userCompanies_;
}

std::optional<int64_t> RpcConnection::userDefaultCompanyId() const {
    std::lock_guard lock(stateMutex_);
    return userDefaultCompanyId_;
}

std::optional<std::vector<int64_t>> RpcConnection::userGroupIds() const {
    std::lock_guard lock(stateMutex_);
    return userGroupIds_;
}

std::string RpcConnection::userGroupsField(int serverVersion) { return serverVersion >= 19 ? "all_group_ids" : "groups_id"; }

std::optional<int64_t> RpcConnection::companyId() const {
    std::lock_guard lock(stateMutex_);
    if (auto first = firstAllowedCompany(contextUser_)) return first;
    return userDefaultCompanyId_;
}

std::string RpcConnection::companyName() const {
    const auto id = companyId();
    if (!id) return {};
    std::lock_guard lock(stateMutex_);
    for (const auto& row : userCompanies_)
        if (row.at("id") == *id) return row.at("name").is_string() ? row.at("name").get<std::string>() : std::string();
    return {};
}

bool RpcConnection::isMultiCompany() const {
    std::lock_guard lock(stateMutex_);
    return userCompanies_.size() > 1;
}

int64_t RpcConnection::getCompanyId(const Value& company) const {
    std::vector<int64_t> found;
    {
        std::lock_guard lock(stateMutex_);
        for (const auto& row : userCompanies_) {
            const bool match = company.is_number_integer() ? row.at("id") == company : row.at("name") == company;
            if (match) found.push_back(row.at("id").get<int64_t>());
        }
    }
    if (found.empty())
        throw ValueError("The user " + detail::reprText(userName()) + " has no company " +
                         detail::reprValue(company));
    if (found.size() > 1)
        throw ValueError("The user " + detail::reprText(userName()) + " has more companies named " +
                         detail::reprValue(company) + ": use the id");
    return found.front();
}

int64_t RpcConnection::updateCompany(const Value& company) {
    const int64_t id = getCompanyId(company);
    {
        std::lock_guard lock(stateMutex_);
        contextUser_["allowed_company_ids"] = Value::array({id});
    }
    clearCache();
    return id;
}

Value RpcConnection::contextUser() const {
    std::lock_guard lock(stateMutex_);
    return contextUser_;
}

void RpcConnection::setContextValue(const std::string& key, const Value& value) {
    std::lock_guard lock(stateMutex_);
    contextUser_[key] = value;
}

void RpcConnection::removeContextValue(const std::string& key) {
    std::lock_guard lock(stateMutex_);
    contextUser_.erase(key);
}

// ---------------------------------------------------------------- model calls

Value RpcConnection::callContext(const Value& context) const {
    Value merged = contextUser();
    if (context.is_object())
        for (auto it = context.begin(); it != context.end(); ++it) merged[it.key()] = it.value();
    return merged;
}

Value RpcConnection::callCustomMethod(const std::string& odooObj, const std::string& functionName,
                                      Value parameters, const Value& kwargParameters, const Value& context,
                                      bool forceHideInterface, bool forceRaise_error) {
    const auto started = std::chrono::steady_clock::now();
    const Value merged = callContext(context);
    Value kwargs = kwargParameters.is_object() ? kwargParameters : Value::object();
    if (!merged.empty()) kwargs["context"] = merged;
    auto transport = callTransport(odooObj, functionName);
    if (parameters.is_null()) parameters = Value::array();
    Value answer = transport->callOdooFunction(odooObj, functionName, std::move(parameters), std::move(kwargs),
                                               forceHideInterface, forceRaise_error);
    utils_odoo_conn::logElapsed("callCustomMethod", std::chrono::steady_clock::now() - started);
    return answer;
}

Value RpcConnection::search(const std::string& obj, const Value& filterList, const Value& limit, const Value& offset,
                            const Value& context) {
    const Value merged = callContext(context);
    Value answer = callTransport(obj, "search")->search(obj, filterList, limit, offset, {}, merged);
    return truthy(answer) ? answer : Value::array();
}

Value RpcConnection::read(const std::string& obj, const Value& fields, const Value& ids, const Value& context,
                          const Value& limit, const std::string& load) {
    if (!truthy(ids)) return Value::array();
    const Value merged = callContext(context);
    return callTransport(obj, "read")->read(obj, fields, idList(ids), limit, merged, load);
}

Value RpcConnection::readCached(const std::string& obj, const Value& fields, const Value& ids, const Value& context,
                                const Value& limit, const std::string& load) {
    const Value asked = idList(ids);
    if (!asked.is_array()) return Value::array();
    auto kept = [&](int64_t id) -> std::optional<Value> {
        std::lock_guard lock(cacheMutex_);
        auto& records = _cache_read[obj];
        auto it = records.find(id);
        if (it == records.end()) return std::nullopt;
        return it->second;
    };
    Value answer = Value::array();
    for (const auto& idValue : asked) {
        const int64_t id = idValue.get<int64_t>();
        auto record = kept(id);
        if (!record) {
            const Value records = read(obj, fields, asked, context, limit, load);
            {
                std::lock_guard lock(cacheMutex_);
                auto& byId = _cache_read[obj];
                for (const auto& r : records)
                    if (r.is_object() && r.contains("id") && r["id"].is_number_integer())
                        byId[r["id"].get<int64_t>()] = r;
            }
            record = kept(id);
            if (!record)
                throw OdooRpcError("The server answered no record " + std::to_string(id) + " of " + obj, obj, "read");
        }
        answer.push_back(std::move(*record));
    }
    return answer;
}

Value RpcConnection::readSearch(const std::string& obj, const Value& fields, const Value& filterList,
                                const Value& order, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "search_read")->readSearch(obj, fields, filterList, order, merged);
}

Value RpcConnection::write(const std::string& obj, const Value& values, const Value& idsToWrite, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "write")->write(obj, values, idsToWrite, merged);
}

Value RpcConnection::writeSearch(const std::string& obj, const Value& values, const Value& filterList,
                                 const Value& context) {
    const Value ids = search(obj, filterList);
    return write(obj, values, ids, context);
}

Value RpcConnection::delete_(const std::string& obj, const Value& idsToUnlink, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "unlink")->delete_(obj, idsToUnlink, merged);
}

Value RpcConnection::deleteSearch(const std::string& obj, const Value& filterList, const Value& context) {
    const Value ids = search(obj, filterList);
    return delete_(obj, ids, context);
}

Value RpcConnection::searchCount(const std::string& obj, const Value& filterList, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "search_count")->searchCount(obj, filterList, merged);
}

Value RpcConnection::create(const std::string& obj, const Value& values, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "create")->create(obj, values, merged);
}

Value RpcConnection::fieldsGet(const std::string& obj, const Value& attributesToRead, const Value& context) {
    const Value merged = callContext(context);
    std::optional<std::vector<std::string>> attributes;
    if (attributesToRead.is_array() && !attributesToRead.empty()) {
        attributes.emplace();
        for (const auto& a : attributesToRead) attributes->push_back(a.is_string() ? a.get<std::string>() : a.dump());
    }
    const std::string lang = merged.contains("lang") ? merged["lang"].dump() : Value(activeLanguage()).dump();
    FieldsKey key{obj, attributes, lang};
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = _cache_fields_get.find(key); it != _cache_fields_get.end()) return it->second;
    }
    Value answer = callTransport(obj, "fields_get")->fieldsGet(obj, attributesToRead, merged);
    std::lock_guard lock(cacheMutex_);
    _cache_fields_get[key] = answer;
    return answer;
}

std::string RpcConnection::activeLanguage() const {
    std::lock_guard lock(stateMutex_);
    auto it = contextUser_.find("lang");
    if (it == contextUser_.end()) return "en_US";
    return it->is_string() ? it->get<std::string>() : common::pycompat::str(*it);
}

Value RpcConnection::defaultGet(const std::string& obj, const Value& fieldsToRead, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "default_get")->defaultGet(obj, fieldsToRead, merged);
}

Value RpcConnection::fieldsViewGet(const std::string& obj, const Value& view_id, const std::string& view_type,
                                   const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "fields_view_get")->fieldsViewGet(obj, view_id, view_type, merged);
}

Value RpcConnection::on_change(const std::string& obj, const Value& activeIds, const Value& allVals,
                               const Value& fieldName, const Value& allOnchanges, const Value& context) {
    const Value merged = callContext(context);
    return callTransport(obj, "onchange")->on_change(obj, activeIds, allVals, fieldName, allOnchanges, merged);
}

Value RpcConnection::onchange(const std::string& obj, const Value& activeIds, const Value& values,
                              const Value& fieldNames, const Value& fieldsSpec, const Value& context) {
    const Value ids = truthy(activeIds) ? idList(activeIds) : Value::array();
    const Value names = fieldNames.is_array() ? fieldNames : Value::array();
    Value answer = callCustomMethod(obj, "onchange", Value::array({ids, values, names, fieldsSpec}), Value::object(),
                                    context);
    return truthy(answer) ? answer : Value::object();
}

void RpcConnection::action_archive(const std::string& obj, const Value& obj_id) {
    callCustomMethod(obj, "sorvane_archive", Value::array({obj_id}));
}

Value RpcConnection::isActive(const std::string& obj, const Value& obj_id) {
    const Value records = read(obj, Value::array({"active"}), obj_id);
    if (!records.is_array() || records.empty()) return nullptr;
    return records.front().value("active", Value(nullptr));
}

void RpcConnection::EnableException() {
    if (auto t = sockInstance()) t->raise_error = true;
}

void RpcConnection::DisableException() {
    // Kept as it always was: it sets the flag too; no call reads it after the login.
    if (auto t = sockInstance()) t->raise_error = true;
}

void RpcConnection::setXmlRpcError(bool value) {
    if (auto t = sockInstance()) t->raise_error = value;
}

// ---------------------------------------------------------------- record look-ups

Value RpcConnection::cacheSearch(const std::string& objName, const Value& condition, const Value& limit,
                                 const Value& offset, const Value& context) {
    const std::string key = objName + "_" + condition.dump();
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = _cache_search_condition.find(key); it != _cache_search_condition.end()) return it->second;
    }
    Value ids = search(objName, condition, limit, offset, context);
    std::lock_guard lock(cacheMutex_);
    _cache_search_condition[key] = ids;
    return ids;
}

Value RpcConnection::cacheSearchCreate(const std::string& objName, const Value& objVals, const Value& condition,
                                       const Value& context, bool overWrite, bool only_get) {
    if (!truthy(condition)) throw ValueError("You must provide a valid search condition");
    const std::string key = objName + "_" + condition.dump();
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = _cache_search_condition.find(key); it != _cache_search_condition.end()) return it->second;
    }
    Value ids = search(objName, condition, false, false, context);
    searchedIds(ids, objName);
    if (only_get && ids.empty()) return false;
    if (!only_get) {
        if (ids.empty()) {
            ids = Value::array({create(objName, objVals, context)});
        } else if (overWrite) {
            write(objName, objVals, ids, context);
        }
    }
    std::lock_guard lock(cacheMutex_);
    _cache_search_condition[key] = ids;
    return ids;
}

Value RpcConnection::searchObjectFromOldId(const std::string& objName, int64_t OldID) {
    {
        std::lock_guard lock(cacheMutex_);
        if (auto m = _cache_search.find(objName); m != _cache_search.end())
            if (auto it = m->second.find(OldID); it != m->second.end()) return it->second;
    }
    const Value ids = search(objName, Value::array({Value::array({db_from_field, "=", OldID})}));
    searchedIds(ids, objName);
    if (ids.empty()) return false;
    const int64_t found = ids.front().get<int64_t>();
    std::lock_guard lock(cacheMutex_);
    _cache_search[objName][OldID] = found;
    return found;
}

Value RpcConnection::writeOrCreateObject(const std::string& objName, const Value& attributes,
                                         const Value& cleanAttributes, const Value& mapAttributes,
                                         const Value& context) {
    Value values = attributes;
    if (!values.is_object() || !values.contains("id")) throw ValueError("The attributes have no 'id'");
    const Value oldId = values["id"];
    values.erase("id");
    const Value ids = search(objName, Value::array({Value::array({db_from_field, "=", oldId})}), false, false, context);
    searchedIds(ids, objName);
    if (mapAttributes.is_object())
        for (auto it = mapAttributes.begin(); it != mapAttributes.end(); ++it) {
            if (!values.contains(it.key())) throw ValueError("The attributes have no " + detail::reprText(it.key()));
            values[it.value().get<std::string>()] = values[it.key()];
        }
    for (const auto& name : cleanAttributes) {
        const std::string n = name.get<std::string>();
        if (!values.contains(n)) throw ValueError("The attributes have no " + detail::reprText(n));
        values.erase(n);
    }
    if (!ids.empty()) {
        write(objName, values, ids, context);
        return ids.front();
    }
    values[db_from_field] = oldId;
    return create(objName, values, context);
}

// ---------------------------------------------------------------- web session

HttpSession& RpcConnection::webSession() {
    const bool secure = secureType(values());
    std::lock_guard lock(webMutex_);
    if (!web_ || webSecure_ != secure) {
        HttpOptions options = httpOptions;
        options.tlsOnly = options.tlsOnly || secure;
        options.cookies = false;  // the session id goes as an explicit cookie
        web_ = std::make_unique<PerThreadSessions>(options);
        webSecure_ = secure;
    }
    return web_->session();
}

std::optional<std::string> RpcConnection::sessionId() const {
    std::lock_guard lock(stateMutex_);
    return _session_id;
}

std::string RpcConnection::getSessionId(bool reload) {
    if (!reload)
        if (auto id = sessionId()) return *id;
    Value params = Value::object();
    const ConnectionValues v = values();
    params["db"] = v.databaseName;
    params["login"] = v.userName;
    params["password"] = v.userPassword;
    Value body = Value::object();
    body["jsonrpc"] = "2.0";
    body["params"] = std::move(params);
    HttpRequest request;
    request.url = getCleanServer() + "/web/session/authenticate";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = common::pycompat::jsonDumps(body);
    request.timeoutSeconds = timeouts.call;
    const HttpResponse response = webSession().post(request);
    raiseForStatus(response);

    // The server sets a session cookie for a refused login too: it is no session of this user.
    const std::string route = "/web/session/authenticate";
    Value answer;
    try {
        answer = Value::parse(response.body);
    } catch (const nlohmann::json::parse_error&) {
        throw OdooServerError("The server's answer to the web session login is not JSON", "", route);
    }
    if (answer.is_object() && truthy(answer.value("error", Value(nullptr)))) {
        const Value& error = answer["error"];
        Value text = error.is_object() ? error.value("message", Value("")) : error;
        if (error.is_object() && error.contains("data") && error["data"].is_object() &&
            truthy(error["data"].value("message", Value(""))))
            text = error["data"]["message"];
        throw OdooServerError("The server refused the web session login: " + common::pycompat::str(text), "", route,
                              error.is_object() ? error.value("code", Value("")) : Value(""), text);
    }
    const Value result = answer.is_object() ? answer.value("result", Value(nullptr)) : Value(nullptr);
    if (!result.is_object() || !isUserId(result.value("uid", Value(nullptr))))
        throw OdooServerError("The server refused the web session login", "", route);

    std::optional<std::string> id;
    for (const auto& [name, value] : response.headers) {
        if (!sameHeaderName(name, "Set-Cookie")) continue;
        const auto at = value.find("session_id=");
        if (at == std::string::npos) continue;
        const auto start = at + 11;
        id = value.substr(start, value.find(';', start) - start);
        break;
    }
    if (!id) throw OdooServerError("The server's answer to the web session login carries no session id", "", route);
    std::lock_guard lock(stateMutex_);
    _session_id = id;
    return *id;
}

void RpcConnection::loadSessionId() { getSessionId(false); }

HttpResponse RpcConnection::http_post(const std::string& url, const HttpPairs& param, const HttpFiles& files,
                                      const HttpPairs& headers, const HttpData& data) {
    if (data.body && !files.empty())
        throw ValueError("A web request carries either a body or files, not both");
    if (!sessionId()) loadSessionId();
    HttpRequest request;
    request.url = getCleanServer() + url;
    request.query = param;
    for (const auto& header : headers) {
        if (sameHeaderName(header.first, "Cookie")) continue;
        if (data.body && sameHeaderName(header.first, "Content-Type")) continue;
        request.headers.push_back(header);
    }
    request.headers.emplace_back("Cookie", "session_id=" + sessionId().value_or(""));
    if (data.body) {
        request.body = *data.body;
        if (!data.contentType.empty()) request.headers.emplace_back("Content-Type", data.contentType);
    } else {
        request.form = data.form;
    }
    request.files = files;
    request.timeoutSeconds = timeouts.call;
    HttpResponse response = webSession().post(request);
    raiseForStatus(response);
    return response;
}

HttpResponse RpcConnection::http_get(const std::string& url, const HttpPairs& param, const HttpPairs& headers,
                                     const HttpData& data) {
    return http_post(url, param, {}, headers, data);
}

}  // namespace tabulo::rpc
