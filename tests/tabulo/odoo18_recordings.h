#pragma once
// What a real Odoo 18 server answered, request by request, kept beside the checkout (the build's
// LARKSPAN_ODOO18_DIR, "../shared/odoo18" from the source tree unless configured; the
// environment's LARKSPAN_ODOO18_RECORDINGS names another folder). A test that reads them skips,
// saying why, where they are absent.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/value.h"

namespace tabulo::rpc::testing {

inline std::filesystem::path odoo18Recordings() {
    if (const char* named = std::getenv("LARKSPAN_ODOO18_RECORDINGS"); named && *named) return named;
    return std::filesystem::path(LARKSPAN_ODOO18_DIR);
}

// Why the recordings cannot be read here, or "" when they can.
inline std::string odoo18RecordingsMissing() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(odoo18Recordings() / "README.md", ec)) return "";
    return "the recorded Odoo 18 answers are not here (" + odoo18Recordings().string() +
           "; LARKSPAN_ODOO18_RECORDINGS names another folder)";
}

// One recorded file, parsed.
inline common::Value odoo18Recording(const std::string& relative) {
    std::ifstream in(odoo18Recordings() / relative, std::ios::binary);
    return common::Value::parse(in);
}

}  // namespace tabulo::rpc::testing
