#pragma once
// Whether a file or folder can be changed by nobody but the current user. Code and stored
// values are loaded only from places that pass this test: a module another user could write
// would run with this user's rights.
#include <filesystem>

namespace kestrova::filesystem {

// True when the path exists and no other user can write it or put something else in its
// place: the path itself is owned by the current user or the administrator (root) and gives
// no write right to anybody else; every folder above it is owned by the current user or the
// administrator and gives others no write right, except a folder with the sticky bit (such as
// /tmp), where others cannot rename or remove what they do not own. Symbolic links are
// followed and both the link's and the target's folders are tested. On Windows the same
// question is asked of the access control lists.
bool isPrivateToUser(const std::filesystem::path& path);

}  // namespace kestrova::filesystem
