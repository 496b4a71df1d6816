#pragma once
// Calls to the Odoo-protocol test server as raw bodies, the answers as the server wrote them:
// a JSON-RPC answer's whole object, an XML-RPC answer's value or fault struct. For the tests of
// what the server answers (its refusals, shapes and texts), below the client's connections.
#include <string>

#include "common/value.h"
#include "rpc_test_server.h"
#include "tabulo/rpc/http_session.h"
#include "tabulo/rpc/xml_rpc/marshal.h"
#include "tabulo/rpc/xml_rpc/xml_answer.h"

namespace tabulo::rpc::testing {

struct XmlAnswer {
    common::Value value;  // the result, or the fault's struct (faultCode, faultString)
    bool fault = false;
    long status = 0;
};

class OdooWire {
public:
    explicit OdooWire(RpcTestServer& server) : server_(server) {}

    // POSTs a body; answers the HTTP status and body.
    HttpResponse post(const std::string& path, const std::string& body, const std::string& contentType,
                      double timeoutSeconds = 30) {
        HttpRequest request;
        request.url = server_.baseUrl() + path;
        request.body = body;
        request.headers = {{"Content-Type", contentType}};
        request.timeoutSeconds = timeoutSeconds;
        return session_.post(request);
    }

    // The whole JSON-RPC answer object of a body sent to /jsonrpc.
    common::Value json(const common::Value& body) {
        return common::Value::parse(post("/jsonrpc", body.dump(), "application/json").body);
    }
    common::Value json(const std::string& service, const std::string& method, const common::Value& args) {
        return json(common::Value{{"jsonrpc", "2.0"},
                                  {"method", "call"},
                                  {"params", {{"service", service}, {"method", method}, {"args", args}}},
                                  {"id", 1}});
    }
    // An object call (execute_kw) as a user: the whole answer object.
    common::Value execute(const std::string& db, int uid, const std::string& password, const std::string& model,
                          const std::string& method, const common::Value& args,
                          const common::Value& kwargs = common::Value::object()) {
        return json("object", "execute_kw", common::Value::array({db, uid, password, model, method, args, kwargs}));
    }

    // An XML-RPC answer of a body sent to an endpoint ("/xmlrpc/object", "/xmlrpc/2/common", ...).
    XmlAnswer xml(const std::string& endpoint, const std::string& body) {
        const HttpResponse response = post(endpoint, body, "text/xml");
        const xml_rpc::XmlRpcAnswer answer = xml_rpc::decodeXmlRpcAnswer(response.body);
        return XmlAnswer{answer.value, answer.fault, response.status};
    }
    XmlAnswer xml(const std::string& endpoint, const std::string& method, const common::Value& params) {
        return xml(endpoint, xml_rpc::dumpsCall(method, params, false));
    }

private:
    RpcTestServer& server_;
    HttpSession session_;
};

}  // namespace tabulo::rpc::testing
