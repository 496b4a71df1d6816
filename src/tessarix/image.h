#pragma once
// Turning an image a CAD wrote into a preview.
#include <optional>
#include <string>
#include <utility>

namespace tessarix {

// Reads the image at from_file (format told from its content), fits it into `size` keeping
// its aspect ratio when it differs, removes another file at to_file and writes the image
// there in the format its extension names, at `quality` (-1: the writer's default).
// Answers (width, height) written. CadError "Unable to read the image %r" / "Unable to
// write the image %r: format not supported by this Qt?".
std::pair<int, int> saveImage(const std::string& from_file, const std::string& to_file,
                              std::optional<std::pair<int, int>> size = std::nullopt, int quality = -1);

}  // namespace tessarix
