// Whole validation runs on the generated assembly of the main job (scripts/validation/assembly.py:
// 200 distinct parts in 3 levels, parts used twice, parts in two bills of materials) against the
// Odoo-protocol test server: the records the Upload leaves, a second run that makes nothing
// again, a product the server refuses in the middle of the new products, a server that stops
// taking the user or stops answering half-way, a rerun while the server still writes the run
// before it, two products of one code the server already holds, and two runs at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_erp_odoo/backend.h"
#include "live_support.h"

namespace {

namespace vm = kestro_app_larkspan::validation_mode;
namespace fs = std::filesystem;
using common::Value;

constexpr int PARTS = 200;

class GeneratedAssembly : public live_testing::LiveTest {
protected:
    void SetUp() override {
        LiveTest::SetUp();
        const fs::path fixture = home->path() / "assembly.json";
        const std::string command = "/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                    "/scripts/validation/assembly.py " + std::to_string(PARTS) + " 3 > " + fixture.string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        inventor_.reset();
        scoped_.reset();
        runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
        inventor_ = std::make_unique<sim::cad::inventor::Inventor>(root_);
        inventor_->loadFixtureFile(fixture.string());
        inventor_->install(runtime_, /*running=*/true);
        std::ifstream in(fixture);
        const Value generated = Value::parse(in);
        for (const auto& document : generated["documents"]) {
            std::map<std::string, int> uses;
            for (const auto& occurrence : document.value("occurrences", Value::array()))
                ++uses[occurrence["document"].get<std::string>()];
            if (!uses.empty()) quantities_[document["path"].get<std::string>()] = uses;
        }
        productsBefore_ = ids("product.product");
    }

    Value result() { return validationResult(); }
    int runJob() { return runValidationJob(validationJob()); }
    std::set<std::int64_t> ids(const std::string& model) {
        std::set<std::int64_t> out;
        for (const auto& record : server().records(model)) out.insert(record["id"].get<std::int64_t>());
        return out;
    }
    std::map<std::int64_t, Value> byId(const std::string& model) {
        std::map<std::int64_t, Value> out;
        for (const auto& record : server().records(model)) out[record["id"].get<std::int64_t>()] = record;
        return out;
    }
    static std::int64_t m2o(const Value& value) {
        return value.is_array() ? value[0].get<std::int64_t>() : value.is_number() ? value.get<std::int64_t>() : 0;
    }
    static std::string baseName(const std::string& file) { return fs::path(file).filename().string(); }

    // The uses of each child document in each assembly of the fixture, by file name.
    std::map<std::string, std::map<std::string, int>> quantities_;
    std::set<std::int64_t> productsBefore_;
};

TEST_F(GeneratedAssembly, TheRunWritesEveryProductBomAndLineOnceAndASecondRunAddsNothing) {
    server().clearLog();
    ASSERT_EQ(runJob(), 0) << result().dump(1).substr(0, 2000);
    const Value first = result();
    const Value rows = first["rows"];
    ASSERT_EQ(rows.size(), PARTS + quantities_.size()) << "one row per distinct part and sub-assembly";

    // Every product the rows name is on the server, and the server made no other.
    std::set<std::int64_t> rowProducts;
    for (const auto& row : rows) {
        EXPECT_GT(row["product_id"].get<std::int64_t>(), 0) << row.dump();
        rowProducts.insert(row["product_id"].get<std::int64_t>());
    }
    std::set<std::int64_t> made;
    for (auto id : ids("product.product"))
        if (!productsBefore_.count(id)) made.insert(id);
    EXPECT_EQ(made, rowProducts);

    // One active bill of materials per assembly, with one line per distinct child and the
    // child's number of uses as its quantity.
    const auto boms = byId("mrp.bom");
    const auto lines = byId("mrp.bom.line");
    std::size_t expectedLines = 0;
    for (const auto& row : rows) {
        const auto assembly = quantities_.find(baseName(row["file"].get<std::string>()));
        if (assembly == quantities_.end()) {
            EXPECT_EQ(row["bom_id"], 0) << row.dump();
            continue;
        }
        const auto bom = boms.find(row["bom_id"].get<std::int64_t>());
        ASSERT_NE(bom, boms.end()) << row.dump();
        EXPECT_EQ(m2o(bom->second["product_id"]), row["product_id"].get<std::int64_t>());
        EXPECT_EQ(bom->second.value("active", true), true);
        ASSERT_EQ(row["children"].size(), assembly->second.size()) << row.dump();
        expectedLines += assembly->second.size();
        for (const auto& child : row["children"]) {
            const auto line = lines.find(child["bom_line_id"].get<std::int64_t>());
            ASSERT_NE(line, lines.end()) << child.dump();
            EXPECT_EQ(m2o(line->second["bom_id"]), bom->first);
            EXPECT_EQ(m2o(line->second["product_id"]), child["product_id"].get<std::int64_t>());
            EXPECT_EQ(line->second["product_qty"].get<double>(),
                      assembly->second.at(baseName(child["file"].get<std::string>())))
                << child.dump();
        }
    }
    EXPECT_EQ(boms.size(), quantities_.size());
    EXPECT_EQ(lines.size(), expectedLines);
    // The top assembly's drawing is printed to a PDF on the top's product template.
    std::size_t pdfs = 0;
    for (const auto& document : server().records("ir.attachment"))
        if (document.value("res_model", Value("")) == "product.template" &&
            document.value("name", Value("")).get<std::string>().find(".pdf") != std::string::npos)
            ++pdfs;
    EXPECT_EQ(pdfs, 1u);
    EXPECT_EQ(rows[0]["has_2d"], true);

    // The second run finds all of it and makes nothing again, reading the products it found in
    // one request, not one per product: it asks no more than the first run did.
    const std::size_t products = ids("product.product").size();
    const std::size_t firstRequests = server().requests().size();
    server().clearLog();
    ASSERT_EQ(runJob(), 0) << result().dump(1).substr(0, 2000);
    std::size_t productReads = 0;
    for (const auto& request : server().requests())
        productReads += request.value("model", "") == "product.product" && request.value("model_method", "") == "read";
    EXPECT_EQ(productReads, 1u);
    EXPECT_LE(server().requests().size(), firstRequests);
    EXPECT_EQ(result()["rows"], rows);
    EXPECT_EQ(ids("product.product").size(), products);
    EXPECT_EQ(ids("mrp.bom").size(), boms.size());
    EXPECT_EQ(ids("mrp.bom.line").size(), lines.size());
}

TEST_F(GeneratedAssembly, AProductTheServerRefusesIsNamedAndTheResultSaysWhatWasWritten) {
    server().configure({{"refuse_products", {{"PART-0042", "The internal reference PART-0042 is kept for the prototype"}}}});
    EXPECT_EQ(runJob(), 1);
    const Value r = result();
    EXPECT_EQ(r["ok"], false);
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 2000);
    const std::string window = r["windows"][0].get<std::string>();
    EXPECT_NE(window.find("File not updated to odoo | "), std::string::npos) << window;
    EXPECT_NE(window.find("part42.ipt\nError:\n"), std::string::npos) << window;
    EXPECT_NE(window.find("The internal reference PART-0042 is kept for the prototype"), std::string::npos) << window;
    EXPECT_EQ(window.find("part41.ipt\nError"), std::string::npos) << "only the refused product fails";

    // The rows say which products and lines were written: exactly those the server has.
    std::set<std::int64_t> rowProducts, rowLines;
    for (const auto& row : r["rows"]) {
        const bool refused = baseName(row["file"].get<std::string>()) == "part42.ipt";
        EXPECT_EQ(row["product_id"].get<std::int64_t>() == 0, refused) << row.dump();
        if (!refused) rowProducts.insert(row["product_id"].get<std::int64_t>());
        for (const auto& child : row["children"]) {
            const bool lineRefused = baseName(child["file"].get<std::string>()) == "part42.ipt";
            EXPECT_EQ(child["bom_line_id"].get<std::int64_t>() == 0, lineRefused) << child.dump();
            if (!lineRefused) rowLines.insert(child["bom_line_id"].get<std::int64_t>());
        }
    }
    std::set<std::int64_t> made;
    for (auto id : ids("product.product"))
        if (!productsBefore_.count(id)) made.insert(id);
    EXPECT_EQ(made, rowProducts);
    EXPECT_EQ(ids("mrp.bom.line"), rowLines);

    // Once the server takes it, the next run adds the product and its lines and nothing else.
    server().configure({{"refuse_products", Value::object()}});
    ASSERT_EQ(runJob(), 0) << result().dump(1).substr(0, 2000);
    EXPECT_EQ(ids("product.product").size(), productsBefore_.size() + rowProducts.size() + 1);
    for (const auto& row : result()["rows"])
        for (const auto& child : row["children"]) EXPECT_GT(child["bom_line_id"].get<std::int64_t>(), 0) << child.dump();
}

// One part of the first piece carries a value the server refuses. Odoo's import then goes
// through the piece again row by row, at about 45 ms a row more, eight to ten times the piece's
// clean time: a piece sized for its clean pace alone got no answer within the time-out, and
// every rerun sent it again whole. Sized so that its refusal answers in time, the refused part
// is named in the server's words and the others are made.
TEST_F(GeneratedAssembly, OneRefusedPartIsNamedInTheServersWordsAndTheOthersAreMadeInTime) {
    server().configure({{"create_cost", 0.02}, {"retry_cost", 0.045},
                        {"refuse_products", {{"SUB-3", "Barcode(s) already assigned: 4006381333931"}}}});
    Value job = validationJob();
    server().clearLog();
    EXPECT_EQ(runValidationJob(job, 1.0), 1);
    const Value r = result();
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 3000);
    const std::string window = r["windows"][0].get<std::string>();
    EXPECT_NE(window.find("top-3.iam\nError:\nBarcode(s) already assigned: 4006381333931"), std::string::npos) << window;
    EXPECT_EQ(window.find("not known"), std::string::npos) << window;
    EXPECT_EQ(window.find("not sent"), std::string::npos) << window;
    std::size_t made = 0;
    for (const auto& row : r["rows"]) made += row["product_id"].get<std::int64_t>() > 0;
    EXPECT_EQ(made, r["rows"].size() - 1) << "every part but the refused one";
    // Each piece answered, its refusal included, within a quarter of the time-out.
    bool refusedPiece = false;
    for (const auto& load : server().modelCalls("load")) {
        if (load["model"] != "product.product") continue;
        std::string codes;
        for (const auto& row : load["model_args"][1]) codes += row[0].get<std::string>() + " ";
        if (codes.find("SUB-3") == std::string::npos) continue;
        refusedPiece = true;
        EXPECT_LE(double(load["model_args"][1].size()) * (0.02 + 0.045), 0.25) << "the refused piece: " << codes;
    }
    EXPECT_TRUE(refusedPiece);
}

TEST_F(GeneratedAssembly, TwoPartsWithOnePartNumberAreToldAndNothingIsWritten) {
    // Part 41 carries part 42's number: the ERP would get two products of one code, which its
    // order then binds to one.
    const fs::path fixture = home->path() / "assembly.json";
    Value generated;
    {
        std::ifstream in(fixture);
        generated = Value::parse(in);
    }
    for (auto& document : generated["documents"])
        if (document["path"] == "part41.ipt") document["propertySets"]["Design Tracking Properties"]["Part Number"] = "PART-0042";
    std::ofstream(fixture) << generated.dump();
    inventor_.reset();
    inventor_ = std::make_unique<sim::cad::inventor::Inventor>(root_);
    inventor_->loadFixtureFile(fixture.string());
    inventor_->install(runtime_, /*running=*/true);
    server().clearLog();

    EXPECT_EQ(runJob(), 1);
    const Value r = result();
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 2000);
    const std::string window = r["windows"][0].get<std::string>();
    EXPECT_NE(window.find("2 parts share one product code (PART-0042: part41.ipt, configuration [Primary], "
                          "part42.ipt, configuration [Primary]). Nothing was written"),
              std::string::npos)
        << window;
    EXPECT_EQ(ids("product.product"), productsBefore_) << "no product written, let alone two of one code";
    EXPECT_TRUE(server().records("mrp.bom").empty());
    for (const auto& request : server().requests())
        for (const char* writing : {"create", "load"})
            EXPECT_NE(request.value("model_method", ""), writing) << request.value("model", "");
}

TEST_F(GeneratedAssembly, AServerSlowerThanTheTimeOutForTheWholeListGetsEveryRecordInPieces) {
    // Each product takes the server 8 ms: the assembly's new products in one create would take it
    // longer than the run waits.
    server().configure({{"create_cost", 0.008}});
    Value job = validationJob();
    server().clearLog();
    ASSERT_EQ(runValidationJob(job, 1.5), 0) << result().dump(1).substr(0, 2000);
    std::size_t created = 0;
    for (const auto& call : server().modelCalls("load"))
        if (call["model"] == "product.product") {
            EXPECT_LT(double(call["model_args"][1].size()) * 0.008, 0.75) << "each piece well within the time-out";
            created += call["model_args"][1].size();
        }
    EXPECT_GT(created * 0.008, 1.5) << "one create of them all would have outlived the time-out";
    // What the keys of every piece hold is checked once, after the last: the look-up by code and
    // that check are the products' only searches.
    std::size_t searches = 0;
    for (const auto& request : server().requests())
        searches += request.value("model", "") == "product.product" && request.value("model_method", "") == "search_read";
    EXPECT_EQ(searches, 2u);
    for (const auto& row : result()["rows"]) {
        EXPECT_GT(row["product_id"].get<std::int64_t>(), 0) << row.dump();
        for (const auto& child : row["children"]) EXPECT_GT(child["bom_line_id"].get<std::int64_t>(), 0) << child.dump();
    }
}

TEST_F(GeneratedAssembly, AServerThatStallsMidCreateIsToldWhatWasWrittenAndARerunCompletes) {
    // The first piece of new products (13 at a two-second time-out: a refusal of them, gone
    // through row by row at Odoo's pace, would take half of it) takes the server longer than the
    // run waits; the server writes it all the same, later, as Odoo does.
    server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method", "load"}}},
                           {"action", "stall"},
                           {"seconds", 2.5},
                           {"commit", "late"},
                           {"times", 1}});
    Value job = validationJob();
    EXPECT_EQ(runValidationJob(job, 2.0), 1);
    const Value r = result();
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 3000);
    const std::string window = r["windows"][0].get<std::string>();
    // What was not written, one message per cause: the piece without an answer, the rest not sent.
    EXPECT_NE(window.find("the server holds none of these products now (it may still be writing them: save again "
                          "later to pick up what it wrote)"),
              std::string::npos)
        << window;
    EXPECT_NE(window.find("not sent: the save sent no more products after the server did not answer"), std::string::npos)
        << window;
    EXPECT_LT(window.size(), 20000u) << "one message per cause, not one per product";
    const auto loads = server().modelCalls("load");
    ASSERT_FALSE(loads.empty());
    const std::size_t firstPiece = loads[0]["model_args"][1].size();
    EXPECT_EQ(r["errors"].size(), 1u) << "the window is among the errors";
    // The rows say what was written: nothing, as the server held nothing when asked.
    for (const auto& row : r["rows"]) EXPECT_EQ(row["product_id"], 0) << row.dump();

    // The server has written the piece meanwhile; the rerun finds it and makes the rest, each
    // product once, never sending a piece as large as the one the server did not answer in time
    // (it took two seconds at least).
    for (int wait = 0; wait < 40 && ids("product.product").size() < productsBefore_.size() + firstPiece; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server().clearLog();
    ASSERT_EQ(runValidationJob(job, 2.0), 0) << result().dump(1).substr(0, 2000);
    const auto rerun = server().modelCalls("load");
    ASSERT_FALSE(rerun.empty());
    EXPECT_EQ(rerun[0]["model"], "product.product");
    EXPECT_LT(rerun[0]["model_args"][1].size(), firstPiece);
    std::map<std::string, int> codes;
    for (const auto& product : server().records("product.product"))
        if (!productsBefore_.count(product["id"].get<std::int64_t>())) ++codes[product.value("default_code", Value("")).get<std::string>()];
    EXPECT_EQ(codes.size(), result()["rows"].size());
    for (const auto& [code, count] : codes) EXPECT_EQ(count, 1) << code;
    for (const auto& row : result()["rows"]) EXPECT_GT(row["product_id"].get<std::int64_t>(), 0) << row.dump();
}

// The user is refused after the first piece of new products: the save stops at once, with the
// server's words, and the products the server made are bound.
TEST_F(GeneratedAssembly, ARefusalOfTheUserStopsTheSaveAtOnceAndWhatTheServerMadeIsBound) {
    struct Case {
        const char* what;
        Value change;       // the user as an administrator changes it mid-way
        const char* words;  // what the server says
    };
    const Case cases[] = {
        {"the password changed", {{"password", "changed"}}, "Access Denied"},
        {"the user archived", {{"active", false}}, "Access Denied"},
        {"the rights taken", {{"groups", Value::array()}}, "You are not allowed to create 'Product Variant'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server().reset();
        server().setVersion(19);
        // Each a first save to a server never measured: its products in several pieces.
        fs::remove(home->path() / "data" / "Larkspan" / "upload_paces.json");
        server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method__in", Value::array({"create", "load"})}}},
                               {"action", "user"}, {"login", "admin"}, {"set", c.change}, {"skip", 1}, {"times", 1}});
        Value job = validationJob();
        EXPECT_EQ(runValidationJob(job, 2.0), 1);
        const Value r = result();
        ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 3000);
        const std::string window = r["windows"][0].get<std::string>();
        EXPECT_NE(window.find("The save stopped: the server refused it or did not answer"), std::string::npos) << window;
        EXPECT_NE(window.find(c.words), std::string::npos) << window;
        EXPECT_LT(window.size(), 20000u) << "one message per cause";

        // Nothing was asked after the refusal.
        const Value requests = server().requests();
        const auto makesProducts = [](const Value& request) {
            const std::string method = request.value("model_method", "");
            return request.value("model", "") == "product.product" && (method == "load" || method == "create");
        };
        std::size_t made = 0, firstPiece = 0;
        for (const auto& request : requests) {
            if (!makesProducts(request)) continue;
            if (!made++) firstPiece = request["model_args"][1].size();
        }
        EXPECT_EQ(made, 2u) << "the first piece, and the one refused";
        EXPECT_TRUE(makesProducts(requests.back())) << requests.back().dump().substr(0, 500);

        // The first piece is the server's, and the rows say so; nothing else was made.
        std::set<std::int64_t> rowProducts;
        for (const auto& row : r["rows"])
            if (row["product_id"].get<std::int64_t>() > 0) rowProducts.insert(row["product_id"].get<std::int64_t>());
        std::set<std::int64_t> onServer;
        for (auto id : ids("product.product"))
            if (!productsBefore_.count(id)) onServer.insert(id);
        EXPECT_EQ(rowProducts.size(), firstPiece);
        EXPECT_EQ(onServer, rowProducts);
        EXPECT_TRUE(server().records("mrp.bom").empty());
    }
}

// The server goes away while the second piece is sent: what it wrote, what it was not sent and
// what nobody can know are told apart, and it is not said to hold none of what it may hold.
TEST_F(GeneratedAssembly, AServerLostMidSaveIsToldWhatWasWrittenWhatWasNotAndWhatIsNotKnown) {
    // 4 ms a product against a two-second time-out: a first piece at Odoo's known pace (whose
    // refusal, gone through row by row, takes a fifth of the time-out), then pieces at the 4 ms
    // measured.
    server().configure({{"create_cost", 0.004}});
    server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method__in", Value::array({"create", "load"})}}},
                           {"action", "down"}, {"skip", 1}});
    Value job = validationJob();
    EXPECT_EQ(runValidationJob(job, 2.0), 1);
    const Value r = result();
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 3000);
    const std::string window = r["windows"][0].get<std::string>();
    // The second piece's products are not known, the third's not written.
    const std::regex said("Of ([0-9]+) new products: ([0-9]+) written, ([0-9]+) not written, ([0-9]+) not known");
    std::smatch told;
    ASSERT_TRUE(std::regex_search(window, told, said)) << window;
    std::size_t firstPiece = 0;
    for (const auto& load : server().modelCalls("load"))
        if (load["model"] == "product.product") {
            firstPiece = load["model_args"][1].size();
            break;
        }
    ASSERT_GT(firstPiece, 0u);
    EXPECT_EQ(std::stoul(told[1]), r["rows"].size());
    EXPECT_EQ(std::stoul(told[2]), firstPiece);
    EXPECT_GT(std::stoul(told[3]), 0u);
    EXPECT_GT(std::stoul(told[4]), 0u);
    EXPECT_EQ(std::stoul(told[2]) + std::stoul(told[3]) + std::stoul(told[4]), r["rows"].size());
    EXPECT_NE(window.find("whether the server wrote these products is not known (it could not be asked"),
              std::string::npos)
        << window;
    EXPECT_EQ(window.find("holds none"), std::string::npos) << "it could not look: " << window;
    std::size_t bound = 0;
    for (const auto& row : r["rows"]) bound += row["product_id"].get<std::int64_t>() > 0;
    EXPECT_EQ(bound, firstPiece) << "the first piece is the server's";
}

// A piece the server writes long after the run gave up waiting, and the rerun pressed at once,
// while it still writes: no product is made twice.
TEST_F(GeneratedAssembly, ARerunAtOnceWhileTheServerStillWritesTheRunBeforeMakesNothingTwice) {
    server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method__in", Value::array({"create", "load"})}}},
                           {"action", "stall"},
                           {"seconds", 5},
                           {"commit", "late"},
                           {"times", 1}});
    Value job = validationJob();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runValidationJob(job, 1.0), 1);
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "the rerun comes while it writes";
    EXPECT_EQ(runValidationJob(job, 1.0), 0) << result().dump(1).substr(0, 2000);
    for (const auto& row : result()["rows"]) EXPECT_GT(row["product_id"].get<std::int64_t>(), 0) << row.dump();
    // Once the late piece is done.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(5500));
    std::map<std::string, int> codes;
    for (const auto& product : server().records("product.product"))
        if (!productsBefore_.count(product["id"].get<std::int64_t>()))
            ++codes[product.value("default_code", Value("")).get<std::string>()];
    EXPECT_EQ(codes.size(), result()["rows"].size());
    for (const auto& [code, count] : codes) EXPECT_EQ(count, 1) << code;
}

// The server holds two products of one code and revision: the run names both and writes nothing.
TEST_F(GeneratedAssembly, TwoProductsOfOneCodeOnTheServerAreToldBeforeAnyWrite) {
    auto backend = [&] {
        vuvidevur::core::BackendOptions options;
        auto made = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
        made->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), "admin", "admin", "plm"});
        return std::dynamic_pointer_cast<kestro_erp_odoo::OdooBackend>(made);
    }();
    std::vector<std::int64_t> twins;
    for (const char* name : {"Part 42", "Part 42, again"})
        twins.push_back(backend->activedbConnection()
                            ->create("product.product", Value{{"name", name}, {"default_code", "PART-0042"}})
                            .get<std::int64_t>());
    productsBefore_ = ids("product.product");
    server().clearLog();
    EXPECT_EQ(runJob(), 1);
    const Value r = result();
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1).substr(0, 2000);
    const std::string window = r["windows"][0].get<std::string>();
    EXPECT_NE(window.find("The ERP holds more than one product of one product code and revision (PART-0042 of part42.ipt"),
              std::string::npos)
        << window;
    for (const auto id : twins) EXPECT_NE(window.find("(id " + std::to_string(id) + ")"), std::string::npos) << window;
    EXPECT_EQ(ids("product.product"), productsBefore_);
    for (const auto& request : server().requests())
        for (const char* writing : {"create", "load", "write"})
            EXPECT_NE(request.value("model_method", ""), writing) << request.value("model", "");
}

// Two designers save the same new assembly at the same moment: every product, bill and line
// once, and both runs pass.
TEST_F(GeneratedAssembly, TwoRunsOfOneNewAssemblyAtOnceMakeEachRecordOnce) {
    // Each product takes the server a while: the runs make their products at the same time.
    server().configure({{"create_cost", 0.01}});
    const fs::path assembly = home->path() / "assembly.json";
    const pid_t first = startProgram(home->path() / "first", validationJob(), assembly, /*ownHome=*/true);
    const pid_t second = startProgram(home->path() / "second", validationJob(), assembly, /*ownHome=*/true);
    EXPECT_EQ(finishProgram(first), 0) << resultIn(home->path() / "first").dump(1).substr(0, 2000);
    EXPECT_EQ(finishProgram(second), 0) << resultIn(home->path() / "second").dump(1).substr(0, 2000);
    std::map<std::string, int> codes;
    for (const auto& product : server().records("product.product"))
        if (!productsBefore_.count(product["id"].get<std::int64_t>()))
            ++codes[product.value("default_code", Value("")).get<std::string>()];
    EXPECT_EQ(codes.size(), PARTS + quantities_.size());
    for (const auto& [code, count] : codes) EXPECT_EQ(count, 1) << code;
    EXPECT_EQ(ids("mrp.bom").size(), quantities_.size()) << "one bill per assembly";
    std::set<std::pair<std::int64_t, std::int64_t>> lines;
    std::size_t count = 0;
    for (const auto& line : server().records("mrp.bom.line")) {
        lines.emplace(m2o(line["bom_id"]), m2o(line["product_id"]));
        ++count;
    }
    EXPECT_EQ(count, lines.size()) << "no line twice";
    // The top's drawing is on its template once: each run attached its printout, and the later
    // one is kept.
    std::size_t pdfs = 0;
    for (const auto& document : server().records("ir.attachment"))
        pdfs += document.value("res_model", Value("")) == "product.template" &&
                document.value("name", Value("")).get<std::string>().find(".pdf") != std::string::npos;
    EXPECT_EQ(pdfs, 1u) << "one copy of the drawing's PDF";
    // Both runs bound the same records (each in its own folder).
    const auto records = [](Value rows) {
        for (auto& row : rows) {
            row.erase("file");
            for (auto& child : row["children"]) child.erase("file");
        }
        return rows;
    };
    EXPECT_EQ(records(resultIn(home->path() / "second")["rows"]), records(resultIn(home->path() / "first")["rows"]));
}

}  // namespace
