#pragma once
// The program's resource folders ("src" followed by a sub-folder, such as src/images), found
// wherever the program runs: under the machine-wide data folder, beside the executable, beside
// the start-up working folder, in the development project, or by climbing from a path known to
// lie inside the program. Nothing is cached: every call searches again.
#include <filesystem>
#include <string>

namespace kestrova::filesystem {

// The resource folder `subFolder`; the first candidate that exists. Throws FileUtilsError
// "No icon dir <executable candidate> found" when none does. An empty `file_path` means the
// location of this module.
std::string getSrcPath(const std::string& application_name, const std::string& application_author,
                       const std::string& subFolder, const std::string& file_path = "");
std::string getImageDirectory(const std::string& application_name, const std::string& application_author,
                              const std::string& file_path = "");
std::string getProgramsPath(const std::string& application_name, const std::string& application_author,
                            const std::string& file_path);
// The images folder joined with "icons".
std::string iconsDirectory(const std::string& application_name, const std::string& application_author,
                           const std::string& file_path = "");
// The images folder followed by "\dialog-icon.jpg" (a backslash on every platform).
std::string getDialogIcon(const std::string& application_name, const std::string& application_author,
                          const std::string& file_path = "");
// The first entry of the images folder matching the pattern ("*", "?", "[...]"; names that
// begin with a dot only for a pattern that does), or the empty text. The images folder becomes
// the process's working folder.
std::string getImage(const std::string& application_name, const std::string& application_author,
                     const std::string& imageName, const std::string& file_path = "");

// The nearest src/<subfolder> folder at or above `start_path` (20 folders at most), or "".
std::string getSrcBeside(const std::string& start_path, const std::string& subfolder);
// The folder holding ".pydevproject" above `obj_path` (21 folders at most, starting at its
// parent), or "" (also when a folder cannot be listed).
std::string getProjectDir(const std::string& obj_path);
// As getProjectDir, after the warning "deprecated function getProjectPath".
std::string getProjectPath(const std::string& obj_path);
// The folder four levels above `from_path` (this module's location when empty).
std::filesystem::path getEclipseWorkspace(const std::string& from_path = "");

// Where this module lies: its source file in a development build, else below the program's
// folder in Kestrova/FILESYSTEM.
std::string moduleLocation();
// Whether a file name matches a pattern by the rules above.
bool matchesPattern(const std::string& name, const std::string& pattern);

}  // namespace kestrova::filesystem
