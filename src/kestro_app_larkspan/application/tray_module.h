#pragma once
// The values the tray part sets up once per process (before the application class is set up),
// and the embedded interpreter's module search path it extends for a start from a developer
// tree. The tray part itself sits at kestro_plm_core\OdooInterface in the program's folder.
#include <filesystem>
#include <string>
#include <vector>

namespace kestro_app_larkspan {

// The tray part's own folder: kestro_plm_core\OdooInterface in the program's folder.
const std::string& active_file_path();
// The folder above it: the core package's folder.
const std::string& project_dir();
// The folder above that: the program's folder.
const std::string& workspace_directory();
// The same folder as project_dir: the folder argument of the CAD picker's icon look-up.
const std::string& project_root();
// workspace_directory joined with "client_utils".
const std::string& client_utils_path();

// The search path after the tray part's set-up, given the one before: each of these that
// exists and is not on it yet is put at its front, in this order, so that the last one put
// ends up first: the program's folder; its "client_utils"; each entry of the program's folder
// holding a folder "tessarix", in name order; the developer trees of the ERP-view library and
// of the sibling product's client ("tabulo" and "fennix" there); each entry whose name matches
// "kestro_cad_*", in name order; the core package's folder. Then "client_utils", when it
// exists, is taken off where it stands and put at the very front. A folder another user could
// change is left out (logged): the interpreter would run what it finds there with this user's
// rights.
std::vector<std::string> extendedSearchPath(const std::vector<std::string>& searchPath,
                                            const std::filesystem::path& workspace,
                                            const std::filesystem::path& projectDir);

// The tray part's set-up, once per process: makes the values above and puts the folders into
// the embedded interpreter's search path. Later calls do nothing.
void setUpTrayModule();

}  // namespace kestro_app_larkspan
