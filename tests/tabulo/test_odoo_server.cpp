// The test server answers as Odoo does, without the recorded answers at hand: its refusals on
// the three endpoints at Odoo 18 and 19, access rights by group, what Odoo 19 does otherwise,
// the records' stamps, the models' own order, and the knobs a test sets (the cost of a create,
// a call that stalls, a user changed mid-way); Odoo's import by external ids and its companies;
// the partners it gives its users.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "odoo_wire.h"
#include "rpc_test_server.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::rpc::testing {
namespace {

using common::Value;
using Clock = std::chrono::steady_clock;

constexpr const char* kDb = "larkspan18";

struct User {
    int uid;
    const char* password;
};
constexpr User kAdmin{2, "Lk18-admin"}, kReader{9, "reader-18"}, kEngineer{7, "engineer-pw"}, kStockman{8, "stockman-pw"};

Value product(const std::string& code) { return Value{{"default_code", code}, {"name", "Product " + code}}; }

class OdooServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new RpcTestServer(std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/odoo18/seed.json");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { server_->reset(); }

    static Value call(User user, const std::string& model, const std::string& method, const Value& args,
                      const Value& kwargs = Value::object()) {
        return OdooWire(*server_).execute(kDb, user.uid, user.password, model, method, args, kwargs);
    }
    static Value result(User user, const std::string& model, const std::string& method, const Value& args,
                        const Value& kwargs = Value::object()) {
        const Value answer = call(user, model, method, args, kwargs);
        if (!answer.contains("result")) throw std::runtime_error(model + "." + method + ": " + answer.dump());
        return answer["result"];
    }
    inline static RpcTestServer* server_ = nullptr;
};

// ---- the refusals, on the three endpoints -----------------------------------------------

struct Refusal {
    const char* what;
    User user;
    const char* model;
    const char* method;
    Value args;
    Value kwargs;
    const char* name;  // the error's class, as JSON-RPC names it
    std::string message;
};

std::string accessText(const std::string& operation, const std::string& what, const std::vector<std::string>& groups) {
    std::string text = "You are not allowed to " + operation + " " + what +
                       " records.\n\nThis operation is allowed for the following groups:\n";
    for (const auto& group : groups) text += "\t- " + group + "\n";
    return text + "\nContact your administrator to request access if necessary.";
}

// A create without a required value, as Odoo words it (Odoo 19 names the field first).
std::string mandatory(int version, const std::string& model, const std::string& field) {
    if (version >= 19) {
        const auto at = model.find(" (");
        const auto fieldAt = field.find(" (");
        return "The operation cannot be completed: Missing required value for the field '" + field.substr(0, fieldAt) +
               "'" + field.substr(fieldAt) + ".\nModel: '" + model.substr(0, at) + "'" + model.substr(at) +
               "\n- create/update: a mandatory field is not set\n"
               "- delete: another model requires the record being deleted, you can archive it instead\n";
    }
    return "The operation cannot be completed:\n- Create/update: a mandatory field is not set.\n"
           "- Delete: another model requires the record being deleted. If possible, archive it instead.\n\n"
           "Model: " + model + "\nField: " + field + "\n";
}

std::vector<Refusal> refusals(int version) {
    const bool v19 = version >= 19;
    const auto group = [&](const std::string& category, const std::string& name) { return category + "/" + name; };
    const std::vector<std::string> productMakers =
        v19 ? std::vector<std::string>{"Products/Create"}
            : std::vector<std::string>{"Extra Rights/Product Creation", "Inventory/Administrator",
                                       "Manufacturing/Administrator"};
    const std::string accessRights = v19 ? "Access Rights" : group("Administration", "Access Rights");
    const Value ctx = Value::object();
    return {
        {"unknown field read", kAdmin, "product.product", "search_read", Value::array({Value::array()}),
         Value{{"fields", Value::array({"default_code", "no_such_field"})}}, "builtins.ValueError",
         v19 ? "Invalid field 'no_such_field' on 'product.product'" : "Invalid field 'no_such_field' on model 'product.product'"},
        {"unknown field in a domain", kAdmin, "product.product", "search_read",
         Value::array({Value::array({Value::array({"no_such_field", "=", 1})})}), ctx, "builtins.ValueError",
         std::string("Invalid field product.product.no_such_field in ") + (v19 ? "condition" : "leaf") +
             " ('no_such_field', '=', 1)"},
        {"bad operator", kAdmin, "product.product", "search", Value::array({Value::array({Value::array({"name", "<=>", 1})})}),
         ctx, "builtins.ValueError", std::string(v19 ? "Invalid operator in condition" : "Invalid leaf") + " ('name', '<=>', 1)"},
        {"unknown field written", kAdmin, "product.product", "write",
         Value::array({Value::array({6660}), Value{{"no_such_field", 1}}}), ctx, "builtins.ValueError",
         v19 ? "Invalid field 'no_such_field' in 'product.product'" : "Invalid field 'no_such_field' on model 'product.product'"},
        {"product without name", kAdmin, "product.product", "create",
         Value::array({Value::array({Value{{"default_code", "NONAME"}}})}), ctx, "odoo.exceptions.ValidationError",
         mandatory(version, "Product (product.template)", "Name (name)")},
        {"line without component", kAdmin, "mrp.bom.line", "create",
         Value::array({Value::array({Value{{"bom_id", 250}, {"product_qty", 1}}})}), ctx,
         "odoo.exceptions.ValidationError", mandatory(version, "Bill of Material Line (mrp.bom.line)", "Component (product_id)")},
        {"selection value", kAdmin, "mrp.bom", "create",
         Value::array({Value::array({Value{{"product_tmpl_id", 6665}, {"type", "no-such-type"}}})}), ctx,
         "builtins.ValueError", "Wrong value for mrp.bom.type: 'no-such-type'"},
        {"private method", kAdmin, "product.product", "_read", Value::array({Value::array({6660})}), ctx,
         "odoo.exceptions.AccessError",
         v19 ? "Private methods (such as 'product.product._read') cannot be called remotely."
             : "Private methods (such as _read) cannot be called remotely."},
        {"model", kAdmin, "plm.checkout", "search_read", Value::array({Value::array()}), ctx,
         "odoo.exceptions.UserError", "Object plm.checkout doesn't exist"},
        {"method", kAdmin, "product.product", "no_such_method", Value::array({Value::array({6660})}), ctx,
         "builtins.AttributeError",
         v19 ? "The method 'product.product.no_such_method' does not exist"
             : "The method 'no_such_method' does not exist on the model 'product.product'"},
        {"missing record written", kAdmin, "product.product", "write",
         Value::array({Value::array({987654}), Value{{"name", "x"}}}), ctx, "odoo.exceptions.MissingError",
         "Record does not exist or has been deleted.\n(Record: product.product(987654,), User: 2)"},
        {"wrong password", User{2, "wrong"}, "product.product", "search_count", Value::array({Value::array()}), ctx,
         "odoo.exceptions.AccessDenied", "Access Denied"},
        {"reader creates a product", kReader, "product.product", "create",
         Value::array({Value::array({product("R-1")})}), ctx, "odoo.exceptions.AccessError",
         accessText("create", "'Product Variant' (product.product)", productMakers)},
        {"reader writes a template", kReader, "product.template", "write",
         Value::array({Value::array({6665}), Value{{"name", "x"}}}), ctx, "odoo.exceptions.AccessError",
         accessText("modify", "'Product' (product.template)", productMakers)},
        {"reader stores the company's document", kReader, "ir.attachment", "create",
         Value::array({Value::array({Value{{"name", "s.json"}, {"res_model", "res.company"}, {"res_id", 1}}})}), ctx,
         "odoo.exceptions.AccessError",
         v19 ? "Sorry, you are not allowed to access this document."
             : accessText("modify", "'Companies' (res.company)", {accessRights})},
        {"reader reads bills", kReader, "mrp.bom", "search_read", Value::array({Value::array()}), ctx,
         "odoo.exceptions.AccessError",
         accessText("access", "'Bill of Material' (mrp.bom)",
                    {group("Inventory", "User"), group("Manufacturing", "Administrator"), group("Manufacturing", "User")})},
        {"stockman creates a bill", kStockman, "mrp.bom", "create",
         Value::array({Value::array({Value{{"product_tmpl_id", 6665}}})}), ctx, "odoo.exceptions.AccessError",
         accessText("create", "'Bill of Material' (mrp.bom)", {group("Manufacturing", "Administrator")})},
        {"stockman removes a bill", kStockman, "mrp.bom", "unlink", Value::array({Value::array({250})}), ctx,
         "odoo.exceptions.AccessError",
         accessText("delete", "'Bill of Material' (mrp.bom)", {group("Manufacturing", "Administrator")})},
        {"reader writes another user", kReader, "res.users", "write",
         Value::array({Value::array({2}), Value{{"name", "Administrator"}}}), ctx, "odoo.exceptions.AccessError",
         accessText("modify", "'User' (res.users)", {accessRights})},
    };
}

// Odoo's own errors on /xmlrpc/<service>: the kind in the code, an empty string.
const char* xmlKind(const std::string& name) {
    if (name == "odoo.exceptions.AccessError") return "AccessError";
    if (name == "odoo.exceptions.MissingError") return "MissingError";
    return "UserError";
}

TEST_F(OdooServerTest, RefusesAsOdooDoesOnEveryEndpointAndVersion) {
    for (int version : {18, 19}) {
        server_->setVersion(version);
        for (const auto& refusal : refusals(version)) {
            SCOPED_TRACE(std::string(refusal.what) + " at " + std::to_string(version));
            const Value args = Value::array({kDb, refusal.user.uid, refusal.user.password, refusal.model,
                                             refusal.method, refusal.args, refusal.kwargs});
            const Value json = OdooWire(*server_).json("object", "execute_kw", args);
            ASSERT_TRUE(json.contains("error")) << json.dump();
            const Value& error = json["error"];
            EXPECT_EQ(error["code"], version >= 19 ? 0 : 200);
            EXPECT_EQ(error["message"], "Odoo Server Error");
            EXPECT_EQ(error["data"]["name"], refusal.name);
            EXPECT_EQ(error["data"]["message"], refusal.message);
            EXPECT_EQ(error["data"]["arguments"], Value::array({refusal.message}));
            const std::string debug = error["data"]["debug"];
            const bool denied = std::string(refusal.name) == "odoo.exceptions.AccessDenied";
            // Odoo 19 gives an AccessDenied its one line, not a traceback.
            const std::string shortName = std::string(refusal.name).rfind("builtins.", 0) == 0
                                              ? std::string(refusal.name).substr(9)
                                              : std::string(refusal.name);
            if (denied && version >= 19) {
                EXPECT_EQ(debug, "odoo.exceptions.AccessDenied: Access Denied\n");
            } else {
                EXPECT_EQ(debug.rfind("Traceback (most recent call last):\n", 0), 0u);
                EXPECT_NE(debug.find("\n" + shortName + ": " + refusal.message + "\n"), std::string::npos) << debug;
            }

            const bool odoos = std::string(refusal.name).rfind("odoo.exceptions.", 0) == 0;
            const XmlAnswer old = OdooWire(*server_).xml("/xmlrpc/object", "execute_kw", args);
            ASSERT_TRUE(old.fault);
            if (denied) {
                EXPECT_EQ(old.value["faultCode"], "AccessDenied");
                EXPECT_EQ(old.value["faultString"], "Access Denied");
            } else if (odoos) {
                EXPECT_EQ(old.value["faultCode"], std::string("warning -- ") + xmlKind(refusal.name) + "\n\n" + refusal.message);
                EXPECT_EQ(old.value["faultString"], "");
            } else {
                EXPECT_EQ(old.value["faultCode"], refusal.message);
                const std::string trace = old.value["faultString"];
                EXPECT_EQ(trace.rfind("Traceback (most recent call last):\n  File \"/opt/odoo/odoo/addons/base/controllers/rpc.py\", line 151, in xmlrpc_1", 0), 0u) << trace;
                EXPECT_NE(trace.find("\n" + shortName + ": " + refusal.message + "\n"), std::string::npos);
            }

            const XmlAnswer numbered = OdooWire(*server_).xml("/xmlrpc/2/object", "execute_kw", args);
            ASSERT_TRUE(numbered.fault);
            const int code = denied ? 3 : !odoos ? 1 : std::string(refusal.name) == "odoo.exceptions.AccessError" ? 4 : 2;
            EXPECT_EQ(numbered.value["faultCode"], code);
            if (odoos) EXPECT_EQ(numbered.value["faultString"], refusal.message);
            else EXPECT_NE(numbered.value["faultString"].get<std::string>().find("in xmlrpc_2\n"), std::string::npos);
        }
    }
}

TEST_F(OdooServerTest, LoginToADatabaseThatDoesNotExistIsAnErrorNotARefusal) {
    const std::string message = "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: "
                                "FATAL:  database \"nope\" does not exist\n";
    OdooWire wire(*server_);
    const Value json = wire.json("common", "login", Value::array({"nope", "admin", "Lk18-admin"}));
    EXPECT_EQ(json["error"]["data"]["name"], "psycopg2.OperationalError");
    EXPECT_EQ(json["error"]["data"]["message"], message);
    const XmlAnswer old = wire.xml("/xmlrpc/common", "login", Value::array({"nope", "admin", "Lk18-admin"}));
    EXPECT_EQ(old.value["faultCode"], message);
    EXPECT_NE(old.value["faultString"].get<std::string>().find("KeyError: 'nope'"), std::string::npos);
    EXPECT_EQ(wire.xml("/xmlrpc/2/common", "login", Value::array({"nope", "admin", "x"})).value["faultCode"], 1);
    // An object call to it: the same error. A wrong password or login on a database that is
    // there: false, no error.
    EXPECT_EQ(wire.execute("nope", 2, "Lk18-admin", "res.users", "read", Value::array({Value::array({2})}))["error"]["data"]["name"],
              "psycopg2.OperationalError");
    EXPECT_EQ(wire.json("common", "login", Value::array({kDb, "admin", "wrong"}))["result"], false);
    EXPECT_EQ(wire.json("common", "login", Value::array({kDb, "nobody", "x"}))["result"], false);
}

TEST_F(OdooServerTest, ReadsWhatExistsAndAnswersAsOdooDoes) {
    EXPECT_EQ(result(kAdmin, "product.product", "read", Value::array({Value::array({987654}), Value::array({"name"})})),
              Value::array());
    const Value both = result(kAdmin, "product.product", "read",
                              Value::array({Value::array({6660, 987654}), Value::array({"default_code"})}));
    EXPECT_EQ(both, Value::parse(R"([{"id": 6660, "default_code": "S5-REC-A"}])"));
    // A product's name shows its internal reference, a bill its product's.
    EXPECT_EQ(result(kAdmin, "mrp.bom", "read", Value::array({Value::array({250}), Value::array({"product_id", "product_tmpl_id"})})),
              Value::parse(R"([{"id": 250, "product_id": [6660, "[S5-REC-A] S5 record product A"],
                                "product_tmpl_id": [6665, "[S5-REC-A] S5 record product A"]}])"));
    EXPECT_EQ(result(kReader, "res.users", "context_get", Value::array()),
              Value::parse(R"({"lang": "en_US", "tz": false, "uid": 9})"));
    EXPECT_EQ(result(kAdmin, "res.users", "has_group", Value::array({Value::array({9}), "base.group_user"})), true);
    EXPECT_EQ(result(kAdmin, "res.users", "has_group", Value::array({Value::array({9}), "mrp.group_mrp_user"})), false);
    EXPECT_EQ(result(kEngineer, "res.users", "has_group", Value::array({Value::array({7}), "mrp.group_mrp_user"})), true);
    EXPECT_EQ(result(kAdmin, "res.users", "has_group", Value::array({Value::array({2}), "base.group_erp_manager"})), true);

    // Every attribute asked, false ones too; translate on texts only; relation and selection
    // where they apply.
    const Value fields = result(kAdmin, "product.product", "fields_get", Value::array(),
                                Value{{"attributes", Value::array({"string", "type", "required", "readonly", "relation",
                                                                   "selection", "help", "translate"})}});
    EXPECT_EQ(fields["default_code"], Value::parse(R"({"readonly": false, "required": false,
        "string": "Internal Reference", "translate": false, "type": "char"})"));
    EXPECT_EQ(fields["product_tmpl_id"], Value::parse(R"({"readonly": false, "relation": "product.template",
        "required": true, "string": "Product Template", "type": "many2one"})"));
    EXPECT_EQ(fields["engineering_revision"], Value::parse(R"({"readonly": false, "required": false,
        "string": "Revision", "type": "integer"})"));
    EXPECT_EQ(fields["write_uid"]["relation"], "res.users");
    EXPECT_EQ(fields["engineering_state"]["selection"][3], Value::array({"undermodify", "Under Modify"}));
}

TEST_F(OdooServerTest, AUsersGroupsAreRecordsWithExternalIdsInTheFieldOfTheVersion) {
    // The groups' ids by external id, as ir.model.data holds them: the administrator's to read.
    const Value domain = Value::array({Value::array({Value::array({"model", "=", "res.groups"}),
                                                     Value::array({"module", "in", Value::array({"mrp", "base"})}),
                                                     Value::array({"name", "in", Value::array({"group_mrp_user", "group_mrp_manager", "group_user"})})})});
    const Value refused = call(kReader, "ir.model.data", "search_read", domain, Value{{"fields", Value::array({"name"})}});
    EXPECT_EQ(refused["error"]["data"]["name"], "odoo.exceptions.AccessError") << refused.dump().substr(0, 300);
    const Value data = result(kAdmin, "ir.model.data", "search_read", domain,
                              Value{{"fields", Value::array({"module", "name", "res_id"})}});
    std::map<std::string, int> id;
    for (const auto& row : data) id[row["module"].get<std::string>() + "." + row["name"].get<std::string>()] = row["res_id"];
    ASSERT_EQ(id.size(), 3u) << data.dump();
    const auto ids = [&](std::vector<std::string> names) {
        std::vector<int> out;
        for (const auto& name : names) out.push_back(id.at(name));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto groupsOf = [&](User user, const std::string& field) {
        const Value rows = result(user, "res.users", "read", Value::array({Value::array({user.uid}), Value::array({field})}));
        std::vector<int> out;
        for (const auto& group : rows.at(0).at(field))
            if (group == id["base.group_user"] || group == id["mrp.group_mrp_user"] || group == id["mrp.group_mrp_manager"])
                out.push_back(group);
        std::sort(out.begin(), out.end());
        return out;
    };
    // Odoo 18 writes the implied groups into the user's groups; a field of 19 is not there.
    EXPECT_EQ(groupsOf(kEngineer, "groups_id"), ids({"base.group_user", "mrp.group_mrp_user", "mrp.group_mrp_manager"}));
    EXPECT_EQ(groupsOf(kReader, "groups_id"), ids({"base.group_user"}));
    EXPECT_EQ(call(kEngineer, "res.users", "read", Value::array({Value::array({7}), Value::array({"all_group_ids"})}))["error"]["data"]["message"],
              "Invalid field 'all_group_ids' on model 'res.users'");
    // Odoo 19 keeps the groups given apart from those they imply, and has no groups_id (its
    // refusal in Odoo 19's words, as recorded).
    server_->setVersion(19);
    EXPECT_EQ(groupsOf(kEngineer, "group_ids"), ids({"base.group_user", "mrp.group_mrp_manager"}));
    EXPECT_EQ(groupsOf(kEngineer, "all_group_ids"), ids({"base.group_user", "mrp.group_mrp_user", "mrp.group_mrp_manager"}));
    EXPECT_EQ(call(kEngineer, "res.users", "read", Value::array({Value::array({7}), Value::array({"groups_id"})}))["error"]["data"]["message"],
              "Invalid field 'groups_id' on 'res.users'");
}

// From Odoo 17 on, web_read answers a record with what it points to read in the same call: the
// same values as a read and a search of the companies, a many2one read as an object.
TEST_F(OdooServerTest, WebReadAnswersARecordWithTheRecordsItPointsToFromOdoo17On) {
    const Value spec{{"company_id", {{"fields", {{"display_name", Value::object()}}}}},
                     {"company_ids", {{"fields", {{"name", Value::object()}}}}},
                     {"groups_id", Value::object()},
                     {"login", Value::object()}};
    for (const User user : {kAdmin, kReader}) {
        const Value read = result(user, "res.users", "read",
                                  Value::array({Value::array({user.uid}), Value::array({"company_id", "company_ids", "groups_id", "login"})}));
        const Value companies = result(user, "res.company", "search_read",
                                       Value::array({Value::array({Value::array({"id", "in", read[0]["company_ids"]})})}),
                                       Value{{"fields", Value::array({"name"})}});
        const Value web = result(user, "res.users", "web_read", Value::array({Value::array({user.uid}), spec}));
        ASSERT_EQ(web.size(), 1u);
        EXPECT_EQ(web[0]["id"], user.uid);
        EXPECT_EQ(web[0]["company_id"], (Value{{"id", read[0]["company_id"][0]}, {"display_name", read[0]["company_id"][1]}}));
        EXPECT_EQ(web[0]["company_ids"], companies);
        EXPECT_EQ(web[0]["groups_id"], read[0]["groups_id"]);
        EXPECT_EQ(web[0]["login"], read[0]["login"]);
    }
    server_->setVersion(16);
    EXPECT_NE(call(kAdmin, "res.users", "web_read", Value::array({Value::array({2}), spec}))
                  .dump()
                  .find("The method 'web_read' does not exist on the model 'res.users'"),
              std::string::npos);
}

TEST_F(OdooServerTest, AServerWithoutThePlmFieldsRefusesThemUntilReset) {
    server_->configure({{"fields", {{"product.product", {{"engineering_code", nullptr},
                                                         {"engineering_revision", nullptr},
                                                         {"engineering_state", nullptr}}}}}});
    const Value fields = result(kAdmin, "product.product", "fields_get", Value::array(),
                                Value{{"attributes", Value::array({"type"})}});
    EXPECT_FALSE(fields.contains("engineering_revision"));
    EXPECT_TRUE(fields.contains("default_code"));
    const Value lookup = call(kAdmin, "product.product", "search_read",
                              Value::array({Value::array({Value::array({"default_code", "in", Value::array({"S5-REC-A"})})})}),
                              Value{{"fields", Value::array({"default_code", "engineering_revision"})}});
    EXPECT_EQ(lookup["error"]["data"]["message"], "Invalid field 'engineering_revision' on model 'product.product'");
    server_->reset();
    EXPECT_EQ(result(kAdmin, "product.product", "read", Value::array({Value::array({6662}), Value::array({"engineering_revision"})}))[0]["engineering_revision"],
              2);
}

TEST_F(OdooServerTest, RecordsKeepWhoMadeThemAndWhoWroteThemLast) {
    const Value seeded = result(kAdmin, "product.product", "read",
                                Value::array({Value::array({6660}), Value::array({"create_uid", "write_uid", "create_date"})}));
    EXPECT_EQ(seeded[0]["create_uid"], Value::array({1, "OdooBot"}));
    EXPECT_EQ(seeded[0]["create_date"], "2026-01-01 00:00:00");

    const Value made = result(kStockman, "product.product", "create", Value::array({product("STAMP-1")}));
    result(kAdmin, "product.product", "write", Value::array({Value::array({made}), Value{{"name", "Renamed"}}}));
    const Value row = result(kAdmin, "product.product", "search_read", Value::array({Value::array({Value::array({"id", "=", made})})}),
                             Value{{"fields", Value::array({"create_uid", "write_uid", "create_date", "write_date"})}})[0];
    EXPECT_EQ(row["create_uid"], Value::array({8, "Stockman"}));
    EXPECT_EQ(row["write_uid"], Value::array({2, "Administrator"}));
    EXPECT_GE(row["write_date"].get<std::string>(), row["create_date"].get<std::string>());
    EXPECT_EQ(row["write_date"].get<std::string>().size(), 19u);
    // The writer of the company's document is its last writer.
    const Value document = result(kAdmin, "ir.attachment", "create",
                                  Value::array({Value{{"name", "s.json"}, {"res_model", "res.company"}, {"res_id", 1}}}));
    EXPECT_EQ(result(kAdmin, "ir.attachment", "read", Value::array({Value::array({document}), Value::array({"write_uid"})}),
                     Value{{"load", "_classic_read"}})[0]["write_uid"],
              Value::array({2, "Administrator"}));
}

TEST_F(OdooServerTest, SearchesFollowTheModelsOwnOrder) {
    for (const auto& vals : {Value{{"default_code", "B-2"}, {"name", "b"}}, Value{{"default_code", "A-9"}, {"name", "a"}},
                             Value{{"name", "no code"}}, Value{{"default_code", "C-1"}, {"name", "c"}, {"priority", "1"}}})
        result(kAdmin, "product.product", "create", Value::array({vals}));
    auto codes = [](const Value& rows) {
        std::vector<Value> out;
        for (const auto& row : rows) out.push_back(row["default_code"]);
        return out;
    };
    const Value domain = Value::array({Value::array({"id", ">", 6662})});
    // priority desc, default_code, name, id: the favourite first, a product without code last.
    EXPECT_EQ(codes(result(kAdmin, "product.product", "search_read", Value::array({domain}),
                           Value{{"fields", Value::array({"default_code"})}})),
              (std::vector<Value>{"C-1", "A-9", "B-2", false}));
    EXPECT_EQ(codes(result(kAdmin, "product.product", "search_read", Value::array({domain}),
                           Value{{"fields", Value::array({"default_code"})}, {"order", "default_code desc"}})),
              (std::vector<Value>{false, "C-1", "B-2", "A-9"}));
    const Value ids = result(kAdmin, "product.product", "search", Value::array({domain}));
    const Value grouped = result(kAdmin, "product.product", "read_group",
                                 Value::array({domain, Value::array({"priority"}), Value::array({"priority"})}));
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0]["priority_count"].get<int>() + grouped[1]["priority_count"].get<int>(), 4);
    EXPECT_EQ(ids.size(), 4u);
    // Attachments: the newest first.
    const Value first = result(kAdmin, "ir.attachment", "create", Value::array({Value{{"name", "one"}}}));
    const Value second = result(kAdmin, "ir.attachment", "create", Value::array({Value{{"name", "two"}}}));
    EXPECT_EQ(result(kAdmin, "ir.attachment", "search", Value::array({Value::array()})), Value::array({second, first}));
}

TEST_F(OdooServerTest, AnIntegerZeroIsANumberNotAnEmptyValue) {
    // As PostgreSQL sorts an integer column: 0 is a number; only a missing value (NULL) sorts
    // last ascending and first descending.
    for (const auto& [code, revision] : std::vector<std::pair<std::string, Value>>{
             {"R-1", 1}, {"R-0", 0}, {"R-none", false}, {"R-2", 2}}) {
        Value vals = product(code);
        vals["engineering_revision"] = revision;
        result(kAdmin, "product.product", "create", Value::array({Value::array({vals})}));
    }
    auto codes = [](const std::string& order) {
        std::vector<std::string> out;
        for (const auto& row : result(kAdmin, "product.product", "search_read",
                                      Value::array({Value::array({Value::array({"default_code", "=like", "R-%"})})}),
                                      Value{{"fields", Value::array({"default_code"})}, {"order", order}}))
            out.push_back(row["default_code"]);
        return out;
    };
    EXPECT_EQ(codes("engineering_revision desc"), (std::vector<std::string>{"R-none", "R-2", "R-1", "R-0"}));
    EXPECT_EQ(codes("engineering_revision"), (std::vector<std::string>{"R-0", "R-1", "R-2", "R-none"}));
    // Asked for no value, a revision 0 is not found.
    const Value none = result(kAdmin, "product.product", "search_read",
                              Value::array({Value::array({Value::array({"default_code", "=like", "R-%"}),
                                                          Value::array({"engineering_revision", "=", false})})}),
                              Value{{"fields", Value::array({"default_code"})}});
    ASSERT_EQ(none.size(), 1u) << none.dump();
    EXPECT_EQ(none[0]["default_code"], "R-none");
}

TEST_F(OdooServerTest, Odoo19DiffersWhereItDoes) {
    const Value batch = Value::array({Value::array({Value{{"default_code", "P-1"}, {"name", "one"}, {"image_1920", "iVBORw0KGgo="}},
                                                    Value{{"default_code", "P-2"}, {"name", "two"}, {"image_1920", "iVBORw0KGgo="}}})});
    for (int version : {18, 19, 20}) {
        SCOPED_TRACE(version);
        server_->reset();
        server_->setVersion(version);
        // Manufacturing / Administrator makes products up to Odoo 18.
        const Value byEngineer = call(kEngineer, "product.product", "create", Value::array({product("E-1")}));
        EXPECT_EQ(byEngineer.contains("result"), version < 19) << byEngineer.dump();
        // A batched create of Odoo 19.0 keeps the picture of its first product only.
        const Value made = result(kAdmin, "product.product", "create", batch);
        const Value pictures = result(kAdmin, "product.product", "read", Value::array({made, Value::array({"image_1920"})}));
        EXPECT_EQ(pictures[0]["image_1920"], "iVBORw0KGgo=");
        EXPECT_EQ(pictures[1]["image_1920"], version == 19 ? Value(false) : Value("iVBORw0KGgo="));
        // From 19 the old routes are deprecated: the server's log says so at every call.
        OdooWire(*server_).xml("/xmlrpc/2/common", "version", Value::array());
        const Value lines = server_->control("server_log")["lines"];
        bool warned = false;
        for (const auto& line : lines)
            warned = warned || (line.get<std::string>().find("WARNING") != std::string::npos &&
                                line.get<std::string>().find("The /xmlrpc, /xmlrpc/2 and /jsonrpc endpoints are deprecated") !=
                                    std::string::npos);
        EXPECT_EQ(warned, version >= 19) << lines.dump();
    }
}

TEST_F(OdooServerTest, ACreateCostsTheTimeConfiguredPerProduct) {
    server_->configure({{"create_cost", 0.05}});
    Value vals = Value::array();
    for (int i = 0; i < 6; ++i) vals.push_back(product("COST-" + std::to_string(i)));
    const auto started = Clock::now();
    const Value made = result(kAdmin, "product.product", "create", Value::array({vals}));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 0.3);
    EXPECT_EQ(made.size(), 6u);
    server_->configure({{"create_cost", 0}});
    const auto again = Clock::now();
    result(kAdmin, "product.product", "create", Value::array({Value::array({product("FREE")})}));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - again).count(), 0.3);
}

// A create that stalls: the client gives up waiting; what the server writes and when.
TEST_F(OdooServerTest, AStalledCreateWritesAsItsRuleSays) {
    struct Case {
        Value commit;
        int seenAtOnce;  // products with the code seen while the call stalls
        int seenAfter;   // and once it ended
        double stall;    // long enough for the look-up to come while it lasts
    };
    const Case cases[] = {{"late", 0, 3, 1.0}, {"at_once", 3, 3, 0.3}, {2, 2, 2, 0.3}, {"none", 0, 0, 0.3}};
    int round = 0;
    for (const auto& c : cases) {
        const double stall = c.stall;
        SCOPED_TRACE(c.commit.dump());
        const std::string prefix = "STALL" + std::to_string(++round) + "-";
        Value rule{{"match", {{"model", "product.product"}, {"model_method", "create"}}},
                   {"action", "stall"}, {"seconds", stall}, {"times", 1}};
        if (c.commit != "late") rule["commit"] = c.commit;
        server_->addRule(rule);
        Value vals = Value::array();
        for (int i = 0; i < 3; ++i) vals.push_back(product(prefix + std::to_string(i)));
        const Value body{{"jsonrpc", "2.0"}, {"method", "call"}, {"id", 1},
                         {"params", {{"service", "object"}, {"method", "execute_kw"},
                                     {"args", Value::array({kDb, 2, "Lk18-admin", "product.product", "create",
                                                            Value::array({vals}), Value::object()})}}}};
        const auto sent = Clock::now();
        EXPECT_THROW(OdooWire(*server_).post("/jsonrpc", body.dump(), "application/json", 0.1), std::exception);
        const Value domain = Value::array({Value::array({Value::array({"default_code", "=like", prefix + "%"})})});
        EXPECT_EQ(result(kAdmin, "product.product", "search_count", domain), c.seenAtOnce);
        // Past the stall: what the call wrote in the end.
        std::this_thread::sleep_until(sent + std::chrono::duration<double>(stall + 0.1));
        auto seen = result(kAdmin, "product.product", "search_count", domain);
        for (int wait = 0; wait < 50 && seen != c.seenAfter; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = result(kAdmin, "product.product", "search_count", domain);
        }
        EXPECT_EQ(seen, c.seenAfter);
    }
}

// ---- the server's own seed, whose users are given their partners by the server --------------

TEST(OdooServerOwnSeed, ARecordMadeLaterNeverTakesTheIdOfAUsersPartner) {
    RpcTestServer server(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/default.json");
    OdooWire wire(server);
    auto result = [&](const std::string& model, const std::string& method, const Value& args) {
        const Value answer = wire.execute("odoo", 2, "admin", model, method, args, Value::object());
        if (!answer.contains("result")) throw std::runtime_error(model + "." + method + ": " + answer.dump());
        return answer["result"];
    };
    std::map<std::int64_t, std::string> before;
    for (const auto& row : server.records("res.partner")) before[row["id"].get<std::int64_t>()] = row.value("name", "");
    const Value admin = result("res.users", "read", Value::array({Value::array({2}), Value::array({"partner_id"})}));
    ASSERT_TRUE(admin[0]["partner_id"].is_array()) << admin.dump();
    const std::int64_t own = admin[0]["partner_id"][0].get<std::int64_t>();
    ASSERT_EQ(before[own], "Administrator");
    // Records of every kind are made after the seed; none lands on a partner the server gave a user.
    std::set<std::int64_t> made;
    for (const char* name : {"First contact", "Second contact"})
        made.insert(result("res.partner", "create", Value::array({Value{{"name", name}}})).get<std::int64_t>());
    made.insert(result("res.company", "create", Value::array({Value{{"name", "Second Co"}}})).get<std::int64_t>());
    std::map<std::int64_t, std::string> after;
    for (const auto& row : server.records("res.partner")) after[row["id"].get<std::int64_t>()] = row.value("name", "");
    for (const auto& [id, name] : before) {
        EXPECT_EQ(made.count(id), 0u) << "partner " << id << " (" << name << ") given again";
        EXPECT_EQ(after[id], name) << "partner " << id << " written over";
    }
    EXPECT_EQ(after.size(), before.size() + 2);
}

// ---- the import by external ids, companies, users changed mid-way (the plm seed) -----------

class PlmServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new RpcTestServer(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json"); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { server_->reset(); }

    static Value call(const std::string& model, const std::string& method, const Value& args,
                      const Value& kwargs = Value::object(), const std::string& password = "admin") {
        return OdooWire(*server_).execute("plm", 2, password, model, method, args, kwargs);
    }
    static Value result(const std::string& model, const std::string& method, const Value& args,
                        const Value& kwargs = Value::object()) {
        const Value answer = call(model, method, args, kwargs);
        if (!answer.contains("result")) throw std::runtime_error(model + "." + method + ": " + answer.dump());
        return answer["result"];
    }
    // An import of products by external id, name and code, found without being written again.
    static Value claim(const Value& rows) {
        return result("product.product", "load", Value::array({Value::array({"id", "name", "default_code"}), rows}),
                      Value{{"context", {{"mode", "update"}, {"noupdate", true}}}});
    }
    // The stored product of the id; null when there is none.
    static Value product(const Value& id) {
        for (const auto& row : server_->records("product.product"))
            if (row["id"] == id) return row;
        return Value();
    }
    static std::size_t withCode(const std::string& code) {
        std::size_t found = 0;
        for (const auto& row : server_->records("product.product")) found += row.value("default_code", Value()) == code;
        return found;
    }
    inline static RpcTestServer* server_ = nullptr;
};

// Odoo's own copy of a variant (without the PLM module's forms) copies its template, named as
// Odoo names a copy, and answers the new template's variant, without the Internal Reference.
TEST_F(PlmServerTest, OdoosCopyOfAVariantCopiesItsTemplate) {
    const Value copied = result("product.product", "copy", Value::array({21}));
    const Value id = copied.is_array() ? copied[0] : copied;
    const Value row = result("product.product", "read",
                             Value::array({Value::array({id}), Value::array({"name", "default_code", "product_tmpl_id"})}));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["name"], "Bracket (copy)");
    EXPECT_EQ(row[0]["default_code"], false);
    ASSERT_TRUE(row[0]["product_tmpl_id"].is_array()) << row.dump();
    EXPECT_NE(row[0]["product_tmpl_id"][0], 20) << "the copy joined the source's template";
    EXPECT_EQ(row[0]["product_tmpl_id"][1], "Bracket (copy)");
}

TEST_F(PlmServerTest, AnImportFindsWhatItsExternalIdsNameAndMakesTheRest) {
    const Value first = claim(Value::array({Value::array({"__import__.k1", "One", "K-1"}),
                                            Value::array({"__import__.k2", "Two", "K-2"})}));
    ASSERT_TRUE(first["ids"].is_array()) << first.dump();
    EXPECT_TRUE(first["messages"].empty());
    // Again, with a new row: the found record is answered as it is, the new one made.
    const Value again = claim(Value::array({Value::array({"__import__.k1", "One renamed", "K-1"}),
                                            Value::array({"__import__.k3", "Three", "K-3"})}));
    ASSERT_TRUE(again["ids"].is_array()) << again.dump();
    EXPECT_EQ(again["ids"][0], first["ids"][0]);
    EXPECT_NE(again["ids"][1], first["ids"][1]);
    EXPECT_EQ(withCode("K-1"), 1u);
    EXPECT_EQ(product(first["ids"][0])["name"], "One") << "found records are not written in update mode";
    // Without the update mode the found record takes the row's values.
    result("product.product", "load",
           Value::array({Value::array({"id", "name"}), Value::array({Value::array({"__import__.k1", "One written"})})}));
    EXPECT_EQ(product(first["ids"][0])["name"], "One written");
    // So does, in the update mode too, a record whose external id an ordinary import made (not
    // "noupdate"), as Odoo's importer writes it; get_metadata tells any user how each external id
    // of a record was made.
    const Value planted = result("product.product", "load",
                                 Value::array({Value::array({"id", "name", "default_code"}),
                                               Value::array({Value::array({"__import__.k6", "Planted", "EVIL"})})}));
    const Value taken = claim(Value::array({Value::array({"__import__.k6", "Six", "K-6"})}));
    EXPECT_EQ(taken["ids"], planted["ids"]);
    EXPECT_EQ(product(taken["ids"][0])["default_code"], "K-6");
    const Value metadata = result("product.product", "get_metadata", Value::array({Value::array({taken["ids"][0], first["ids"][0]})}));
    ASSERT_EQ(metadata.size(), 2u) << metadata.dump();
    EXPECT_EQ(metadata[0]["xmlids"], Value::parse(R"([{"xmlid": "__import__.k6", "noupdate": false}])"));
    EXPECT_EQ(metadata[1]["xmlids"], Value::parse(R"([{"xmlid": "__import__.k1", "noupdate": true}])"));
    EXPECT_EQ(metadata[1]["xmlid"], "__import__.k1");
    EXPECT_EQ(metadata[1]["noupdate"], true);

    // A refused row: nothing of the call is made, the refusal names its row.
    const Value refused = claim(Value::array({Value::array({"__import__.k4", "Four", "K-4"}),
                                              Value::array({"__import__.k5", "", "K-5"})}));
    EXPECT_EQ(refused["ids"], false);
    ASSERT_EQ(refused["messages"].size(), 1u) << refused.dump();
    EXPECT_EQ(refused["messages"][0]["record"], 1);
    EXPECT_EQ(refused["messages"][0]["type"], "error");
    // The product's name is its template's: the database refuses the template's row, and the
    // import says so in its own words (Odoo 19's: the model is "Unknown").
    EXPECT_EQ(refused["messages"][0]["message"],
              "Missing required value for the field 'Name' (name).\nModel: Unknown\n- create/update: a mandatory field is not "
              "set\n- delete: another model requires the record being deleted, you can archive it instead\n");
    EXPECT_EQ(withCode("K-4"), 0u);

    // A deleted record frees its external id.
    result("product.product", "unlink", Value::array({Value::array({first["ids"][1]})}));
    const Value remade = claim(Value::array({Value::array({"__import__.k2", "Two", "K-2"})}));
    EXPECT_NE(remade["ids"][0], first["ids"][1]);
    EXPECT_EQ(withCode("K-2"), 1u);
}

// Each cell is read as Odoo's importer reads a text: the value the record keeps, the row it
// refuses (in its words), or the whole call it fails.
TEST_F(PlmServerTest, AnImportReadsEachCellAsOdoosImporterDoes) {
    server_->configure({{"fields", {{"product.product", {{"released_on", {{"type", "datetime"}, {"string", "Released on"}}},
                                                         {"drawn_on", {{"type", "date"}, {"string", "Drawn on"}}}}}}}});
    struct Case {
        const char* column;
        Value cell;
        Value context;           // laid over the call's
        Value kept;              // the record's value, when the row is taken
        std::string refusal;     // the row's message, when it is refused
        std::string callFails;   // the start of the call's error, when the whole call fails
    };
    const Value brussels{{"tz", "Europe/Brussels"}};
    const Case cases[] = {
        {"engineering_revision", "3", Value::object(), 3, "", ""},
        {"engineering_revision", "3.5", Value::object(), nullptr, "'3.5' does not seem to be an integer for field 'Revision'", ""},
        {"weight", "2.5", Value::object(), 2.5, "", ""},
        {"weight", "heavy", Value::object(), nullptr, "'heavy' does not seem to be a number for field 'weight'", ""},
        {"active", "1", Value::object(), true, "", ""},
        {"active", "Yes", Value::object(), true, "", ""},
        {"active", "FALSE", Value::object(), false, "", ""},
        {"active", "maybe", Value::object(), nullptr, "Unknown value 'maybe' for boolean field 'Active'", ""},
        {"active", true, Value::object(), nullptr, "", "'bool' object has no attribute 'lower'"},
        {"active", false, Value::object(), false, "", ""},  // an empty cell, whatever it holds
        {"engineering_state", "released", Value::object(), "released", "", ""},
        {"engineering_state", "RELEASED", Value::object(), "released", "", ""},
        {"engineering_state", "Under Modify", Value::object(), "undermodify", "", ""},
        {"engineering_state", "gone", Value::object(), nullptr, "Value 'gone' not found in selection field 'Status'", ""},
        {"released_on", "2024-03-01 12:00:00", brussels, "2024-03-01 11:00:00", "", ""},
        {"released_on", "2024-07-01", brussels, "2024-06-30 22:00:00", "", ""},
        {"released_on", "2024-03-01 12:00:00", Value{{"tz", "UTC"}}, "2024-03-01 12:00:00", "", ""},
        {"released_on", "2024-03-01 12:00:00", Value::object(), "2024-03-01 11:00:00", "", ""},  // the user's zone
        {"released_on", "01/03/2024", brussels, nullptr, "'01/03/2024' does not seem to be a valid datetime for field 'Released on'", ""},
        {"drawn_on", "2024-03-01", brussels, "2024-03-01", "", ""},
        {"default_code", 5, Value::object(), "5", "", ""},
        {"product_tmpl_id/.id", "987654", Value::object(), nullptr,
         "No matching record found for database id '987654' in field 'Product Template'", ""},
        {"product_tmpl_id/.id", "twenty", Value::object(), nullptr, "Invalid database id 'twenty' for the field 'Product Template'", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.cell.dump() + " " + c.context.dump());
        Value context{{"mode", "update"}, {"noupdate", true}};
        for (const auto& [key, value] : c.context.items()) context[key] = value;
        const std::string key = "__import__.cell" + std::to_string(++n);
        const Value answer = call("product.product", "load",
                                  Value::array({Value::array({"id", "name", c.column}),
                                                Value::array({Value::array({key, "Part", c.cell})})}),
                                  Value{{"context", context}});
        if (!c.callFails.empty()) {
            ASSERT_TRUE(answer.contains("error")) << answer.dump();
            EXPECT_EQ(answer["error"]["data"]["message"].get<std::string>().rfind(c.callFails, 0), 0u) << answer.dump();
            continue;
        }
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        const Value& done = answer["result"];
        if (!c.refusal.empty()) {
            EXPECT_EQ(done["ids"], false) << done.dump();
            ASSERT_FALSE(done["messages"].empty()) << done.dump();
            EXPECT_EQ(done["messages"][0]["message"], c.refusal);
            EXPECT_EQ(done["messages"][0]["record"], 0);
            continue;
        }
        ASSERT_TRUE(done["ids"].is_array()) << done.dump();
        const std::string field = std::string(c.column).substr(0, std::string(c.column).find('/'));
        EXPECT_EQ(product(done["ids"][0]).value(field, Value()), c.kept) << product(done["ids"][0]).dump();
    }

    // A relation is searched: an archived component is not found, but where the context says
    // "active_test": false.
    const Value archived = result("product.product", "create", Value::array({Value{{"name", "Old"}, {"active", false}}}));
    const Value bom = result("mrp.bom", "create", Value::array({Value{{"product_tmpl_id", 20}}}));
    const auto line = [&](const Value& context) {
        return result("mrp.bom.line", "load",
                      Value::array({Value::array({"id", "bom_id/.id", "product_id/.id", "product_qty"}),
                                    Value::array({Value::array({"__import__.line", std::to_string(bom.get<int>()),
                                                                std::to_string(archived.get<int>()), "2.0"})})}),
                      Value{{"context", context}});
    };
    const Value refused = line(Value{{"mode", "update"}, {"noupdate", true}});
    EXPECT_EQ(refused["ids"], false);
    EXPECT_EQ(refused["messages"][0]["message"],
              "No matching record found for database id '" + std::to_string(archived.get<int>()) + "' in field 'Component'");
    EXPECT_TRUE(line(Value{{"mode", "update"}, {"noupdate", true}, {"active_test", false}})["ids"].is_array());
}

// A batch that an Odoo error refuses keeps that refusal first, under the first row's place, when
// the row it was is another: the first row is not refused for it.
TEST_F(PlmServerTest, ABatchRefusedByAnOdooErrorTellsItUnderTheFirstRow) {
    server_->configure({{"refuse_products", {{"B-2", "Products are made by the purchasing department"}}}});
    const Value answer = claim(Value::array({Value::array({"__import__.b1", "One", "B-1"}),
                                             Value::array({"__import__.b2", "Two", "B-2"}),
                                             Value::array({"__import__.b3", "Three", "B-3"})}));
    EXPECT_EQ(answer["ids"], false);
    ASSERT_EQ(answer["messages"].size(), 2u) << answer.dump();
    for (const auto& message : answer["messages"])
        EXPECT_EQ(message["message"], "Products are made by the purchasing department");
    EXPECT_EQ(answer["messages"][0]["record"], 0);
    EXPECT_EQ(answer["messages"][1]["record"], 1);
    // A product and its template each get an external id.
    const Value made = claim(Value::array({Value::array({"__import__.b1", "One", "B-1"})}));
    const Value template_ = result("product.product", "read", Value::array({made["ids"], Value::array({"product_tmpl_id"})}));
    const Value again = result("product.template", "load",
                               Value::array({Value::array({"id", "name"}),
                                             Value::array({Value::array({"__import__.b1_product_template", "One"})})}),
                               Value{{"context", {{"mode", "update"}, {"noupdate", true}}}});
    EXPECT_EQ(again["ids"][0], template_[0]["product_tmpl_id"][0]);
}

TEST_F(PlmServerTest, TwoImportsOfOneExternalIdAtOnceMakeOneRecord) {
    // Each call takes the server a while: both begin before either has committed. The database
    // refuses the later in the language it answers in (psycopg2 takes the severity off English
    // alone).
    server_->configure({{"create_cost", 0.2}});
    const std::pair<const char*, const char*> languages[] = {
        {"en_US.UTF-8", "could not serialize access due to concurrent update\n"},
        {"de_DE.UTF-8", "FEHLER:  konnte Zugriff nicht serialisieren wegen gleichzeitiger Aktualisierung\n"},
        {"pt_BR", "could not serialize access due to concurrent update\n"},  // no words of its own here
    };
    for (const auto& [language, refusal] : languages) {
        SCOPED_TRACE(language);
        server_->configure({{"lc_messages", language}});
        const std::string key = std::string("__import__.twice_") + language;
        Value answers[2];
        std::thread other([&] { answers[1] = claim(Value::array({Value::array({key, "B", key})})); });
        answers[0] = claim(Value::array({Value::array({key, "A", key})}));
        other.join();
        EXPECT_EQ(withCode(key), 1u);
        std::set<std::string> outcomes;
        for (const auto& answer : answers)
            outcomes.insert(answer["ids"].is_array() ? "made" : answer["messages"][0]["message"].get<std::string>());
        EXPECT_EQ(outcomes, (std::set<std::string>{"made", refusal}));
        // The one refused finds the record when it asks again.
        const Value found = claim(Value::array({Value::array({key, "B", key})}));
        const Value made = answers[0]["ids"].is_array() ? answers[0]["ids"] : answers[1]["ids"];
        EXPECT_EQ(found["ids"], made);
    }
}

TEST_F(PlmServerTest, BillsKeepToTheirCompany) {
    const Value company = result("res.company", "create", Value::array({Value{{"name", "Second Co"}}}));
    const auto bills = [](const Value& companies) {
        return call("mrp.bom", "search_read", Value::array({Value::array()}),
                    Value{{"fields", Value::array({"company_id"})}, {"context", {{"allowed_company_ids", companies}}}});
    };
    const Value bom = result("mrp.bom", "create", Value::array({Value{{"product_tmpl_id", 1}}}),
                             Value{{"context", {{"allowed_company_ids", Value::array({1})}}}});
    EXPECT_EQ(bills(Value::array({1}))["result"][0]["company_id"][0], 1) << "a new bill is the current company's";
    EXPECT_EQ(bills(Value::array({company}))["error"]["data"]["message"], "Access to unauthorized or invalid companies.");
    server_->control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1, company})}}}});
    EXPECT_TRUE(bills(Value::array({company}))["result"].empty());
    EXPECT_EQ(bills(Value::array({company, 1}))["result"].size(), 1u);
    // A bill made for a company the call does not work in is refused.
    const Value other = call("mrp.bom", "create", Value::array({Value{{"product_tmpl_id", 1}, {"company_id", 1}}}),
                             Value{{"context", {{"allowed_company_ids", Value::array({company})}}}});
    EXPECT_EQ(other["error"]["data"]["name"], "odoo.exceptions.AccessError") << other.dump();
    // A line is its bill's company's.
    result("mrp.bom.line", "create", Value::array({Value{{"bom_id", bom}, {"product_id", 21}}}));
    EXPECT_EQ(server_->records("mrp.bom.line")[0]["company_id"], 1);
}

TEST_F(PlmServerTest, AUserChangedMidWayIsRefusedFromTheNextCall) {
    // The password changes just before the second search: the first goes through.
    server_->addRule({{"match", {{"model", "product.product"}, {"model_method", "search"}}},
                      {"action", "user"}, {"login", "admin"}, {"set", {{"password", "changed"}}}, {"skip", 1}, {"times", 1}});
    EXPECT_TRUE(call("product.product", "search", Value::array({Value::array()})).contains("result"));
    EXPECT_EQ(call("product.product", "search", Value::array({Value::array()}))["error"]["data"]["name"],
              "odoo.exceptions.AccessDenied");
    EXPECT_TRUE(call("product.product", "search", Value::array({Value::array()}), Value::object(), "changed").contains("result"));
    // An archived user can neither log in nor call.
    server_->control("user", {{"login", "admin"}, {"set", {{"active", false}}}});
    EXPECT_EQ(OdooWire(*server_).json("common", "login", Value::array({"plm", "admin", "changed"}))["result"], false);
    EXPECT_EQ(call("product.product", "search", Value::array({Value::array()}), Value::object(), "changed")["error"]["data"]["name"],
              "odoo.exceptions.AccessDenied");
}

}  // namespace
// The README's command starts the server by hand, in a terminal's background or from a script,
// where its input is no pipe (a terminal, /dev/null): it serves until it is stopped. Watching
// such an input ended it at once (/dev/null) or stopped it on the terminal's read, and the login
// then said the server cannot be reached.
TEST(OdooServerByHand, ServesWithAnInputThatIsNoPipe) {
    const std::string command = "sh -c 'echo $$; exec /usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                "/sim/odoo/odoo_server.py --seed " + std::string(LARKSPAN_SOURCE_DIR) +
                                "/sim/odoo/seeds/plm_server.json --port 0 </dev/null'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    int pid = 0, port = 0;
    ASSERT_EQ(std::fscanf(out, "%d PORT %d", &pid, &port), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool reached = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::string answer;
    if (reached) {
        const std::string request = "GET /web/webclient/version_info HTTP/1.0\r\nHost: localhost\r\n\r\n";
        (void)!write(sock, request.data(), request.size());
        char buffer[256];
        const ssize_t got = read(sock, buffer, sizeof buffer);
        if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
    }
    close(sock);
    kill(pid, SIGTERM);
    pclose(out);
    EXPECT_TRUE(reached) << "the server ended once its input gave nothing";
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
}

// ---- the README's server (sim/odoo/seeds/plm_server.json) --------------------------------------

// The same calls on the README's own server.
class ReadmeServerTest : public PlmServerTest {
protected:
    static void SetUpTestSuite() { server_ = new RpcTestServer(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/plm_server.json"); }
};

// What every command of the CAD's window reads of Odoo's own models, as Odoo answers it: the
// base models are there (a named view looked up, none found), a model without a view of a
// kind gets Odoo's default one, a variant's category is its template's, a bill's lines are the
// lines naming it, a product counts its bills, and its Bills of Materials button answers the
// window action of them.
TEST_F(ReadmeServerTest, AnswersTheCommandsReadsAsOdooDoes) {
    EXPECT_EQ(result("ir.ui.view", "search", Value::array({Value::array({Value::array({"name", "=", "no.such.view"})})})),
              Value::array());
    EXPECT_NE(call("plm.nope", "search", Value::array({Value::array()})).dump().find("Object plm.nope doesn't exist"),
              std::string::npos);
    const Value views = result("product.template.attribute.line", "get_views",
                               Value::array({Value::array({Value::array({false, "list"})})}));
    EXPECT_EQ(views["views"]["list"]["arch"], "<list><field name=\"display_name\"/></list>");
    // The bracket's bill of materials, of one plate.
    const Value made = result("mrp.bom", "create", Value::array({{{"product_id", 21}, {"product_tmpl_id", 20}}}));
    const Value line = result("mrp.bom.line", "create", Value::array({{{"bom_id", made}, {"product_id", 22}}}));
    const Value bracket = result("product.product", "read", Value::array({Value::array({21}),
                                                                          Value::array({"categ_id", "bom_count"})}));
    ASSERT_EQ(bracket.size(), 1u);
    EXPECT_EQ(bracket[0]["categ_id"], Value::array({1, "All"}));
    EXPECT_EQ(bracket[0]["bom_count"], 1);
    const Value bom = result("mrp.bom", "read", Value::array({Value::array({made}), Value::array({"bom_line_ids"})}));
    EXPECT_EQ(bom[0]["bom_line_ids"], Value::array({line}));
    const Value action = result("product.product", "action_view_bom", Value::array({Value::array({21})}));
    EXPECT_EQ(action["type"], "ir.actions.act_window");
    EXPECT_EQ(action["res_model"], "mrp.bom");
    EXPECT_EQ(result("mrp.bom", "search", Value::array({action["domain"]})), Value::array({made}));
    // The product form is Odoo 19's own, with its Bills of Materials button.
    const Value form = result("product.product", "get_views", Value::array({Value::array({Value::array({false, "form"})})}));
    EXPECT_NE(form["views"]["form"]["arch"].get<std::string>().find("name=\"action_view_bom\""), std::string::npos);
}

// The product form's Documents button counts the PLM documents linked to the product and opens
// them; its In and Out count the product's stock moves, of which the README's server has none.
TEST_F(ReadmeServerTest, TheDocumentsButtonCountsAndOpensTheProductsPlmDocuments) {
    const auto counts = [&] {
        const Value row = result("product.product", "read",
                                 Value::array({Value::array({21}), Value::array({"product_document_count", "nbr_moves_in",
                                                                                "nbr_moves_out"})}));
        return Value::array({row[0]["product_document_count"], row[0]["nbr_moves_in"], row[0]["nbr_moves_out"]});
    };
    EXPECT_EQ(counts(), Value::array({1, 0, 0})) << "the bracket's document";
    result("product.product", "write", Value::array({Value::array({21}), {{"linkeddocuments", Value::array({Value::array({4, 32})})}}}));
    EXPECT_EQ(counts(), Value::array({2, 0, 0}));
    const Value action = result("product.product", "action_open_documents", Value::array({Value::array({21})}));
    EXPECT_EQ(action["type"], "ir.actions.act_window");
    EXPECT_EQ(action["res_model"], "ir.attachment");
    EXPECT_EQ(result("ir.attachment", "search", Value::array({action["domain"]})), Value::array({32, 31}));
}

// The README's designer logs in with the groups the README names for a designer on Odoo 19, and
// not the administrator's; a user an administrator makes over JSON-RPC logs in with the password
// it was given (as Odoo sets it when `password` is written), with the groups given, and a
// password written later replaces it.
TEST_F(ReadmeServerTest, ADesignerAndAUserMadeOverRpcLogIn) {
    OdooWire wire(*server_);
    const Value designer = wire.json("common", "login", Value::array({"plm", "designer", "designer"}))["result"];
    ASSERT_TRUE(designer.is_number_integer()) << designer.dump();
    const auto inGroup = [&](const Value& uid, const char* group) {
        return result("res.users", "has_group", Value::array({Value::array({uid}), group}));
    };
    EXPECT_EQ(inGroup(designer, "product.group_product_manager"), true);
    EXPECT_EQ(inGroup(designer, "mrp.group_mrp_manager"), true);
    EXPECT_EQ(inGroup(designer, "base.group_system"), false);

    const Value made = result("res.users", "create",
                              Value::array({{{"name", "Second Admin"}, {"login", "admin2"}, {"password", "secret-2"},
                                             {"group_ids", Value::array({Value::array({6, 0, Value::array({5})})})}}}));
    EXPECT_EQ(wire.json("common", "login", Value::array({"plm", "admin2", "wrong"}))["result"], false);
    EXPECT_EQ(wire.json("common", "login", Value::array({"plm", "admin2", "secret-2"}))["result"], made);
    EXPECT_EQ(inGroup(made, "base.group_system"), true) << "group 5 is Administration / Settings";
    const Value read = result("res.users", "read", Value::array({Value::array({made}), Value::array({"login"})}));
    EXPECT_FALSE(read.at(0).contains("password"));
    EXPECT_EQ(result("res.users", "write", Value::array({Value::array({made}), {{"password", "secret-3"}}})), true);
    EXPECT_EQ(wire.json("common", "login", Value::array({"plm", "admin2", "secret-2"}))["result"], false);
    EXPECT_EQ(wire.json("common", "login", Value::array({"plm", "admin2", "secret-3"}))["result"], made);
}

// Odoo's copy of a product leaves its Internal Reference behind (a variant's code is not copied)
// and the PLM module's clears its name and codes: the clone's form opens on a draft without the
// source's code, which Ok would otherwise keep (the document's save then refused it, and the
// copy's file stayed in the work space). The copy is a product of its own, as Odoo copies a
// variant through its template: joined to the source's template, it renamed the source and
// the clone's Upload wrote its bill there. Taken out again, it leaves no template behind.
TEST_F(ReadmeServerTest, ACopyOfAProductKeepsNoneOfItsCodesAndHasItsOwnTemplate) {
    const auto templateOf = [&](const Value& id) {
        const Value rows = result("product.product", "read",
                                  Value::array({Value::array({id}), Value::array({"product_tmpl_id"})}));
        return rows.at(0).at("product_tmpl_id").at(0);
    };
    const auto templates = [&] { return result("product.template", "search", Value::array({Value::array()})).size(); };
    const Value source = templateOf(21);
    const std::size_t before = templates();
    const auto variants = [&] {
        return result("product.product", "search",
                      Value::array({Value::array({Value::array({"product_tmpl_id", "=", source})})}));
    };
    const Value sourceVariants = variants();
    const Value copied = result("product.product", "copy", Value::array({21}));
    const Value id = copied.is_array() ? copied[0] : copied;
    const Value row = result("product.product", "read",
                             Value::array({Value::array({id}), Value::array({"default_code", "engineering_code",
                                                                            "engineering_state"})}));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["default_code"], false) << row.dump();
    EXPECT_EQ(row[0]["engineering_code"], "-");
    EXPECT_EQ(row[0]["engineering_state"], "draft");
    EXPECT_NE(templateOf(id), source) << "the copy joined the source's template";
    EXPECT_EQ(templates(), before + 1);
    EXPECT_EQ(variants(), sourceVariants) << "the source's template took the copy as a variant";
    // Named by its form, the copy renames its own template, not the source's.
    result("product.product", "write", Value::array({Value::array({id}), {{"name", "Bracket copy"}}}));
    const Value names = result("product.template", "read", Value::array({Value::array({source, templateOf(id)}),
                                                                         Value::array({"name"})}));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0]["name"], "Bracket copy");
    EXPECT_EQ(names[1]["name"], "Bracket copy");
    result("product.product", "unlink", Value::array({Value::array({id})}));
    EXPECT_EQ(templates(), before) << "the copy's template outlived it";
}

// A new record's defaults are those its create fills in, as Odoo's default_get answers them (a
// product's form opened for a new one is active, of the consumable type, in the category
// "All"); a relation written with Odoo's commands holds the ids they make.
TEST_F(ReadmeServerTest, ANewRecordsDefaultsAndItsRelationsAreOdoos) {
    const Value defaults = result("product.product", "default_get",
                                  Value::array({Value::array({"active", "type", "categ_id", "engineering_state"})}));
    const Value expected{{"active", true}, {"type", "consu"}, {"categ_id", 1}, {"engineering_state", "draft"}};
    for (const auto& [field, value] : expected.items())
        EXPECT_EQ(defaults.value(field, Value()), value) << field << " in " << defaults.dump();
    const Value made = result("product.product", "create",
                              Value::array({{{"name", "Ribbed"}, {"default_code", "RIB-1"},
                                             {"linkeddocuments", Value::array({Value::array({6, false, Value::array({31})})})}}}));
    EXPECT_EQ(product(made)["linkeddocuments"], Value::array({31}));
    result("product.product", "write",
           Value::array({Value::array({made}), {{"linkeddocuments", Value::array({Value::array({4, 32})})}}}));
    EXPECT_EQ(product(made)["linkeddocuments"], Value::array({31, 32}));
    result("product.product", "write",
           Value::array({Value::array({made}), {{"linkeddocuments", Value::array({Value::array({3, 31})})}}}));
    EXPECT_EQ(product(made)["linkeddocuments"], Value::array({32}));
}

// The PLM module's save finds a product under the code a write gave it (a copy named by its
// form), and a bill it saves makes the parent's document hold its children's, which the related
// documents and the recursive check-out walk.
TEST_F(ReadmeServerTest, ThePlmSaveFindsWhatWritesNamedAndLinksTheAssemblysDocuments) {
    const Value copy = result("product.product", "create",
                              Value::array({{{"name", "Copy"}, {"default_code", "C-1"}, {"engineering_code", "-"}}}));
    const Value thread = result("plm.dbthread", "getNewThreadTransaction", Value::array({Value::array({Value::array()})}));
    const auto save = [&](const std::string& code, const std::string& file) {
        return result("ir.attachment", "saveSingleLevel",
                      Value::array({Value::array({Value::array({{{"engineering_code", code}, {"default_code", code},
                                                                 {"engineering_revision", 0}},
                                                                {{"engineering_code", code}, {"engineering_revision", 0},
                                                                 {"name", file}},
                                                                thread}),
                                                 "here", "/pws", ""})}));
    };
    save("C-1", "warm.iam");  // indexes the products before the write
    result("product.product", "write", Value::array({Value::array({copy}), {{"engineering_code", "C-2"}}}));
    const Value saved = save("C-2", "copy.iam");
    EXPECT_EQ(saved[1], copy) << "the product the write named, not a second one";
    const Value part = save("P-9", "part.ipt");
    result("mrp.bom", "saveRelationNew",
           Value::array({Value::array({Value::array({false, saved[1], saved[2]}),
                                       Value::array({Value::array({part[1], part[2], {{"product_qty", 2}}})})})}));
    const Value related = result("plm.client", "get_related_documents",
                                 Value::array({{{"engineering_code", "C-2"}, {"engineering_revision", 0}}}));
    EXPECT_EQ(related["document_id"], saved[2]);
    ASSERT_EQ(related["related"].size(), 1u) << related.dump();
    EXPECT_EQ(related["related"][0]["id"], part[2]);
    const Value request = Value::array({Value::array({Value(), {{"engineering_code", "C-2"}, {"engineering_revision", 0}}})});
    const Value tree =
        Value::parse(result("plm.client", "pre_check_out_recursive", Value::array({request.dump()})).get<std::string>());
    EXPECT_EQ(tree.size(), 2u) << "the assembly's document and its part's: " << tree.dump();
}

// A drawing's save links its document to the documents of the models it shows (the layout's
// relation, which names no product of its own) and makes no bill of materials: the model's
// drawings are then answered as its layouts and among its related documents. The layout's
// relation failed with KeyError(False).
TEST_F(ReadmeServerTest, ADrawingsSaveLinksItsDocumentToItsModelsAndMakesNoBill) {
    const Value thread = result("plm.dbthread", "getNewThreadTransaction", Value::array({Value::array({Value::array()})}));
    const auto save = [&](const Value& product, const std::string& code, const std::string& file) {
        return result("ir.attachment", "saveSingleLevel",
                      Value::array({Value::array({Value::array({product,
                                                                {{"engineering_code", code}, {"engineering_revision", 0},
                                                                 {"name", file}},
                                                                thread}),
                                                 "here", "/pws", ""})}));
    };
    const Value model = save({{"engineering_code", "M-1"}, {"default_code", "M-1"}, {"engineering_revision", 0}}, "M-1", "frame.SLDASM");
    // A layout's product values carry no code: it is no product of its own.
    const Value drawing = save({{"engineering_code", ""}, {"default_code", ""}, {"name", "Frame drawing"}}, "M-1-D", "frame.SLDDRW");
    const std::size_t bills = server_->records("mrp.bom").size();
    const Value answer = call("mrp.bom", "saveRelationNew",
                              Value::array({Value::array({Value::array({drawing[2], false, drawing[2]}),
                                                          Value::array({Value::array({model[1], model[2],
                                                                                      {{"product_qty", 1}, {"EXCLUDE", true},
                                                                                       {"link_kind", "LyTree"}}})})})}));
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(server_->records("mrp.bom").size(), bills) << "a drawing has no bill of materials";
    EXPECT_EQ(result("ir.attachment", "getRelatedLyTree", Value::array({model[2]})), Value::array({drawing[2]}));
    // Open related on the model lists its drawing.
    const Value related = result("plm.client", "get_related_documents",
                                 Value::array({{{"engineering_code", "M-1"}, {"engineering_revision", 0}}}));
    ASSERT_EQ(related["related"].size(), 1u) << related.dump();
    EXPECT_EQ(related["related"][0]["id"], drawing[2]);
    // A new revision of the model reads its drawings' codes and previews: the field was missing,
    // and the new revision stopped on "Invalid field 'preview' on 'ir.attachment'".
    const Value read = call("ir.attachment", "read",
                            Value::array({Value::array({drawing[2]}), Value::array({"engineering_code", "preview"})}));
    ASSERT_TRUE(read.contains("result")) << read.dump();
    EXPECT_EQ(read["result"][0]["engineering_code"], "M-1-D");
}

// The Search window's documents page lists the PLM module's documents ("is_plm" true): the
// seeded ones and one its save made, not an attachment of another kind. Without the field the
// page answered "Invalid field ir.attachment.is_plm".
TEST_F(ReadmeServerTest, ThePlmsDocumentsAreTheAttachmentsItMarksAsItsOwn) {
    const Value plm = Value::array({Value::array({"is_plm", "=", true})});
    const Value seeded = result("ir.attachment", "search", Value::array({plm}));
    ASSERT_TRUE(seeded.is_array()) << seeded.dump();
    EXPECT_FALSE(seeded.empty());
    const Value thread = result("plm.dbthread", "getNewThreadTransaction", Value::array({Value::array({Value::array()})}));
    const Value saved = result(
        "ir.attachment", "saveSingleLevel",
        Value::array({Value::array({Value::array({Value::object(), {{"engineering_code", "DOC-9"}, {"engineering_revision", 0},
                                                                    {"name", "doc9.ipt"}},
                                                  thread}),
                                    "here", "/pws", ""})}));
    const Value plain = result("ir.attachment", "create", Value::array({{{"name", "notes.txt"}, {"type", "binary"}}}));
    const Value found = result("ir.attachment", "search", Value::array({plm}));
    EXPECT_NE(std::find(found.begin(), found.end(), saved[2]), found.end()) << found.dump();
    EXPECT_EQ(std::find(found.begin(), found.end(), plain), found.end()) << found.dump();
    EXPECT_EQ(found.size(), seeded.size() + 1);
}

}  // namespace tabulo::rpc::testing
