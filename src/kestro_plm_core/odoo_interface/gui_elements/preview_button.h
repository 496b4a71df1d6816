#pragma once
// A push button whose face is rich text: the rendered preview of one ERP document, drawn by a
// label inside the button. Its tooltip, the document's large hover preview, is asked of the ERP
// only when the pointer first enters the button, once in the button's life, on the GUI thread.
#include <QPushButton>
#include <functional>
#include <string>

#include "common/value.h"

class QEnterEvent;
class QHBoxLayout;
class QLabel;

namespace kestro_plm_core::odoo_interface::gui_elements {

class RichTextPushButton : public QPushButton {
    Q_OBJECT
public:
    // The tooltip while the hover preview is being fetched.
    static inline const QString LOADING_TOOLTIP = QStringLiteral("Loading the preview...");
    // Answers the hover-preview HTML of a document id.
    using TooltipLoader = std::function<std::string(const common::Value& attachment_id)>;

    explicit RichTextPushButton(QWidget* parent = nullptr, const QString& text = QString(),
                                common::Value ir_attachment_id = 0, common::Value product_id = 0,
                                TooltipLoader tooltip_loader = {});

    // The face: rich text on the inner label; the push button's own text stays empty.
    void setText(const QString& text);
    // One pixel less than the inner label's size hint in each direction.
    QSize sizeHint() const override;

    common::Value ir_attachment_id;
    common::Value product_id;
    TooltipLoader _tooltip_loader;
    bool _tooltip_asked = false;
    QLabel* label = nullptr;
    QHBoxLayout* layout = nullptr;

protected:
    void enterEvent(QEnterEvent* event) override;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
