#pragma once
// Small widgets shared by the document windows: the push button whose face is rich text (the
// document previews of the search window), a sample of it, and the Yes/No question of these
// windows (message first, then the parent: the opposite order of the core dialogs' question).
#include <QPushButton>
#include <QSize>
#include <QString>
#include <functional>
#include <string>

#include "common/value.h"

class QEnterEvent;
class QHBoxLayout;
class QLabel;

namespace kestro_plm_core::odoo_interface::gui_elements {

// Answers the hover-preview HTML of a document (an ir.attachment id); empty for none.
using TooltipLoader = std::function<std::string(const common::Value& attachmentId)>;

// A push button whose face is rich text, drawn by a label inside it. Its tooltip, the
// document's hover preview, is asked of `tooltip_loader` when the pointer first enters the
// button (once in the button's life), so documents never hovered cost no ERP call.
class RichTextPushButton : public QPushButton {
    Q_OBJECT
public:
    // The tooltip while the hover preview is being fetched.
    static inline const QString LOADING_TOOLTIP = QStringLiteral("Loading the preview...");

    // A null `text` leaves the face empty; 0 ids stand for none.
    explicit RichTextPushButton(QWidget* parent = nullptr, const QString& text = QString(),
                                common::Value ir_attachment_id = 0, common::Value product_id = 0,
                                TooltipLoader tooltip_loader = {});

    // Puts the rich text on the inner label (the push button's own text stays empty) and asks
    // for the button's geometry again.
    void setText(const QString& text);
    // The push button's hint, sized to the label and the box's margins around it, so that a
    // button fixed to it shows the whole face.
    QSize sizeHint() const override;

    common::Value ir_attachment_id;
    common::Value product_id;
    TooltipLoader _tooltip_loader;
    // Set when the fetch starts; a caller that gives the button a ready tooltip sets it too.
    bool _tooltip_asked = false;
    QLabel* label = nullptr;
    QHBoxLayout* hbox = nullptr;  // the button's layout, holding the label

protected:
    void enterEvent(QEnterEvent* event) override;

private:
    void fetchTooltip();
};

// A sample button with a fixed face (an empty picture over "Codice:" and "102003"), 100 by 100.
RichTextPushButton* getDummyButton();

// Qt's question box over `parent`, titled "Message", buttons Yes and No with No the default;
// true exactly when Yes was pressed.
bool askYesNo(const QString& message = QStringLiteral("No Message"), QWidget* parent = nullptr);

}  // namespace kestro_plm_core::odoo_interface::gui_elements
