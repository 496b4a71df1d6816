#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <exception>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "kestrova/pyutils/error_repr.h"
#include "tabulo/utils_odoo_conn/inert_text.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

RichTextPushButton::RichTextPushButton(QWidget* parent, const QString& text, common::Value irAttachmentId,
                                       common::Value productId, TooltipLoader tooltipLoader)
    : QPushButton(parent),
      ir_attachment_id(std::move(irAttachmentId)),
      product_id(std::move(productId)),
      _tooltip_loader(std::move(tooltipLoader)) {
    label = new QLabel(this);
    if (!text.isNull()) label->setText(tabulo::utils_odoo_conn::inertMarkup(text));
    hbox = new QHBoxLayout();
    hbox->setContentsMargins(1, 1, 1, 1);
    hbox->setSpacing(0);
    setLayout(hbox);
    // Presses, clicks and hovering reach the button through the label.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setTextFormat(Qt::RichText);
    hbox->addWidget(label);
}

void RichTextPushButton::setText(const QString& text) {
    // The server's markup, drawn inert: the face loads no picture or file it names.
    label->setText(tabulo::utils_odoo_conn::inertMarkup(text));
    updateGeometry();
}

QSize RichTextPushButton::sizeHint() const {
    // The face's own size and the box's margins around it: a button fixed to this size shows
    // the face whole, its last line too.
    QSize hint = QPushButton::sizeHint();
    const QSize inner = label->sizeHint();
    const QMargins margins = hbox->contentsMargins();
    hint.setWidth(inner.width() + margins.left() + margins.right());
    hint.setHeight(inner.height() + margins.top() + margins.bottom());
    return hint;
}

void RichTextPushButton::fetchTooltip() {
    _tooltip_asked = true;
    setToolTip(LOADING_TOOLTIP);
    setCursor(Qt::BusyCursor);
    try {
        setToolTip(tabulo::utils_odoo_conn::inertMarkup(QString::fromStdString(_tooltip_loader(ir_attachment_id))));
    } catch (...) {
        LK_ERROR("the preview tooltip of " + common::pycompat::repr(ir_attachment_id) + ": " +
                 kestrova::pyutils::currentErrorRepr());
        setToolTip(QString());
    }
    unsetCursor();
}

void RichTextPushButton::enterEvent(QEnterEvent* event) {
    // The fetch starts at the entry, well before Qt would show a tooltip.
    if (_tooltip_loader && !_tooltip_asked) fetchTooltip();
    QPushButton::enterEvent(event);
}

RichTextPushButton* getDummyButton() {
    auto* button = new RichTextPushButton();
    button->resize(100, 100);
    button->setText(QStringLiteral("<div style=\"text-align:center\"><img height=\"100\" src=\"\"/>"
                                   "<div><p>Codice:</p>102003</div></div>"));
    return button;
}

bool askYesNo(const QString& message, QWidget* parent) {
    return odoo_interface::askYesNo(parent, message);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
