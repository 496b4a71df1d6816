#pragma once
// Shared by the save form actions' sources.
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "common/value.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"

namespace kestro_app_larkspan {

// The state of one Upload run.
struct SaveFormActions::Run {
    common::Value update_product = false;
    common::Value update_bom = false;
    bool replace_pdf = true;
    std::set<std::string> files_attached;  // template ids, as their JSON text
};

}  // namespace kestro_app_larkspan

namespace kestro_app_larkspan::save_form_detail {

// An error as the logs print it with %r: its kind and its quoted text.
std::string errorRepr(const std::exception& error);
// A value as text the way the form compares codes: none, false and 0 are the empty text.
std::string codeText(const common::Value& value);
// The customer layer's attribute `name` (a value, not a call), none when it has none.
std::optional<common::Value> customerAttribute(const std::string& name);
// Whether the ERP's error is one of the RPC connection or of the ERP (shown with the ERP's
// error popup) rather than any other.
bool isErpError(const std::exception& error);

}  // namespace kestro_app_larkspan::save_form_detail
