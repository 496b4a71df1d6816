#include "kestro_app_larkspan/validation/validation_mode.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

#include <any>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/application/shell_support.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/cad_detection.h"
#include "kestro_app_larkspan/application/configuration.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/save_form.h"
#include "kestro_app_larkspan/validation/settings_put_back.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tessarix/dispatch.h"
#include "vuvidevur/core/contract.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstring>

#ifndef LARKSPAN_VALIDATION_KEY_HASH
#define LARKSPAN_VALIDATION_KEY_HASH "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace kestro_app_larkspan::validation_mode {

using common::Value;
namespace fs = std::filesystem;
namespace cad = kestro_plm_core::cad;
namespace mo = kestro_plm_core::model_object;

namespace {

common::logging::Logger& log() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_app_larkspan.validation_mode");
    return logger;
}

void logAt(int level, const std::string& message) { LK_LOG_TO(log(), level, message); }


std::string strip(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Compares two digests in time that does not depend on where they differ.
bool sameDigest(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (x ^ y));
    }
    return diff == 0;
}

std::string sha256Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// A job file that fails a check of who may read or change it.
class JobRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The job file's bytes, read through one open file that is itself checked (never a second
// look-up of the path, which a swapped file would pass): a regular file of the user's that no
// other user can read or change, since the job holds the account's password and another user
// who could change it would have this user's run log in and write where they chose. Throws
// JobRefused for a file that fails a check or cannot be checked, std::runtime_error for one
// that cannot be read.
std::string readPrivateJob(const std::string& path) {
    const auto osError = [&path](int code) { return std::runtime_error(common::pycompat::osErrorText(code, path)); };
#ifdef _WIN32
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw osError(EISDIR);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw osError(ENOENT);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
#else
    // Not blocking: a FIFO opens at once, and is then refused as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw osError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw JobRefused(std::string("its owner and rights cannot be read: ") + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw osError(EISDIR);
    if (!S_ISREG(info.st_mode)) throw JobRefused("it is not a regular file");
    if (info.st_uid != geteuid()) throw JobRefused("the file belongs to another user");
    if (info.st_mode & 0066) throw JobRefused("other users can read or change it (make it readable by its owner only)");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw osError(errno);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
#endif
}

const Value& member(const Value& object, const std::string& name) {
    if (!object.is_object() || !object.contains(name)) throw std::runtime_error("the job has no " + common::pycompat::repr(Value(name)));
    return object.at(name);
}

std::string text(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return common::pycompat::str(value);
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The save form the application names, built over the structure without being shown.
std::unique_ptr<QDialog> unattendedSaveForm(mo::Structure& structure,
                                            kestro_plm_core::odoo_interface::OdooInterfaceConnector& connector) {
    const std::any named = cad::GLOBAL_CONFIGURATION().save_dialog_class();
    const auto* make = std::any_cast<SaveFormClass>(&named);
    std::unique_ptr<QDialog> form = make && *make ? (*make)(structure, connector) : nullptr;
    if (!form || !dynamic_cast<UnattendedSaveForm*>(form.get()))
        throw std::runtime_error(cad::GLOBAL_CONFIGURATION().applicationName() + " has no save form that uploads unattended");
    return form;
}

// The failure's report: its chain of errors, the oldest first, ending with its message.
std::string report(const std::exception& error) {
    std::string out;
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        out = report(inner) + "\nWhile handling that:\n";
    } catch (...) {
    }
    return out + error.what();
}

std::string intText(const Value& value) {
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return text(value);
}

Value intOrZero(const Value& value) {
    if (value.is_number_integer()) return value;
    if (value.is_number()) return static_cast<long long>(value.get<double>());
    return 0;
}

// Points the process's standard output at its standard error while it lives.
class StdoutToStderr {
#ifdef _WIN32
    static int duplicate(int fd) { return ::_dup(fd); }
    static int duplicateTo(int fd, int to) { return ::_dup2(fd, to); }
    static void closeFd(int fd) { ::_close(fd); }
    static int fdOf(std::FILE* stream) { return ::_fileno(stream); }
#else
    static int duplicate(int fd) { return ::dup(fd); }
    static int duplicateTo(int fd, int to) { return ::dup2(fd, to); }
    static void closeFd(int fd) { ::close(fd); }
    static int fdOf(std::FILE* stream) { return ::fileno(stream); }
#endif

public:
    StdoutToStderr() {
        std::fflush(stdout);
        std::cout.flush();
        saved_ = duplicate(fdOf(stdout));
        if (saved_ >= 0) duplicateTo(fdOf(stderr), fdOf(stdout));
    }
    ~StdoutToStderr() {
        std::fflush(stdout);
        std::cout.flush();
        if (saved_ < 0) return;
        duplicateTo(saved_, fdOf(stdout));
        closeFd(saved_);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved_ = -1;
};

// Writes the result file's content to standard output, whole.
void printResult(const std::string& resultPath) {
    const std::string result = readBytes(resultPath);
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Keeps the warnings of the run's logger while it lives; the process may have no log yet, and
// what they say is told on stderr once (not also by the logging's last resort).
class Hearing {
public:
    Hearing() : heard_(std::make_shared<common::logging::MemoryHandler>()) {
        heard_->setLevel(common::logging::WARNING);
        log().addHandler(heard_);
    }
    ~Hearing() { log().removeHandler(heard_); }
    Hearing(const Hearing&) = delete;
    Hearing& operator=(const Hearing&) = delete;
    // Writes what was heard on stderr, one line each.
    void tell() const {
        for (const auto& line : heard_->lines()) std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

private:
    std::shared_ptr<common::logging::MemoryHandler> heard_;
};

// Tells on stderr why the validation run did not start, and logs it.
void notRun(const std::string& why) {
    Hearing hearing;
    logAt(common::logging::WARNING, why);
    hearing.tell();
}

// The job, or none after telling on stderr what `load_job` found wrong with it.
std::optional<Value> loadJobTellingWhy(const std::string& path) {
    Hearing hearing;
    std::optional<Value> job = load_job(path);
    if (!job) hearing.tell();
    return job;
}

// Fails unless the result can be written at `path`, before anything else is done: a run that
// cannot say how it went must not write to the ERP first. Leaves no file behind.
void requireWritableResult(const std::string& path) {
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    if (existed && fs::is_directory(path, ec))
        throw std::runtime_error("cannot write the validation result " + path + ": it is a folder");
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe)
            throw std::runtime_error("cannot write the validation result " + path + ": " + std::strerror(errno));
    }
    if (!existed) fs::remove(path, ec);
}

// Attaches to the job's CAD, when it runs, before anything else is done: the second a CAD is
// given to come up after it is attached to then passes while the application is made and the
// run logs in, rather than after. Nothing is started and nothing is said: the CAD is checked
// and activated in its turn. The application is not made yet: the CADs it offers are the
// program's own.
void attachToTheCadAhead(const Value& job) {
    const Value cad = job.value("cad", Value());
    if (!cad.is_string()) return;
    const auto& table = SUPPORTED_INTEGRATIONS();
    const auto entry = table.find(cad.get<std::string>());
    if (entry != table.end() && !entry->second.progId.empty()) tessarix::utils::attachAhead(entry->second.progId);
}

// The login failed: "login refused on host:port/database" when the server answered and refused
// it. A server that never answered, or that has no such database, did not refuse anything: the
// run then says what kept it from logging in (the words the login dialog uses), so that whoever
// reads the result does not go looking for a wrong password.
std::string loginFailure(tabulo::MainConnector& connector, const std::string& host, const Value& port,
                         const std::string& database) {
    tabulo::rpc::RpcConnection& rpc = connector.rpc_connector();
    if (auto missing = rpc.lastLoginMissingDatabase()) return *missing;
    if (const std::exception_ptr failure = rpc.lastLoginError()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            const auto sentence = tabulo::rpc::connection_problem(error, rpc.getCleanServer());
            if (sentence && !sentence->empty()) return "The server cannot be reached: " + *sentence;
        } catch (...) {
        }
    }
    return "login refused on " + host + ":" + intText(port) + "/" + database;
}

}  // namespace

std::string KEY_HASH() { return LARKSPAN_VALIDATION_KEY_HASH; }

namespace {
bool& processEndsAfterRun() {
    static bool ends = false;
    return ends;
}
}  // namespace

void setProcessEndsAfterRun(bool ends) { processEndsAfterRun() = ends; }

std::optional<std::string> job_path(const std::vector<std::string>& argv) {
    auto it = std::find(argv.begin(), argv.end(), ARGUMENT);
    if (it == argv.end() || std::next(it) == argv.end()) return std::nullopt;
    return *std::next(it);
}

std::optional<Value> load_job(const std::string& path) {
    Value job;
    try {
        const std::string bytes = readPrivateJob(path);
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
            throw std::runtime_error("Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)");
        const QByteArray raw = QByteArray::fromStdString(bytes);
        if (QString::fromUtf8(raw).toUtf8() != raw) throw std::runtime_error("the file is not valid UTF-8");
        job = common::pycompat::jsonLoads(bytes);
        if (!job.is_object()) throw std::runtime_error("the job is not a JSON object");
    } catch (const JobRefused& why) {
        logAt(common::logging::WARNING, "validation job " + path + " refused: " + why.what());
        return std::nullopt;
    } catch (const std::exception& error) {
        logAt(common::logging::WARNING, "validation job " + path + " not readable: " + error.what());
        return std::nullopt;
    }
    const Value key = job.value("key", Value());
    const std::string keyText = key.is_string() ? key.get<std::string>() : "";
    const std::string digest = sha256Hex(strip(keyText));
    if (!sameDigest(digest, KEY_HASH())) {
        logAt(common::logging::WARNING, "validation job " + path + " refused");
        return std::nullopt;
    }
    return job;
}

std::optional<int> main(const ApplicationClass& application_class, std::optional<std::vector<std::string>> argv) {
    std::vector<std::string> args;
    if (argv) {
        args = *argv;
    } else if (const std::vector<std::string> all = kestrova::filesystem::commandLineArguments(); !all.empty()) {
        // The process's own, read from the system: no Qt application exists yet to be asked.
        args.assign(all.begin() + 1, all.end());
    }
    // A run that was killed left the job's login in the user's stored login file, which the tray
    // would then log the user in with: the user's own goes back at the next start, first.
    try {
        if (restoreStoredLogin(tabulo::utils_odoo_conn::getLoginFile()))
            logAt(common::logging::WARNING,
                                     "The stored login a validation run held was put back.");
    } catch (const std::exception& error) {
        logAt(common::logging::WARNING, std::string("The stored login a validation run held was "
                                                                       "not put back: ") + error.what());
    }
    if (std::find(args.begin(), args.end(), ARGUMENT) == args.end()) return std::nullopt;
    // From here on this is a validation run: it never starts the tray, which would never end
    // and hold up whatever started the run (issue 33 asked for it). A job that is not run says
    // why on stderr.
    const auto path = job_path(args);
    if (!path || path->empty()) {
        notRun("validation: " + std::string(ARGUMENT) + " needs the path of a job file");
        return JOB_NOT_RUN;
    }
    auto job = loadJobTellingWhy(*path);
    if (!job) return JOB_NOT_RUN;
    const std::string name = application_class.applicationName;
    kestrova::filesystem::setupLogFile(shell_support::lowerText(name) + "_validation.log", userLogFolder(name), "",
                                       common::logging::DEBUG, "", true);
    // What a step tells the user opens as a window, as in the tray, for the watch to list.
    kestro_plm_core::client::setPrompts(kestro_plm_core::client::widgetPrompts());
    int code = 1;
    {
        // Standard output carries the result alone, for a script to read as one JSON value
        // (issue 34 asked for it): whatever the run prints meanwhile (its own lines, a
        // library's, the user's Python) goes to standard error.
        StdoutToStderr quiet;
        code = run(application_class, *job);
    }
    printResult(text(member(*job, "result")));
    return code;
}

// ---- the window watch ---------------------------------------------------------------------------

std::string window_text(QWidget* widget) {
    std::vector<QString> parts{widget->windowTitle()};
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        parts.push_back(box->text());
        parts.push_back(box->informativeText());
        parts.push_back(box->detailedText());
    } else {
        for (auto* label : widget->findChildren<QLabel*>()) parts.push_back(label->text());
        for (auto* edit : widget->findChildren<QTextEdit*>()) parts.push_back(edit->toPlainText());
    }
    std::string out;
    for (const auto& part : parts)
        if (!part.isEmpty()) out += (out.empty() ? "" : " | ") + part.toStdString();
    return out;
}

WindowWatch::WindowWatch(const std::vector<QWidget*>& exclude)
    : _exclude(exclude.begin(), exclude.end()), _timer(std::make_unique<QTimer>()) {
    _timer->setInterval(1000);
    // The timer is the watch's own and goes with it, so the connection never outlives the watch.
    QObject::connect(_timer.get(), &QTimer::timeout, [this] { check(); });
    _timer->start();
}

WindowWatch::~WindowWatch() = default;

void WindowWatch::check() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (_exclude.count(widget) || !widget->isVisible()) continue;
        std::string text;
        try {
            text = window_text(widget);
        } catch (const std::exception& error) {
            text = std::string(widget->metaObject()->className()) + " (not read: " + error.what() + ")";
        }
        windows.push_back(text);
        logAt(common::logging::WARNING, "validation: window closed: " + text);
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
    }
}

void WindowWatch::stop() { _timer->stop(); }

// ---- linking and rows ------------------------------------------------------------------------------

void map_properties(Larkspan& client, const std::string& cadName, const Value& pairs, Value& result) {
    auto dialog = client.mapping_dialog(cadName);
    Value names = Value::array();
    for (const auto& name : dialog->cadPropertyNames()) names.push_back(name);
    result["mapping"] = Value{{"cad_properties", names}, {"linked", Value::array()}};
    if (const std::string error = dialog->errorText(); !error.empty()) throw std::runtime_error("Mapping: " + error);
    // A mapping that is no list links nothing: the run says so rather than pass without it.
    if (!pairs.is_array())
        throw std::runtime_error("Mapping: the job's mapping is not a list of [CAD property, ERP field] pairs: " +
                                 common::pycompat::repr(pairs));
    for (const auto& pair : pairs) {
        if (!pair.is_array() || pair.size() != 2)
            throw std::runtime_error("Mapping: a pair is not [CAD property, ERP field]: " + common::pycompat::repr(pair));
        const std::string property = text(pair[0]);
        const std::string field = text(pair[1]);
        if (const std::string problem = dialog->mapProperty(property, field); !problem.empty())
            throw std::runtime_error("Mapping, " + property + " -> " + field + ": " + problem);
        result["mapping"]["linked"].push_back(Value::array({property, field}));
    }
    if (!dialog->saveToErp()) throw std::runtime_error("Mapping not saved: " + dialog->errorText());
    result["mapping"]["saved"] = true;
}

Value rows(mo::Structure& structure) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string nameField = tpl->odoo_product_name();
    Value out = Value::array();
    const auto relations = structure.productRelations();
    out.get_ref<Value::array_t&>().reserve(relations.size());
    for (auto* relation : relations) {
        mo::FileModelObject* node = relation->innerFileNode();
        const std::string configuration = relation->configuration();
        // Each row is made in place, at its size, and moved where it goes: a row of an
        // assembly holds every child's row.
        Value children = Value::array();
        children.get_ref<Value::array_t&>().reserve(relation->children().size());
        for (const auto& child : relation->children()) {
            mo::FileModelObject* childNode = child->innerFileNode();
            Value& row = children.emplace_back(Value::object());
            row.get_ref<Value::object_t&>().reserve(4);
            row["file"] = childNode->fileName();
            row["configuration"] = child->configuration();
            row["product_id"] = intOrZero(childNode->odooProductId(child->configuration()));
            row["bom_line_id"] = intOrZero(child->_odoo_bom_line_ID);
        }
        Value& row = out.emplace_back(Value::object());
        row.get_ref<Value::object_t&>().reserve(8);
        row["file"] = node->fileName();
        row["configuration"] = configuration;
        row["code"] = node->getComponentProp(codeField, configuration, true);
        row["name"] = node->getComponentProp(nameField, configuration, true);
        row["product_id"] = intOrZero(node->odooProductId(configuration));
        row["bom_id"] = intOrZero(relation->_odoo_bom_ID);
        row["has_2d"] = node->has_drawing_file();
        row["children"] = std::move(children);
    }
    return out;
}

// ---- the run ------------------------------------------------------------------------------------------

int run(const ApplicationClass& application_class, const Value& job) {
    const auto ownApp = shell_support::ensureQApplication();
    Value result{{"ok", false}, {"errors", Value::array()}, {"windows", Value::array()}, {"rows", Value::array()},
                 {"version", application_class.version}};
    const std::string workDir = text(member(job, "work_dir"));
    const std::string resultPath = text(member(job, "result"));
    fs::create_directories(workDir);
    requireWritableResult(resultPath);
    WindowWatch watch;

    std::unique_ptr<Larkspan> client;
    std::unique_ptr<StoredLoginHold> storedLogin;
    std::unique_ptr<SettingsPutBack> settingsPutBack;
    std::vector<NotPutBack> earlierRuns;  // what runs that died left and could not be put back
    // Outlives the guarded steps (the form that uploads it goes with them), so that a process
    // that ends with the run need not take it apart.
    std::unique_ptr<mo::Structure> structure;
    try {
        attachToTheCadAhead(job);
        client = application_class.make();
        auto* connector = dynamic_cast<LarkspanInterfaceConnector*>(client->_odoo_interface_connector.get());
        if (!connector) throw std::runtime_error("the application's connector cannot log in with a user");
        const std::string loginFile = connector->loginStorageFile();
        // What the user has is kept before the job's login replaces it: a stored login that
        // cannot be read stops the run here, and is left as it is.
        storedLogin = StoredLoginHold::take(loginFile);
        const Value& odoo = member(job, "odoo");
        const std::string host = text(member(odoo, "host"));
        const Value port = member(odoo, "port");
        const std::string database = text(member(odoo, "database"));
        connector->loginWithUser(
            text(member(odoo, "user")),
            text(member(odoo, "password")), database, host, port,
            text(odoo.value("scheme", Value("http"))),
            text(odoo.value("login_type", Value("xmlrpc"))));
        if (!connector->userLogged())
            throw std::runtime_error(loginFailure(*connector, host, port, database));
        connector->loginToStorage();
        // A run that died left its settings document with the job's mapping on the server for
        // good: it is removed now, unless someone wrote it since (issue 61 asked for it).
        earlierRuns = putBackDeadRuns(*client, loginFile);
        const std::string cadName = text(member(job, "cad"));
        const auto& table = cad::GLOBAL_CONFIGURATION().supported_integrations();
        auto entry = table.find(cadName);
        if (entry == table.end() || entry->second.progId.empty() || !isCadReachable(entry->second.progId))
            throw std::runtime_error(cadName + " is not running, or Larkspan does not offer it");
        const bool mapped = job.contains("mapping") && common::pycompat::truthy(job["mapping"]);
        // The job's mapping goes into a settings document of the run's own, so that the
        // company's keeps its content, its writer and the trust its functions have (issue 61
        // asked for it: putting the company's back lost another administrator's change). Made
        // ready before the CAD is activated, which needs none of it: its requests pass while the
        // CAD is given its second to come up, rather than after (issue 85 asked for the run's time).
        if (mapped) settingsPutBack = SettingsPutBack::begin(*client, loginFile);
        try {
            client->setIntegration(cadName, nullptr, nullptr, Value{{"fennixSorvane", true}});
        } catch (const std::exception& error) {
            // A CAD whose program is not installed here is left to its integration, which can
            // only answer in the words of the COM layer ("Invalid class string"): the run says
            // what that means, as the tray's start says it, and keeps the layer's words after.
            if (is_registered(entry->second.progId)) throw;
            throw std::runtime_error(cadName + " is not installed on this computer (no program answers " +
                                     entry->second.progId + "): " + error.what());
        }
        if (mapped) map_properties(*client, cadName, job["mapping"], result);
        structure = client->read_active_structure();
        auto form = unattendedSaveForm(*structure, *connector);
        auto* upload = dynamic_cast<UnattendedSaveForm*>(form.get());
        const auto [updateProduct, updateBom] = upload->upload_options();
        upload->_create_from_odoo(updateProduct, updateBom);
        result["rows"] = rows(*structure);
        result["ok"] = true;
    } catch (const std::exception& error) {
        const std::string text = report(error);
        result["errors"].push_back(text);
        result["rows"] = Value::array();
        logAt(common::logging::ERROR, "validation: " + text);
    }
    watch.check();
    watch.stop();
    // What a window told is a failure of the run: it is listed with the errors too, so that
    // a reader of `errors` alone learns every failure (issue 58 asked for it).
    for (const auto& window : watch.windows) {
        result["windows"].push_back(window);
        result["errors"].push_back("window: " + window);
    }
    if (!watch.windows.empty()) result["ok"] = false;
    // Settings documents left as they are because someone else wrote them since their run did:
    // named in "errors" (issue 61 asked for it), and their attachments listed in "settings_left"
    // for a script to act on (issue 69 asked for a member a script reads).
    Value settingsLeft = Value::array();
    const auto leftAs = [&](const std::string& prefix, const NotPutBack& why) {
        result["errors"].push_back(prefix + why.why);
        for (const int id : why.left) settingsLeft.push_back(id);
    };
    if (settingsPutBack) {
        try {
            const bool saved = result.contains("mapping") && result["mapping"].value("saved", false);
            if (const auto why = settingsPutBack->putBack(saved)) leftAs("mapping not put back: ", *why);
        } catch (const std::exception& error) {
            result["errors"].push_back(std::string("mapping not put back: ") + error.what());
        }
        settingsPutBack.reset();
    }
    for (const auto& why : earlierRuns) leftAs("mapping of an earlier run not put back: ", why);
    if (!settingsLeft.empty()) result["settings_left"] = std::move(settingsLeft);
    if (storedLogin) {
        try {
            storedLogin->putBack();
        } catch (const std::exception& error) {
            result["errors"].push_back(std::string("stored login not put back: ") + error.what());
        }
    }
    client.reset();
    common::pycompat::DumpsOptions options;
    options.indent = 1;
    options.ensureAscii = true;
    std::ofstream out(resultPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write the validation result " + resultPath);
    out << common::pycompat::jsonDumps(result, options);
    out.close();
    // Thousands of nodes and records, each freed on its own: the system takes them back at once.
    if (processEndsAfterRun()) (void)structure.release();
    return result["ok"].get<bool>() ? 0 : 1;
}

}  // namespace kestro_app_larkspan::validation_mode
