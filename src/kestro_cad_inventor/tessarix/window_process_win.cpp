/*
 * Asks Windows which process the window belongs to; a returned thread id of zero means the handle
 * names no window, and CadError is thrown.
 */
#include "kestro_cad_inventor/tessarix/window_process.h"

#include <windows.h>

#include "tessarix/errors.h"

namespace kestro_cad_inventor::window_process {

long long processOfWindow(long long hwnd) {
    DWORD processId = 0;
    const HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(hwnd));
    if (GetWindowThreadProcessId(window, &processId) == 0)
        throw tessarix::CadError("Cannot read the process of Inventor's main window");
    return static_cast<long long>(processId);
}

}  // namespace kestro_cad_inventor::window_process
