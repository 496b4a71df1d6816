#pragma once
// How the engine tells the user something without building a window: a notice goes to the
// sink the application installs (the tray shows it as its balloon; tests script it). Until one
// is installed, notices are written to the log; an installed sink writes them there too.
#include <memory>
#include <string>

namespace kestro_plm_core {

struct Notice {
    enum class Level { Information, Warning, Error };
    Level level = Level::Information;
    std::string title;
    std::string text;
};

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void notify(const Notice& notice) = 0;
};

// The process-wide sink.
NoticeSink& notices();
// Writes the notice to the log, "<title>: <text>" at its level, as the sink of the log does.
void logNotice(const Notice& notice);
// Installs the sink (none: back to the log).
void setNotices(std::shared_ptr<NoticeSink> sink);

}  // namespace kestro_plm_core
