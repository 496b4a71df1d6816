/*
 * Draws rich text on a push button through a child label and fetches the tooltip late. The label
 * carries the text and determines the size hint, while the button keeps handling the mouse. The
 * first enterEvent calls the loader, if there is one, and waits for its answer; setting
 * _tooltip_asked beforehand suppresses that call.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/preview_button.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "common/logging.h"
#include "common/pycompat.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

RichTextPushButton::RichTextPushButton(QWidget* parent, const QString& text, common::Value attachmentId,
                                       common::Value productId, TooltipLoader tooltip_loader)
    : QPushButton(parent),
      ir_attachment_id(std::move(attachmentId)),
      product_id(std::move(productId)),
      _tooltip_loader(std::move(tooltip_loader)) {
    label = new QLabel(this);
    if (!text.isEmpty()) label->setText(text);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Lets clicks and hovering pass through to the button, which the label covers.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
}

void RichTextPushButton::setText(const QString& text) {
    label->setText(text);
    // The size hint depends on the label's text, so the surrounding layout must be told to ask
    // again.
    updateGeometry();
}

QSize RichTextPushButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    const QSize inner = label->sizeHint();
    hint.setWidth(inner.width() - 1);
    hint.setHeight(inner.height() - 1);
    return hint;
}

void RichTextPushButton::enterEvent(QEnterEvent* event) {
    if (_tooltip_loader && !_tooltip_asked) {
        // Set before the call, so a loader that fails is not asked again on the next hover.
        _tooltip_asked = true;
        setToolTip(LOADING_TOOLTIP);
        setCursor(Qt::BusyCursor);
        try {
            setToolTip(QString::fromStdString(_tooltip_loader(ir_attachment_id)));
        } catch (const std::exception& error) {
            LK_ERROR("the preview tooltip of " + common::pycompat::repr(ir_attachment_id) + ": " +
                     common::pycompat::repr(common::Value(error.what())));
            // Clears the loading text, which would otherwise remain after a failure.
            setToolTip(QString());
        }
        unsetCursor();
    }
    QPushButton::enterEvent(event);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
