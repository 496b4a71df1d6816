#pragma once
// Routines the CAD layer and the CAD integrations share: the JSON text of CAD calls, the
// layer's log file, value conversions of CAD property values, timing and small helpers.
// The COM dispatch routines live in "tessarix/dispatch.h".
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "common/value.h"

namespace tessarix::utils {

using common::Value;

// The command results of the CAD adapter (Windows headers define macros of these names).
#ifndef S_OK
inline constexpr int S_OK = 0;
#endif
#ifndef E_FAIL
inline constexpr int E_FAIL = 1;
#endif

// Terminal colour sequences.
struct bcolors {
    static constexpr const char* HEADER = "\x1b[35m";
    static constexpr const char* OKBLUE = "\x1b[94m";
    static constexpr const char* OKGREEN = "\x1b[32m";
    static constexpr const char* WARNING = "\x1b[33m";
    static constexpr const char* FAIL = "\x1b[91m";
    static constexpr const char* ENDC = "\x1b[0m";
    static constexpr const char* BOLD = "\x1b[1m";
    static constexpr const char* UNDERLINE = "\x1b[4m";
};

// ---- JSON form of CAD calls ----------------------------------------------------------
// Compact text: ", " between items, ": " after keys, every character outside ASCII as a
// \u escape, NaN and the infinities as bare words. A date-time (the object with the single
// key "_isoformat") is written as it is. A binary value has no JSON form: TypeError.
std::string tessarix_jdump(const Value& value);
// Reads the text back; each object with a non-null "_isoformat" becomes that date-time
// (its other keys dropped). Text that is not JSON, or a bad date-time: ValueError/TypeError.
Value tessarix_jload(std::string_view text);
// The value tessarix_jload(tessarix_jdump(value)) answers, for a bridge in the caller's own
// process: a value the text would leave as it is (the common case: texts, finite numbers,
// lists and objects without date-times) is handed over without writing and reading the text;
// anything else takes the text road, so the answer and the errors are the text road's.
Value tessarix_jroundtrip(Value value);
// The hooks the two use: the value written in place of one without a JSON form, and the
// replacement of one decoded object.
Value jhook_dump(const Value& value);
Value jhook_load(Value object);

// ---- the layer's log file --------------------------------------------------------------
extern const std::map<std::string, int> LOGGIN_LEVEL;
inline constexpr const char* DEFAULT_LOG_FORMAT =
    "[Fennix:%(levelname)-8s]%(asctime)s [%(funcName)-15s ] %(message)s";
// Sends the process's records to a file, unless the root logger has a handler already (then
// nothing changes). Path: the process's private temporary folder joined with fileName; a link,
// or a file not the user's own, at the path is refused (std::system_error), never written
// through. Not the shared TEMP folder: a log at a name every user can guess there could be
// planted beforehand as a link to another file, which the client would then write into, or
// read by others while it holds paths and ERP answers. Level: `state`, or from OPENLOG when
// `state` is 0 (DEBUG when unset or unknown).
void LogToFile(const std::string& path = {}, int state = 0, const std::string& logFormat = {},
               const std::string& fileName = "fennix.log");
// Logs each folder of the embedded interpreter's module search path, when it runs.
void LogSysPath();
// Logs msg at the level msgType names ("INFO", "WARNING", "ERROR"; anything else debug).
void printAndLog(const std::string& msg, const std::string& msgType = "DEBUG");

// The system's temporary folder: TEMP when set and not empty, else the platform's.
std::string tempFolder();

// ---- wrappers ---------------------------------------------------------------------------
// Runs fn and logs at debug "Time Spend For function %s is %s" with the operation's
// description ("<function Application.openFile>") and the seconds it took. A failure passes
// on and logs no time.
void logTimeSpent(std::string_view qualifiedName, double seconds);
template <class F>
decltype(auto) mesureTime(std::string_view qualifiedName, F&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        logTimeSpent(qualifiedName,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    } else {
        decltype(auto) result = fn();
        logTimeSpent(qualifiedName,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return result;
    }
}
// Runs fn; a failure passes on unchanged.
template <class F>
decltype(auto) safetyCom(F&& fn) {
    return fn();
}

// ---- value conversions of CAD property values ------------------------------------------
// "float", "int", "bool" or "char". A text counts as a number only when the number's own
// text gives it back ("12", "2.5", " 7 "); "0042", "1E5" or "12.50" stay "char", so part
// numbers and revisions are never read as numbers.
std::string getValueType(const Value& value);
// The value as a number (same rule), else as a boolean for "TRUE"/"FALSE" in any case, else
// the text unchanged (any other value as its text form: null gives "None").
Value forceCastToValue(const std::string& classType, const Value& value,
                       const std::string& defaultencoding = "utf-8");
// The floating number a value stands for under that rule; none when it stays what it is.
std::optional<double> numberOf(const Value& value);

// ---- files, folders, names ---------------------------------------------------------------
// Whether the owner may write the file (its mode bits); true with a warning when nothing
// exists there.
bool isFileWritable(const std::string& filePath = {});
// Whether this process may write the file, or create it in its folder.
bool check_file_writable(const std::string& fnm);
// `size` letters from A to Z.
std::string getRandomName(int size = 6);
// Creates the folder with every missing parent; nothing when it exists.
void checkCreateDir(const std::string& path);
// The folder of an integration's module ("<package>/tessarix"): the layer's folder below the
// program's where the program carries the package (as installed, and as built beside the
// program with its pictures), else the folder of `sourceFile` (the module's __FILE__) in a
// development build, else the layer's folder below the program's all the same.
std::string integrationModuleFolder(const std::string& package, const std::string& sourceFile);
// The icons folder an add-in's command bar or ribbon takes its pictures from, looked for from
// the folder of the integration's module: "icons" in its parent (the package), "icons" in its
// fourth ancestor, "morvel/Integrations/Cad/icons" below its sixth, then "icons" in the working
// folder, in that order, each logged at debug before it is tried; false when none exists.
Value addinIconsPath(const std::string& moduleFolder);
// The folder of one document's own temporary files (`prefix` names their kind: "pdf_",
// "preview_"), in the process's private temporary folder: the prefix and a short stable tag
// of the document's full path by Windows rules, so that the files of two documents of one
// name in two folders never meet. Made for its owner only when missing; a link, a file, or a
// folder of another user's or open to others at its name is refused (FileUtilsError), never
// used.
std::string documentTempFolder(const std::string& prefix, const std::string& documentPath);
// The machine-wide configuration folder of an application, maker "Kestrova" (created when
// missing): on Windows ProgramData\Kestrova\<app>\<version>; elsewhere the first folder of
// XDG_CONFIG_DIRS (/etc/xdg) joined with <app>/<version>.
std::string getConfigurationsFolder(const std::string& applicationName = "VuVidevur",
                                    const std::string& version = "1.0");
std::string inizializeFolders(const std::string& applicationName = "VuVidevur",
                              const std::string& version = "1.0");

// [[key, value], ...] of a map, in its order; TypeError for anything else.
Value dict_to_tuple_list(const Value& dictVal);
// Throws the TypeError dict_to_tuple_list throws when `dictVal` is not a map.
void requireItems(const Value& dictVal);
// The map of a list of pairs; a key given twice keeps its last value.
Value tuple_list_to_dict(const Value& tupleList);

}  // namespace tessarix::utils
