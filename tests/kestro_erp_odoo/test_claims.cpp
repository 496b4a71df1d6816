// Records made by key (claimRecordIds): what the server holds under a key is found, what it does
// not is made once, whoever asks at the same time; a record's own refusal stays its own. And the
// bills of every company the user works in.
#include "odoo_fixture.h"

#include <algorithm>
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
    std::size_t withCode(const std::string& code) {
        std::size_t found = 0;
        for (const auto& row : records("product.product")) found += row.value("default_code", Value()) == code;
        return found;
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
    EXPECT_NE(answer[1]["error"].get<std::string>().find("Name (name)"), std::string::npos) << answer.dump();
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
    EXPECT_NE(first[1].value("error", "").find("Name (name)"), std::string::npos) << first.dump();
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

TEST_P(OdooClaims, TwoSavesAtOnceGetTheSameRecords) {
    // Each product takes the server a while: both calls begin before either has committed.
    server().configure({{"create_cost", 0.05}});
    auto mine = login();
    auto theirs = login();
    const std::vector<std::string> codes{"T-1", "T-2", "T-3", "T-4"};
    Value answers[2];
    std::thread other([&] { answers[1] = theirs->claimRecordIds("product.product", productsOf(codes), keysOf(codes)); });
    answers[0] = mine->claimRecordIds("product.product", productsOf(codes), keysOf(codes));
    other.join();
    EXPECT_EQ(answers[0], answers[1]);
    for (const auto& code : codes) EXPECT_EQ(withCode(code), 1u) << code;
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
    const Value bills = backend->claimRecordIds(
        "mrp.bom", Value::array({Value{{"product_id", own}, {"product_tmpl_id", backend->getProductTemplateId(own)}},
                                 Value{{"product_id", shared}, {"product_tmpl_id", backend->getProductTemplateId(shared)}}}),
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
