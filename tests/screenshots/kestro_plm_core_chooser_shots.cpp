// The ERP document chooser with previews (by ready-made rows, with check boxes and without),
// the rich-text preview button and the Yes/No question of the document windows.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>

#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/gui_elements/simpledocview.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/ui/window_geometry.h"
#include "screenshot_registry.h"

namespace {

namespace cge = kestro_plm_core::odoo_interface::gui_elements;
using common::Value;

// A preview as the ERP keeps it: a Base64 PNG, here a small part drawn in a colour of its own.
std::string chooserShotPreview(int hue, bool round) {
    // Everything happens in memory, with no temporary file: the shape is painted, encoded as PNG
    // into a byte array and returned as Base64 text that can go straight into a row.
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Saturation and brightness are fixed, so previews differ by hue and shape alone. Qt takes
    // hues from 0 to 359; the rows use 20, 120 and 210.
    const QColor colour = QColor::fromHsv(hue, 150, 210);
    painter.setBrush(colour);
    painter.setPen(QPen(colour.darker(170), 5));
    if (round)
        painter.drawEllipse(18, 18, 84, 84);
    else
        painter.drawRoundedRect(14, 30, 92, 60, 12, 12);
    painter.end();
    QByteArray bytes;
    // The buffer writes into the byte array it is given, so after the save that array holds the
    // PNG. The format has to be named, as there is no file suffix to tell it from.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

Value chooserShotRows() {
    // The second row has false in place of both its preview and its last text, so the shots also
    // cover a row that lacks them.
    return Value::array({Value::array({41, "BR-001", chooserShotPreview(20, false), 2, "Bracket, bent sheet"}),
                         Value::array({42, "BR-001-D", false, 2, false}),
                         Value::array({43, "PL-009", chooserShotPreview(210, true), 0, "Base plate"}),
                         Value::array({44, "SH-120", chooserShotPreview(120, true), 1, "Shaft 120 mm"})});
}

// The chooser at the size the connector opens it at.
void chooserShotFirstSize(QWidget* chooser) {
    namespace koi = kestro_plm_core::odoo_interface;
    // Uses the connector's own constant for both sides, so the shots follow when that size
    // changes, and passes it through the screen fitting first.
    chooser->resize(kestrova::ui::fitToScreen(chooser, QSize(koi::DOCUMENT_CHOOSER_SIDE, koi::DOCUMENT_CHOOSER_SIDE)));
}

}  // namespace

LARK_SCREENSHOT("kestro_plm_core_document_chooser_related") {
    cge::simpledocview::Options options;
    options.packdata = chooserShotRows();
    options.open_on_click = true;
    options.iconDimension = {96, 96};
    auto* chooser = new cge::simpledocview::SimpleDocumentView(options);
    chooserShotFirstSize(chooser);
    // Counted from zero, this is the third item, PL-009 if the view keeps the order of the rows.
    // The view must already hold it, so the row data cannot shrink below three rows.
    chooser->view->item(2)->setSelected(true);
    return chooser;
}

LARK_SCREENSHOT("kestro_plm_core_document_chooser_checkboxes") {
    cge::simpledocview::Options options;
    Value rows = Value::array();
    // Keeps the first three values of each row and drops the number and the last text, so the
    // check box variant is drawn from shorter rows.
    for (const auto& row : chooserShotRows()) rows.push_back(Value::array({row[0], row[1], row[2]}));
    options.packdata = rows;
    options.use_checkbox = true;
    options.iconDimension = {64, 64};
    options.windowTitle = "Clone these drawings with the model";
    auto* chooser = new cge::simpledocview::SimpleDocumentView(options);
    chooserShotFirstSize(chooser);
    // Cleared by hand, so at least one empty box is in the picture whatever state the boxes start
    // in.
    chooser->view->item(1)->setCheckState(Qt::Unchecked);
    return chooser;
}

LARK_SCREENSHOT("kestro_plm_core_rich_text_button") {
    auto* button = new cge::RichTextPushButton(
        nullptr, "<div style=\"text-align:center\"><b>BR-001</b><br/>Rev. 2<br/><i>Bracket, bent sheet</i></div>", 41, 21);
    // Pins the button to the size its content asks for, so no holder can stretch it.
    button->setFixedSize(button->sizeHint());
    return button;
}

LARK_SCREENSHOT("kestro_plm_core_ask_yes_no_documents") {
    // The same box askYesNo runs, built without running it.
    auto* box = new QMessageBox(QMessageBox::Question, "Message", "Changes will be lost, continue ?",
                                QMessageBox::Yes | QMessageBox::No);
    // Set explicitly because a message box otherwise guesses the format, and text that looks like
    // markup would be rendered instead of shown as typed.
    box->setTextFormat(Qt::PlainText);
    // Works because No is among the buttons given above; Enter then answers No and keeps the
    // changes.
    box->setDefaultButton(QMessageBox::No);
    return box;
}
