#pragma once
// Names of the work-space folders: a folder per database and, inside it, per login under the
// work-space base.
#include <optional>
#include <string>

namespace kestro_plm_core::cad {

// A database or login name made usable as one Windows folder name: the nine characters
// Windows refuses in a file name and control characters become "_", white space around it and
// trailing dots and blanks are removed, nothing left gives "_", and a name Windows keeps for a
// device ("CON", "nul", "COM1.x") gets "_" before it. A missing name reads as empty.
std::string safeFolderName(const std::optional<std::string>& name);

// BASE, then the safe database name, then the safe login name, joined with the platform's
// separator. Makes no folder.
std::string sessionPwsPath(const std::string& base, const std::optional<std::string>& database,
                           const std::optional<std::string>& login);

// The path with its trailing "\" and "/" removed, followed by "_backup".
std::string backupBaseOf(const std::string& base);

// The local time now as "%Y%m%d-%H%M%S".
std::string backupStamp();

}  // namespace kestro_plm_core::cad
