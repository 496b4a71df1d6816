#pragma once
// The two routines through which the CAD layer obtains automation objects.
#include <chrono>
#include <string>

#include "tessarix/operation.h"

namespace tessarix::utils {

// The first attempt's class context: a local server, 64-bit (0x80004).
inline constexpr unsigned CLSCTX_64BIT_LOCAL_SERVER = 0x4 | 0x80000;

// The pause after a successful dispatch, which gives a program that was just started time to
// come up: one second unless set (tests set zero). It is paid once per program attached to:
// attaching again to the program a name reached before (the same object, still answering to
// that name) does not wait.
std::chrono::milliseconds dispatchWait();
void setDispatchWait(std::chrono::milliseconds wait);

// The automation object of a program by ProgID (or class identifier in braces): the running
// instance when there is one, else a new one, asked first as a 64-bit local server, then in
// the default server context. With `late`, no generated wrapper is consulted (the stand-in
// here binds every call late in any case). A failure of the second attempt reaches the
// caller.
CadObject dispatchObject(const std::string& objectName, bool late = false);
// Always a new instance, first as a 64-bit local server, then in the default server context.
CadObject dispatchExObject(const std::string& objectName);

}  // namespace tessarix::utils
