#pragma once
// The PNG files the system writes itself from a pixel buffer (the Windows shell's thumbnails and
// the images of extraction handlers): portable, no Qt.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::filesystem {

// The bytes of a PNG file (8-bit red, green, blue, alpha; one IDAT chunk, zlib level 9) of a
// top-down buffer of width × height pixels, four bytes each: blue, green, red, alpha. When every
// alpha byte is 0 the image is written opaque. Throws std::invalid_argument when the buffer is
// not width × height × 4 bytes or a side is 0.
std::string _pngFromBgra(std::uint32_t width, std::uint32_t height, std::string_view bgra);
// One PNG chunk: the data's length, the kind, the data, the CRC-32 of kind and data.
std::string chunk(std::string_view kind, std::string_view data);

}  // namespace kestrova::filesystem
