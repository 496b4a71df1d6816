/*
 * Holds one process-wide notice sink, a log writer at first, which setNotices replaces and which a
 * null sink turns back into the log writer.
 */
#include "kestro_plm_core/notices.h"

#include "common/logging.h"

namespace kestro_plm_core {

namespace {

class LogSink : public NoticeSink {
public:
    void notify(const Notice& notice) override { logNotice(notice); }
};

// The holder is allocated once and never deleted, so notices can still be sent while static
// objects are being destroyed.
std::shared_ptr<NoticeSink>& installed() {
    static auto* sink = new std::shared_ptr<NoticeSink>(std::make_shared<LogSink>());
    return *sink;
}

}  // namespace

// The reference does not own the sink; setNotices may end its life.
NoticeSink& notices() { return *installed(); }

void logNotice(const Notice& notice) {
    const std::string line = notice.title + ": " + notice.text;
    switch (notice.level) {
    case Notice::Level::Information: LK_INFO(line); break;
    case Notice::Level::Warning: LK_WARNING(line); break;
    case Notice::Level::Error: LK_ERROR(line); break;
    }
}

void setNotices(std::shared_ptr<NoticeSink> sink) {
    installed() = sink ? std::move(sink) : std::make_shared<LogSink>();
}

}  // namespace kestro_plm_core
