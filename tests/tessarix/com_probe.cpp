// The probe as a simulated object, where the platform has no COM (com_probe_win.cpp there).
#ifndef _WIN32
#include "com_probe.h"

#include <map>
#include <utility>

#include "tessarix/com/simulated.h"

namespace com_probe {

using namespace tessarix::com;

DispatchPtr makeProbe() {
    auto probe = std::make_shared<SimObject>("Probe");
    // A plain pointer for "Self": a shared one, held by a function stored in the probe, would keep
    // the probe alive for ever.
    SimObject* self = probe.get();
    // Getter and setter share this map, which lives as long as they do; each probe has its own
    // cells.
    auto cells = std::make_shared<std::map<std::pair<std::int64_t, std::int64_t>, Variant>>();
    const std::vector<Variant> names{"alpha", "beta", "gamma"};

    // The two numbers after the function are the fewest and the most arguments taken.
    probe->method(
        "Join",
        [](const Args& args) {
            std::string joined;
            for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? "|" : "") + args[i].toString();
            return Variant(joined);
        },
        2, 3);
    // Follows a by-reference argument to its value, so the answer does not refer to the caller's
    // variable.
    probe->method("Echo", [](const Args& args) { return args.raw(0).deref(); }, 1, 1);
    probe->property(
        "Cell",
        [cells](const Args& args) {
            const auto it = cells->find({args[0].toInt(), args[1].toInt()});
            return it == cells->end() ? Variant() : it->second;
        },
        [cells](const Args& args, const Variant& value) { (*cells)[{args[0].toInt(), args[1].toInt()}] = value.deref(); });
    probe->method(
        "Fill",
        [](const Args& args) {
            args.setOut(0, 42);
            args.setOut(1, "filled");
            return Variant(true);
        },
        2, 2);
    probe->method(
        "Twice",
        [](const Args& args) {
            // Reads before it writes: an argument holding 4 ends as 8.
            args.setOut(0, args[0].toInt() * 2);
            return Variant();
        },
        1, 1);
    probe->method(
        "Fail", [](const Args& args) -> Variant { throw dispatchException("Probe", args[0].toString()); }, 1, 1);
    probe->collection([names] { return names; });
    probe->property("Self", [self](const Args&) { return Variant(self->shared_from_this()); });
    // The child is made when the property is read; making it here would recurse without end.
    probe->property("Child", [](const Args&) { return Variant(makeProbe()); });
    return probe;
}

std::string referenceFaults() { return {}; }

}  // namespace com_probe
#endif
