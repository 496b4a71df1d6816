#pragma once
// Pictures carried in an html value from the server ("data:" addresses). Qt decodes a picture
// at the size its header declares, whatever its bytes: 84 bytes of GIF may declare a screen of
// 5600x5600 pixels, 125 MB once decoded, and a label decodes each of its pictures again. So the
// header is read first (it is read without decoding the picture), and a picture is decoded only
// when it is one of the usual raster kinds and declares no more pixels than its value has left
// of kMaxHtmlPicturePixels. The html writer (bounded_html.h) leaves any other out, its alt text
// in brackets or HTML_PICTURE_WORD standing where it stood; the inert document decodes within
// the same bound.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringView>

class QUrl;

namespace tabulo::utils_odoo_conn {

// The pixels the pictures of one value may declare in all: a screenshot of 1920x1080 fits.
inline constexpr qint64 kMaxHtmlPicturePixels = qint64(2) * 1024 * 1024;
// What stands where a picture is left out and has no alt text.
inline constexpr const char* HTML_PICTURE_WORD = "[picture]";

struct PictureHeader {
    QByteArray format;  // "png", "jpeg", "gif", "bmp" or "webp"; empty when it is none of them
    QSize size;         // the size the picture is decoded at

    bool valid() const { return !format.isEmpty() && !size.isEmpty(); }
    qint64 pixels() const { return valid() ? qint64(size.width()) * size.height() : 0; }
};

// The bytes a "data:" address carries ("data:[type][;base64],payload", read as Qt reads it);
// empty when it is not one.
QByteArray dataAddressBytes(const QUrl& address);
QByteArray dataAddressBytes(QStringView address);

// What the picture's header declares. A GIF is decoded at the size of its screen, which may be
// larger than its pictures (the size Qt's reader tells): the larger of each side is taken.
PictureHeader pictureHeader(const QByteArray& bytes);

// The picture decoded when its header declares at most `most` pixels; else a null image.
QImage decodedPicture(const QByteArray& bytes, qint64 most);

}  // namespace tabulo::utils_odoo_conn
