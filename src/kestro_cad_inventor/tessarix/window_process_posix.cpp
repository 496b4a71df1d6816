/*
 * Outside Windows, answers a request for a window's process by throwing CadError, whatever handle
 * is passed.
 */
#ifndef _WIN32
#include "kestro_cad_inventor/tessarix/window_process.h"

#include "tessarix/errors.h"

namespace kestro_cad_inventor::window_process {

long long processOfWindow(long long) {
    throw tessarix::CadError("The process of a window is not available here");
}

}  // namespace kestro_cad_inventor::window_process
#endif
