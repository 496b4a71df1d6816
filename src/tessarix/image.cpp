#include "tessarix/image.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/errors.h"

namespace tessarix {

std::pair<int, int> saveImage(const std::string& from_file, const std::string& to_file,
                              std::optional<std::pair<int, int>> size, int quality) {
    QImageReader reader(QString::fromStdString(from_file));
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) throw CadError("Unable to read the image " + common::pycompat::repr(from_file));
    if (size && (image.width() != size->first || image.height() != size->second)) {
        image = image.scaled(size->first, size->second, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const std::string fromAbs = QFileInfo(QString::fromStdString(from_file)).absoluteFilePath().toStdString();
    const std::string toAbs = QFileInfo(QString::fromStdString(to_file)).absoluteFilePath().toStdString();
    if (!kestrova::filesystem::paths::samePath(fromAbs, toAbs)) kestrova::filesystem::removeFile(to_file);
    if (!image.save(QString::fromStdString(to_file), nullptr, quality)) {
        throw CadError("Unable to write the image " + common::pycompat::repr(to_file) +
                       ": format not supported by this Qt?");
    }
    return {image.width(), image.height()};
}

}  // namespace tessarix
