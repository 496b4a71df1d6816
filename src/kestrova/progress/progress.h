#pragma once
// Where a long read got to, in plain terms and with no GUI type: the reporter travels down
// into the CAD layer and its integrations, which run off the GUI thread too. The base class
// is the null reporter, so no code ever tests whether anybody listens; CallbackReporter hands
// the events to two plain callables. Neither switches threads nor takes a lock.
#include <functional>
#include <optional>
#include <string>

namespace kestrova::progress {

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    // One more piece of work done; the counts when they are known.
    virtual void step(const std::string& message, std::optional<long long> current = std::nullopt,
                      std::optional<long long> total = std::nullopt);
    // The read is over: whoever shows something can take it down.
    virtual void done();
};

class CallbackReporter : public ProgressReporter {
public:
    using Sink = std::function<void(const std::string& message, std::optional<long long> current,
                                    std::optional<long long> total)>;
    using Closer = std::function<void()>;

    explicit CallbackReporter(Sink sink, Closer closer = {});

    // Calls the sink; its failure (an empty sink included) is logged at warning, never raised.
    void step(const std::string& message, std::optional<long long> current = std::nullopt,
              std::optional<long long> total = std::nullopt) override;
    // Calls the closer when there is one; its failure is logged at warning, never raised.
    void done() override;

private:
    const Sink _sink;
    const Closer _closer;
};

}  // namespace kestrova::progress
