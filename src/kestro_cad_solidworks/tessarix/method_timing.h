#pragma once
// The integration's timing of its own methods: every method of the SolidWorks integration
// opens a TimedCall, which counts the call and adds its inclusive and self time to a table;
// the end of each structure read writes the 25 methods with the largest self time to the
// debug log ("[perf-sw] ...") and empties the table.
//
// The table belongs to the thread that makes the calls: two threads driving integrations at
// once never charge their times to each other's calls. Every call's self time is kept until the
// next report. Properties are not timed, only the methods they call.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestro_cad_solidworks::timing {

struct Record {
    long long calls = 0;
    double inclusive = 0.0;
    double self_time = 0.0;
    std::vector<double> samples;  // the self time of each call, in the order they ended
};

class TimedCall {
public:
    explicit TimedCall(const char* name);
    ~TimedCall();
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    const char* name_;
    double started_;
    std::size_t depth_;
};

// The timing wrapper of one method: calls `method` with the arguments it is given and answers
// what it answers (an error goes on unchanged), the call counted and timed under `name`. The
// integration's own methods are instrumented the same way, by the TimedCall each opens first
// (SW_TIMED): C++ cannot replace a class's members when its module loads, so what the module's
// _perf_instrument does to every method the class defines is written into each of them.
template <class F>
auto wrap(std::string name, F method) {
    return [name = std::move(name), method = std::move(method)](auto&&... args) -> decltype(auto) {
        const TimedCall timed(name.c_str());
        return method(std::forward<decltype(args)>(args)...);
    };
}

// Writes the report of the `limit` methods with the largest self time, then empties this
// thread's table and stack. An empty table writes nothing.
void _perf_report(std::size_t limit = 25);
// This thread's table, in the order methods first ended a call (for tests).
std::vector<std::pair<std::string, Record>> snapshot();
// How many timed calls are open on this thread.
std::size_t openCalls();

}  // namespace kestro_cad_solidworks::timing

#define SW_TIMED(name) ::kestro_cad_solidworks::timing::TimedCall sw_timed_call_(name)
