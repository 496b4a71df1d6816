#pragma once
// Code the company keeps on the ERP (the mapping's functions and events) runs on the GUI thread
// with the GIL held: a loop that never ends would freeze every tray that runs it, at every login.
// Such code runs within a time bound: while a TimeBound lives, Python code of this thread that
// runs past the bound is stopped. A watchdog thread raises the exception CodeTimeBound (a
// BaseException, so that `except Exception` does not swallow it) into it, and again every half
// second until the code has given up; the bound's end clears a stop sent as the code ended, so
// the interpreter goes on as before. Only bytecode is stopped: a long call into C++ (a CAD's or
// the ERP's, with their own time-outs) ends first, and the time spent in a Pause (the ERP's calls,
// which release the GIL) is not counted.
//
// One bound at a time: a bound opened inside another, or on another thread while one is open,
// adds nothing (the outer one rules).
#include <chrono>
#include <string>

namespace python {

// The bound of one run of company code (a text's top-level statements, one call of a function):
// five seconds unless set (the tests set a shorter one).
std::chrono::milliseconds codeTimeBound();
void setCodeTimeBound(std::chrono::milliseconds bound);
// "did not end within 5 s", with the bound in force.
std::string codeTimeBoundWords();

class TimeBound {
public:
    // Opens the bound (codeTimeBound() when none is given). The caller holds the GIL.
    TimeBound();
    explicit TimeBound(std::chrono::milliseconds bound);
    // The caller holds the GIL.
    ~TimeBound();
    TimeBound(const TimeBound&) = delete;
    TimeBound& operator=(const TimeBound&) = delete;

    // Time not counted in the bound of this thread, if one is open.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool active_ = false;
    };

private:
    bool outer_ = false;
    unsigned long thread_ = 0;
};

}  // namespace python
