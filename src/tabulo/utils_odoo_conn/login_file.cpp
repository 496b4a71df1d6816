#include "tabulo/utils_odoo_conn/login_file.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/secret_store.h"

namespace tabulo::utils_odoo_conn {

namespace pyc = common::pycompat;

namespace {

QString qpath(const std::string& p) { return QString::fromStdString(p); }

// Written beside and renamed into place, not over the old file: a write broken off (a full disk,
// the program ended) would otherwise leave a cut file, and the stored login would be lost with
// it. Two writers at once still leave the last one's file.
void saveText(const std::string& path, const std::string& text) {
    QSaveFile file(qpath(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    // Owner-only whatever the file had and whatever the umask: it names the server and the user.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
}

// The whole file as text; none when there is no file.
std::optional<std::string> readText(const std::string& path) {
    QFile file(qpath(path));
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path + ": " + file.errorString().toStdString());
    return file.readAll().toStdString();
}

std::string dumps(const common::Value& v) { return pyc::jsonDumps(v); }

}  // namespace

std::string getUserHomeDir() { return kestrova::filesystem::getUserHomeDir(); }

std::string getLoginFile(const std::string& app_name) {
    return (std::filesystem::path(getUserHomeDir()) / ("." + app_name + "_trayUserLogin")).string();
}

void writeToFile(const common::Value& dbName, const common::Value& username, const common::Value& userpass,
                 const common::Value& serverIp, const common::Value& serverPort, const common::Value& scheme,
                 const common::Value& connType, const common::Value& dbList, const std::string& app_name,
                 const common::Value& companyId) {
    bool anySet = false;
    for (const common::Value* v : {&dbName, &username, &userpass, &serverIp, &serverPort, &scheme, &connType})
        anySet = anySet || pyc::truthy(*v);
    if (!anySet) return;
    std::string protectedPass;
    if (pyc::truthy(userpass)) protectedPass = protectSecret(userpass.is_string() ? userpass.get<std::string>() : dumps(userpass));
    common::Value doc = common::Value::object();
    doc["db_name"] = dbName;
    doc["user_name"] = username;
    doc["user_pass"] = protectedPass;
    doc["server_ip"] = serverIp;
    doc["server_port"] = serverPort;
    doc["scheme"] = scheme;
    doc["conn_type"] = connType;
    doc["db_list"] = dbList;
    doc["company_id"] = companyId;
    const std::string text = dumps(doc);  // before the file is touched
    saveText(getLoginFile(app_name), text);
}

StoredLogin loadFromFile(const std::string& app_name) {
    StoredLogin out;
    const std::string path = getLoginFile(app_name);
    const auto text = readText(path);
    if (!text) return out;
    common::Value doc = pyc::jsonLoads(*text);
    if (!pyc::truthy(doc)) return out;
    if (!doc.is_object()) throw std::runtime_error("the stored login file " + path + " does not hold an object");
    auto take = [&](const char* key, common::Value& into) {
        if (auto it = doc.find(key); it != doc.end()) into = *it;
    };
    take("db_name", out.db_name);
    take("user_name", out.user_name);
    take("user_pass", out.user_pass);
    take("server_ip", out.server_ip);
    take("server_port", out.server_port);
    take("scheme", out.scheme);
    take("conn_type", out.conn_type);
    take("db_list", out.db_list);

    if (out.user_pass.is_string() && isProtectedSecret(out.user_pass.get_ref<const std::string&>())) {
        try {
            out.user_pass = unprotectSecret(out.user_pass.get_ref<const std::string&>());
        } catch (const std::exception& e) {
            logWarning("the stored password of " + path + " cannot be read by this user on this machine: " + e.what(),
                       "loadFromFile");
            out.user_pass = "";
        }
    } else if (out.user_pass.is_string() && !out.user_pass.get_ref<const std::string&>().empty()) {
        try {
            doc["user_pass"] = protectSecret(out.user_pass.get_ref<const std::string&>());
            saveText(path, dumps(doc));
        } catch (const std::exception& e) {
            logWarning("the stored login file " + path + " could not be written back with its password protected: " +
                           e.what(),
                       "loadFromFile");
        }
    }
    return out;
}

common::Value loadCompanyFromFile(const std::string& app_name) {
    const std::string path = getLoginFile(app_name);
    const auto text = readText(path);
    if (!text || text->empty()) return false;
    const common::Value doc = pyc::jsonLoads(*text);
    if (!doc.is_object()) {
        if (!pyc::truthy(doc)) return false;
        throw std::runtime_error("the stored login file " + path + " does not hold an object");
    }
    const auto it = doc.find("company_id");
    if (it == doc.end() || !pyc::truthy(*it)) return false;
    return *it;
}

}  // namespace tabulo::utils_odoo_conn
