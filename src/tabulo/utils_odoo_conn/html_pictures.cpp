#include "tabulo/utils_odoo_conn/html_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace tabulo::utils_odoo_conn {

namespace {

// The kinds a picture in the text may be: raster pictures, whose decoding costs what their
// pixels do. Any other (a vector picture draws whatever its text asks, an icon holds many
// pictures) is left out.
bool readHere(const QByteArray& format) {
    return format == "png" || format == "jpeg" || format == "gif" || format == "bmp" || format == "webp";
}

// The screen a GIF is drawn on ("GIF87a" or "GIF89a", then its width and height, low byte first).
QSize gifScreen(const QByteArray& bytes) {
    if (bytes.size() < 10 || !bytes.startsWith("GIF8")) return {};
    const auto byte = [&bytes](int i) { return int(static_cast<unsigned char>(bytes[i])); };
    return {byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
}

}  // namespace

QByteArray dataAddressBytes(const QUrl& address) {
    if (address.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0 || !address.host().isEmpty()) return {};
    // as Qt reads it: the whole address but its scheme, its escapes undone
    const QByteArray text = QByteArray::fromPercentEncoding(address.url(QUrl::FullyEncoded | QUrl::RemoveScheme).toLatin1());
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) return {};
    const QByteArray kind = text.left(comma).trimmed();
    const QByteArray payload = text.mid(comma + 1);
    if (kind.size() >= 7 && kind.right(7).toLower() == ";base64") return QByteArray::fromBase64(payload);
    return payload;
}

QByteArray dataAddressBytes(QStringView address) {
    if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return {};
    return dataAddressBytes(QUrl(address.toString()));
}

PictureHeader pictureHeader(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (!readHere(format)) return {};
    QSize size = reader.size();
    if (!size.isValid()) return {};
    if (format == "gif") size = size.expandedTo(gifScreen(bytes));
    return {format, size};
}

QImage decodedPicture(const QByteArray& bytes, qint64 most) {
    const PictureHeader header = pictureHeader(bytes);
    if (!header.valid() || header.pixels() > most) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    // what its header declared, in megabytes of four bytes a pixel, whatever the reader finds
    reader.setAllocationLimit(int((header.pixels() * 4 >> 20) + 1));
    return reader.read();
}

}  // namespace tabulo::utils_odoo_conn
