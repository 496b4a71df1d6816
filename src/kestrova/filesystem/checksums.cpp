#include "kestrova/filesystem/checksums.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;

std::string compute_checksum(std::string_view bin_data) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bin_data.data(), static_cast<qsizetype>(bin_data.size())), QCryptographicHash::Sha1);
    return digest.toHex().toStdString();
}

std::string generateCheckSum(const std::string& file_path) {
    std::error_code ec;
    if (!fs::exists(fs::status(file_path, ec))) return {};
    return compute_checksum(readFileContent(file_path));
}

std::optional<std::string> fileChecksum(const std::filesystem::path& file_path) {
    QFile file(QString::fromStdU16String(file_path.u16string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file) || !file.atEnd()) return std::nullopt;
    return hash.result().toHex().toStdString();
}

std::string randomName(int maxCar) {
    static constexpr std::string_view letters = "qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM";
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::string out;
    for (int i = 0; i < maxCar; ++i) out += letters[pick(rng)];
    return out;
}

LocalDateTime getTimeNow() {
    using namespace std::chrono;
    const std::tm tm = detail::localFields(system_clock::to_time_t(system_clock::now()));
    const auto day = local_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                                static_cast<unsigned>(tm.tm_mday)};
    return LocalDateTime(day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec});
}

std::string packFile(const std::string& filePath) {
    LK_DEBUG("PackFile: Processing file (" + common::pycompat::repr(filePath) + ").");
    try {
        const std::string bytes = readFileContent(filePath);
        return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
    } catch (const std::exception& e) {
        // No second read answering the raw bytes: only the read can fail here, and a caller
        // taking those bytes for the base64 text would get a wrong file back.
        LK_WARNING("PackFile : broken stream on file : " + common::pycompat::repr(filePath) +
                   ". Err: " + exceptionRepr(e));
        throw FileUtilsError("PackFile : broken stream on file : " + common::pycompat::repr(filePath) + ".");
    }
}

// Written beside and renamed (asked for by issue 2): a download that failed half-way had
// already destroyed the good copy.
void unpackFile(std::string_view content, const std::string& toFile) { replaceFileContent(toFile, content); }

void unpackFile_old(std::string_view content, const std::string& toFile, PackedContent kind) {
    if (content.empty()) return;
    LK_DEBUG("UnpackFile: Processing file (" + toFile + ").");
    std::string bytes(content);
    if (kind == PackedContent::Base64Text) {
        bytes = common::pycompat::b64decode(content);
    }
    // Written beside and renamed once decoded: a text that is not base64 leaves the file as it was.
    replaceFileContent(toFile, bytes);
}

}  // namespace kestrova::filesystem
