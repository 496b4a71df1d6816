#pragma once
// A zip "bomb" for the embedded-preview cap: a small FreeCAD-like archive whose preview member
// inflates to a given size, written without ever holding the inflated bytes.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrova::testing {

// A zip archive holding "thumbnails/Thumbnail.png" as one deflated member of `inflated` zero
// bytes, made without ever holding them: 1 MiB of zeros deflated with a full flush is a
// self-contained piece of deflate data, repeated, then closed by an empty final block.
// `declared` is the size the entries claim (a liar claims less).
inline void writeZeroBomb(const std::filesystem::path& path, std::uint64_t inflated, std::uint64_t declared) {
    const std::size_t block = 1u << 20;
    std::string zeros(block, '\0');
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string piece(block, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(block);
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    if (deflate(&z, Z_FULL_FLUSH) != Z_OK) throw std::runtime_error("deflate");
    const std::size_t used = static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - piece.data());
    piece.erase(used);
    deflateEnd(&z);
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(block));
    uLong crc = 0;
    const std::uint64_t blocks = inflated / block;
    for (std::uint64_t i = 0; i < blocks; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block));
    const std::string ending("\x03\x00", 2);
    const std::uint64_t packed = piece.size() * blocks + ending.size();
    const std::string name = "thumbnails/Thumbnail.png";
    auto le = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string local;
    le(local, 0x04034b50, 4);
    le(local, 20, 2), le(local, 0, 2), le(local, 8, 2), le(local, 0, 2), le(local, 0, 2);
    le(local, crc, 4), le(local, packed, 4), le(local, declared, 4);
    le(local, name.size(), 2), le(local, 0, 2);
    local += name;
    std::ofstream out(path, std::ios::binary);
    out << local;
    for (std::uint64_t i = 0; i < blocks; ++i) out << piece;
    out << ending;
    std::string central;
    le(central, 0x02014b50, 4);
    le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 8, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, crc, 4), le(central, packed, 4), le(central, declared, 4);
    le(central, name.size(), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 4), le(central, 0, 4);
    central += name;
    std::string end;
    le(end, 0x06054b50, 4);
    le(end, 0, 2), le(end, 0, 2), le(end, 1, 2), le(end, 1, 2);
    le(end, central.size(), 4), le(end, local.size() + packed, 4), le(end, 0, 2);
    out << central << end;
}

}  // namespace kestrova::testing
