/*
 * Shows documents as a strip of clickable previews and announces which one was clicked. The
 * selected... methods share one path: removeButtons clears the strip, the connector is asked for
 * entries, and placeEntries turns them into buttons through getHtmlButtons. A click goes to
 * open_attachment, which finds the button through sender(), stores its ids and fires clickEvent.
 * The connector is held as a plain pointer, also by the buttons' tooltip loaders, so it must
 * outlive the strip.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/preview_strip.h"

#include <QBoxLayout>
#include <QPalette>
#include <QPixmap>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/resources.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

using common::Value;

namespace {

// Null and false both count as no text, since Odoo sends false for an empty field; a number such
// as 42 becomes "42".
std::string entryText(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return {};
    return common::pycompat::str(value);
}

}  // namespace

DocumentContainer::DocumentContainer(OdooInterfaceConnector& connector, const std::string& alignment)
    : _mainConnector(&connector), horizontal_(alignment == "bottom" || alignment == "top") {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    try {
        const std::string path = kestrova::filesystem::getImage(configuration.applicationName(), configuration.author(),
                                                                configuration.banner_image());
        if (!path.empty()) {
            const QPixmap picture(QString::fromStdString(path));
            // Caught just below and logged as a warning, so an unreadable banner leaves a working
            // strip without a picture.
            if (picture.isNull()) throw std::runtime_error("cannot read " + path);
            QPalette palette;
            palette.setBrush(QPalette::Window, QBrush(picture));
            setPalette(palette);
        }
    } catch (const std::exception& error) {
        LK_WARNING(std::string("Unable to get the image with error ") + error.what());
    }
    scrolledWidget = new QWidget;
    scrolledWidget->setContentsMargins(1, 1, 1, 1);
    // "top" and "bottom" give a row limited in height; any other alignment gives a column limited
    // in width.
    if (horizontal_)
        documents_lay = new QHBoxLayout;
    else
        documents_lay = new QVBoxLayout;
    documents_lay->setContentsMargins(1, 1, 1, 1);
    setWidgetResizable(true);
    if (horizontal_) {
        scrolledWidget->setMinimumHeight(120);
        setMaximumHeight(140);
    } else {
        scrolledWidget->setMaximumWidth(200);
        setMaximumWidth(200);
    }
    // QScrollArea expects the layout to be in place before setWidget, which also hands
    // scrolledWidget over to the scroll area.
    scrolledWidget->setLayout(documents_lay);
    setWidget(scrolledWidget);
    // The scroll area makes its widget fill its own background, which would hide the banner
    // the viewport paints behind the buttons.
    scrolledWidget->setAutoFillBackground(false);
}

void DocumentContainer::removeButtons() {
    // deleteLater leaves the layout untouched during the loop, so the indexes stay right; deleting
    // at once would remove items and skip every second button. The old buttons go when control
    // returns to the event loop.
    for (int i = 0; i < documents_lay->count(); ++i)
        if (QWidget* widget = documents_lay->itemAt(i)->widget()) widget->deleteLater();
}

// Entries are arrays: attachment, product, HTML and tooltip with a product, or attachment, HTML
// and tooltip without. Anything that is not an array is skipped.
void DocumentContainer::placeEntries(const Value& entries, bool withProduct) {
    if (!entries.is_array()) return;
    for (const auto& entry : entries) {
        if (!entry.is_array()) continue;
        const std::size_t fields = withProduct ? 4 : 3;
        // A short entry yields null for its missing fields, which entryText turns into empty text.
        auto at = [&entry](std::size_t i) { return i < entry.size() ? entry[i] : Value(nullptr); };
        const Value attachment = at(0);
        if (withProduct && !common::pycompat::truthy(attachment)) continue;
        const Value product = withProduct ? at(1) : Value(nullptr);
        // HTML and tooltip are the last two fields: index 2 of 4 with a product, index 1 of 3
        // without.
        const std::size_t htmlAt = fields - 2;
        RichTextPushButton* button =
            getHtmlButtons(attachment, product, entryText(at(htmlAt)),
                           entryText(at(htmlAt + 1)));
        connect(button, &QPushButton::clicked, this, &DocumentContainer::open_attachment);
        // Inserting at the front reverses the order: entries A, B, C appear as C, B, A. The layout
        // also gives the parentless button its parent.
        documents_lay->insertWidget(0, button);
    }
}

void DocumentContainer::selectedComponent(const Value& product_ids) {
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this, &product_ids] {
        // Clearing comes before the query, so if the query throws, the previous selection's
        // previews do not linger.
        removeButtons();
        placeEntries(_mainConnector->getHtmlImages(product_ids), true);
    })();
}

void DocumentContainer::selectedTemplateComponent(const Value& product_template_ids) {
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this, &product_template_ids] {
        removeButtons();
        placeEntries(_mainConnector->getTemplateHtmlImages(product_template_ids), true);
    })();
}

void DocumentContainer::selectedCheckOut(const Value& checkout_ids) {
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this, &checkout_ids] {
        removeButtons();
        placeEntries(_mainConnector->getHtmlDocumentFromCheckOut(checkout_ids), false);
    })();
}

void DocumentContainer::selectedAttachment(const Value& attachment_ids) {
    removeButtons();
    placeEntries(_mainConnector->getHtmlDocument(attachment_ids), false);
}

RichTextPushButton* DocumentContainer::getHtmlButtons(const Value& attachment_id, const Value& product_id,
                                                      const std::string& html, const std::string& tooltip) {
    OdooInterfaceConnector* connector = _mainConnector;
    auto* button = new RichTextPushButton(nullptr, QString(), attachment_id, product_id,
                                          [connector](const Value& id) { return connector->getDocumentTooltip(id); });
    if (!tooltip.empty()) {
        // The server's markup, shown by the tooltip: it loads nothing it names.
        button->setToolTip(tabulo::utils_odoo_conn::inertMarkup(QString::fromStdString(tooltip)));
        // Stops enterEvent from replacing the tooltip supplied here; without one, the loader is
        // asked on the first hover.
        button->_tooltip_asked = true;
    }
    button->setText(QString::fromStdString(html));
    // Must follow setText, because the size comes from the label's content.
    button->setFixedSize(button->sizeHint());
    return button;
}

void DocumentContainer::open_attachment() {
    auto* button = qobject_cast<RichTextPushButton*>(sender());
    // sender() is null when this is called directly and not through a signal; nothing is fired
    // then.
    if (!button) return;
    // Both ids are stored before the event fires, so a listener that reads the members sees the
    // clicked document.
    clickedAttachemnt_id = button->ir_attachment_id;
    clickedProducProduct_id = button->product_id;
    clickEvent.fire(clickedAttachemnt_id, clickedProducProduct_id);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
