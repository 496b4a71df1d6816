#pragma once
// The two routines through which the CAD layer obtains automation objects.
#include <chrono>
#include <string>

#include "tessarix/operation.h"

namespace tessarix::utils {

// The first attempt's class context: a local server, 64-bit (0x80004).
inline constexpr unsigned CLSCTX_64BIT_LOCAL_SERVER = 0x4 | 0x80000;

// The pause after a successful dispatch, which gives a program that was just started time to
// come up: one second unless set (tests set zero). It is paid once per program attached to,
// from the first attach: attaching again to the program a name reached before (the same
// object, still answering to that name) waits only for what is left of that second.
std::chrono::milliseconds dispatchWait();
void setDispatchWait(std::chrono::milliseconds wait);
// How long the calling thread's dispatchObject calls have waited for their programs to come
// up, all told.
std::chrono::milliseconds dispatchWaited();

// The automation object of a program by ProgID (or class identifier in braces): the running
// instance when there is one, else a new one, asked first as a 64-bit local server, then in
// the default server context. With `late`, no generated wrapper is consulted (the stand-in
// here binds every call late in any case). A failure of the second attempt reaches the
// caller.
CadObject dispatchObject(const std::string& objectName, bool late = false);
// Attaches to the running program of that ProgID, if one runs, without waiting: its time to
// come up starts now, and the first dispatchObject of it waits only for what is left of it.
// Starts nothing; false when no such program runs.
bool attachAhead(const std::string& objectName);
// Always a new instance, first as a 64-bit local server, then in the default server context.
CadObject dispatchExObject(const std::string& objectName);

}  // namespace tessarix::utils
