#pragma once
// The stored login file: after a login the connection values are kept in the user's home
// folder, one file per application (".%s_trayUserLogin"), so that the next start can log in
// without asking. The password is kept protected for the user (see secret_store.h); a file
// whose password is plain text is still read, and written back protected.
#include <string>

#include "common/value.h"

namespace tabulo::utils_odoo_conn {

inline constexpr const char* kDefaultAppName = "Tabulo";

// What loadFromFile answers, in the order the callers unpack it. Each member holds the stored
// JSON value as it was (a null stays null); user_pass is the password in plain text.
struct StoredLogin {
    common::Value db_name = "";
    common::Value user_name = "";
    common::Value user_pass = "";
    common::Value server_ip = "";
    common::Value server_port = "";
    common::Value scheme = "";
    common::Value conn_type = "";
    common::Value db_list = common::Value::array();
};

// The current user's home folder (the profile folder on Windows).
std::string getUserHomeDir();
// The home folder joined with ".<app_name>_trayUserLogin"; the file need not exist.
std::string getLoginFile(const std::string& app_name = kDefaultAppName);

// Writes the login of `app_name`: one JSON object on one line, ASCII only, of db_name,
// user_name, user_pass (protected), server_ip, server_port, scheme, conn_type, db_list and
// company_id. Does nothing when none of the seven connection values is set (not empty, zero,
// false or null). The file is written beside and renamed into place. Throws std::runtime_error
// with the system's words when it cannot be written, SecretError when the password cannot be
// protected.
void writeToFile(const common::Value& dbName, const common::Value& username, const common::Value& userpass,
                 const common::Value& serverIp, const common::Value& serverPort, const common::Value& scheme,
                 const common::Value& connType, const common::Value& dbList = common::Value::array(),
                 const std::string& app_name = kDefaultAppName, const common::Value& companyId = false);

// The stored login of `app_name`; the defaults (empty texts, an empty list) when there is no
// file or it holds an empty object. Throws for a file that is not JSON or not an object.
StoredLogin loadFromFile(const std::string& app_name = kDefaultAppName);

// The stored company id when it is set, else false. Throws for a file that is not JSON.
common::Value loadCompanyFromFile(const std::string& app_name = kDefaultAppName);

}  // namespace tabulo::utils_odoo_conn
