// The ERP call errors: their text, fault text and summary, and the connection explainer slot.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <stdexcept>

#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/errors.h"

namespace tabulo::rpc {
namespace {

using common::Value;

// A row holds the constructor's inputs first (message, model, method, faultString), then what the
// built error must report. The message and both fault fields are Value, not text, because rows
// pass null and numbers as well.
struct ErrorCase {
    const char* name;
    Value message;
    std::string model;
    std::string method;
    Value faultString;
    // The prefix is model, dot, method, colon. The dot comes with the model, so a model without a
    // method gives "res.partner.: M", and with both empty the prefix goes away altogether. The
    // fault never enters this text.
    std::string text;
    // An empty, null or zero fault is replaced by the message, with its blanks kept: " M " is
    // stored as " M ". A fault of nothing but blank lines still counts as given, and 42 stays a
    // number.
    Value storedFault;
    // The last line of the stored fault that is not blank, stripped at both ends: "Traceback\n
    // line\nUserError: Nope  \n \n\t\n" gives "UserError: Nope". With no such line the full text
    // stands in, unstripped, as in "res.partner.write: ".
    std::string summary;
};

TEST(RpcErrors, TextFaultAndSummary) {
    const ErrorCase cases[] = {
        {"one line, no fault", " M ", "res.partner", "write", "", "res.partner.write:  M ", " M ", "M"},
        {"method only", "M", "", "read", "", "read: M", "M", "M"},
        {"neither model nor method", "M", "", "", "", "M", "M", "M"},
        {"model without method", "M", "res.partner", "", "", "res.partner.: M", "M", "M"},
        {"trailing blank lines", "Refused", "m", "x", "Traceback\n  line\nUserError: Nope  \n \n\t\n",
         "m.x: Refused", "Traceback\n  line\nUserError: Nope  \n \n\t\n", "UserError: Nope"},
        {"blank lines only", "M", "m", "x", "\n  \n", "m.x: M", "\n  \n", "m.x: M"},
        {"message of several lines", "first\nlast one\n\n", "", "", nullptr, "first\nlast one\n\n",
         "first\nlast one\n\n", "last one"},
        {"empty message and fault", "", "res.partner", "write", "", "res.partner.write: ", "", "res.partner.write: "},
        {"numeric fault", "M", "", "", 42, "M", 42, "42"},
        {"zero counts as no fault", "M", "", "", 0, "M", "M", "M"},
        {"CR LF line ends", "M", "", "", "a\r\nb\r\n", "M", "a\r\nb\r\n", "b"},
        {"unicode line boundaries", "M", "", "", "a\u2028b\u0085 c \x0b", "M", "a\u2028b\u0085 c \x0b", "c"},
        {"unicode blanks stripped", "M", "", "", "x\n\u00a0\u3000 last\u2003", "M", "x\n\u00a0\u3000 last\u2003",
         "last"},
    };
    for (const auto& c : cases) {
        // The checks below do not stop the loop, so the row's name has to travel with each failure
        // they report.
        SCOPED_TRACE(c.name);
        // The fourth argument is the fault code; it is left empty because it has no part in the
        // text or the summary.
        const OdooRpcError error(c.message, c.model, c.method, "", c.faultString);
        EXPECT_EQ(error.text(), c.text);
        EXPECT_STREQ(error.what(), c.text.c_str());
        EXPECT_EQ(error.faultString(), c.storedFault);
        EXPECT_EQ(error.summary(), c.summary);
    }
}

TEST(RpcErrors, KindsShareTheBaseAndKeepTheirNames) {
    try {
        // Thrown as the derived type and caught by reference to the base: a catch by value would
        // slice the object down to the base part.
        throw OdooServerError("refused", "res.partner", "write", 2, "UserError: refused");
    } catch (const OdooRpcError& error) {
        EXPECT_STREQ(error.kind(), "OdooServerError");
        EXPECT_EQ(error.faultCode(), 2);
        // The printed form holds the kind and the prefixed text; the fault code 2 and the fault
        // text stay out of it.
        EXPECT_EQ(errorRepr(error), "OdooServerError('res.partner.write: refused')");
    }
    EXPECT_THROW(throw OdooConnectionError("down"), OdooRpcError);
    EXPECT_EQ(errorKind(std::invalid_argument("x")), "invalid_argument");
    // Text with an apostrophe is put in double quotes, as Python's repr does, so nothing needs
    // escaping.
    EXPECT_EQ(errorRepr(SocketError("it's gone", SocketError::Reason::Connect)), "SocketError(\"it's gone\")");
    // One printable form for every package: a system error reads as the OSError Python raises,
    // an error raised with a nested one by its own kind.
    EXPECT_EQ(errorRepr(std::system_error(EACCES, std::generic_category(), "/tmp/x")),
              "PermissionError(13, 'Permission denied')");
    try {
        try {
            throw std::invalid_argument("inner");
        } catch (...) {
            // This call must run inside a handler, since it stores the exception being handled.
            // What it throws is a library type derived from both runtime_error and
            // nested_exception, so the name expected below is that of the outer error, not of this
            // wrapper.
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(errorRepr(e), "runtime_error('outer')");
        EXPECT_EQ(errorKind(e), "runtime_error");
    }
}

TEST(RpcErrors, ConnectionErrorKeepsItsCause) {
    const auto cause = std::make_exception_ptr(SocketError("refused", SocketError::Reason::Connect, 7));
    const OdooConnectionError error("Unable to communicate with the server: refused", "m", "read", "", "", cause);
    try {
        // An exception_ptr can't be inspected directly; rethrowing brings back the socket error
        // with its own type, reason and client code. A cause of another type would pass the
        // handler below and fail the test.
        std::rethrow_exception(error.cause());
    } catch (const SocketError& socket) {
        EXPECT_EQ(socket.reason(), SocketError::Reason::Connect);
        EXPECT_EQ(socket.clientCode(), 7);
    }
}

// Every caller asks CallFailure what kind of failure an error is and what failed beneath it: a
// connection wins over the server's names, the user refused by name or by /xmlrpc/2's number,
// and the failed exchange found through RPC errors made of one another.
TEST(RpcErrors, AFailureHasOneKindAndTheExchangeBeneathIt) {
    namespace core = vuvidevur::core;
    const auto socket = std::make_exception_ptr(
        SocketError("timed out", SocketError::Reason::Timeout, 28, 0, "http://odoo:8069/jsonrpc"));
    // Two levels, an RPC error over a socket error; a later row wraps this one again, which makes
    // the search for the socket go down three.
    const auto lost = std::make_exception_ptr(OdooConnectionError("lost", "m", "read", "", "", socket));
    struct Case {
        const char* name;
        // Holding the error as an exception_ptr lets one table mix unrelated types without losing
        // what they really are.
        std::exception_ptr error;
        // The kind comes from the outermost error: "outer" made of a lost connection is
        // ServerRefused, though a socket failure lies beneath it. For a server error without a
        // name, number 3 gives AccessRefused and number 1 gives ServerRefused.
        FailureKind kind;
        // Separate from rpc: the contract's connection and server errors count as coming from the
        // ERP without being RPC errors, while a bare socket failure is neither, even though its
        // kind is ConnectionLost.
        bool fromErp;
        bool rpc;
        const char* socketUrl;  // nullptr: no socket beneath
        // The outermost message without the model and method: the error made with "m" and "read"
        // gives "lost", not "m.read: lost".
        std::string words;
    };
    const Case cases[] = {
        {"any other error", std::make_exception_ptr(std::runtime_error("x")), FailureKind::Other, false, false,
         nullptr, "x"},
        {"a bare socket failure", socket, FailureKind::ConnectionLost, false, false, "http://odoo:8069/jsonrpc",
         "timed out"},
        {"a connection error of a socket failure", lost, FailureKind::ConnectionLost, true, true,
         "http://odoo:8069/jsonrpc", "lost"},
        {"a connection error named as a refusal", std::make_exception_ptr(OdooConnectionError(
             "gone", "", "", "", "", nullptr, "odoo.exceptions.AccessDenied")),
         FailureKind::ConnectionLost, true, true, nullptr, "gone"},
        {"the user's rights by name", std::make_exception_ptr(OdooServerError(
             "You are not allowed", "product.product", "create", "", "", nullptr, "odoo.exceptions.AccessError")),
         FailureKind::AccessRefused, true, true, nullptr, "You are not allowed"},
        {"the credentials by number", std::make_exception_ptr(OdooServerError("denied", "", "", 3)),
         FailureKind::AccessRefused, true, true, nullptr, "denied"},
        {"a fault of another number", std::make_exception_ptr(OdooServerError("boom", "", "", 1)),
         FailureKind::ServerRefused, true, true, nullptr, "boom"},
        {"an RPC error made of one made of a socket failure",
         std::make_exception_ptr(OdooRpcError("outer", "", "", "", "", lost)), FailureKind::ServerRefused, true, true,
         "http://odoo:8069/jsonrpc", "outer"},
        {"the contract's lost connection", std::make_exception_ptr(core::ErpConnectionError("gone")),
         FailureKind::ConnectionLost, true, false, nullptr, "gone"},
        {"the contract's refusal", std::make_exception_ptr(core::ErpServerError("refused")),
         FailureKind::ServerRefused, true, false, nullptr, "refused"},
        {"an operation not offered", std::make_exception_ptr(core::ErpNotSupported("odoo does not implement x", "x")),
         FailureKind::NotSupported, false, false, nullptr, "odoo does not implement x"},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            // Built inside the handler, while the error is alive: the failure hands out pointers
            // to it, as the comparison with &error below shows.
            const CallFailure failure(error);
            EXPECT_EQ(failure.kind(), c.kind) << c.name;
            EXPECT_EQ(failure.fromErp(), c.fromErp) << c.name;
            EXPECT_EQ(failure.rpc() != nullptr, c.rpc) << c.name;
            // ASSERT, because the next step dereferences the socket. It leaves the whole test, so
            // the rows after a failing one are not run.
            ASSERT_EQ(failure.socket() != nullptr, c.socketUrl != nullptr) << c.name;
            if (c.socketUrl) {
                EXPECT_EQ(failure.socket()->url(), c.socketUrl) << c.name;
            }
            EXPECT_EQ(failure.words(), c.words) << c.name;
            // The exchange is the error itself unless an RPC error holds it.
            if (!c.rpc) {
                EXPECT_EQ(failure.exchange(), &error) << c.name;
                EXPECT_FALSE(failure.exchangeHeld()) << c.name;
            }
        }
    }
}

class ExplainerTest : public ::testing::Test {
protected:
    // The explainer slot outlives a test. Emptying it here also covers a test that an ASSERT ended
    // early, and drops a lambda that refers to that test's local variables.
    void TearDown() override { set_connection_explainer(nullptr); }
};

TEST_F(ExplainerTest, NoExplainerOrNoWordsGivesTheErrorsOwnText) {
    const SocketError error("Connection refused", SocketError::Reason::Connect);
    EXPECT_FALSE(connection_problem(error, "http://h:8069").has_value());
    EXPECT_EQ(explain_connection_error(error, "http://h:8069"), "Connection refused");

    // Three ways to have no words: no value, an empty sentence, and an exception. They must look
    // alike to the caller, and "explainer broke" must never hide the connection error being
    // explained.
    const ConnectionExplainer silent[] = {
        [](const std::exception&, const std::string&) -> std::optional<std::string> { return std::nullopt; },
        [](const std::exception&, const std::string&) -> std::optional<std::string> { return ""; },
        [](const std::exception&, const std::string&) -> std::optional<std::string> {
            throw std::runtime_error("explainer broke");
        },
    };
    for (const auto& explainer : silent) {
        set_connection_explainer(explainer);
        EXPECT_FALSE(connection_problem(error, "u").has_value());
        EXPECT_EQ(explain_connection_error(error, "u"), "Connection refused");
    }
}

TEST_F(ExplainerTest, ASentenceIsGivenUnchangedUntilTheSlotIsEmptied) {
    std::string seenUrl;
    // The lambda writes to seenUrl by reference, so it must not be called once this test has
    // returned.
    set_connection_explainer([&](const std::exception& e, const std::string& url) -> std::optional<std::string> {
        seenUrl = url;
        // The pointer form of dynamic_cast gives null for another type instead of throwing; this
        // is how the runtime_error below falls back to its own text, "other".
        if (!dynamic_cast<const SocketError*>(&e)) return std::nullopt;
        return "Odoo cannot be reached at " + url + ".";
    });
    EXPECT_TRUE(_connection_explainer()) << "the slot holds the explainer";
    const SocketError socket("timed out", SocketError::Reason::Timeout);
    // Comparing the optional itself is enough: an empty one equals no string, so nothing has to be
    // dereferenced.
    EXPECT_EQ(connection_problem(socket, "http://h:1/jsonrpc"), "Odoo cannot be reached at http://h:1/jsonrpc.");
    EXPECT_EQ(seenUrl, "http://h:1/jsonrpc");
    EXPECT_EQ(explain_connection_error(std::runtime_error("other"), "u"), "other");
    set_connection_explainer(nullptr);
    EXPECT_FALSE(_connection_explainer());
    EXPECT_FALSE(connection_problem(socket, "u").has_value());
}

// The words of a failed call: a server out of reach under the one header, with the address the
// call went to when the caller gives none; a database gone in its own sentence; a refusal keeps
// its own words.
TEST_F(ExplainerTest, AFailedCallIsWordedWithTheAddressItWentTo) {
    set_connection_explainer([](const std::exception& e, const std::string& url) -> std::optional<std::string> {
        // Accepting just the RPC connection error shows which object the explainer is handed: the
        // failed call's error itself, not the socket error that caused it.
        if (!dynamic_cast<const OdooConnectionError*>(&e)) return std::nullopt;
        return "Odoo at " + url + " does not answer.";
    });
    const auto withCause = [](SocketError socket) {
        try {
            throw socket;
        } catch (...) {
            // current_exception keeps the thrown copy alive within the returned error, so the
            // cause outlasts this lambda and its parameter.
            return OdooConnectionError("Unable to communicate", "product.product", "search", "", "",
                                       std::current_exception());
        }
    };
    OdooConnectionError refused = withCause(SocketError("refused", SocketError::Reason::Connect, 0, 0, "http://h:1/jsonrpc"));
    auto words = failedCallWords(refused);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->sentence, "Odoo at http://h:1/jsonrpc does not answer.") << "the failed exchange's own address";
    EXPECT_EQ(words->header, "The server cannot be reached\n\n" + words->sentence);
    // An address given by the caller wins over the one the socket error carries.
    EXPECT_EQ(failedCallWords(refused, "http://given:2")->sentence, "Odoo at http://given:2 does not answer.");

    OdooServerError gone("connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  "
                         "database \"plm\" does not exist",
                         "product.product", "search");
    // This error has no socket beneath it to take an address from, so it is set here; the sentence
    // keeps just the host and port of it.
    gone.setServerUrl("http://127.0.0.1:8069/jsonrpc");
    words = failedCallWords(gone);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->sentence, "Odoo at 127.0.0.1:8069 no longer has the database \"plm\": ask the server's administrator");
    // The server did answer, so the header is the sentence alone, without the line saying that it
    // cannot be reached.
    EXPECT_EQ(words->header, words->sentence);

    // Empty means there is nothing to reword, and the caller shows the refusal's own text.
    EXPECT_FALSE(failedCallWords(OdooServerError("Access denied", "product.product", "write")));
    // Without the network's words for it, the exchange's failure itself.
    set_connection_explainer(nullptr);
    // The address is again the socket's, cut to host and port, and the brackets hold the error's
    // full text with its model and method.
    EXPECT_EQ(failedCallWords(refused)->sentence, "Odoo at h:1 cannot be reached (product.product.search: Unable to communicate)");
    // The type alone does not decide: a connection error without a failed exchange beneath it gets
    // no words.
    EXPECT_FALSE(failedCallWords(OdooConnectionError("Not logged in"))) << "nothing failed on the way";
}

}  // namespace
}  // namespace tabulo::rpc
