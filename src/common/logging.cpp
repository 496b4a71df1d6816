/*
 * Passes a record from the logger that made it up the parent chain, handing it to the handlers
 * found on the way. A handler drops records below its own level, turns the rest into a line
 * through a format that was parsed once, and writes the line under its lock. Named loggers live in
 * one locked registry and have the root logger as parent, so a level or handler set on the root
 * serves them too. Failures while formatting or writing end in the handler and go to stderr, so
 * logging does not throw them at the code that logs.
 */
#include "common/logging.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace common::logging {

// Cuts the signature down in steps whose order matters, then takes the last component.
// "std::string ns::C::f(int) const" loses "(int) const", and the final scan moves the start past
// "std::", the space, "ns::" and "C::", leaving "f".
std::string operationName(std::string_view signature) {
    std::string_view s = signature;
    // A lambda reports for the function it is written in.
    if (const size_t lambda = s.find("::<lambda"); lambda != std::string_view::npos) s = s.substr(0, lambda);
    // GCC appends template bindings as " [with T = ...]". They may hold parentheses of their own,
    // so they go before the search for the last ')'.
    if (const size_t with = s.find(" [with "); with != std::string_view::npos) s = s.substr(0, with);
    // The parameter list: the parentheses that close last, qualifiers after them dropped.
    const size_t close = s.rfind(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        size_t open = std::string_view::npos;
        // The scan starts on the closing parenthesis itself, so depth is 1 after the first step.
        // In "f(void (*)(int))" the inner pairs raise it to 2 and back, and it reaches 0 at the
        // parenthesis after "f".
        for (size_t i = close + 1; i-- > 0;) {
            if (s[i] == ')') ++depth;
            else if (s[i] == '(' && --depth == 0) {
                open = i;
                break;
            }
        }
        if (open != std::string_view::npos) s = s.substr(0, open);
    }
    // Template arguments of the function itself ("f<int>" -> "f").
    if (!s.empty() && s.back() == '>' && s.find("operator") == std::string_view::npos) {
        // Walks back to the '<' that matches the final '>', so nested arguments go as a whole.
        // Names with "operator" are kept out above because the '>' of "operator>" or "operator->"
        // is no bracket.
        int depth = 0;
        for (size_t i = s.size(); i-- > 0;) {
            if (s[i] == '>') ++depth;
            else if (s[i] == '<' && --depth == 0) {
                s = s.substr(0, i);
                break;
            }
        }
    }
    // The last component outside template brackets, past the return type.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Separators inside brackets must not move the start: the "::" in "g<std::string>::f"
        // counts only outside the '<' and '>'. The depth > 0 test keeps a stray '>' from making
        // the depth negative, which would hide later separators.
        if (s[i] == '<' || s[i] == '(') ++depth;
        else if ((s[i] == '>' || s[i] == ')') && depth > 0) --depth;
        else if (depth == 0 && s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') start = i + 2;
        else if (depth == 0 && s[i] == ' ' && s.substr(i + 1).find("operator") != 0) start = i + 1;
    }
    const std::string_view name = s.substr(start);
    // A signature such as "(int)" is cut to nothing; the whole signature is then returned, so a
    // line does not go without a name.
    return name.empty() ? std::string(signature) : std::string(name);
}

std::string levelName(int level) {
    switch (level) {
        case CRITICAL: return "CRITICAL";
        case ERROR: return "ERROR";
        case WARNING: return "WARNING";
        case INFO: return "INFO";
        case DEBUG: return "DEBUG";
        case NOTSET: return "NOTSET";
        default: return "Level " + std::to_string(level);
    }
}

// Matching is exact and case-sensitive, so "info" gives -1. That cannot be mistaken for a level,
// the lowest being NOTSET with 0.
int levelFromName(std::string_view name) {
    static const std::map<std::string_view, int> names = {
        {"CRITICAL", CRITICAL}, {"FATAL", CRITICAL}, {"ERROR", ERROR}, {"WARNING", WARNING},
        {"WARN", WARNING},      {"INFO", INFO},      {"DEBUG", DEBUG}, {"NOTSET", NOTSET}};
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
}

namespace {

// The piece a key of the format stands for.
logging_detail::PieceKind kindOf(std::string_view key) {
    using K = logging_detail::PieceKind;
    if (key == "message") return K::MESSAGE;
    if (key == "levelname") return K::LEVELNAME;
    if (key == "levelno") return K::LEVELNO;
    if (key == "asctime") return K::ASCTIME;
    if (key == "funcName") return K::FUNCNAME;
    if (key == "name") return K::NAME;
    if (key == "lineno") return K::LINENO;
    if (key == "pathname") return K::PATHNAME;
    if (key == "filename") return K::FILENAME;
    if (key == "module") return K::MODULE;
    if (key == "process") return K::PROCESS;
    if (key == "thread") return K::THREAD;
    // Not an error yet: the constructor keeps the key, and fieldValue() throws with it when a
    // record is formatted.
    return K::UNKNOWN;
}

}  // namespace

// Parses the format into pieces. For "%(levelname)-8s" the ')' is at 11, '-' at 12 sets left, '8'
// at 13 gives width 8, and i ends on the 's' at 14, which the loop then steps over.
Formatter::Formatter(std::string fmt) : fmt_(std::move(fmt)) {
    auto addText = [this](std::string_view text) {
        // Neighbouring text is merged into one piece, so "a%%b" becomes the single text "a%b".
        if (pieces_.empty() || pieces_.back().kind != Piece::Kind::TEXT) pieces_.push_back({});
        pieces_.back().text += text;
    };
    for (size_t i = 0; i < fmt_.size(); ++i) {
        const char c = fmt_[i];
        if (c != '%') { addText(std::string_view(&fmt_[i], 1)); continue; }
        if (i + 1 < fmt_.size() && fmt_[i + 1] == '%') { addText("%"); ++i; continue; }
        // A '%' that opens no field is kept as text, so "%d" comes out unchanged. The "%%" test
        // has to come first, or both signs would be written.
        if (i + 1 >= fmt_.size() || fmt_[i + 1] != '(') { addText("%"); continue; }
        const size_t close = fmt_.find(')', i + 2);
        if (close == std::string::npos) { addText(std::string_view(fmt_).substr(i)); break; }
        const std::string_view key(fmt_.data() + i + 2, close - i - 2);
        Piece field;
        field.kind = kindOf(key);
        if (field.kind == Piece::Kind::UNKNOWN) field.text = std::string(key);
        size_t j = close + 1;
        // Of the flags only '-' has an effect; the others are stepped over so that the digits
        // behind them are read as the width.
        while (j < fmt_.size() && (fmt_[j] == '-' || fmt_[j] == ' ' || fmt_[j] == '+' || fmt_[j] == '0')) {
            if (fmt_[j] == '-') field.left = true;
            ++j;
        }
        while (j < fmt_.size() && std::isdigit(static_cast<unsigned char>(fmt_[j])))
            field.width = field.width * 10 + (fmt_[j++] - '0');
        // A precision is read past and not stored, so values are not cut to it.
        if (j < fmt_.size() && fmt_[j] == '.') {
            ++j;
            while (j < fmt_.size() && std::isdigit(static_cast<unsigned char>(fmt_[j]))) ++j;
        }
        pieces_.push_back(std::move(field));
        i = j;  // the conversion letter goes with the field
    }
}

std::string Formatter::asctime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    // Lines come many to a second: the local date and time of a second are written once.
    thread_local std::time_t cachedSecs = 0;
    // One cache per thread needs no lock. A size of 0 marks it as unfilled, so that second 0 of
    // the epoch is not taken for a hit.
    thread_local char cached[64];
    thread_local size_t cachedSize = 0;
    if (cachedSize == 0 || cachedSecs != secs) {
        std::tm tm{};
#ifdef _WIN32
        localtime_s(&tm, &secs);
#else
        localtime_r(&secs, &tm);
#endif
        cachedSize = std::strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &tm);
        cachedSecs = secs;
    }
    // The remainder has the sign of the count, so -250 becomes 750; the digit arithmetic below
    // needs 0 to 999.
    const int millis = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    std::string out;
    out.reserve(cachedSize + 4);
    out.append(cached, cachedSize);
    out += ',';
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
    return out;
}

namespace {

std::string fieldValue(const LogRecord& r, logging_detail::PieceKind kind, const std::string& unknownKey) {
    namespace fs = std::filesystem;
    using K = logging_detail::PieceKind;
    switch (kind) {
        case K::MESSAGE: return r.message;
        case K::LEVELNAME: return levelName(r.level);
        case K::LEVELNO: return std::to_string(r.level);
        case K::ASCTIME: return Formatter::asctime(r.created);
        case K::FUNCNAME: return r.funcName;
        case K::NAME: return r.name;
        case K::LINENO: return std::to_string(r.lineno);
        case K::PATHNAME: return r.pathname;
        case K::FILENAME: return fs::path(r.pathname).filename().string();
        case K::MODULE: return fs::path(r.pathname).stem().string();
        case K::PROCESS:
#ifdef _WIN32
            return std::to_string(::_getpid());
#else
            return std::to_string(::getpid());
#endif
        // A thread id has no portable number, so its hash is written. It is the logging thread's,
        // since log() calls the handlers directly.
        case K::THREAD: return std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        case K::TEXT:
        case K::UNKNOWN: break;
    }
    // Reached for an unknown key; Handler::handle() catches it and reports it on stderr.
    throw std::invalid_argument("unknown log format key: " + unknownKey);
}

}  // namespace

std::string Formatter::format(const LogRecord& r) const {
    std::string out;
    out.reserve(fmt_.size() + r.message.size() + 32);
    for (const Piece& piece : pieces_) {
        if (piece.kind == Piece::Kind::TEXT) {
            out += piece.text;
            continue;
        }
        if (piece.kind == Piece::Kind::MESSAGE && piece.width <= r.message.size()) {
            out += r.message;  // the usual case, without a copy of the message
            continue;
        }
        std::string value = fieldValue(r, piece.kind, piece.text);
        // The width is a minimum counted in bytes: "INFO" in a left-aligned width of 8 gets four
        // blanks after it, and a longer value is written in full.
        if (value.size() < piece.width) {
            if (piece.left) {
                out += value;
                out.append(piece.width - value.size(), ' ');
            } else {
                out.append(piece.width - value.size(), ' ');
                out += value;
            }
        } else {
            out += value;
        }
    }
    return out;
}

// Takes the lock that handle() holds while formatting, so a format is not replaced in the middle
// of a line.
void Handler::setFormatter(Formatter f) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(f);
}

void Handler::handle(const LogRecord& record) {
    if (record.level < level_) return;
    try {
        std::lock_guard lock(mutex_);
        // emit() runs with mutex_ held, so an override must not call handle() or setFormatter() on
        // the same handler: the mutex is not recursive.
        emit(formatter_.format(record));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "--- Logging error ---\n%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "--- Logging error ---\n");
    }
}

void StreamHandler::emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fputc('\n', stream_);
    // Flushed line by line, so that what was logged has left the process's buffer if it ends
    // abruptly.
    std::fflush(stream_);
}

FileHandler::FileHandler(const std::string& path, bool truncate)
    : path_(std::filesystem::absolute(path).string()) {
#ifdef _WIN32
    file_ = std::fopen(path_.c_str(), truncate ? "w" : "a");
#else
    // A new log file is its owner's only, whatever the umask.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "a");
    // When fdopen() fails the descriptor still belongs to this code and would leak.
    if (fd >= 0 && !file_) ::close(fd);
#endif
    // Throwing here means that no FileHandler exists without an open file, which is why emit()
    // does not test file_.
    if (!file_) throw std::system_error(errno, std::generic_category(), path_);
}

FileHandler::~FileHandler() {
    if (file_) std::fclose(file_);
}

void FileHandler::emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::vector<std::string> MemoryHandler::lines() const {
    std::lock_guard lock(linesMutex_);
    return lines_;
}

void MemoryHandler::clear() {
    std::lock_guard lock(linesMutex_);
    lines_.clear();
}

void MemoryHandler::emit(const std::string& line) {
    // A lock of its own, because the base class keeps mutex_ private and lines() and clear() need
    // one that they can take.
    std::lock_guard lock(linesMutex_);
    lines_.push_back(line);
}

// The parent is not owned and must outlive this logger.
Logger::Logger(std::string name, Logger* parent) : name_(std::move(name)), parent_(parent) {}

// The nearest level that is set wins: a named logger at NOTSET below a root at WARNING answers 30.
// With nothing set the result is 0, which lets the standard levels through.
int Logger::effectiveLevel() const {
    for (const Logger* l = this; l; l = l->parent_) {
        if (l->level_ != NOTSET) return l->level_;
    }
    return NOTSET;
}

void Logger::addHandler(std::shared_ptr<Handler> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void Logger::removeHandler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(mutex_);
    // Removes each entry of this handler, also when it was added twice; an absent one changes
    // nothing.
    std::erase(handlers_, handler);
}

std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
    std::lock_guard lock(mutex_);
    // A copy, so log() can walk it without the lock while handlers are added or removed, and the
    // shared pointers keep them alive meanwhile.
    return handlers_;
}

// Does not test the logger's level; the LK_* macros do that first. The levels of parent loggers
// are not consulted either, only those of the handlers.
void Logger::log(int level, std::string message, std::string_view funcName, std::string_view file,
                 int line) {
    LogRecord record;
    record.name = name_;
    record.level = level;
    record.message = std::move(message);
    record.funcName = std::string(funcName);
    record.pathname = std::string(file);
    record.lineno = line;
    bool handled = false;
    for (Logger* l = this; l; l = l->parent_) {
        for (const auto& h : l->handlers()) {
            // Set even if the handler drops the record for its level, so the stderr fallback is
            // for loggers without handlers and not for filtered records.
            handled = true;
            h->handle(record);
        }
    }
    // As Python's last resort: with no handler anywhere, warnings and worse go to stderr.
    if (!handled && level >= WARNING) {
        std::fprintf(stderr, "%s\n", record.message.c_str());
    }
}

Logger& root() {
    // Allocated and not deleted, so code that logs from static destructors still finds it.
    static Logger* rootLogger = [] {
        auto* l = new Logger("root");
        l->setLevel(WARNING);
        return l;
    }();
    return *rootLogger;
}

Logger& getLogger(const std::string& name) {
    if (name.empty() || name == "root") return root();
    static std::mutex mutex;
    // The loggers are held by pointer, so a returned reference stays valid as the map grows. Dots
    // in a name mean nothing here: "a.b" has the root as its parent, not "a".
    static std::map<std::string, std::unique_ptr<Logger>> loggers;
    std::lock_guard lock(mutex);
    auto& slot = loggers[name];
    if (!slot) slot = std::make_unique<Logger>(name, &root());
    return *slot;
}

std::string rootLogFile() {
    for (const auto& h : root().handlers()) {
        auto path = h->baseFilename();
        // Handlers without a file return an empty path and are passed over.
        if (!path.empty()) return path;
    }
    return {};
}

}  // namespace common::logging
