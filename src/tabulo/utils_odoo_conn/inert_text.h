#pragma once
// Text from the server shown as rich text (onchange warnings and errors in the popups, the
// text/HTML field, the HTML column of lists, previews, chatter messages) loads nothing the
// markup names: no local file, no remote address, no style sheet, whatever the markup. Only
// images carried in the text itself ("data:" addresses) are shown, each decoded once and
// within the pictures' bounds (html_pictures.h). Everything that shows server text as rich
// text goes through this one document type, or, where a widget keeps a document of its own (a
// label, a tooltip, a message box), through inertMarkup.
#include <QHash>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <string>

class QTextEdit;

namespace tabulo::utils_odoo_conn {

class InertTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;
    // How many resources the markup named that were not loaded.
    int refusedResources() const { return refused_; }
    // Forgets the pictures decoded, for a new value: its own bounds begin.
    void forgetPictures();

protected:
    // An image carried in a "data:" address, decoded once, while the value's pictures stay within
    // their bounds; nothing for any other resource.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int refused_ = 0;
    QHash<QUrl, QVariant> pictures_;  // decoded, or nothing where refused
    qint64 picturePixels_ = 0;
};

// Gives `edit` an inert document of its own (once; the edit owns it) and shows `html` in it,
// within the bounds of a field (see bounded_html.h).
void setInertHtml(QTextEdit* edit, const QString& html);
// The same for a value as the server sent it (UTF-8): only what is shown is converted.
void setInertHtml(QTextEdit* edit, const std::string& html);

// The markup, for a widget whose own document would load what it names (a label, a tooltip):
// plain text stays plain, cut to what a label shows; rich text is written again within the
// bounds of a label (see bounded_html.h), and when it names a resource (pictures but those
// carried in the text or left empty, background images, style sheets) it is read through an
// inert document and written again without them.
QString inertMarkup(const QString& text);
QString inertMarkup(const std::string& text);
inline QString inertMarkup(const char* text) { return inertMarkup(QString::fromUtf8(text)); }

// `text` shown as its own characters by a widget that reads markup in what looks like it (a
// tooltip, a label left to guess its format): unchanged when Qt would not take it for markup,
// else escaped; cut to what a label shows. For the server's names and words (a record's
// name, a field's title, a button's help), which are never markup.
QString literalMarkup(const QString& text);

// `text` cut to what a label shows, with an ellipsis when it was longer.
QString labelText(const QString& text);

}  // namespace tabulo::utils_odoo_conn
