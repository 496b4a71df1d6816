#pragma once
// One root logger with handlers and levels, in the line formats of Python's logging
// ("%(levelname)-8s", "%(asctime)s", "%(funcName)-15s", ...). Records made through the
// LK_* macros carry the name of the function that made them.
#include <chrono>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>
#include <atomic>
#include <cstdio>

namespace common::logging {

// The levels keep Python's names. Windows' wingdi.h (through windows.h, which curl's and COM's
// headers pull in) defines ERROR as a macro: the name is shielded here, and the logging macros
// below use LEVEL_ERROR, so a file that includes windows.h first still compiles.
#pragma push_macro("ERROR")
#undef ERROR
enum Level : int { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };
inline constexpr Level LEVEL_ERROR = ERROR;
#pragma pop_macro("ERROR")

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL", "NOTSET", else "Level %d".
std::string levelName(int level);
// The level a name stands for ("WARN" and "FATAL" included); -1 when unknown.
int levelFromName(std::string_view name);

struct LogRecord {
    std::string name;      // logger name ("root" for the root logger)
    int level = INFO;
    std::string message;
    std::string funcName;
    std::string pathname;  // source file
    int lineno = 0;
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now();
};

namespace logging_detail {
// What a piece of a line format writes: its own text, or a field of the record.
enum class PieceKind {
    TEXT, MESSAGE, LEVELNAME, LEVELNO, ASCTIME, FUNCNAME, NAME, LINENO, PATHNAME, FILENAME, MODULE, PROCESS, THREAD,
    UNKNOWN
};
}  // namespace logging_detail

// A line format in Python's %-style: "%(name)s", "%(levelname)-8s", "%(asctime)s",
// "%(funcName)-15s", "%(message)s", "%(lineno)d", "%(filename)s", "%(module)s",
// "%(pathname)s", "%(process)d", "%(thread)d", "%(levelno)s" and "%%".
class Formatter {
public:
    explicit Formatter(std::string fmt = "%(levelname)s:%(name)s:%(message)s");
    std::string format(const LogRecord& record) const;
    const std::string& pattern() const { return fmt_; }
    // Local time as "%Y-%m-%d %H:%M:%S,mmm".
    static std::string asctime(std::chrono::system_clock::time_point t);

private:
    // The format read once: texts as they are and fields with their padding, in order. A key
    // no record has is kept too: formatting a record with it fails as it always did.
    struct Piece {
        using Kind = logging_detail::PieceKind;
        Kind kind = Kind::TEXT;
        std::string text;  // the text itself, or the unknown key
        std::size_t width = 0;
        bool left = false;
    };
    std::string fmt_;
    std::vector<Piece> pieces_;
};

class Handler {
public:
    virtual ~Handler() = default;
    void setLevel(int level) { level_ = level; }
    int level() const { return level_; }
    void setFormatter(Formatter f);
    // Writes the record whole under the handler's lock; never throws.
    void handle(const LogRecord& record);
    // Absolute path of the file for file handlers, empty otherwise.
    virtual std::string baseFilename() const { return {}; }

protected:
    virtual void emit(const std::string& line) = 0;

private:
    std::mutex mutex_;
    std::atomic<int> level_{NOTSET};
    Formatter formatter_{"%(message)s"};
};

class StreamHandler : public Handler {
public:
    explicit StreamHandler(std::FILE* stream = stderr) : stream_(stream) {}

protected:
    void emit(const std::string& line) override;

private:
    std::FILE* stream_;
};

class FileHandler : public Handler {
public:
    // Opens the file for appending, or empties it first when `truncate`.
    // Throws std::system_error when the file cannot be opened.
    FileHandler(const std::string& path, bool truncate);
    ~FileHandler() override;
    std::string baseFilename() const override { return path_; }

protected:
    void emit(const std::string& line) override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Handlers kept for a test and removed again when it ends.
class MemoryHandler : public Handler {
public:
    std::vector<std::string> lines() const;
    void clear();

protected:
    void emit(const std::string& line) override;

private:
    mutable std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

class Logger {
public:
    explicit Logger(std::string name, Logger* parent = nullptr);
    const std::string& name() const { return name_; }
    void setLevel(int level) { level_ = level; }
    int level() const { return level_; }
    int effectiveLevel() const;
    bool isEnabledFor(int level) const { return level >= effectiveLevel(); }

    void addHandler(std::shared_ptr<Handler> handler);
    void removeHandler(const std::shared_ptr<Handler>& handler);
    std::vector<std::shared_ptr<Handler>> handlers() const;

    void log(int level, std::string message, std::string_view funcName = {},
             std::string_view file = {}, int line = 0);

private:
    std::string name_;
    Logger* parent_;
    std::atomic<int> level_{NOTSET};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// The name of the operation a log line reports for, from the compiler's signature of the
// function it is written in ("std::string ns::C::f(int) const" -> "f"). Inside a lambda it is
// the function the lambda is written in, not "operator()".
std::string operationName(std::string_view signature);

// The process-wide root logger (level WARNING until someone sets it).
Logger& root();
// A named logger whose records go on to the root logger.
Logger& getLogger(const std::string& name);

// The absolute path of the first file handler of the root logger, empty when none.
std::string rootLogFile();

}  // namespace common::logging

// The operation's name is made from the signature once per place that logs, at its first line.
#define LK_LOG_TO(logger, lvl, msg)                                                                    \
    do {                                                                                               \
        ::common::logging::Logger& lk_logger_ = (logger);                                              \
        if (lk_logger_.isEnabledFor(lvl)) {                                                            \
            static const std::string lk_operation_ =                                                   \
                ::common::logging::operationName(std::source_location::current().function_name());    \
            lk_logger_.log((lvl), (msg), lk_operation_, __FILE__, __LINE__);                           \
        }                                                                                              \
    } while (0)
#define LK_LOG(lvl, msg) LK_LOG_TO(::common::logging::root(), lvl, msg)
#define LK_DEBUG(msg) LK_LOG(::common::logging::DEBUG, msg)
#define LK_INFO(msg) LK_LOG(::common::logging::INFO, msg)
#define LK_WARNING(msg) LK_LOG(::common::logging::WARNING, msg)
#define LK_ERROR(msg) LK_LOG(::common::logging::LEVEL_ERROR, msg)
#define LK_CRITICAL(msg) LK_LOG(::common::logging::CRITICAL, msg)
