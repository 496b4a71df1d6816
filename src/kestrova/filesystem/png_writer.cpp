#include "kestrova/filesystem/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace kestrova::filesystem {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

std::string chunk(std::string_view kind, std::string_view data) {
    std::string out;
    out.reserve(12 + data.size());
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.append(kind);
    out.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(kind.data()), static_cast<uInt>(kind.size()));
    // zlib takes at most 4 GiB minus one per call: feed large data in pieces.
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t piece = std::min<std::size_t>(data.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(piece));
        at += piece;
    }
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
    return out;
}

std::string _pngFromBgra(std::uint32_t width, std::uint32_t height, std::string_view bgra) {
    if (width == 0 || height == 0) throw std::invalid_argument("An image needs at least one pixel");
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (bgra.size() / rowBytes != height || bgra.size() % rowBytes != 0)
        throw std::invalid_argument("The pixel buffer is not " + std::to_string(width) + " x " + std::to_string(height) +
                                    " x 4 bytes");
    bool opaque = true;
    for (std::size_t i = 3; i < bgra.size() && opaque; i += 4) opaque = bgra[i] == 0;
    std::string raw;
    raw.reserve((rowBytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        const char* row = bgra.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            raw.push_back(row[x + 2]);
            raw.push_back(row[x + 1]);
            raw.push_back(row[x]);
            raw.push_back(opaque ? static_cast<char>(0xFF) : row[x + 3]);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("The image could not be compressed");
    packed.resize(packedSize);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", header);
    png += chunk("IDAT", packed);
    png += chunk("IEND", "");
    return png;
}

}  // namespace kestrova::filesystem
