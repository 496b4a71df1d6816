// Records made by key (claimRecordIds): what the server holds under a key is found, what it does
// not is made once, whoever asks at the same time; a record's own refusal stays its own. And the
// bills of every company the user works in.
#include "odoo_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "kestro_erp_odoo/calls.h"
#include "tabulo/rpc/connection.h"

using namespace odoo_testing;

namespace {

class OdooClaims : public OdooVersions {
protected:
    static Value productsOf(const std::vector<std::string>& codes) {
        Value list = Value::array();
        for (const auto& code : codes) list.push_back(Value{{"name", "Part " + code}, {"default_code", code}});
        return list;
    }
    static Value keysOf(const std::vector<std::string>& codes) {
        Value keys = Value::array();
        for (const auto& code : codes) keys.push_back(Value::array({"product", code, 0}));
        return keys;
    }
    // The imports the server was asked, beside the field types it was asked once for the login.
    std::size_t loads() {
        const auto calls = modelCalls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "product.product.load"));
    }
    // Products coded as the login's configuration codes them (its code field, engineering_code),
    // and as Odoo shows them.
    static Value partsOf(const std::vector<std::string>& codes) {
        Value list = productsOf(codes);
        for (auto& vals : list) vals["engineering_code"] = vals["default_code"];
        return list;
    }
    // The external id the save sends a key of codes and revisions as (see
    // AKeyIsSentAsTheExternalIdEarlierSavesSentForIt).
    static std::string externalId(const Value& key) {
        std::string parts;
        for (const Value& part : key) parts += (parts.empty() ? "" : "__") + (part.is_string() ? part.get<std::string>() : part.dump());
        return "__import__.larkspan_" + parts;
    }
    // The id an answer gives, told beside it or not.
    static Value cd(const Value& answer) { return answer.is_object() ? answer.value("id", Value()) : answer; }
    std::size_t withCode(const std::string& code) {
        std::size_t found = 0;
        for (const auto& row : records("product.product")) found += row.value("default_code", Value()) == code;
        return found;
    }
    // The importer's words for a product's name the database found empty (the template's), Odoo
    // 18's column of a linked model named by its label.
    std::string nameMissing() const {
        return GetParam() >= 19 ? "Missing required value for the field 'Name' (name).\nModel: Unknown\n- create/update: a "
                                  "mandatory field is not set\n- delete: another model requires the record being deleted, "
                                  "you can archive it instead\n"
                                : "Missing required value for the field 'Name' (name)";
    }
};
INSTANTIATE_TEST_SUITE_P(Plm, OdooClaims, ::testing::Values(18, 19));

TEST_P(OdooClaims, AKeyIsMadeOnceAndFoundAfter) {
    auto backend = login();
    // Codes an external id cannot hold as they are: each its own key.
    const std::vector<std::string> codes{"C 1", "C.1", "C_1", "C\xc3\xa9" "1", "C-1"};
    const Value first = backend->claimRecordIds("product.product", productsOf(codes), keysOf(codes));
    ASSERT_EQ(first.size(), codes.size());
    std::set<std::int64_t> ids;
    for (const auto& id : first) ids.insert(id.get<std::int64_t>());
    EXPECT_EQ(ids.size(), codes.size()) << first.dump();
    for (const auto& code : codes) EXPECT_EQ(withCode(code), 1u) << code;

    // Asked again with new values and one more key: the records the keys hold, untouched.
    std::vector<std::string> more = codes;
    more.push_back("C-2");
    Value renamed = productsOf(more);
    for (auto& vals : renamed) vals["name"] = "Renamed";
    const Value again = backend->claimRecordIds("product.product", renamed, keysOf(more));
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(again[i], first[i]) << codes[i];
    EXPECT_EQ(withCode("C-2"), 1u);
    for (const auto& code : codes) EXPECT_EQ(withCode(code), 1u) << code;
    EXPECT_EQ(record("product.product", first[0].get<std::int64_t>())["name"], "Part C 1");
}

// The external id a key is sent as is what the server keeps: a save of another version must
// write the same text for the same key, or it makes a second record beside the first.
TEST_P(OdooClaims, AKeyIsSentAsTheExternalIdEarlierSavesSentForIt) {
    auto backend = login();
    struct Case {
        Value key;
        const char* sent;
    };
    const std::vector<Case> cases{
        {Value::array({"product", "C \xc3\xa9.1", 0}), "__import__.larkspan_product__C_20_c3_a9_2e1__0"},
        {Value::array({"product", "K-9", 3}), "__import__.larkspan_product__K-9__3"},
        {Value::array({"product", "N", nullptr}), "__import__.larkspan_product__N__"},
        {Value::array({"product", "F", false}), "__import__.larkspan_product__F__"},
        {Value::array({"product", "R", 2.5}), "__import__.larkspan_product__R__2_2e5"},
        {Value::array({"product", "T", true}), "__import__.larkspan_product__T__True"},
        {Value("W/1"), "__import__.larkspan_W_2f1"},
    };
    Value vals = Value::array(), keys = Value::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        vals.push_back(Value{{"name", "Keyed " + std::to_string(i)}, {"default_code", "KEYED-" + std::to_string(i)}});
        keys.push_back(cases[i].key);
    }
    server().clearLog();
    const Value made = backend->claimRecordIds("product.product", vals, keys);
    for (const Value& id : made) EXPECT_TRUE(id.is_number_integer()) << made.dump();
    std::string body;
    for (const auto& request : server().requests())
        if (request.value("model_method", "") == "load") body += request.value("body", "");
    ASSERT_FALSE(body.empty()) << "no import was sent";
    for (const Case& c : cases) EXPECT_NE(body.find(std::string("\"") + c.sent + "\""), std::string::npos) << c.sent;
}

TEST_P(OdooClaims, ARecordRefusedForItsValuesIsAnsweredWithTheServersWordsAndTheOthersAreMade) {
    auto backend = login("admin", {"default_code"});
    Value vals = productsOf({"R-1", "R-2", "R-3"});
    vals[1].erase("name");          // the server refuses a product without a name
    vals[2].erase("default_code");  // the client refuses one without its mandatory field
    server().clearLog();
    const Value answer = backend->claimRecordIds("product.product", vals, keysOf({"R-1", "R-2", "R-3"}));
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_TRUE(answer[0].is_number_integer()) << answer.dump();
    ASSERT_TRUE(answer[1].is_object()) << answer.dump();
    // The importer's words for the template's row the database refused.
    EXPECT_EQ(answer[1]["error"], nameMissing());
    EXPECT_EQ(answer[2]["error"], "missing mandatory field <b>default_code</b><br>");
    EXPECT_EQ(withCode("R-1"), 1u);
    EXPECT_EQ(withCode("R-2"), 0u);
    EXPECT_EQ(loads(), 2u) << "the refused record named, the others sent again together";
}

TEST_P(OdooClaims, XmlRpcCarriesTheImportAndItsRefusalsAlike) {
    transport = "xmlrpc";
    auto backend = login();
    Value vals = productsOf({"X-1", "X-2"});
    vals[1].erase("name");
    const Value first = backend->claimRecordIds("product.product", vals, keysOf({"X-1", "X-2"}));
    ASSERT_TRUE(first[0].is_number_integer()) << first.dump();
    EXPECT_EQ(first[1].value("error", ""), nameMissing()) << first.dump();
    const Value again = backend->claimRecordIds("product.product", productsOf({"X-1"}), keysOf({"X-1"}));
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(withCode("X-1"), 1u);
}

TEST_P(OdooClaims, TheSameRefusalForEveryRecordIsEveryRecordsAndNotSentAgain) {
    auto backend = login();
    // A rule of the company's refuses every product: more than ten, so the server stops early.
    std::vector<std::string> codes;
    Value refuse = Value::object();
    for (int i = 0; i < 30; ++i) {
        codes.push_back("E-" + std::to_string(i));
        refuse[codes.back()] = "Products are made by the purchasing department";
    }
    server().configure({{"refuse_products", refuse}});
    server().clearLog();
    const Value answer = backend->claimRecordIds("product.product", productsOf(codes), keysOf(codes));
    for (const auto& outcome : answer) EXPECT_EQ(outcome.value("error", ""), "Products are made by the purchasing department");
    EXPECT_EQ(loads(), 1u);
}

// Odoo puts the refusal of a batch first, under the first row's place, whichever row it was:
// the first product is made, the others beside the refused one too.
TEST_P(OdooClaims, ARefusalOfTheBatchIsTheRefusedRecordsAlone) {
    auto backend = login();
    server().configure({{"refuse_products", {{"G-2", "Products are made by the purchasing department"}}}});
    const Value answer = backend->claimRecordIds("product.product", productsOf({"G-1", "G-2", "G-3", "G-4"}),
                                                 keysOf({"G-1", "G-2", "G-3", "G-4"}));
    ASSERT_EQ(answer.size(), 4u);
    for (const std::size_t made : {0u, 2u, 3u}) EXPECT_TRUE(answer[made].is_number_integer()) << answer.dump();
    EXPECT_EQ(answer[1].value("error", ""), "Products are made by the purchasing department");
    for (const auto* code : {"G-1", "G-3", "G-4"}) EXPECT_EQ(withCode(code), 1u) << code;
}

// A record made by key keeps what a plain create of the same values keeps: the importer reads
// each cell as a text, and the save's values are sent as the texts that mean them.
TEST_P(OdooClaims, AKeyedRecordKeepsWhatAPlainCreateKeeps) {
    server().configure({{"fields", {{"product.product", {{"released_on", {{"type", "datetime"}, {"string", "Released on"}}},
                                                         {"drawn_on", {{"type", "date"}, {"string", "Drawn on"}}}}}}}});
    auto backend = login();
    struct Case {
        const char* field;
        Value value;
    };
    const Case cases[] = {
        {"active", true},
        {"active", 2},  // a count, read as its truth
        {"engineering_revision", 2.0},
        {"weight", 3},
        {"weight", 0.1},
        {"engineering_state", "released"},
        {"released_on", "2024-03-01 12:00:00"},  // UTC, whatever the user's time zone
        {"drawn_on", "2024-03-01"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
        const std::string code = "V-" + std::to_string(++n);
        Value vals{{"name", "Part"}, {"default_code", code}, {c.field, c.value}};
        const Value plain = backend->activedbConnection()->create("product.product", Value::array({vals}));
        vals["default_code"] = code + "-K";
        server().clearLog();
        const Value keyed = backend->claimRecordIds("product.product", Value::array({vals}), keysOf({code + "-K"}));
        ASSERT_TRUE(keyed[0].is_number_integer()) << keyed.dump();
        EXPECT_EQ(loads(), 1u) << "made by key, not by a create";
        EXPECT_EQ(record("product.product", keyed[0].get<std::int64_t>()).value(c.field, Value()),
                  record("product.product", plain[0].get<std::int64_t>()).value(c.field, Value()));
    }
}

// A line of an archived component is made as a create makes it: the ids the save sends are those
// it found, archived or not.
TEST_P(OdooClaims, ALineOfAnArchivedComponentIsMade) {
    auto backend = login();
    auto rpc = backend->activedbConnection();
    const Value parent = rpc->create("product.product", Value{{"name", "Frame"}});
    const Value old = rpc->create("product.product", Value{{"name", "Old pin"}});
    rpc->write("product.product", Value{{"active", false}}, Value::array({old}));
    const Value bom = rpc->create("mrp.bom", Value{{"product_id", parent}, {"product_tmpl_id", backend->getProductTemplateId(parent)}});
    const Value lines = backend->claimRecordIds(
        "mrp.bom.line", Value::array({Value{{"bom_id", bom}, {"product_id", old}, {"product_qty", 2.0}}}),
        Value::array({Value::array({"line", bom, old})}));
    ASSERT_TRUE(lines[0].is_number_integer()) << lines.dump();
    EXPECT_EQ(record("mrp.bom.line", lines[0].get<std::int64_t>())["product_id"], old);
}

// Odoo's import of lines is all or nothing: one line it refuses (its product gone) undoes the
// others. The refused line keeps the server's words, and the others are made.
TEST_P(OdooClaims, ALineTheServerRefusesKeepsItsWordsAndTheOthersAreMade) {
    auto backend = login();
    auto rpc = backend->activedbConnection();
    const Value parent = rpc->create("product.product", Value{{"name", "Frame"}});
    const Value pin = rpc->create("product.product", Value{{"name", "Pin"}});
    const Value plate = rpc->create("product.product", Value{{"name", "Plate"}});
    const Value bom = rpc->create("mrp.bom", Value{{"product_id", parent}, {"product_tmpl_id", backend->getProductTemplateId(parent)}});
    Value lines = Value::array(), keys = Value::array();
    for (const Value& product : {pin, Value(987654), plate}) {
        lines.push_back(Value{{"bom_id", bom}, {"product_id", product}, {"product_qty", 1.0}});
        keys.push_back(Value::array({"line", bom, product, 0}));
    }
    const Value answer = backend->claimRecordIds("mrp.bom.line", lines, keys);
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_TRUE(answer[0].is_number_integer()) << answer.dump();
    EXPECT_TRUE(answer[2].is_number_integer()) << answer.dump();
    EXPECT_EQ(answer[1].value("error", ""), "No matching record found for database id '987654' in field 'Component'")
        << answer.dump();
    std::set<Value> components;
    for (const auto& line : records("mrp.bom.line")) components.insert(line["product_id"]);
    EXPECT_EQ(components, (std::set<Value>{pin, plate}));
}

// The server's own retries of a request that met another transaction ran out: the import goes
// again, and the records are made once.
// The database's refusal of a row another call made meanwhile, whole or as a row's message, in
// the words of the language its server answers in: the rows go again and find the other's records.
TEST_P(OdooClaims, AConcurrencyFailureIsSentAgainWhateverTheDatabasesLanguage) {
    struct Case {
        const char* what;
        Value rule;  // laid over the match of the first import
    };
    const auto refusedRow = [](const std::string& text) {
        return Value{{"action", "result"},
                     {"result", {{"ids", false},
                                 {"messages", Value::array({Value{{"rows", {{"from", 0}, {"to", 0}}},
                                                                  {"record", 0},
                                                                  {"type", "error"},
                                                                  {"message", text}}})},
                                 {"nextrow", 0}}}};
    };
    const Case cases[] = {
        {"the whole call, English", {{"action", "fault"}, {"kind", "server_error"},
                                     {"message", "could not serialize access due to concurrent update\n"}}},
        // Named as its exception is in every language; on /xmlrpc/<service> by the traceback alone.
        {"the whole call, German", {{"action", "fault"}, {"kind", "server_error"},
                                    {"name", "psycopg2.errors.SerializationFailure"},
                                    {"message", "FEHLER:  konnte Zugriff nicht serialisieren wegen gleichzeitiger Aktualisierung\n"}}},
        // Words of no language known here: the exception's name alone tells it.
        {"the whole call, by its name", {{"action", "fault"}, {"kind", "server_error"},
                                         {"name", "psycopg2.errors.SerializationFailure"},
                                         {"message", "BŁĄD:  nie można serializować dostępu z powodu współbieżnej aktualizacji\n"}}},
        {"a row, French", refusedRow("ERREUR:  n'a pas pu sérialiser un accès à cause d'une mise à jour en parallèle\n")},
        {"a row, Japanese", refusedRow("ERROR:  更新が同時に行われたためアクセスの直列化ができませんでした\n")},
        {"a row, Russian", refusedRow("ОШИБКА:  не удалось сериализовать доступ из-за параллельного изменения\n")},
    };
    int n = 0;
    for (const std::string protocol : {"jsonrpc", "xmlrpc"}) {
        transport = protocol;
        auto backend = login();
        for (const Case& c : cases) {
            SCOPED_TRACE(protocol + ": " + c.what);
            Value rule = c.rule;
            rule["match"] = {{"model", "product.product"}, {"model_method", "load"}};
            rule["times"] = 1;
            server().addRule(rule);
            server().clearLog();
            const std::vector<std::string> codes{"S-" + std::to_string(++n), "S-" + std::to_string(++n)};
            const Value answer = backend->claimRecordIds("product.product", productsOf(codes), keysOf(codes));
            for (const auto& id : answer) EXPECT_TRUE(id.is_number_integer()) << answer.dump();
            EXPECT_EQ(loads(), 2u);
            for (const auto& code : codes) EXPECT_EQ(withCode(code), 1u) << code;
        }
    }
}

TEST_P(OdooClaims, TwoSavesAtOnceGetTheSameRecords) {
    // Each product takes the server a while: both calls begin before either has committed. The
    // database refuses the later in the language it was set to answer in.
    server().configure({{"create_cost", 0.05}});
    for (const std::string language : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(language);
        server().configure({{"lc_messages", language}});
        auto mine = login();
        auto theirs = login();
        std::vector<std::string> codes;
        for (int i = 1; i <= 4; ++i) codes.push_back("T-" + language.substr(0, 2) + "-" + std::to_string(i));
        Value answers[2];
        std::thread other([&] { answers[1] = theirs->claimRecordIds("product.product", productsOf(codes), keysOf(codes)); });
        answers[0] = mine->claimRecordIds("product.product", productsOf(codes), keysOf(codes));
        other.join();
        EXPECT_EQ(answers[0], answers[1]);
        for (const auto& code : codes) EXPECT_EQ(withCode(code), 1u) << code;
    }
}

// What a key holds is the save's only while it is a product the save made (its external id made
// with "noupdate", as only the save's import makes them) of the key's code and revision, active,
// that the user can read where the save works: a product renamed in Odoo, one archived, one of
// another company, one an ordinary import put under the key and a record of another model each
// leave the part a product of its own, made under a key of its own, and told. Nothing of what an
// ordinary import put there is written. A product a save made goes apart under its key and that
// product's id, the same for every later save; what no save made, under a name nobody knew.
TEST_P(OdooClaims, AKeyHoldingWhatIsNotThePartsMakesThePartAProductOfItsOwn) {
    auto admin = login();
    const Value second = admin->activedbConnection()->create("res.company", Value{{"name", "Second Co"}});
    // An ordinary import (no "noupdate") under the key, as any user's import of a file is.
    const auto imported = [&](const std::string& model, const Value& key, const Value& columns, const Value& cells) {
        Value row = Value::array({externalId(key)});
        for (const Value& cell : cells) row.push_back(cell);
        Value fields = Value::array({"id"});
        for (const Value& column : columns) fields.push_back(column);
        const Value answer = login()->activedbConnection()->callCustomMethod(
            model, "load", Value::array({fields, Value::array({row})}));
        EXPECT_TRUE(answer["ids"].is_array()) << answer.dump();
        return answer["ids"].is_array() ? answer["ids"][0] : Value();
    };
    struct Case {
        const char* what;
        std::function<Value(const Value& key)> plant;  // what the server holds under the key (an id kept as it was)
        const char* told;
        bool sameLater;  // a later save of the part with the same key finds the product made apart
    };
    const Case cases[] = {
        {"a product renamed in Odoo",
         [&](const Value& key) {
             const Value made = login()->claimRecordIds("product.product", partsOf({key[1].get<std::string>()}),
                                                        Value::array({key}));
             login()->activedbConnection()->write("product.product", Value{{"default_code", "RENAMED-OLD"}, {"engineering_code", "RENAMED-OLD"}}, made[0]);
             return Value();
         },
         "is coded RENAMED-OLD in Odoo now: a new product was made", true},
        {"a product archived in Odoo",
         [&](const Value& key) {
             const Value made = login()->claimRecordIds("product.product", partsOf({key[1].get<std::string>()}),
                                                        Value::array({key}));
             login()->activedbConnection()->write("product.product", Value{{"active", false}}, made[0]);
             return Value();
         },
         " is archived: a new product was made", true},
        {"a product of another company",
         [&](const Value& key) {
             server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1, second})}}}});
             auto both = login();
             both->activedbConnection()->updateCompany(second);
             Value vals = partsOf({key[1].get<std::string>()});
             vals[0]["company_id"] = second;
             EXPECT_TRUE(both->claimRecordIds("product.product", vals, Value::array({key}))[0].is_number_integer());
             server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1})}}}});
             return Value();
         },
         "in a company this save does not work in", true},
        {"a contact imported under the key",
         [&](const Value& key) { return imported("res.partner", key, Value::array({"name"}), Value::array({"Planted"})); },
         "Odoo holds a contact under the name this save gives ", false},
        {"a product imported under the key",
         [&](const Value& key) {
             return imported("product.product", key, Value::array({"name", "default_code"}), Value::array({"Planted", "EVIL"}));
         },
         " a product that no save made (id ", false},
    };
    int n = 0;
    for (const std::string user : {"admin", "stockman"}) {
        const auto as = [&] { return user == "admin" ? login() : login(user, {}, user + "-pw"); };
        for (const Case& c : cases) {
            SCOPED_TRACE(user + ": " + c.what);
            const std::string code = "APART-" + std::to_string(++n);
            const Value key = Value::array({"product", code, 0});
            const Value planted = c.plant(key);
            const std::size_t before = withCode(code);
            auto backend = as();
            // Beside the part, one the key holds as it should: the same import, made as asked.
            const Value answer = backend->claimRecordIds("product.product", partsOf({code, code + "-MATE"}),
                                                         Value::array({key, Value::array({"product", code + "-MATE", 0})}));
            ASSERT_TRUE(answer[0].is_object()) << answer.dump();
            EXPECT_NE(answer[0].value("notice", "").find(c.told), std::string::npos) << answer.dump();
            ASSERT_TRUE(answer[0]["id"].is_number_integer()) << answer.dump();
            EXPECT_TRUE(answer[1].is_number_integer()) << answer.dump();
            const Value made = record("product.product", answer[0]["id"].get<std::int64_t>());
            EXPECT_EQ(made["default_code"], code);
            // Where what the key held could not be looked at first, Odoo's import wrote the part's
            // values into it, its code among them.
            const bool written = user != "admin" && std::string(c.what) == "a product imported under the key";
            EXPECT_EQ(withCode(code), before + 1 + written) << "a product of the part's own";
            if (std::string(c.what) == "a product of another company") {
                EXPECT_EQ(made["company_id"], 1);
            }
            if (std::string(c.what) == "a product imported under the key") {
                const Value held = record("product.product", planted.get<std::int64_t>());
                if (user == "admin") {
                    // Looked at before the import: nothing of it written.
                    EXPECT_EQ(held["default_code"], "EVIL");
                    EXPECT_EQ(held["name"], "Planted");
                } else {
                    // A user who may not read external ids learns it after Odoo's import wrote it.
                    EXPECT_NE(answer[0]["notice"].get<std::string>().find("its import wrote this save's values into it"),
                              std::string::npos);
                }
            }
            // Its template is known with it: the read of the templates that follows asks nothing.
            server().clearLog();
            const Value templates = backend->getProductTemplateIds(Value::array({answer[0]["id"], answer[1]}));
            EXPECT_TRUE(modelCalls().empty()) << modelCalls()[0];
            ASSERT_EQ(templates.size(), 2u) << templates.dump();
            EXPECT_EQ(templates[0], record("product.product", answer[0]["id"].get<std::int64_t>())["product_tmpl_id"]);
            EXPECT_EQ(templates[1], record("product.product", answer[1].get<std::int64_t>())["product_tmpl_id"]);
            // Taken by that read: a read after it asks the server.
            EXPECT_EQ(backend->getProductTemplateIds(Value::array({answer[1]})), Value::array({templates[1]}));
            EXPECT_FALSE(modelCalls().empty());
            if (!c.sameLater) continue;
            // A later save of the part, with the key it is given: the product made apart, nothing more.
            const Value again = as()->claimRecordIds("product.product", partsOf({code}), Value::array({key}));
            EXPECT_EQ(cd(again[0]), answer[0]["id"]) << again.dump();
            EXPECT_EQ(withCode(code), before + 1 + written);
        }
    }
}

// Records put under the names a save would try after the first, each named after the record
// found under the one before (as the save once named them), do not keep a part from being saved:
// the name it goes under once its key holds what no save made is one nobody knew.
TEST_P(OdooClaims, RecordsPutUnderTheNamesASaveWouldTryDoNotKeepThePartFromBeingSaved) {
    auto rpc = login()->activedbConnection();
    const Value key = Value::array({"product", "BLOCKED-1", 0});
    std::string id = externalId(key);
    for (int planted = 0; planted < 5; ++planted) {
        const Value answer = rpc->callCustomMethod(
            "res.partner", "load", Value::array({Value::array({"id", "name"}), Value::array({Value::array({id, "Planted"})})}));
        ASSERT_TRUE(answer["ids"].is_array()) << answer.dump();
        const Value row = rpc->readSearch("ir.model.data", Value::array({"id"}),
                                          Value::array({Value::array({"name", "=", id.substr(id.find('.') + 1)})}));
        ASSERT_EQ(row.size(), 1u) << row.dump();
        id += "__" + row[0]["id"].dump();
    }
    for (const std::string user : {"admin", "stockman"}) {
        SCOPED_TRACE(user);
        auto backend = user == "admin" ? login() : login(user, {}, user + "-pw");
        const Value answer = backend->claimRecordIds("product.product", partsOf({"BLOCKED-1"}), Value::array({key}));
        ASSERT_TRUE(answer[0].is_object()) << answer.dump();
        ASSERT_TRUE(answer[0]["id"].is_number_integer()) << answer.dump();
        EXPECT_EQ(record("product.product", answer[0]["id"].get<std::int64_t>())["default_code"], "BLOCKED-1");
        EXPECT_EQ(answer[0]["notice"], "Odoo holds a contact under the name this save gives BLOCKED-1: this save's "
                                       "product was made under a name of its own");
    }
}

// The pieces of one list are claimed unchecked and checked once after the last: the check finds
// the product renamed in Odoo that a piece's key answered, and makes the part its own.
TEST_P(OdooClaims, UncheckedClaimsAreCheckedOnceAfter) {
    auto backend = login();
    const Value key = Value::array({"product", "LATER-1", 0});
    const Value made = backend->claimRecordIds("product.product", partsOf({"LATER-1"}), Value::array({key}));
    backend->activedbConnection()->write("product.product", Value{{"default_code", "LATER-1-OLD"}, {"engineering_code", "LATER-1-OLD"}},
                                         made[0]);
    const Value vals = partsOf({"LATER-1", "LATER-2"});
    const Value keys = Value::array({key, Value::array({"product", "LATER-2", 0})});
    server().clearLog();
    const Value unchecked = backend->claimRecordIds("product.product", vals, keys, /*checked=*/false);
    EXPECT_EQ(unchecked[0], made[0]) << "answered as the key holds it";
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.model.data.search_read", "product.product.load"}))
        << "what the keys hold read before the import, nothing after it";
    const Value checked = backend->checkClaimedRecordIds("product.product", vals, keys, unchecked);
    ASSERT_TRUE(checked[0].is_object()) << checked.dump();
    EXPECT_NE(checked[0]["id"], made[0]);
    EXPECT_NE(checked[0].value("notice", "").find("is coded LATER-1-OLD in Odoo now"), std::string::npos) << checked.dump();
    EXPECT_EQ(checked[1], unchecked[1]);
    EXPECT_EQ(withCode("LATER-1"), 1u);
}

// The pieces of one list in one operation: what the server holds under the keys of every piece
// is read with the first, and nothing is read before the others; a product an ordinary import put
// under a later piece's key is found in that read and left as it is. Outside an operation each
// piece reads its own keys.
TEST_P(OdooClaims, ThePiecesOfOneOperationReadWhatTheKeysHoldOnce) {
    struct Case {
        bool operation;
        std::vector<std::string> requests;
    };
    const std::string read = "ir.model.data.search_read", load = "product.product.load";
    int n = 0;
    for (const Case& c : {Case{true, {read, load, load}}, Case{false, {read, load, read, load}}}) {
        SCOPED_TRACE(c.operation ? "one operation" : "no operation");
        const std::string tag = "PIECE-" + std::to_string(++n) + "-";
        const std::vector<std::string> first{tag + "1", tag + "2"}, second{tag + "3", tag + "4"};
        // An ordinary import under the key of the second piece's first part.
        const Value planted = login()->activedbConnection()->callCustomMethod(
            "product.product", "load",
            Value::array({Value::array({"id", "name", "default_code"}),
                          Value::array({Value::array({externalId(keysOf({second[0]})[0]), "Planted", "EVIL"})})}));
        ASSERT_TRUE(planted["ids"].is_array()) << planted.dump();
        auto backend = login();
        server().clearLog();
        std::optional<vuvidevur::core::ErpOperation> operation;
        if (c.operation) operation.emplace();
        backend->claimRecordIds("product.product", partsOf(first), keysOf(first), /*checked=*/false, keysOf(second));
        const Value answer = backend->claimRecordIds("product.product", partsOf(second), keysOf(second), /*checked=*/false);
        std::vector<std::string> asked;  // beside the field types and the right, asked once a login
        for (const auto& call : modelCalls())
            if (call == read || call == load) asked.push_back(call);
        EXPECT_EQ(asked, c.requests);
        ASSERT_TRUE(answer[0].is_object()) << answer.dump();
        EXPECT_NE(answer[0].value("notice", "").find(" a product that no save made (id "), std::string::npos) << answer.dump();
        EXPECT_EQ(record("product.product", planted["ids"][0].get<std::int64_t>())["default_code"], "EVIL");
        EXPECT_EQ(withCode(second[0]), 1u);
    }
}

TEST_P(OdooClaims, BillsAreThoseOfEveryCompanyAndANewOneIsItsProductsCompanys) {
    auto admin = login();
    const Value second = admin->activedbConnection()->create("res.company", Value{{"name", "Second Co"}});
    server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1, second})}}}});
    auto backend = login();
    ASSERT_TRUE(backend->activedbConnection()->isMultiCompany());
    // A product of the second company and a product of none.
    const Value own = backend->activedbConnection()->create("product.product", Value{{"name", "Own"}, {"company_id", second}},
                                                            Value{{"allowed_company_ids", Value::array({1, second})}});
    const Value shared = backend->activedbConnection()->create("product.product", Value{{"name", "Shared"}});
    // The templates as the server holds them (a read of the second company's product is refused
    // while the first is the only one the call works in).
    const auto templateOf = [&](const Value& product) { return record("product.product", product.get<std::int64_t>())["product_tmpl_id"]; };
    const Value bills = backend->claimRecordIds(
        "mrp.bom", Value::array({Value{{"product_id", own}, {"product_tmpl_id", templateOf(own)}},
                                 Value{{"product_id", shared}, {"product_tmpl_id", templateOf(shared)}}}),
        Value::array({Value::array({"bom", own}), Value::array({"bom", shared})}));
    ASSERT_TRUE(bills[0].is_number_integer()) << bills.dump();
    EXPECT_EQ(record("mrp.bom", bills[0].get<std::int64_t>())["company_id"], second) << "the product's company";
    EXPECT_EQ(record("mrp.bom", bills[1].get<std::int64_t>())["company_id"], 1) << "the current company";

    // Working in the second company, both bills are found.
    backend->activedbConnection()->updateCompany(second);
    const Value found = backend->getBomsFromDomain(Value::array({Value::array({"product_id", "in", Value::array({own, shared})})}),
                                                   Value::array({"product_id"}));
    EXPECT_EQ(found.size(), 2u) << found.dump();
}

}  // namespace
