// Products, bills of materials, company settings with their writer, translations, frames and
// title blocks, printouts, attachments and downloads.
#include "odoo_fixture.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "kestrova/filesystem/file_times.h"

using namespace odoo_testing;

namespace {

class OdooRecords : public OdooVersions {};
INSTANTIATE_TEST_SUITE_P(Plm, OdooRecords, ::testing::Values(18, 19, 20));

TEST_F(OdooServerTest, ProductsAndTheirBills) {
    startAt(19);
    auto backend = login("admin", {"name", "default_code"});
    EXPECT_EQ(backend->find_products("BR-1"), (std::vector<core::ErpRef>{backend->ref("product", 21)}));
    EXPECT_TRUE(backend->find_products("BR-1", 3).empty());
    EXPECT_EQ(backend->read_product(backend->ref("product", 21), {"product_code", "product_name", "product_tmpl_id", "nope"}),
              (Value{{"product_code", "BR-1"}, {"product_name", "Bracket"}, {"product_tmpl_id", "Bracket"}, {"nope", nullptr}}));
    EXPECT_EQ(errorOf([&] { backend->create_product({{"name", ""}}); }), "Missing mandatory product fields: name, default_code");
    const auto made = backend->create_product({{"name", "Washer"}, {"default_code", "W-1"}, {"engineering_code", "W-1"},
                                               {"product_tmpl_id", 20}});
    backend->write_product(made, {{"weight", 2.5}});
    EXPECT_EQ(backend->read_product(made, {"weight"})["weight"], 2.5);
    EXPECT_EQ(backend->product_template(made), backend->ref("product_template", 20));
    EXPECT_FALSE(backend->is_product_revisable(made));
    EXPECT_TRUE(backend->is_product_revisable(backend->ref("product", 22)));

    const auto bom = backend->create_bom(backend->ref("product", 21), nullptr);
    const auto line = backend->create_bom_line(bom, {{"product_id", made.to_value()}, {"product_qty", 3}});
    EXPECT_EQ(backend->find_boms(backend->ref("product", 21)), (std::vector<core::ErpRef>{bom}));
    const auto lines = backend->bom_lines(bom);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].ref, line);
    EXPECT_EQ(lines[0].values, (Value{{"product_id", made.to_value()}, {"product_qty", 3}}));
    EXPECT_EQ(errorOf([&] { backend->create_bom_line(bom, {{"product_id", backend->ref("document", 31).to_value()}}); }),
              "ErpRef(erp='odoo', kind='document', key=31) is not an Odoo product");
    backend->archive_bom(bom);
    EXPECT_TRUE(backend->find_boms(backend->ref("product", 21)).empty());
    const Value catalogue = backend->bom_line_fields();
    EXPECT_EQ(catalogue["type"], "mrp.bom.line");
    EXPECT_EQ(catalogue["fields"], (Value::array({{{"name", "itemnum"}, {"label", "Item"}},
                                                  {{"name", "note"}, {"label", "Note"}},
                                                  {{"name", "product_qty"}, {"label", "Quantity"}}})));
    backend->delete_product(made);
    EXPECT_TRUE(backend->find_products("W-1").empty());
}

// An option takes its default only when it is not given: one given empty goes on as it is.
TEST_F(OdooServerTest, OptionsTakeTheirDefaultsOnlyWhenNotGiven) {
    startAt(19);
    struct BomCase {
        Value option;
        Value sent;
    };
    for (const BomCase& c : {BomCase{nullptr, "normal"}, BomCase{"phantom", "phantom"}, BomCase{"", ""}}) {
        SCOPED_TRACE(c.option.dump());
        extraOptions = Value{{"bom_type", c.option}};
        auto backend = login();
        server().clearLog();
        errorOf([&] { backend->create_bom(backend->ref("product", 21), nullptr); });
        Value sent;
        for (const auto& r : server().requests())
            if (r.value("model", "") == "mrp.bom" && r.value("model_method", "") == "create") sent = r["model_args"][0];
        if (sent.is_array()) sent = sent[0];
        ASSERT_TRUE(sent.is_object());
        EXPECT_EQ(sent["type"], c.sent);
    }
    const std::string host = "127.0.0.1:" + std::to_string(server().port());
    extraOptions = Value{{"connection_type", nullptr}};
    EXPECT_EQ(errorOf([&] { login(); }), "");
    extraOptions = Value{{"connection_type", ""}};
    EXPECT_EQ(errorOf([&] { login(); }),
              "Cannot log in to " + host + ": Missing value connectionType for initConnection function");
    extraOptions = Value::object();
}

TEST_F(OdooServerTest, RefusalsReachTheCallerWholeTheirFirstLineFirst) {
    // Odoo 19 says on a refusal's first line what it refused; its last line is the same for
    // every refusal of its kind ("- delete: ...", "Contact your administrator ...").
    startAt(19);
    auto admin = login();
    auto stockman = login("stockman", {}, "stockman-pw");
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {"a product without its required name", [&] { admin->create_product({{"default_code", "NONAME"}}); },
         "The operation cannot be completed: Missing required value for the field 'Name' (name).\n"
         "Model: 'Product' (product.template)\n- create/update: a mandatory field is not set\n"
         "- delete: another model requires the record being deleted, you can archive it instead"},
        {"a field the server does not have", [&] { admin->create_product({{"name", "X"}, {"no_such_field", 1}}); },
         "Invalid field 'no_such_field' in 'product.product'"},
        {"a value the selection does not offer",
         [&] { admin->create_bom(admin->ref("product", 21), {{"type", "no-such-type"}}); },
         "Wrong value for mrp.bom.type: 'no-such-type'"},
        {"a user without the right", [&] { stockman->create_bom(stockman->ref("product", 21), nullptr); },
         "You are not allowed to create 'Bill of Material' (mrp.bom) records.\n\nThis operation is allowed for the "
         "following groups:\n\t- Manufacturing/Administrator\n\nContact your administrator to request access if "
         "necessary."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "not refused";
        } catch (const core::ErpServerError& error) {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
}

TEST_P(OdooRecords, CompanySettingsAndWhoWroteThem) {
    auto admin = login("admin");
    EXPECT_EQ(admin->custom_settings(), Value::object());
    EXPECT_TRUE(admin->can_write_custom_settings());
    admin->write_custom_settings("settings", {{"version", 1}, {"events", {{"after_save", "pass"}}}, {"name", "Ünïcode"}});
    EXPECT_EQ(admin->custom_settings(), (Value{{"events", {{"after_save", "pass"}}}, {"name", "Ünïcode"}, {"version", 1}}));
    // The content travels in the field of the server's version.
    const Value stored = records("ir.attachment").back();
    EXPECT_EQ(stored["name"], "settings.json");
    const std::string field = GetParam() >= 20 ? "raw" : "datas";
    EXPECT_TRUE(stored[field].is_string()) << stored.dump();
    EXPECT_EQ(admin->settings_writer(), (core::SettingsWriter{"admin", true}));

    // A user outside the system group may not write: what such a user wrote is not trusted.
    auto bob = login("bob");
    EXPECT_FALSE(bob->can_write_custom_settings());
    bob->write_custom_settings("settings", {{"events", {{"after_save", "import os"}}}});
    // Every read asks the server: admin's login sees bob's document and bob as its writer.
    EXPECT_EQ(admin->custom_settings(), (Value{{"events", {{"after_save", "import os"}}}}));
    const core::SettingsWriter writer = admin->settings_writer();
    EXPECT_EQ(writer.login, "bob");
    EXPECT_FALSE(writer.trusted());
    EXPECT_EQ(admin->settings_writer("other"), core::SettingsWriter{});
}

// Two administrators logged in at once: what one saves, the other reads at its next read, and a
// write over a document the other saved after it was read is refused with words, nothing lost.
TEST_P(OdooRecords, TwoAdministratorsSeeEachOthersSaves) {
    auto a = login("admin");
    auto b = login("admin");
    a->write_custom_settings("settings", {{"mapping", {{"a", 1}}}, {"version", 1}});
    EXPECT_EQ(b->custom_settings(), (Value{{"mapping", {{"a", 1}}}, {"version", 1}}));
    EXPECT_EQ(a->custom_settings(), (Value{{"mapping", {{"a", 1}}}, {"version", 1}}));

    b->write_custom_settings("settings", {{"mapping", {{"a", 1}, {"b", 2}}}, {"version", 1}});
    // A, still logged in, reads B's change and saves over it: B's change is in what A writes.
    EXPECT_EQ(a->custom_settings(), (Value{{"mapping", {{"a", 1}, {"b", 2}}}, {"version", 1}}));
    a->write_custom_settings("settings", {{"mapping", {{"a", 1}, {"b", 2}, {"c", 3}}}, {"version", 1}});
    EXPECT_EQ(login("bob")->custom_settings(), (Value{{"mapping", {{"a", 1}, {"b", 2}, {"c", 3}}}, {"version", 1}}));
    // What a login wrote is what it holds: it writes again without reading.
    a->write_custom_settings("settings", {{"mapping", {{"a", 1}, {"b", 2}, {"c", 4}}}, {"version", 1}});

    // B saves after A's last read: A's write over it is refused with words naming that, and the
    // server keeps B's document.
    EXPECT_EQ(b->custom_settings()["mapping"]["c"], 4);
    b->write_custom_settings("settings", {{"mapping", {{"b", 5}}}, {"version", 1}});
    try {
        a->write_custom_settings("settings", {{"mapping", {{"a", 9}}}, {"version", 1}});
        ADD_FAILURE() << "written over B's save";
    } catch (const kestro_erp_odoo::SettingsChangedSinceRead& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("The settings settings.json of the company were saved by Administrator at ", 0), 0u) << text;
        EXPECT_NE(text.find(" (UTC) after this login read them: they were not written over, so that that change is "
                            "kept. Read them again and make your change on what they hold now."),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(login("bob")->custom_settings(), (Value{{"mapping", {{"b", 5}}}, {"version", 1}}));
    // Read again, A's write goes through.
    EXPECT_EQ(a->custom_settings(), (Value{{"mapping", {{"b", 5}}}, {"version", 1}}));
    a->write_custom_settings("settings", {{"mapping", {{"b", 5}, {"a", 9}}}, {"version", 1}});
    EXPECT_EQ(b->custom_settings()["mapping"], (Value{{"a", 9}, {"b", 5}}));

    // The first document made by another login after this one found none is not written over
    // either; a caller that held its read for longer gives it back before writing.
    auto c = login("admin");
    EXPECT_EQ(c->custom_settings("other"), Value::object());
    const auto none = c->settings_seen("other");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->id, 0);
    b->write_custom_settings("other", {{"version", 1}});
    EXPECT_THROW(c->write_custom_settings("other", {{"version", 2}}), kestro_erp_odoo::SettingsChangedSinceRead);
    EXPECT_EQ(c->custom_settings("other"), (Value{{"version", 1}}));
    c->settings_read_as("other", *none);
    EXPECT_THROW(c->write_custom_settings("other", {{"version", 2}}), kestro_erp_odoo::SettingsChangedSinceRead);
    EXPECT_EQ(b->custom_settings("other"), (Value{{"version", 1}}));
}

TEST_P(OdooRecords, CompanySettingsAndTheRightToWriteThemAreAskedAtEveryCall) {
    auto admin = login("admin");
    admin->write_custom_settings("settings", {{"version", 1}});
    server().clearLog();
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(admin->custom_settings(), (Value{{"version", 1}}));
        EXPECT_EQ(admin->settings_writer(), (core::SettingsWriter{"admin", true}));
        EXPECT_TRUE(admin->can_write_custom_settings());
    }
    // Each read finds the document and reads it in one request; the right to write is the
    // server's has_group each time. Who wrote what was read is the reader itself, whose group the
    // login asks once, for the trust of what it reads.
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.attachment.search_read", "res.users.has_group",
                                                      "res.users.has_group", "ir.attachment.search_read",
                                                      "res.users.has_group"}));
    const auto asked = server().modelCalls("has_group");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0]["model_args"], Value::parse(R"([[2], "base.group_system"])"));
    EXPECT_EQ(asked[0]["model_kwargs"].size(), 1u) << asked[0]["model_kwargs"].dump() << ": the context alone";
    // A write finds the document with what it holds (to tell another user's save), then writes.
    server().clearLog();
    admin->write_custom_settings("settings", {{"version", 2}});
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.attachment.search_read", "ir.attachment.write"}));
    server().clearLog();
    EXPECT_EQ(admin->custom_settings(), (Value{{"version", 2}}));
    // Another writer's login and group are asked of the server, once each for the login.
    auto bob = login("bob");
    EXPECT_EQ(bob->custom_settings(), (Value{{"version", 2}}));
    server().clearLog();
    EXPECT_EQ(bob->settings_writer().login, "admin");
    EXPECT_EQ(bob->settings_writer().login, "admin");
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"res.users.read", "res.users.has_group"}));
}

// A validation run writes the settings into a document of its own beside the company's, newer
// than it. Every reader takes the company's: reading, writing and asking who wrote it. The run's
// document carries its mark and the digest of what it wrote, and is removed only while it holds
// that; another writer's bytes in it are left.
// An operation (a CAD's activation, the Mapping entry's opening) reads each settings document of
// the server once, however many of its steps read it; the next operation, a read after the
// operation's own write and a read outside any operation ask the server again.
TEST_P(OdooRecords, AnOperationReadsTheCompanySettingsOnce) {
    auto admin = login("admin");
    auto other = login("admin");
    const std::string read = "ir.attachment.search_read", written = "ir.attachment.write";
    struct Case {
        const char* what;
        std::function<Value()> steps;  // the last read's answer
        std::vector<std::string> requests;
        Value answer;
    };
    int version = 1;
    const auto saveElsewhere = [&] { other->write_custom_settings("settings", {{"version", ++version}}); };
    const Case cases[] = {
        {"three steps of one operation, another login saving between them",
         [&] {
             const core::ErpOperation operation;
             admin->custom_settings();
             saveElsewhere();
             admin->custom_settings();
             return admin->custom_settings();
         },
         {read, read, written}, Value{{"version", 1}}},
        {"an operation opened inside another joins it",
         [&] {
             const core::ErpOperation operation;
             admin->custom_settings();
             const core::ErpOperation inner;
             return admin->custom_settings();
         },
         {read}, Value{{"version", 2}}},
        {"one operation after another",
         [&] {
             {
                 const core::ErpOperation first;
                 admin->custom_settings();
             }
             saveElsewhere();
             const core::ErpOperation second;
             return admin->custom_settings();
         },
         {read, read, written, read}, Value{{"version", 3}}},
        {"the operation's own write, read back",
         [&] {
             const core::ErpOperation operation;
             admin->custom_settings();
             admin->write_custom_settings("settings", {{"version", 9}});
             return admin->custom_settings();
         },
         {read, read, written, read}, Value{{"version", 9}}},
        {"reads outside any operation",
         [&] {
             admin->custom_settings();
             return admin->custom_settings();
         },
         {read, read}, Value{{"version", 9}}},
    };
    other->write_custom_settings("settings", {{"version", 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other->custom_settings();  // the other login writes over what it has read
        server().clearLog();
        EXPECT_EQ(c.steps(), c.answer);
        EXPECT_EQ(modelCalls(), c.requests);
    }
}

TEST_P(OdooRecords, SettingsWrittenApartAreNeverTheCompanys) {
    auto admin = login("admin");
    admin->write_custom_settings("settings", {{"version", 1}});
    auto run = login("admin");
    const std::string marker = std::string(kestro_erp_odoo::SETTINGS_APART_MARK) + "run-1";
    std::vector<std::string> sent;
    int made = 0;
    run->write_settings_apart("settings", marker, [&](const std::string& content) { sent.push_back(content); },
                              [&](int id) { made = id; });
    run->write_custom_settings("settings", {{"version", 2}, {"mapping", {{"a", "b"}}}});
    EXPECT_EQ(run->custom_settings(), (Value{{"mapping", {{"a", "b"}}}, {"version", 2}})) << "the run reads its own";
    ASSERT_EQ(sent.size(), 1u);
    const Value stored = records("ir.attachment").back();
    EXPECT_EQ(stored["id"], made);
    EXPECT_EQ(stored["description"].get<std::string>().rfind(marker + " sha256:", 0), 0u) << stored.dump();

    for (const char* user : {"admin", "bob"}) {
        auto reader = login(user);
        EXPECT_EQ(reader->custom_settings(), (Value{{"version", 1}})) << user;
        EXPECT_EQ(reader->settings_writer().login, "admin") << user;
    }
    admin = login("admin");
    admin->write_custom_settings("settings", {{"version", 3}});
    EXPECT_EQ(login("bob")->custom_settings(), (Value{{"version", 3}})) << "the company's document was written";
    EXPECT_EQ(record("ir.attachment", made)[GetParam() >= 20 ? "raw" : "datas"], sent[0]) << "the run's is untouched";

    // A mark the backend does not make is refused: readers would take its document.
    EXPECT_NE(errorOf([&] { run->write_settings_apart("settings", "my copy"); }), "");

    // Someone writes into the run's document: the digest no longer matches, it is left.
    const std::string field = GetParam() >= 20 ? "raw" : "datas";
    admin->activedbConnection()->write("ir.attachment", Value{{field, "eyJ2ZXJzaW9uIjogOX0="}}, Value::array({made}));
    auto outcome = run->remove_settings_apart("settings", marker, {sent[0], "eyJ2ZXJzaW9uIjogOX0="});
    EXPECT_EQ(outcome.left, std::vector<int>{made});
    EXPECT_TRUE(outcome.removed.empty());
    // Three hours later by the server's clock (which a login reads): old enough, and still not
    // removed while it holds another writer's bytes.
    server().configure({{"clock_offset", 3 * 3600}});
    auto later = login("admin");
    outcome = later->remove_stale_settings_apart("settings", std::chrono::hours(2));
    EXPECT_EQ(outcome.left, std::vector<int>{made});
    admin->activedbConnection()->write("ir.attachment", Value{{field, sent[0]}}, Value::array({made}));
    outcome = later->remove_stale_settings_apart("settings", std::chrono::hours(4));
    EXPECT_TRUE(outcome.left.empty() && outcome.removed.empty()) << "younger than that: not looked at";
    outcome = later->remove_stale_settings_apart("settings", std::chrono::hours(2));
    EXPECT_EQ(outcome.removed, std::vector<int>{made}) << "its run's bytes again";
    int left = 0;
    for (const auto& a : records("ir.attachment")) left += a["name"] == "settings.json";
    EXPECT_EQ(left, 1) << "the company's alone";
    EXPECT_EQ(login("bob")->custom_settings(), (Value{{"version", 3}}));
}

// The look for documents validation runs elsewhere left leaves the company's own documents, and
// the reads after it take the company's newest document, never one written apart, however new.
TEST_P(OdooRecords, StaleSettingsLookLeavesTheCompanysDocument) {
    const std::string field = GetParam() >= 20 ? "raw" : "datas";
    // Both transports: the documents' dates are compared as the server answers them.
    for (const char* over : {"jsonrpc", "xmlrpc"}) {
        SCOPED_TRACE(over);
        startAt(GetParam());
        transport = over;
        const auto attach = [&](OdooBackend& as, const Value& content, const Value& description) {
            Value record{{"name", "settings.json"}, {"res_model", "res.company"}, {"res_id", 1}, {field, content}};
            if (!description.is_null()) record["description"] = description;
            return as.activedbConnection()->create("ir.attachment", record).get<int>();
        };
        auto admin = login("admin");
        auto bob = login("bob");
        const Value companys = Value::array({attach(*admin, "eyJ2ZXJzaW9uIjogMX0=", nullptr),  // {"version": 1}
                                             // {"version": 2}, the newest
                                             attach(*bob, "eyJ2ZXJzaW9uIjogMn0=", "the company's, described")});
        // Two runs' documents, newer than the company's: one made long ago by the server's clock,
        // one of a run that is still going.
        const std::string mark = kestro_erp_odoo::SETTINGS_APART_MARK;
        const int old = attach(*admin, "eyJ2ZXJzaW9uIjogOH0=", mark + "old-run");
        server().configure({{"clock_offset", 3 * 3600}});
        const int going = attach(*admin, "eyJ2ZXJzaW9uIjogOX0=", mark + "going-run");

        for (const bool company : {true, false}) {
            SCOPED_TRACE(company ? "with the company's document" : "without");
            auto run = login("admin");
            server().clearLog();
            const auto outcome = run->remove_stale_settings_apart("settings", std::chrono::hours(2));
            EXPECT_EQ(outcome.removed, (company ? std::vector<int>{old} : std::vector<int>{}));
            EXPECT_TRUE(outcome.left.empty());
            EXPECT_EQ(run->custom_settings(), (company ? Value{{"version", 2}} : Value::object()));
            EXPECT_EQ(run->settings_writer().login, company ? std::optional<std::string>("bob") : std::nullopt);
            EXPECT_NE(record("ir.attachment", going), nullptr) << "a run that is still going keeps its document";
            if (company) admin->activedbConnection()->delete_("ir.attachment", companys);
        }
    }
}

TEST_P(OdooRecords, BrokenSettingsAreNamed) {
    auto backend = login();
    const std::string field = GetParam() >= 20 ? "raw" : "datas";
    backend->activedbConnection()->create(
        "ir.attachment", {{"name", "settings.json"}, {"res_model", "res.company"}, {"res_id", 1}, {field, "W10="}});
    EXPECT_EQ(errorOf([&] { backend->custom_settings(); }), "The settings settings.json of the company are not a JSON object");
}

TEST_P(OdooRecords, TranslationsOfAProduct) {
    auto backend = login();
    EXPECT_EQ(backend->languages(), (core::Languages{{"en_US", "English (US)"}, {"fr_FR", "French / Français"}}));
    const auto product = backend->ref("product", 21);
    backend->write_translations(product, {{"name", {{"fr_FR", "Équerre"}, {"en_US", "Bracket"}}}, {"description", Value::object()}});
    EXPECT_EQ(backend->read_translations(product, {"name"}), (Value{{"name", {{"en_US", "Bracket"}, {"fr_FR", "Équerre"}}}}));
    EXPECT_EQ(backend->read_translations(product, {}), Value::object());
    const auto fields = backend->product_fields();
    const auto name = std::find_if(fields.begin(), fields.end(), [](const core::ErpField& f) { return f.name == "name"; });
    ASSERT_NE(name, fields.end());
    EXPECT_TRUE(name->translatable && name->required);
    EXPECT_TRUE(std::none_of(fields.begin(), fields.end(), [](const core::ErpField& f) { return f.type == "binary"; }));
    const auto tmpl = std::find_if(fields.begin(), fields.end(), [](const core::ErpField& f) { return f.name == "product_tmpl_id"; });
    EXPECT_EQ(tmpl->relation, "product.template");
}

TEST_P(OdooRecords, FramesAndTitleBlocksFollowTheServer) {
    auto backend = login();
    TempDir root;
    // Without the server module there is nothing to align.
    EXPECT_FALSE(backend->align_sheet_templates(root.path().string()).has_value());
    EXPECT_FALSE(std::filesystem::exists(root.path() / "frame"));

    server().configure({{"modules", Value::array({"plm", "larkspan_views", "plm_client_customprocedure"})}});
    auto rpc = backend->activedbConnection();
    const Value a3 = rpc->create("ir.attachment", {{"name", "A3.dwg"}, {"sheet_kind", "frame"}, {"engineering_revision", 1}});
    const Value tb = rpc->create("ir.attachment", {{"name", "C:\\templates\\tb.dwg"}, {"sheet_kind", "titleblock"}});
    const Value evil = rpc->create("ir.attachment", {{"name", "../evil.dwg"}, {"sheet_kind", "frame"}});
    server().control("web_files", {{"files", {{std::to_string(a3.get<int>()), {{"content", "FRAME"}}},
                                              {std::to_string(tb.get<int>()), {{"content", "TB"}}},
                                              {std::to_string(evil.get<int>()), {{"content", "EVIL"}}}}}});
    auto result = backend->align_sheet_templates(root.path().string());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->downloaded, (std::vector<std::string>{"frame/A3.dwg", "titleblock/tb.dwg", "frame/evil.dwg"}));
    EXPECT_EQ(readFile(root.path() / "frame" / "A3.dwg"), "FRAME");
    // A name from the server is a plain name inside its kind's folder.
    EXPECT_EQ(readFile(root.path() / "frame" / "evil.dwg"), "EVIL");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "evil.dwg"));
    // The state file is a text file of the platform: one member a line, the platform's line ends.
    const std::string state = readFile(root.path() / "sheet_templates.json");
#ifdef _WIN32
    const std::string lineEnd = "\r\n";
#else
    const std::string lineEnd = "\n";
#endif
    EXPECT_EQ(state.rfind("{" + lineEnd + " \"", 0), 0u) << state;
    EXPECT_EQ(state.substr(state.size() - lineEnd.size() - 1), lineEnd + "}") << state;
    std::size_t lines = 0, crlf = 0;
    for (std::size_t at = state.find('\n'); at != std::string::npos; at = state.find('\n', at + 1), ++lines)
        crlf += at > 0 && state[at - 1] == '\r';
    EXPECT_GT(lines, 3u);
    EXPECT_EQ(crlf, lineEnd == "\r\n" ? lines : 0u) << state;
    result = backend->align_sheet_templates(root.path().string());
    EXPECT_FALSE(result->changed());
    rpc->delete_("ir.attachment", Value::array({tb}));
    result = backend->align_sheet_templates(root.path().string());
    EXPECT_EQ(result->removed, (std::vector<std::string>{"titleblock/tb.dwg"}));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "titleblock" / "tb.dwg"));
}

TEST_P(OdooRecords, PrintoutsOfFilesSharingAStemKeepOneFileEach) {
    auto backend = login();
    auto rpc = backend->activedbConnection();
    const Value left = rpc->create("ir.attachment", {{"name", "hinge.left.ipt"}, {"printout", "JVBERi1sZWZ0"}});
    const Value right = rpc->create("ir.attachment", {{"name", "hinge.right.ipt"}, {"printout", "JVBERi1yaWdodA=="}});
    const std::string a = backend->getPdfAttachment(left), b = backend->getPdfAttachment(right);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).filename(), "hinge.pdf");
    EXPECT_EQ(readFile(a), "%PDF-left");
    EXPECT_EQ(readFile(b), "%PDF-right");
    EXPECT_EQ(backend->getPdfAttachment(31), "");
    std::filesystem::remove_all(std::filesystem::path(a).parent_path());
    std::filesystem::remove_all(std::filesystem::path(b).parent_path());
}

TEST_P(OdooRecords, DownloadsIntoTheWorkSpaceWithThePlmTimes) {
    auto backend = login();
    server().control("web_files", {{"files", {{"31", {{"content", "BRACKET"}}}, {"32", {{"content", "DRAWING"}}}}}});
    TempDir workspace;
    const auto path = backend->download(backend->ref("document", 31), workspace.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(readFile(*path), "BRACKET");
    EXPECT_EQ(readFile(workspace.path() / "bracket.idw"), "DRAWING");
    // Stamped with the last save from a CAD plm recorded, not the attachment's write date.
    const auto stamp = kestrova::filesystem::fileTimeAsErp(path->string(),
        std::chrono::duration_cast<std::chrono::microseconds>(backend->activedbConnection()->deltaTime()));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*stamp), 1772443800);  // 2026-03-02 09:30:00 UTC
    const auto file = backend->document_file(backend->ref("document", 31));
    EXPECT_EQ(file->file_name, "bracket.ipt");
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*file->file_date), 1772443800);
    // A file that could not come is listed, the others still come.
    server().control("web_files", {{"files", {{"32", {{"size", 10}}}}}});
    server().addRule({{"match", {{"path", "/web/content/32"}}}, {"action", "http_status"}, {"status", 404}});
    TempDir again;
    EXPECT_TRUE(backend->download(backend->ref("document", 31), again.path()).has_value());
    const auto problems = backend->download_problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("bracket.idw: ", 0), 0u);

    // A file name from the server that would lead out of the work space brings nothing there.
    auto rpc = backend->activedbConnection();
    rpc->write("ir.attachment", {{"name", "../escape.idw"}}, Value::array({32}));
    server().control("web_files", {{"files", {{"32", {{"content", "OUT"}}}}}});
    TempDir third;
    EXPECT_TRUE(backend->download(backend->ref("document", 31), third.path() / "ws").has_value());
    EXPECT_FALSE(std::filesystem::exists(third.path() / "escape.idw"));
    ASSERT_EQ(backend->download_problems().size(), 1u);
    EXPECT_EQ(backend->download_problems()[0].rfind("../escape.idw: ", 0), 0u);
}

TEST_P(OdooRecords, AttachesAFileReplacingItsEarlierCopies) {
    auto backend = login();
    TempDir dir;
    const auto file = dir.write("plate.pdf", "%PDF-1");
    const auto tmpl = backend->ref("product_template", 20);
    auto rpc = backend->activedbConnection();
    rpc->create("ir.attachment", {{"name", "plate_20261201_101500.pdf"}, {"res_model", "product.template"}, {"res_id", 20}});
    rpc->create("ir.attachment", {{"name", "plate_2.pdf"}, {"res_model", "product.template"}, {"res_id", 20}});
    const auto made = backend->attach_file(tmpl, file, true);
    std::vector<std::string> names;
    for (const auto& r : records("ir.attachment"))
        if (r.value("res_model", "") == "product.template") names.push_back(r["name"]);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "plate_2.pdf");
    EXPECT_EQ(names[1].rfind("plate_", 0), 0u);
    const Value stored = record("ir.attachment", made.key().get<std::int64_t>());
    EXPECT_EQ(stored[GetParam() >= 20 ? "raw" : "datas"], "JVBERi0x");
    EXPECT_EQ(stored["mimetype"], "application/pdf");
    EXPECT_EQ(errorOf([&] { backend->attach_file(tmpl, dir.write("empty.txt", ""), false); }), (dir.path() / "empty.txt").string() + " is empty");
    // A file that cannot be read fails with the file system's own error, and sends nothing.
    const size_t before = records("ir.attachment").size();
    for (const auto& [path, code] : std::vector<std::pair<std::filesystem::path, std::errc>>{
             {dir.path() / "missing.pdf", std::errc::no_such_file_or_directory}, {dir.path(), std::errc::is_a_directory}}) {
        try {
            backend->attach_file(tmpl, path, true);
            ADD_FAILURE() << path << " was attached";
        } catch (const std::filesystem::filesystem_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(code)) << path;
        }
    }
    EXPECT_EQ(records("ir.attachment").size(), before);
}

// The printout of a product the login has just made: its template holds no attachment, so
// none is looked for; the next printout of the same template replaces the first. The other new
// templates stay new whichever is printed first.
TEST_P(OdooRecords, APrintoutOfANewProductLooksForNoEarlierCopy) {
    auto backend = login();
    TempDir dir;
    const auto file = dir.write("plate.pdf", "%PDF-1");
    const Value ids = backend->createProductIds(Value::array({{{"name", "Plate"}, {"default_code", "PL-1"}},
                                                               {{"name", "Bolt"}, {"default_code", "BO-1"}},
                                                               {{"name", "Washer"}, {"default_code", "WA-1"}},
                                                               {{"name", "Nut"}, {"default_code", "NU-1"}, {"product_tmpl_id", 20}}}));
    const Value templates = backend->getProductTemplateIds(ids);
    server().clearLog();
    const auto first = backend->attach_file(backend->ref("product_template", templates[1]), file, true);
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.attachment.create"}));
    server().clearLog();
    backend->attach_file(backend->ref("product_template", templates[1]), file, true);
    EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.attachment.search_read", "ir.attachment.create",
                                                      "ir.attachment.unlink"}));
    EXPECT_TRUE(record("ir.attachment", first.key().get<std::int64_t>()).is_null()) << "the first printout replaced";
    for (const int made : {2, 0}) {
        server().clearLog();
        backend->attach_file(backend->ref("product_template", templates[made]), file, true);
        EXPECT_EQ(modelCalls(), (std::vector<std::string>{"ir.attachment.create"})) << "template " << templates[made];
    }
    // An attachment kept beside the others (no replacing) leaves every copy of a new template
    // as it is, also once the save settles what it attached: it asked that none be removed.
    const Value tmplIds = backend->getProductTemplateIds(
        backend->createProductIds(Value::array({{{"name", "Pin"}, {"default_code", "PI-1"}}})));
    backend->activedbConnection()->create(
        "ir.attachment", {{"name", "plate_20261201_101500.pdf"}, {"res_model", "product.template"}, {"res_id", tmplIds[0]}});
    const auto kept = backend->attach_file(backend->ref("product_template", tmplIds[0]), file, false);
    backend->settleFreshAttachments();
    int copiesOfPin = 0;
    for (const auto& r : records("ir.attachment")) copiesOfPin += r.value("res_id", Value()) == tmplIds[0];
    EXPECT_EQ(copiesOfPin, 2) << "a copy removed though the file was attached beside the others";
    EXPECT_FALSE(record("ir.attachment", kept.key().get<std::int64_t>()).is_null());
    // A new variant of an existing template made no template: its attachments are looked for.
    server().clearLog();
    backend->attach_file(backend->ref("product_template", templates[3]), file, true);
    EXPECT_EQ(modelCalls().front(), "ir.attachment.search_read");
}

// Two saves of one product at once: each finds the old printout, attaches its own, and removes
// the old one; the second to remove it finds it gone, which is what it wanted. Neither fails,
// and neither removes the other's new printout.
TEST_F(OdooServerTest, SavesOfOneProductAtOnceKeepEachOthersPrintouts) {
    startAt(19);
    auto first = login();
    auto second = login();
    TempDir dir;
    const auto file = dir.write("plate.pdf", "%PDF-1");
    const auto tmpl = first->ref("product_template", 20);
    const Value old = first->activedbConnection()->create(
        "ir.attachment", {{"name", "plate_20261201_101500.pdf"}, {"res_model", "product.template"}, {"res_id", 20}});
    // Both find the old printout before either has made its own.
    server().addRule({{"match", {{"model", "ir.attachment"}, {"model_method", "create"}}}, {"action", "delay"}, {"seconds", 0.3}});
    std::string failures[2];
    Value made[2];
    const auto save = [&](OdooBackend& backend, int i) {
        try {
            made[i] = backend.attach_file(tmpl, file, true).key();
        } catch (const std::exception& e) {
            failures[i] = e.what();
        }
    };
    std::thread other([&] { save(*second, 1); });
    save(*first, 0);
    other.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    Value printouts = Value::array();
    for (const auto& r : records("ir.attachment"))
        if (r.value("res_model", "") == "product.template") printouts.push_back(r["id"]);
    EXPECT_EQ(printouts, made[0] < made[1] ? Value::array({made[0], made[1]}) : Value::array({made[1], made[0]}))
        << "the old one gone, both new ones there (old id " << old.dump() << ")";
}

}  // namespace

TEST_F(OdooServerTest, NamesFieldsAsTheInstallationDoesAndAsksTheBomLineAttributesOnce) {
    startAt(19);
    auto backend = login();
    // Logical names become the installation's; native and unknown names pass; repeats stay.
    EXPECT_EQ(backend->_natives("product", {"product_code", "product_default_code", "name", "product_code", "nope"}),
              (core::Names{"engineering_code", "default_code", "name", "engineering_code", "nope"}));
    EXPECT_EQ(backend->_natives("document", {"document_file_name", "document_type"}), (core::Names{"name", "document_type"}));
    server().clearLog();
    const Value defs = backend->_model_fields_full("mrp.bom.line");
    ASSERT_TRUE(defs.contains("product_qty"));
    for (auto it = defs.begin(); it != defs.end(); ++it)
        for (auto attribute = it->begin(); attribute != it->end(); ++attribute)
            EXPECT_TRUE((std::set<std::string>{"string", "type", "readonly", "store"}.count(attribute.key())))
                << it.key() << " " << attribute.key();
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["model_method"], "fields_get");
    EXPECT_EQ(requests[0]["model_kwargs"]["attributes"], (Value::array({"string", "type", "readonly", "store"})));
    // The connection keeps the definitions: the catalogue asks nothing more.
    backend->bom_line_fields();
    EXPECT_EQ(server().requests().size(), 1u);
}
