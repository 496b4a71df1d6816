/*
 * Prepares html for text edits, labels and tooltips so that showing it loads nothing but pictures
 * carried in the text itself. A text edit gets a document whose resource hook decodes "data:"
 * pictures within one pixel budget per value and refuses other requests. Label and tooltip text
 * has no such hook at display time, so it is bounded, parsed once in a temporary document of the
 * same type, stripped of outside images and background images, and written back as markup only if
 * something changed. Plain text is merely shortened.
 */
#include "tabulo/utils_odoo_conn/inert_text.h"

#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/utils_odoo_conn/html_pictures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QUrl>
#include <utility>
#include <vector>

namespace tabulo::utils_odoo_conn {

namespace {

// An image that loads nothing: carried in the text, or naming nothing.
bool loadsNothing(const QString& address) {
    return address.isEmpty() || address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// The markup of a label or tooltip, bounded, with what it names left out.
QString inertRich(QString bounded);

// Works on a copy of the format, so on true the caller must set it back into the document; false
// means there is nothing to write.
template <class Format>
bool dropBackgroundImage(Format& format) {
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl)) return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

}  // namespace

QVariant InertTextDocument::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource && name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        // Qt asks again at each layout and paint: a picture is decoded once, and one refused is
        // not read again
        auto known = pictures_.constFind(name);
        if (known == pictures_.constEnd()) {
            // Each picture may declare only what earlier ones left. After one of 1920x1080
            // (2,073,600 pixels) 23,552 of 2,097,152 remain, so 200x100 still fits and 200x200 is
            // refused. A refused picture is a null image and uses up nothing.
            const QImage picture = decodedPicture(dataAddressBytes(name), kMaxHtmlPicturePixels - picturePixels_);
            picturePixels_ += qint64(picture.width()) * picture.height();
            // drawn as a pixmap, which Qt would make of an image again at each paint; only the
            // program's first thread may hold one
            const bool pixmap = QThread::currentThread() == qApp->thread();
            known = pictures_.insert(name, picture.isNull() ? QVariant()
                                           : pixmap         ? QVariant(QPixmap::fromImage(picture))
                                                            : QVariant(picture));
        }
        // An invalid entry marks a picture refused earlier; it falls through and counts as a
        // refusal again.
        if (known->isValid()) return *known;
    }
    ++refused_;
    return {};
}

// Both go together: the budget counts the pictures held, so clearing one alone would put them out
// of step.
void InertTextDocument::forgetPictures() {
    pictures_.clear();
    picturePixels_ = 0;
}

namespace {

void setHtml(QTextEdit* edit, const QString& bounded) {
    auto* document = dynamic_cast<InertTextDocument*>(edit->document());
    if (!document) edit->setDocument(document = new InertTextDocument(edit));
    // Must precede the new html, or pictures of the previous value would eat into its budget.
    document->forgetPictures();
    edit->setHtml(bounded);
}

}  // namespace

void setInertHtml(QTextEdit* edit, const QString& html) { setHtml(edit, boundedHtml(html)); }

void setInertHtml(QTextEdit* edit, const std::string& html) { setHtml(edit, boundedHtml(html)); }

QString labelText(const QString& text) {
    const qsizetype most = kHtmlLabelBounds.text;
    if (text.size() <= most) return text;
    qsizetype cut = most;
    // If the first unit cut off is the second half of a pair, its first half goes too: with a
    // limit of 10 and a pair at 9 and 10, 9 units stay.
    if (text[cut].isLowSurrogate()) --cut;  // not inside a character
    return text.left(cut) + QChar(0x2026);
}

QString literalMarkup(const QString& text) {
    // Shortened first, so the test for markup sees exactly what will be shown.
    const QString shown = labelText(text);
    if (!Qt::mightBeRichText(shown)) return shown;
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
}

QString inertMarkup(const QString& text) {
    // Only the head is tested, which keeps the cost of a huge text bounded.
    if (!Qt::mightBeRichText(text.size() > kHtmlLabelBounds.read ? text.left(kHtmlLabelBounds.read) : text))
        return labelText(text);
    return inertRich(boundedHtml(text, kHtmlLabelBounds));
}

QString inertMarkup(const std::string& text) {
    const QString head = utf8Head(text, kHtmlLabelBounds.read);
    if (!Qt::mightBeRichText(head)) return labelText(head);
    return inertRich(boundedHtml(text, kHtmlLabelBounds));
}

namespace {

QString inertRich(QString bounded) {
    // still read as markup by the widget, as the text was
    if (!Qt::mightBeRichText(bounded)) bounded = QStringLiteral("<qt>") + bounded + QStringLiteral("</qt>");
    InertTextDocument doc;
    doc.setHtml(bounded);
    bool changed = doc.refusedResources() > 0;  // style sheets, background images
    std::vector<std::pair<int, int>> images;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (dropBackgroundImage(blockFormat)) {
            QTextCursor(block).setBlockFormat(blockFormat);
            changed = true;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat charFormat = fragment.charFormat();
            if (charFormat.isImageFormat() && !loadsNothing(charFormat.toImageFormat().name())) {
                // Only noted here, since removing text now would shift the positions this walk
                // relies on.
                images.emplace_back(fragment.position(), fragment.length());
                changed = true;
            } else if (dropBackgroundImage(charFormat)) {
                changed = true;
                QTextCursor cursor(&doc);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(charFormat);
            }
        }
    }
    // Back to front, so earlier positions stay true: with images at 5 and 9, removing 5 first
    // would move the other to 8.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        QTextCursor cursor(&doc);
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Tables are frames too, so this walk from the root also reaches nested tables.
    std::vector<QTextFrame*> frames{doc.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        QTextFrameFormat frameFormat = frame->frameFormat();
        if (dropBackgroundImage(frameFormat)) {
            frame->setFrameFormat(frameFormat);
            changed = true;
        }
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int row = 0; row < table->rows(); ++row)
                for (int column = 0; column < table->columns(); ++column) {
                    // A merged cell comes up once for each position it spans; after the first its
                    // property is gone and nothing more is done.
                    QTextTableCell cell = table->cellAt(row, column);
                    QTextCharFormat cellFormat = cell.format();
                    if (dropBackgroundImage(cellFormat)) {
                        cell.setFormat(cellFormat);
                        changed = true;
                    }
                }
        }
        for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
    }
    return changed ? doc.toHtml() : bounded;
}

}  // namespace

}  // namespace tabulo::utils_odoo_conn
