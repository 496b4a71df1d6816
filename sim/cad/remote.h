#pragma once
// A simulated object as a client sees it across a process boundary: every GetIDsOfNames and
// every Invoke is one round trip, counted and optionally slowed by a latency of its own. The
// objects a call answers come back wrapped the same way, and wrapped objects handed back as
// arguments reach the program unwrapped, as the platform marshals them.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "tessarix/com/dispatch.h"

namespace sim::cad {

namespace com = tessarix::com;

struct RoundTrips {
    std::chrono::microseconds latency{0};
    long names = 0;    // GetIDsOfNames
    long invokes = 0;  // Invoke
    std::map<std::string, int> namesAsked;  // by member name as asked
};

class RemoteDispatch : public com::Dispatch {
public:
    // `inner` seen through a process boundary, its round trips counted into `trips`.
    static com::DispatchPtr wrap(com::DispatchPtr inner, std::shared_ptr<RoundTrips> trips);

    RemoteDispatch(com::DispatchPtr inner, std::shared_ptr<RoundTrips> trips)
        : inner_(std::move(inner)), trips_(std::move(trips)) {}

    com::DispId idOfName(std::string_view name) override;
    com::Variant invoke(com::DispId id, com::InvokeFlags flags, const std::vector<com::Variant>& args) override;
    std::unique_ptr<com::Enumerator> newEnum() override { return inner_->newEnum(); }
    std::string typeName() const override { return inner_->typeName(); }
    const void* identity() const override { return inner_->identity(); }
    const com::DispatchPtr& inner() const { return inner_; }

private:
    void roundTrip() const;
    com::Variant wrapped(const com::Variant& value) const;

    com::DispatchPtr inner_;
    std::shared_ptr<RoundTrips> trips_;
};

}  // namespace sim::cad
