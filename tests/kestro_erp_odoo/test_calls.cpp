// The named Odoo calls the core reaches by name: lookups, product writes, previews per plm
// version, the client-only guard, and the network wording.
#include "odoo_fixture.h"

#include <algorithm>

#include "common/logging.h"
#include "kestro_erp_odoo/package.h"
#include "tabulo/rpc/errors.h"

using namespace odoo_testing;

namespace {

class OdooCallsTest : public OdooVersions {};
INSTANTIATE_TEST_SUITE_P(Plm, OdooCallsTest, ::testing::Values(18, 19, 20));

TEST_P(OdooCallsTest, LooksUpByCodeAndNeverByAnEmptyOne) {
    auto backend = login();
    EXPECT_EQ(backend->callNamed("getProductProductId", Value::array({{{"engineering_code", "BR-1"}, {"engineering_revision", 0}}}),
                                 Value::object()),
              Value::array({21}));
    // A file that carries no revision is at revision 0: its product is found.
    for (const Value& revision : {Value(), Value(false), Value(0)})
        EXPECT_EQ(backend->getProductProductId({{"engineering_code", "BR-1"}, {"engineering_revision", revision}}),
                  Value::array({21}))
            << revision.dump();
    EXPECT_EQ(backend->getProductProductId({{"engineering_code", "BR-1"}}), Value::array({21}));
    EXPECT_EQ(backend->getDocumentId({{"engineering_code", "BR-1"}}), Value::array({31}));
    server().clearLog();
    for (const Value& attributes : {Value::object(), Value{{"engineering_code", ""}}, Value{{"engineering_code", false}}}) {
        EXPECT_EQ(backend->getProductProductId(attributes), Value::array());
        EXPECT_EQ(backend->getDocumentId(attributes), Value::array());
        EXPECT_FALSE(backend->isDocumentInOdoo(attributes));
    }
    EXPECT_TRUE(modelCalls().empty());
    EXPECT_TRUE(backend->isDocumentInOdoo({{"engineering_code", "BR-1"}, {"engineering_revision", 0}}));
    EXPECT_FALSE(backend->isProductWritable(22));
    EXPECT_TRUE(backend->isProductWritable(21));
    EXPECT_EQ(backend->latestDocumentRevisions(Value::array({"BR-1", "", "BR-1", "NONE"})).size(), 1u);
    const auto [products, documents] = backend->findRevisionsInOdoo("BR-1", "BR-1");
    EXPECT_EQ(products.size(), 1u);
    EXPECT_EQ(documents.size(), 1u);  // linked to the product and found by its code: once
    EXPECT_EQ(backend->getProductTemplateId(21), 20);
}

// Props that name no document in Odoo are not revisable, said in the log with the props'
// values as they are (an absent one as None), and plm is not asked.
TEST_P(OdooCallsTest, ADocumentOdooDoesNotHoldIsNotRevisable) {
    auto backend = login();
    struct Case {
        Value props;
        std::string line;
    };
    const Case cases[] = {
        {{{"engineering_code", "NONE"}, {"engineering_revision", 3}}, "for NONE revision 3,"},
        {Value::object(), "for None revision None,"},
        {{{"engineering_code", ""}}, "for  revision None,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props.dump());
        auto log = std::make_shared<common::logging::MemoryHandler>();
        log->setFormatter(common::logging::Formatter("%(levelname)s %(message)s"));
        common::logging::root().addHandler(log);
        server().clearLog();
        const Value answer = backend->isDocumentRevisable(c.props);
        common::logging::root().removeHandler(log);
        EXPECT_EQ(answer, false);
        std::vector<std::string> said;
        for (const auto& line : log->lines())
            if (line.find("isDocumentRevisable") != std::string::npos) said.push_back(line);
        EXPECT_EQ(said, (std::vector<std::string>{"WARNING isDocumentRevisable: no document in Odoo " + c.line +
                                                  " so it is not revisable"}));
        for (const auto& call : modelCalls()) EXPECT_NE(call, "ir.attachment.canBeRevised");
    }
}

// A mapping whose document fields are its own (an application that keeps none, a CAD layer that
// adds the file name and the revision).
class DocumentFields : public kestro_erp_odoo::FieldMapConfiguration {
public:
    explicit DocumentFields(std::vector<std::string> fields)
        : FieldMapConfiguration(kestro_erp_odoo::mapping::ODOO_FIELDS()), fields_(std::move(fields)) {}
    std::vector<std::string> getOdooIrAttachmentNameProps() const override { return fields_; }

private:
    std::vector<std::string> fields_;
};

// A document's values read by id name it, whatever the mapping reads besides: they are what its
// revision is asked with, and the seed's released bracket (PL-9) is revisable.
TEST_P(OdooCallsTest, ADocumentReadByIdCarriesItsCodeAndRevision) {
    const std::vector<std::vector<std::string>> mappings = {
        {}, {"name", "engineering_revision"}, {"name"}, {"engineering_code", "engineering_revision", "name", "engineering_state"}};
    for (const auto& fields : mappings) {
        SCOPED_TRACE(Value(fields).dump());
        mapping = std::make_shared<DocumentFields>(fields);
        auto backend = login();
        const Value values = backend->getPropsFromOdoo(34, false).first;
        EXPECT_EQ(values.value("engineering_code", Value()), Value("PL-9"));
        EXPECT_EQ(values.value("engineering_revision", Value()), Value(0));
        for (const auto& field : fields) EXPECT_TRUE(values.contains(field)) << field;
        EXPECT_EQ(backend->isDocumentRevisable(values), Value(true));
    }
}

TEST_P(OdooCallsTest, CreatesProductsOnlyWithTheirMandatoryFields) {
    auto backend = login("admin", {"name", "default_code"});
    server().clearLog();
    EXPECT_EQ(errorOf([&] { backend->createProductId({{"default_code", ""}}); }),
              "missing mandatory field <b>name</b><br>mandatory field <b>default_code</b> has no value<br>");
    EXPECT_TRUE(modelCalls().empty());
    const Value id = backend->createProductId({{"name", "Nut"}, {"default_code", "N-1"}});
    EXPECT_TRUE(id.is_number_integer());
    const Value bom =
        backend->createBomId({{"product_id", id}, {"product_tmpl_id", backend->getProductTemplateId(id)}, {"active", true}});
    backend->unlinkBomId(bom);
    EXPECT_TRUE(records("mrp.bom").empty());
}

TEST_P(OdooCallsTest, PreviewsInOneCallWherePlmCan) {
    auto backend = login();
    server().clearLog();
    const Value triples = backend->getHtmlDocument(Value::array({31, 32}));
    ASSERT_EQ(triples.size(), 2u);
    EXPECT_EQ(triples[1][0], 32);
    const auto calls = modelCalls();
    if (GetParam() == 18)
        EXPECT_EQ(calls, (std::vector<std::string>{"ir.attachment.getHtmlDocument", "ir.attachment.getHtmlDocument"}));
    else
        EXPECT_EQ(calls, (std::vector<std::string>{"ir.attachment.getHtmlDocuments"}));
    EXPECT_EQ(backend->getDocumentTooltip(31), "<div>BR-1 0</div>");
    // A document that cannot be previewed gets the "no data" preview; the others still come.
    // Where the one call was refused, the log names the refusal by its kind and its text.
    auto log = std::make_shared<common::logging::MemoryHandler>();
    log->setFormatter(common::logging::Formatter("%(message)s"));
    common::logging::root().addHandler(log);
    const Value mixed = backend->getHtmlDocument(Value::array({31, 999}));
    common::logging::root().removeHandler(log);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1][1], "<div>no data</div>");
    const std::string refused = "getHtmlDocuments refused, one call per document: OdooServerError(";
    const auto lines = log->lines();
    const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(refused, 0) == 0; });
    EXPECT_EQ(logged, GetParam() != 18) << ::testing::PrintToString(lines);
    const auto previews = backend->previews({backend->ref("document", 31), backend->ref("product", 21), backend->ref("bom", 1)});
    ASSERT_EQ(previews.size(), 3u);
    // Each face names its document by its code, which the button shows.
    EXPECT_NE(previews[0].html.find("BR-1 rev 0"), std::string::npos) << previews[0].html;
    EXPECT_NE(previews[1].html.find("BR-1 rev 0"), std::string::npos) << previews[1].html;
    EXPECT_TRUE(previews[2].html.empty());
}

TEST_P(OdooCallsTest, RecentFilesNeedPlmTwenty) {
    auto backend = login();
    if (GetParam() < 20) {
        EXPECT_EQ(errorOf([&] { backend->getRecentDocumentIds(); }),
                  "Recent files needs plm on Odoo 20 or later; this server is Odoo " + std::to_string(GetParam()));
        return;
    }
    EXPECT_EQ(backend->getRecentDocumentIds("2"), (Value::array({32, 31})));
}

TEST_P(OdooCallsTest, SearchesAndBrowses) {
    auto backend = login();
    const auto page = backend->search("document", core::Query{"bracket"});
    EXPECT_EQ(page.headers, (std::vector<std::string>{"document_code", "document_revision", "document_file_name", "engineering_state"}));
    ASSERT_EQ(page.total, 2);
    EXPECT_EQ(page.rows[0].ref, backend->ref("document", 32));  // newest first
    EXPECT_EQ(page.rows[1].values["document_file_name"], "bracket.ipt");
    EXPECT_EQ(errorOf([&] { backend->search("bom", core::Query{}); }), "Cannot search 'bom' in Odoo");
    const auto mine = backend->my_checkouts();
    EXPECT_EQ(mine.total, 1);
    EXPECT_EQ(mine.rows[0].ref, backend->ref("document", 35));
    EXPECT_EQ(backend->native(Value::array({"res.lang", "search_count", Value::array()})), 2);
}

TEST(OdooNetwork, NamesAServerThatCannotBeReachedAndNothingElse) {
    kestro_erp_odoo::erp_package();
    const tabulo::rpc::OdooServerError refused("No such record", "ir.attachment", "read");
    EXPECT_FALSE(tabulo::rpc::connection_problem(refused, "http://odoo:8069").has_value());
    const tabulo::rpc::OdooConnectionError unreachable(
        "Unable to communicate with the server: connection refused", "", "", "", "",
        std::make_exception_ptr(tabulo::rpc::SocketError("Connection refused", tabulo::rpc::SocketError::Reason::Connect)));
    const auto words = tabulo::rpc::connection_problem(unreachable, "http://odoo:8069");
    ASSERT_TRUE(words.has_value());
    // A failure of the transport the sentence has no kind for reads as its last rule, in the
    // transport's words, as every server's does (not in words of the backend's own).
    EXPECT_EQ(*words, "Odoo at odoo:8069 could not be used: Connection refused");
    const tabulo::rpc::SocketError insecure("Refused to send over plain HTTP on a secure connection: http://odoo:8069",
                                            tabulo::rpc::SocketError::Reason::Insecure);
    EXPECT_EQ(tabulo::rpc::connection_problem(insecure, "http://odoo:8069").value_or(""),
              "Odoo at odoo:8069 could not be used: Refused to send over plain HTTP on a secure connection: "
              "http://odoo:8069");
}

class OdooLoginNetwork : public OdooServerTest, public ::testing::WithParamInterface<std::string> {};
INSTANTIATE_TEST_SUITE_P(Protocols, OdooLoginNetwork, ::testing::Values("jsonrpc", "xmlrpc"));

// A login that never reached the server reads as the network sentence of what happened, never
// as a refused login and never in the transport's raw words.
TEST_P(OdooLoginNetwork, FailuresReadAsTheSentenceOfWhatHappened) {
    kestro_erp_odoo::erp_package();
    struct Case {
        const char* what;
        std::string host;
        int port;
        double seconds;  // the server answers that late
        std::string sentence;
    };
    const int port = server().port();
    const int closed = tabulo::rpc::testing::closedLoopbackPort();
    const std::vector<Case> cases{
        {"refused", "127.0.0.1", closed, 0,
         "Odoo at 127.0.0.1:" + std::to_string(closed) +
             " does not answer: the server is stopped, or the address or the port is wrong. ("},
        {"unknown name", "larkspan-no-such-host.invalid", 8069, 0,
         "Odoo at larkspan-no-such-host.invalid:8069 cannot be found: this computer cannot resolve its name."},
        {"time-out", "127.0.0.1", port, 3, "Odoo at 127.0.0.1:" + std::to_string(port) + " did not answer in time. Try again later. ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server().reset();
        if (c.seconds > 0) server().addRule(Value{{"seconds", c.seconds}, {"times", 1}});
        tabulo::rpc::RpcConnection rpc;
        rpc.timeouts.call = 0.5;
        rpc.timeouts.version = 0.5;
        const tabulo::rpc::ConnectionValues values{GetParam(), "admin", "admin", "plm", c.port, "http", c.host};
        ASSERT_FALSE(rpc.loginWithUser(values));
        const std::exception_ptr failure = rpc.lastLoginError();
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            const auto sentence = tabulo::rpc::connection_problem(error, rpc.getCleanServer());
            ASSERT_TRUE(sentence.has_value()) << error.what();
            EXPECT_EQ(sentence->rfind(c.sentence, 0), 0u) << *sentence;
        }
    }
}

// An error status on the JSON-RPC route is the HTTP client's failure and reads as its sentence;
// XML-RPC refuses a status that is not 200 itself, and that reads in its own words.
TEST_P(OdooLoginNetwork, AnErrorStatusReadsAsTheSentenceOverJsonRpcOnly) {
    kestro_erp_odoo::erp_package();
    server().reset();
    server().addRule(Value{{"action", "http_status"}, {"status", 502}});
    tabulo::rpc::RpcConnection rpc;
    const tabulo::rpc::ConnectionValues values{GetParam(), "admin", "admin", "plm", server().port(), "http", "127.0.0.1"};
    ASSERT_FALSE(rpc.loginWithUser(values));
    ASSERT_TRUE(rpc.lastLoginError());
    try {
        std::rethrow_exception(rpc.lastLoginError());
    } catch (const std::exception& error) {
        const auto sentence = tabulo::rpc::connection_problem(error, rpc.getCleanServer());
        if (GetParam() == "jsonrpc") {
            ASSERT_TRUE(sentence.has_value()) << error.what();
            EXPECT_EQ(*sentence, "Odoo at 127.0.0.1:" + std::to_string(server().port()) +
                                     " answered with an error (HTTP 502). Try again later.");
        } else {
            EXPECT_FALSE(sentence.has_value()) << *sentence;
        }
    }
    server().reset();
}

}  // namespace
