#pragma once
// Text from the server shown as rich text (onchange warnings and errors in the popups, the
// text/HTML field, the HTML column of lists, previews, chatter messages) loads nothing the
// markup names: no local file, no remote address, no style sheet, whatever the markup. Only
// images carried in the text itself ("data:" addresses) are shown. Everything that shows
// server text as rich text goes through this one document type, or, where a widget keeps a
// document of its own (a label, a tooltip, a message box), through inertMarkup.
#include <QString>
#include <QTextDocument>
#include <QVariant>

class QTextEdit;
class QUrl;

namespace tabulo::utils_odoo_conn {

class InertTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;
    // How many resources the markup named that were not loaded.
    int refusedResources() const { return refused_; }

protected:
    // An image carried in a "data:" address; nothing for any other resource.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int refused_ = 0;
};

// Gives `edit` an inert document of its own (once; the edit owns it) and shows `html` in it.
void setInertHtml(QTextEdit* edit, const QString& html);

// The markup, for a widget whose own document would load what it names: unchanged when it
// names no resource (plain text, or rich text without images but those carried in the text or
// left empty, background images or style sheets); else read through an inert document and
// written again without them.
QString inertMarkup(const QString& text);

}  // namespace tabulo::utils_odoo_conn
