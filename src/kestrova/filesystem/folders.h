#pragma once
// Where the system keeps its files on a workstation, and the plain folder and file operations
// the other packages use. Paths are answered as text in the platform's form. Failures of the
// file system are std::filesystem::filesystem_error.
//
// Folders and files are never made writable by other users: where a caller asks for "full
// permissions" the owner gets read, write (and for folders, search) rights and nothing is
// added for group or others; on Windows the read-only attribute is cleared.
#include <filesystem>
#include <string>

#include "kestrova/filesystem/constants.h"

namespace kestrova::filesystem {

// The machine-wide data folder of an application; its last level is made when missing, and a
// failure to make it (parent missing, no right) is ignored.
std::string getApplicationDataDir(const std::string& APPNAME, const std::string& APPAUTHOR);
// The user's data folder of an application, made and answered as above.
std::string getUserDataDir(const std::string& APPNAME, const std::string& APPAUTHOR);
// The user data folder of (db_key, base_folder_name), made with its parents. The database key,
// the login and the application name are each one level of a folder: a name that would climb
// out or name another place ("..", "a/b", an absolute path) raises FileUtilsError.
std::string getDbFolder(const std::string& db_key, const std::string& base_folder_name);
// The database folder joined with the login, made when missing.
std::string getUserFolder(const std::string& user_login, const std::string& db_key,
                          const std::string& base_folder_name);
// The user folder joined with the application's name, made when missing.
std::string getPwsFolder(const std::string& app_name, const std::string& user_login, const std::string& db_key,
                         const std::string& base_folder_name);
// The machine-wide configuration folder of an application and version (maker "Kestrova"),
// made with its application level. An empty version adds no level.
std::string getConfigurationsFolder(const std::string& applicationName = "Tarvik",
                                    const std::string& version = "1.0");
// The user's configuration folder of an application and version, made with its parent.
std::string getConfigurationsUserFolder(const std::string& applicationName = DEFAULT_APPLICATION_NAME,
                                        const std::string& version = "1.0");
// The machine-wide configuration folder, made when missing.
std::string inizializeFolders(const std::string& applicationName = DEFAULT_APPLICATION_NAME,
                              const std::string& version = "1.0");
// The user's configuration folder, made when missing.
std::string inizializeUserFolders(const std::string& applicationName = DEFAULT_APPLICATION_NAME,
                                  const std::string& version = "1.0");

// A folder in the system's temporary folder named `prefix` followed by `random_digit`
// random letters, or by the local time now in `datetime_format` when `based_on_date`; made
// with its parents, and an existing folder of that name is reused as it is when it is the
// user's own (FileUtilsError for a link, a file or a folder others own or may enter).
std::string getCustomTmpFolder(const std::string& prefix = "", const std::string& datetime_format = "D_%Y_%m_%d_%H_%M_%S",
                               bool based_on_date = false, int random_digit = 5);
// The current user's home folder.
std::string getUserHomeDir();
// The system's temporary folder.
std::string getTempDir();
// The process's private temporary folder: one level in the system's temporary folder named
// for the user ("larkspan-" and the user id), made owner-only (octal 700) when missing. Every
// temporary file the program makes goes in it, never at a guessable name in the shared
// folder. Refused (std::filesystem::filesystem_error, permission denied) when another user
// owns it or it is a link or a file; group and others' rights found on it are taken away.
std::filesystem::path privateTempFolder();
// The same folder as text.
std::string privateTempDir();
// Makes the folder at `path` (one level) for its owner only, or takes the folder already there
// when it is a real folder (no link), owned by this user and closed to everyone else. Anything
// else refuses with FileUtilsError naming the folder, and nothing is changed.
void ensurePrivateFolder(const std::string& path);
// Whether a plain file (not a link, not a folder) owned by this user is at `path`.
bool isOwnPlainFile(const std::string& path);

// When nothing is at `path`, makes the folder with its missing parents; the folder gets the
// owner's rights among `permissions` and nothing for group or others, and each parent made is
// the owner's only, whatever the file-creation mask. Does nothing when anything, even a file,
// is at `path`.
void checkCreateDir(const std::string& path, unsigned permissions = 0777);
// Makes the folder with every missing level, each for its owner only (octal 700) whatever the
// file-creation mask; levels already there are left as they are. Throws
// std::filesystem::filesystem_error when a level cannot be made or a file is in the way.
void makePrivateFolders(const std::filesystem::path& path);
// checkCreateDir with the owner's full rights asked for. Full rights for group and others
// (0777) are not given: these folders hold customer modules and options that the client runs
// as code, and a folder every user may write would let any of them plant code in another's
// session.
void checkCreateDirPermission(const std::string& path);
// Gives the owner read and write rights (and search rights on a folder) on that one path;
// on Windows clears the read-only attribute. Nothing is added for group or others (not the
// full 0777): the path is a download or a work-space file about to be replaced, and opening
// it to every user would let them change what the client then opens or uploads. Throws
// when nothing is at the path.
void setFolderFullPermissions(const std::string& folder_path);
// Deletes a file after making it writable; nothing at the path: nothing done; a folder at
// the path: throws.
void removeFile(const std::string& path);
// Deletes a folder with everything in it after making it writable; stops at the first entry
// that cannot be deleted.
void removeFolder(const std::string& path);
// Removes the compiled companion ("<pyFile>c") of a source file ending in ".py".
void cleanPyc(const std::string& pyFile);

}  // namespace kestrova::filesystem
