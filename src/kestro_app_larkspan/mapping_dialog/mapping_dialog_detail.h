#pragma once
// Helpers shared by the Mapping dialog's source files.
#include <exception>
#include <string>

#include <QString>

namespace kestro_app_larkspan::mapping_dialog_detail {

// The column of the ERP fields' table that shows each field's type.
inline constexpr int ERP_TYPE_COLUMN = 2;

// Logs the message at error level followed by the failure's traceback.
void logFailure(const std::string& message, const std::exception& error);
QString qs(const std::string& text);
// The pattern with its first "%s" replaced by the value.
std::string fillPercent(const std::string& pattern, const std::string& value);

}  // namespace kestro_app_larkspan::mapping_dialog_detail
