#pragma once
// Checksums of data and files, random names, the PC's time to the second, and a file's
// content as base64 text and back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/filesystem/date_time.h"

namespace kestrova::filesystem {

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal characters (no bytes: the
// digest of zero bytes).
std::string compute_checksum(std::string_view bin_data = {});
// The same in the two-parameter form its callers know: the first argument, of any kind (the
// caller's own object, or none), is ignored.
template <class Self>
std::string compute_checksum(const Self& /*self*/, std::string_view bin_data) {
    return compute_checksum(bin_data);
}
// The checksum of a file's content; the empty text when nothing is at the path. Throws
// std::filesystem::filesystem_error when the path cannot be read (a folder, no right).
std::string generateCheckSum(const std::string& file_path);
// The same digest of a file read in pieces, so that a large CAD file is never held whole in
// memory; none when the file cannot be opened or read to its end.
std::optional<std::string> fileChecksum(const std::filesystem::path& file_path);
// `maxCar` letters drawn from the 52 ASCII letters; empty for zero or less.
std::string randomName(int maxCar);

// The PC's local time now with the fraction of a second dropped.
LocalDateTime getTimeNow();

// The file's whole content as base64 text (standard alphabet, padded, one line). Throws
// FileUtilsError "PackFile : broken stream on file : '<path>'." when the file cannot be read.
std::string packFile(const std::string& filePath);
// Writes `content` unchanged as the whole content of `toFile`. The file is replaced only once
// the new content is complete: a failure leaves an earlier file as it was.
void unpackFile(std::string_view content, const std::string& toFile);

enum class PackedContent { Bytes, Base64Text };
// As unpackFile, for content that is raw bytes or base64 text (decoded first). Empty content
// does nothing. Throws std::invalid_argument for text that is not base64.
void unpackFile_old(std::string_view content, const std::string& toFile, PackedContent kind = PackedContent::Bytes);

}  // namespace kestrova::filesystem
