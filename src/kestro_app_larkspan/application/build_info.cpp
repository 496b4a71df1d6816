/*
 * Joins the build's number, revision and date into one line of text, with the comma and
 * parentheses only where needed.
 */
#include "kestro_app_larkspan/application/build_info.h"

namespace kestro_app_larkspan::build_info {

std::string build(const std::string& number, const std::string& commit, const std::string& date) {
    // Without a number, revision and date are dropped too.
    if (number.empty()) return "0";
    std::string details = commit;
    if (!date.empty()) details += (details.empty() ? "" : ", ") + date;
    return details.empty() ? number : number + " (" + details + ")";
}

std::string build() { return build(BUILD_NUMBER, COMMIT, BUILD_DATE); }

}  // namespace kestro_app_larkspan::build_info
