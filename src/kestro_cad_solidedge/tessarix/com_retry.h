#pragma once
// Calls Solid Edge rejects while it is busy (RPC_E_CALL_REJECTED, no message filter being
// registered) made again every `step` until they pass or `timeout` has gone by. Any other
// error reaches the caller unchanged, and so does a rejection that lasts, as the error of the
// last attempt. Nothing is logged. Works on any callable, so it is exercised without Solid Edge.
#include <cstdint>
#include <exception>
#include <functional>

namespace kestro_cad_solidedge::com_retry {

// The HRESULT of a call rejected by a busy COM server, as a signed 32-bit value. (Windows'
// headers define it as a macro of the same value, which then stands for it here.)
#ifndef RPC_E_CALL_REJECTED
inline constexpr std::int32_t RPC_E_CALL_REJECTED = -2147418111;
#endif

// Whether the error is Solid Edge rejecting a call while busy.
bool isCallRejected(const std::exception& error);

// The wait between two attempts, given seconds (fractions allowed); empty: the thread sleeps.
using Sleep = std::function<void(double seconds)>;
// The current time in seconds; empty: the steady clock, not the wall clock: a clock set back
// while Solid Edge is busy would keep the caller (the GUI) waiting as long again.
using Clock = std::function<double()>;

// Calls `call` until it passes; gives up once `timeout` seconds have passed since the first
// attempt, raising the last rejection again. `sleep` and `clock` stand in for the system's.
template <class F>
auto callWhileRejected(F&& call, double timeout = 10.0, double step = 0.2, const Sleep& sleep = {}, const Clock& clock = {})
    -> decltype(call());

double steadySeconds();
void sleepSeconds(double seconds);

template <class F>
auto callWhileRejected(F&& call, double timeout, double step, const Sleep& sleep, const Clock& clock) -> decltype(call()) {
    const auto now = [&] { return clock ? clock() : steadySeconds(); };
    const double started = now();
    for (;;) {
        try {
            return call();
        } catch (const std::exception& error) {
            if (!isCallRejected(error)) throw;
            if (now() - started >= timeout) throw;
        }
        if (sleep) sleep(step);
        else sleepSeconds(step);
    }
}

}  // namespace kestro_cad_solidedge::com_retry
