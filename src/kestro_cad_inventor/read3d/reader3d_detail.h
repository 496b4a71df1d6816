#pragma once
// What of the Inventor reader's file its tests reach (not for use elsewhere).
#include <string>

namespace kestro_cad_inventor::read3d::reader3d_detail {

// The full name a file is looked for and opened by in Inventor, which runs in a process of its
// own: `path` made absolute against this process's current folder, "." and ".." levels folded; a
// path naming a drive or a share is written with "\\" only.
std::string absolutePath(const std::string& path);

}  // namespace kestro_cad_inventor::read3d::reader3d_detail
