#pragma once
// The one sentence the user reads when a call could not reach a server over HTTP: the proxy
// that does not answer or refuses, the name that does not resolve, the time-out, the
// certificate, the refused connection, an HTTP error. Most sentences end with the failure's
// own words in parentheses, for support staff. Chosen from the error's chain (see
// "kestrova/web/errors.h"): explicit causes (WebError::cause) first, else the error being
// handled when it was raised (std::throw_with_nested). Keeps no state.
#include <exception>
#include <optional>
#include <string>

namespace kestrova::web {

struct NetworkProblemOptions {
    // The proxy the caller set itself; none: this computer's proxy.
    std::string proxy;
    // The seconds the call was given, said on a time-out; 0: not said.
    double timeout = 0;
    // What to do when the name cannot be resolved and the server may be reachable only
    // through a proxy.
    std::string proxy_hint;
};

// The sentence for `error` reaching `server` (words such as "Odoo") at `url`. Throws
// std::invalid_argument only for a URL whose port or IPv6 brackets cannot be read.
std::string network_problem(const std::exception& error, const std::string& server, const std::string& url,
                            const NetworkProblemOptions& options = {});
std::string network_problem(const std::exception_ptr& error, const std::string& server, const std::string& url,
                            const NetworkProblemOptions& options = {});

// The HTTP client's request error behind `error` (itself, a cause or a context), or null. The
// pointer lives as long as `error`.
const class RequestError* requests_error(const std::exception& error);
// The innermost failure behind `error`: through the inner errors' reasons, and the first
// argument of a request error. Lives as long as `error`.
const std::exception* root_cause(const std::exception& error);
// The proxy this computer's settings give for the URL, or none.
std::optional<std::string> system_proxy(const std::string& url);
// The host of a URL as the sentences name it: "host:port" when it names a port other than 0,
// else the host name, else the URL itself.
std::string _host(const std::string& url);
// A proxy's name as the proxy settings show it: host and port of a URL, else unchanged.
std::string _proxy_name(const std::string& proxy);
// The words with their first character in upper case.
std::string _capital(const std::string& words);

}  // namespace kestrova::web
