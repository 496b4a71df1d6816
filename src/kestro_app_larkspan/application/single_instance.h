#pragma once
// The user's own place for the tray's single-instance socket and its log files: a folder only
// the user can enter, and a check that the process at the other end of a local connection runs
// as the same user.
#include <optional>
#include <string>

namespace kestro_app_larkspan::single_instance {

// The private folder of the application's runtime files (made owner-only when missing).
// Elsewhere than Windows: "<temporary folder>/<application in lower case>-<user id>", refused
// and replaced by the user data folder's "run" when it exists but is not the user's alone.
std::string privateFolder(const std::string& applicationName);

// Whether the peer of a connected local socket runs as `uid` (the current user when none).
// Always true where the platform restricts the pipe to the user itself (Windows).
bool peerIsUser(long long descriptor, std::optional<long long> uid = std::nullopt);

}  // namespace kestro_app_larkspan::single_instance
