#pragma once
// The process that owns a window: Inventor's object model has no process id of its own, so
// the process of its main window stands for it.

namespace kestro_cad_inventor::window_process {

// The id of the process owning the window `hwnd`. On Windows the system answers; elsewhere no
// window belongs to a process and a plain error says so.
long long processOfWindow(long long hwnd);

}  // namespace kestro_cad_inventor::window_process
