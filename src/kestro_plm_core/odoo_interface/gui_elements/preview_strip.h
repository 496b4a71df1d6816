#pragma once
// The strip of document preview buttons the search window shows beside its lists. A page hands
// it the ids of what is selected (products, product templates, check-outs or documents); the
// strip asks the ERP once for the previews of the documents that belong to them and shows one
// button per document, the last entry of the answer first. A click on a button fires
// `clickEvent` with the document's id and the entry's product id; the strip itself downloads
// and opens nothing.
#include <QScrollArea>
#include <string>

#include "common/value.h"
#include "kestrova/pyutils/events.h"

class QBoxLayout;

namespace kestro_plm_core::odoo_interface {
class OdooInterfaceConnector;
}

namespace kestro_plm_core::odoo_interface::gui_elements {

class RichTextPushButton;

class DocumentContainer : public QScrollArea {
    Q_OBJECT
public:
    // "bottom" and "top" make a horizontal strip, any other alignment a vertical one.
    explicit DocumentContainer(OdooInterfaceConnector& connector, const std::string& alignment = "bottom");

    // Each filling replaces every button of the strip by the previews of the documents of the
    // ids given. An ERP error of the first three is shown once and leaves the strip empty; an
    // ERP error of selectedAttachment reaches the caller.
    void selectedComponent(const common::Value& product_ids);
    void selectedTemplateComponent(const common::Value& product_template_ids);
    void selectedCheckOut(const common::Value& checkout_ids);
    void selectedAttachment(const common::Value& attachment_ids);

    // One preview button; an empty tooltip is fetched when the pointer first enters it.
    RichTextPushButton* getHtmlButtons(const common::Value& attachment_id, const common::Value& product_id,
                                       const std::string& html, const std::string& tooltip);
    // The slot of every button's click: fires clickEvent with the sender's ids.
    void open_attachment();

    bool isHorizontal() const { return horizontal_; }

    OdooInterfaceConnector* _mainConnector;
    QWidget* scrolledWidget = nullptr;
    QBoxLayout* documents_lay = nullptr;
    kestrova::pyutils::OpenEvent<common::Value, common::Value> clickEvent;
    common::Value clickedAttachemnt_id = 0;
    common::Value clickedProducProduct_id = nullptr;

private:
    // Schedules every button of the strip for deletion.
    void removeButtons();
    // Puts one button per entry in front of the others. `withProduct`: entries of four fields
    // (attachment, product, HTML, tooltip), those without attachment left out; else of three.
    void placeEntries(const common::Value& entries, bool withProduct);

    bool horizontal_ = true;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
