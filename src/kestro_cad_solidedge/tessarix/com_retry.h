#pragma once
// Calls Solid Edge rejects while it is busy (RPC_E_CALL_REJECTED, no message filter being
// registered) made again every `step` until they pass or `timeout` has gone by. Any other
// error reaches the caller unchanged, and so does a rejection that lasts, as the error of the
// last attempt (a warning beside it says in plain words that Solid Edge stayed busy). Works on
// any callable, so it is exercised without Solid Edge.
#include <chrono>
#include <exception>
#include <functional>

namespace kestro_cad_solidedge::com_retry {

// RPC_E_CALL_REJECTED as a signed 32-bit value.
inline constexpr long kCallRejected = -2147418111;

// Whether the error is Solid Edge rejecting a call while busy.
bool isCallRejected(const std::exception& error);

using Seconds = std::chrono::duration<double>;
struct Clock {
    std::function<void(Seconds)> sleep;  // empty: the thread sleeps
    std::function<double()> now;         // empty: the steady clock, in seconds
};

// Calls `call` until it passes; gives up once `timeout` seconds have passed since the first
// attempt, raising the last rejection again.
template <class F>
auto callWhileRejected(F&& call, double timeout = 10.0, double step = 0.2, const Clock& clock = {}) -> decltype(call());

double steadySeconds();
// The warning logged when a rejection lasted the whole time-out.
void warnGivingUp(double timeout, const std::exception& last);
void sleepSeconds(Seconds pause);

template <class F>
auto callWhileRejected(F&& call, double timeout, double step, const Clock& clock) -> decltype(call()) {
    const auto now = [&] { return clock.now ? clock.now() : steadySeconds(); };
    const double started = now();
    for (;;) {
        try {
            return call();
        } catch (const std::exception& error) {
            if (!isCallRejected(error)) throw;
            if (now() - started >= timeout) {
                warnGivingUp(timeout, error);
                throw;
            }
        }
        if (clock.sleep) clock.sleep(Seconds(step));
        else sleepSeconds(Seconds(step));
    }
}

}  // namespace kestro_cad_solidedge::com_retry
