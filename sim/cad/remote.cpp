/*
 * Puts a counting, optionally slow proxy in front of a dispatch object. Arguments are unwrapped on
 * the way in and object results wrapped on the way out, and the wrappers made from one another
 * share a single RoundTrips record.
 */
#include "sim/cad/remote.h"

namespace sim::cad {

namespace {

com::Variant unwrapped(const com::Variant& value) {
    // By-reference values pass as they are, and so do objects that are not wrappers.
    if (value.isByRef() || !value.isObject() || value.isNothing()) return value;
    const auto remote = std::dynamic_pointer_cast<RemoteDispatch>(value.toDispatch());
    return remote ? com::Variant(remote->inner()) : value;
}

}  // namespace

com::DispatchPtr RemoteDispatch::wrap(com::DispatchPtr inner, std::shared_ptr<RoundTrips> trips) {
    if (!inner) return inner;
    return std::make_shared<RemoteDispatch>(std::move(inner), std::move(trips));
}

void RemoteDispatch::roundTrip() const {
    if (trips_->latency.count() <= 0) return;
    const auto until = std::chrono::steady_clock::now() + trips_->latency;
    // Spins because a sleep can overrun a latency of microseconds; the thread stays busy
    // meanwhile.
    while (std::chrono::steady_clock::now() < until) {
    }
}

com::DispId RemoteDispatch::idOfName(std::string_view name) {
    roundTrip();
    // Counted before the inner call, so a name that fails to resolve counts too.
    ++trips_->names;
    ++trips_->namesAsked[std::string(name)];
    return inner_->idOfName(name);
}

com::Variant RemoteDispatch::invoke(com::DispId id, com::InvokeFlags flags, const std::vector<com::Variant>& args) {
    roundTrip();
    ++trips_->invokes;
    std::vector<com::Variant> plain;
    plain.reserve(args.size());
    for (const auto& a : args) plain.push_back(unwrapped(a));
    return wrapped(inner_->invoke(id, flags, plain));
}

com::Variant RemoteDispatch::wrapped(const com::Variant& value) const {
    if (value.isByRef()) return value;
    // Each answer gets a new wrapper, even for the same object; identity() still matches because
    // it forwards to the inner one.
    if (value.isObject()) return value.isNothing() ? value : com::Variant(wrap(value.toDispatch(), trips_));
    if (value.isArray() && (value.toArray().elementType() == com::VT_VARIANT || value.toArray().elementType() == com::VT_DISPATCH)) {
        std::vector<com::Variant> items;
        // Recursion reaches objects in nested arrays.
        for (const auto& item : value.toVector()) items.push_back(wrapped(item));
        return com::Variant::array(std::move(items), value.toArray().elementType());
    }
    return value;
}

}  // namespace sim::cad
