#pragma once
// The frames and title blocks folder kept aligned with the server: one sub-folder per kind
// ("frame", "titleblock"), one file per template under its own plain name, and the state file
// "sheet_templates.json" that says which revision and write date of which document each file
// is. A file is fetched when its document, revision or date changed or the file is missing;
// the file of a template the server no longer lists is removed; other files are never touched.
#include <optional>
#include <string>
#include <vector>

namespace kestro_erp_odoo::versions {
class PlmClientApi;
}

namespace kestro_erp_odoo::sheet_templates {

inline constexpr const char* KINDS[] = {"frame", "titleblock"};
inline constexpr char STATE_FILE[] = "sheet_templates.json";
inline constexpr char LIST_METHOD[] = "get_sheet_templates";

struct AlignResult {
    std::vector<std::string> downloaded;
    std::vector<std::string> updated;
    std::vector<std::string> removed;
    std::vector<std::string> unchanged;
    bool changed() const { return !downloaded.empty() || !updated.empty() || !removed.empty(); }
};

// None when the server has no list method; the server's other failures come out unchanged.
std::optional<AlignResult> align(versions::PlmClientApi& server_api, const std::string& root);

}  // namespace kestro_erp_odoo::sheet_templates
