#include "python/time_bound.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/pycompat.h"
#include "python/pybind.h"

namespace python {

namespace {

using Clock = std::chrono::steady_clock;

// After the first stop, how often it is sent again while the code goes on (it caught it): every
// half second, or at the bound when that is shorter.
constexpr std::chrono::milliseconds AGAIN{500};

std::atomic<long long> boundMs{5000};

// The one bound open, as the watchdog sees it. The watchdog never waits for the GIL while it
// holds the mutex, and the bound's owner takes the mutex while it holds the GIL: neither waits
// for the other.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;  // the watchdog thread
    bool armed = false;
    bool paused = false;
    std::uint64_t generation = 0;  // changes with every bound, so that a stop meant for one never reaches the next
    unsigned long thread = 0;      // Python's id of the thread the bound watches
    Clock::time_point deadline;
    std::chrono::milliseconds bound{0};
    Clock::time_point pausedAt;
    PyObject* stop = nullptr;  // the exception class, made once, under the GIL
};

Watch& watch() {
    static Watch* made = new Watch();  // lives as long as the process, the watchdog with it
    return *made;
}

thread_local int openHere = 0;  // bounds open on this thread, the inner ones included

void watchdog() {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    for (;;) {
        if (!w.armed || w.paused) {
            w.changed.wait(lock);
            continue;
        }
        if (Clock::now() < w.deadline) {
            w.changed.wait_until(lock, w.deadline);
            continue;
        }
        const std::uint64_t generation = w.generation;
        lock.unlock();
        // The looping thread hands the GIL over at its next switch interval.
        const PyGILState_STATE gil = PyGILState_Ensure();
        lock.lock();
        if (w.armed && !w.paused && w.generation == generation && Clock::now() >= w.deadline) {
            PyThreadState_SetAsyncExc(w.thread, w.stop);
            w.deadline = Clock::now() + std::min(AGAIN, w.bound);
        }
        lock.unlock();
        PyGILState_Release(gil);
        lock.lock();
    }
}

PyObject* stopClass() {
    Watch& w = watch();
    if (!w.stop) {
        // Held for the process's life, as the interpreter's own classes are.
        w.stop = PyErr_NewExceptionWithDoc("kestro_server_settings.CodeTimeBound",
                                           "Company code ran past its time bound and was stopped.",
                                           PyExc_BaseException, nullptr);
    }
    return w.stop;
}

}  // namespace

std::chrono::milliseconds codeTimeBound() { return std::chrono::milliseconds(boundMs.load()); }

void setCodeTimeBound(std::chrono::milliseconds bound) { boundMs.store(bound.count()); }

std::string codeTimeBoundWords() {
    const long long ms = boundMs.load();
    const std::string seconds = ms % 1000 == 0 ? std::to_string(ms / 1000)
                                               : common::pycompat::repr(common::Value(static_cast<double>(ms) / 1000.0));
    return "did not end within " + seconds + " s";
}

TimeBound::TimeBound() : TimeBound(codeTimeBound()) {}

TimeBound::TimeBound(std::chrono::milliseconds bound) {
    ++openHere;
    if (openHere > 1) return;
    PyObject* stop = stopClass();
    if (!stop) {
        PyErr_Clear();
        return;
    }
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    if (w.armed) return;  // another thread's bound is open
    outer_ = true;
    thread_ = PyThread_get_thread_ident();
    w.armed = true;
    w.paused = false;
    ++w.generation;
    w.thread = thread_;
    w.deadline = Clock::now() + bound;
    w.bound = bound;
    if (!w.running) {
        std::thread(watchdog).detach();
        w.running = true;
    }
    w.changed.notify_all();
}

TimeBound::~TimeBound() {
    --openHere;
    if (!outer_) return;
    Watch& w = watch();
    {
        std::lock_guard lock(w.mutex);
        w.armed = false;
        w.paused = false;
        ++w.generation;
        w.changed.notify_all();
    }
    // A stop the watchdog sent as the code was ending is not left for the next code to meet.
    PyThreadState_SetAsyncExc(thread_, nullptr);
}

TimeBound::Pause::Pause() {
    if (openHere == 0) return;
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    if (!w.armed || w.paused || w.thread != PyThread_get_thread_ident()) return;
    w.paused = true;
    w.pausedAt = Clock::now();
    active_ = true;
}

TimeBound::Pause::~Pause() {
    if (!active_) return;
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    if (!w.paused) return;
    w.deadline += Clock::now() - w.pausedAt;
    w.paused = false;
    w.changed.notify_all();
}

bool stoppedByTimeBound(pybind11::error_already_set& error) {
    PyObject* stop = watch().stop;
    return stop && error.matches(stop);
}

}  // namespace python
