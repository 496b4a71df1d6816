#pragma once
// The JSON-RPC transport: every request one POST of a JSON-RPC 2.0 envelope to "/jsonrpc",
// which hands it to the server's "common", "db" or "object" service. Each thread that calls
// through the transport has its own HTTP session, so worker threads may share the transport.
#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabulo/rpc/http_session.h"
#include "tabulo/rpc/transport.h"

namespace tabulo::rpc::json_rpc {

class BodyPieces;

// The server answered the request with a JSON-RPC error member.
class JsonRpcFault : public RpcFault {
public:
    using RpcFault::RpcFault;
};

class JsonRpcConnection : public OdooTransport {
public:
    JsonRpcConnection(std::string userName, std::string userPassword, std::string databaseName,
                      common::Value xmlrpcPort = 8069, std::string scheme = "http",
                      std::string xmlrpcServerIP = "127.0.0.1", bool secure = false, Timeouts timeouts = {},
                      HttpOptions httpOptions = {});

    bool loginNoUser() override;
    bool loginWithUser() override;
    common::Value listDb() override;
    common::Value checkVersion() override;
    std::string urlCommon() const override;
    std::string urlNoLogin() const override { return urlCommon(); }
    std::string urlListDB() const override { return urlCommon(); }
    std::string urlYesLogin() const override { return urlCommon(); }
    bool hasClose() const override { return true; }
    // Closes the calling thread's session; other threads' sessions stay.
    void close() override;
    bool loggedIn() const override { return socketYesLogin; }

    // One request; answers its "result" (null when it has none). Throws SocketError for a
    // failed exchange, an HTTP status from 400 to 599 or a body that is not JSON, JsonRpcFault
    // for an error member, ResponseError for an answer of another shape, ValueError for
    // arguments JSON cannot carry. `timeout` 0 or none: the transport's call time-out. `dated`,
    // when given, gets this computer's clock around the exchange and the answer's "Date".
    common::Value _call(const std::string& service, const std::string& method, const common::Value& args,
                        std::optional<double> timeout = std::nullopt, DatedAnswer* dated = nullptr);
    // The calling thread's session, made on its first use.
    HttpSession& session() { return _local.session(); }
    bool hasSession() const { return _local.hasSession(); }
    // How many threads hold a session of this transport now.
    size_t sessionCount() const { return _local.sessionCount(); }

    const std::string xmlrpcType = "/jsonrpc";
    bool socketNoLogin = false;
    bool socketYesLogin = false;
    std::atomic<long long> _request_id{0};

protected:
    common::Value sendModelCall(const ModelCall& call) override;

private:
    // Sends one request body and reads its answer, as _call says.
    common::Value _post(std::string body, std::optional<double> timeout = std::nullopt, DatedAnswer* dated = nullptr);
    common::Value _post(const BodyPieces& body);
    common::Value _send(HttpRequest request, std::optional<double> timeout, DatedAnswer* dated);

    PerThreadSessions _local;
};

// The request body of a JSON-RPC call, members in the order the server documents.
std::string jsonRpcBody(const std::string& service, const std::string& method, const common::Value& args, long long id);
// One of the arguments given one by one: a value, or a list of values given one by one (a model
// call's positional arguments lent by its caller).
struct BodyArg {
    BodyArg(const common::Value* value) : value(value) {}
    BodyArg(const std::vector<const common::Value*>* items) : items(items) {}
    const common::Value* value = nullptr;
    const std::vector<const common::Value*>* items = nullptr;
};
// The same body for the list of the arguments given one by one, written without building it.
std::string jsonRpcBody(const std::string& service, const std::string& method, std::initializer_list<BodyArg> args,
                        long long id);

// A request body as it is sent: the text written for it, with the long texts of its arguments
// that JSON carries as they are (a preview's Base64) left where they lie and sent from there
// rather than copied in. Valid while those arguments live unchanged.
class BodyPieces {
public:
    // The pieces to send one after another.
    std::vector<std::string_view> views() const;
    // The whole body as one text.
    std::string text() const;

private:
    friend class BodyWriter;
    struct Piece {
        const char* lent;  // null: `size` bytes of the written text from `at`
        std::size_t at;
        std::size_t size;
    };
    std::string written_;
    std::vector<Piece> pieces_;
};
// The body jsonRpcBody writes for the arguments given one by one, in pieces.
BodyPieces jsonRpcBodyPieces(const std::string& service, const std::string& method,
                             std::initializer_list<BodyArg> args, long long id);

}  // namespace tabulo::rpc::json_rpc
