#pragma once
// The bridge's own process: its id, and ending it.

namespace tessarix::bridge {

// The operating system's id of this process.
long long currentProcessId();
// Ends this process with exit code 0 (opened with the right to terminate it). Throws
// std::runtime_error when the process cannot be opened or ended.
void terminateCurrentProcess();

}  // namespace tessarix::bridge
