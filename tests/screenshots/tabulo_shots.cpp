// The view library's shots: the product form against the test server, each field widget and
// the stand-alone widgets.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "screenshot_registry.h"
#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/boolean/boolean.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/char/char.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/date/date.h"
#include "tabulo/objects/float/float.h"
#include "tabulo/objects/integer/integer.h"
#include "tabulo/objects/selection/selection.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/theme/apply.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/widgets/empty_date_edit.h"
#include "tabulo/widgets/page_tab_widget.h"
#include "tabulo/test_support.h"
#include "tabulo/widgets/remove_button.h"
#include "tabulo/widgets/status_bar.h"

namespace {

namespace tobj = tabulo::objects;

// The test server with the view seed and a connection to it, for the life of the program.
struct TabuloShotServer {
    // The members are built in the order they are declared below, not as listed here: the server
    // starts first, and connection exists before connector takes it. Moving connector above
    // connection would hand it an object not yet constructed.
    explicit TabuloShotServer(int version)
        : server(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/erp_views.json"), connector(connection) {
        server.setVersion(version);
        // Set before the login, so that the login already runs under these timeouts.
        connection.timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        // The port is asked of the running server instead of being written here, so this code
        // assumes no fixed number.
        tabulo::rpc::ConnectionValues values{"jsonrpc", "admin", "s3cret-admin", "larkspan", server.port(), "http",
                                             "127.0.0.1"};
        // A throw here leaves the static in tabuloShotServer unbuilt. The shot that asked for it
        // fails, and the next call tries the whole construction again.
        if (!connection.loginWithUser(values)) throw std::runtime_error("no login to the test server");
    }
    // Destruction runs upwards from connector to server, so the connection is gone before the
    // server it talks to.
    tabulo::rpc::testing::RpcTestServer server;
    tabulo::rpc::RpcConnection connection;
    tobj::RpcViewConnector connector;
};

// Built at the first call, so shots that need no server start none. It begins as version 18;
// tabuloProductForm changes the version on this same object, and the last one set stays in force
// for the shots that follow.
TabuloShotServer& tabuloShotServer() {
    static TabuloShotServer server(18);
    return server;
}

// A form as a record dialog shows it: scrolling inside a window that fits the screen.
QWidget* tabuloShotRecordWindow(QWidget* form) {
    QScrollArea* area = tabulo::views::recordScrollArea(form);
    // A fixed size keeps the picture the same however long the form is; what does not fit is left
    // to scrolling.
    area->resize(960, 660);
    return area;
}

// Shares one server and login with the other shots, so it puts the server into a known state
// before it reads anything. The id is a record's number, or false for a form without a stored
// record.
QWidget* tabuloProductForm(int version, const common::Value& id) {
    auto& s = tabuloShotServer();
    s.server.setVersion(version);
    s.server.reset();
    // Set again after the reset, so that the view and the record are fetched under the version
    // asked for, whatever the reset does to it.
    s.server.setVersion(version);
    // Applied before the form is created, so its widgets are built with the theme in place.
    tabulo::theme::apply(nullptr, true);
    // Fetched anew in each call and not kept, because the calls ask for different versions: 18, 20
    // and 19.
    auto view = tabulo::views::fetchViewDefinition(s.connection, "product.product", "form", false, true, true);
    auto* form = tabulo::views::TemplateFormView::create(view, &s.connector);
    form->loadIds(id);
    return tabuloShotRecordWindow(form);
}

// The field definitions the field shots draw on, keyed by field name. The name in a shot's arch
// must be a key here: the arch of the float shot names weight and so meets digits 16 and 4. A shot
// of a new field needs its entry added first. Parsed once; the reference returned stays valid for
// the life of the program, so widgets may go on using it.
const common::Value& tabuloShotDefinitions() {
    static const common::Value defs = common::Value::parse(R"({
      "name": {"type": "char", "string": "Product Name", "translate": true, "help": "The product's name"},
      "code": {"type": "char", "string": "Internal Reference", "required": true},
      "notes": {"type": "text", "string": "Engineering Notes"},
      "description": {"type": "html", "string": "Description"},
      "qty": {"type": "integer", "string": "Revision"},
      "weight": {"type": "float", "string": "Weight", "digits": [16, 4]},
      "sale_ok": {"type": "boolean", "string": "Can be Sold"},
      "type": {"type": "selection", "string": "Product Type",
               "selection": [["consu", "Goods"], ["service", "Service"], ["combo", "Combo"]]},
      "state": {"type": "selection", "string": "Status",
                "selection": [["draft", "Draft"], ["confirmed", "Confirmed"], ["released", "Released"], ["obsoleted", "Obsoleted"]]},
      "release_date": {"type": "date", "string": "Release Date"},
      "write_date": {"type": "datetime", "string": "Last Updated on", "readonly": true},
      "datas": {"type": "binary", "string": "Drawing", "help": "The product's drawing"},
      "image": {"type": "binary", "string": "Image"}
    })");
    return defs;
}

// Draws a small picture in memory and returns it as the base64 text of a PNG, with no data prefix.
// The binary image shot passes it as it is; the html shot puts its own prefix in front. No picture
// file is needed.
std::string tabuloShotPicture() {
    QImage image(160, 160, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 160, 160);
    g.setColorAt(0, QColor("#00a09d"));
    g.setColorAt(1, QColor("#7f1718"));
    // A new QImage holds undefined pixels. The fill covers the whole of it, so nothing random
    // reaches the picture.
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    // The pen is centred on the outline: 6 wide, it reaches about 3 pixels to either side, from 27
    // to 133, well inside the 160.
    p.drawRect(30, 30, 100, 100);
    // Painting must be finished before the image is saved; the painter itself lives until the
    // function returns.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name whose ending could tell it.
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// One field widget on a white card, with its label, shown and filled.
template <class W>
QWidget* tabuloFieldShot(const std::string& arch, const common::Value& value, bool readonly = false) {
    // W needs a constructor taking parent, arch element, definitions, connector and a flag,
    // besides setValue, setReadonly, setInvisible and a readonly member. The card is the widget's
    // parent and deletes it, so the caller owns just the card.
    auto* card = new QWidget();
    // Without a selector the rule reaches the card's children too, so the field is drawn on white
    // as well.
    card->setStyleSheet("background-color: #ffffff;");
    auto* layout = new QVBoxLayout(card);
    // Each W has its own list. It keeps the parsed elements for the life of the program, since the
    // widget is given a reference and may outlast this call. Holding pointers keeps the elements
    // in place when the list grows.
    static std::vector<std::unique_ptr<tabulo::views::parser::ArchElement>> elements;
    elements.push_back(tabulo::views::parser::parseArch(arch));
    // Asking for the connector starts the test server and logs in if no earlier shot did, so even
    // a plain field shot fails when the login does.
    auto* widget = new W(card, *elements.back(), tabuloShotDefinitions(), &tabuloShotServer().connector, false);
    widget->setValue(value);
    // The widget's own readonly is kept: passing the bare argument, false by default, would switch
    // off a state the widget already holds. The argument can add read-only, not remove it.
    widget->setReadonly(readonly || widget->readonly);
    widget->setInvisible(false);
    layout->addWidget(widget);
    // Measured once the field is in the layout, so the hint counts it. The width is at least 420:
    // a hint of 300 gives 420, one of 510 stays 510.
    card->resize(std::max(420, card->sizeHint().width()), card->sizeHint().height());
    return card;
}

}  // namespace

LARK_SCREENSHOT("tabulo_product_form_18") { return tabuloProductForm(18, 7); }
LARK_SCREENSHOT("tabulo_product_form_20") { return tabuloProductForm(20, 8); }
// False takes the place of an id, so no stored record is named.
LARK_SCREENSHOT("tabulo_product_form_new") { return tabuloProductForm(19, false); }

LARK_SCREENSHOT("tabulo_field_char") {
    return tabuloFieldShot<tobj::Charachter>(R"(<field name="name"/>)", "Bracket, steel");
}
LARK_SCREENSHOT("tabulo_field_char_required") {
    // The definition of code is required, that of name is not; the empty value shows the required
    // field before anything is entered.
    return tabuloFieldShot<tobj::Charachter>(R"(<field name="code"/>)", "");
}
LARK_SCREENSHOT("tabulo_field_char_readonly") {
    // Read-only comes from the argument here, as the definition of code does not ask for it.
    return tabuloFieldShot<tobj::Charachter>(R"(<field name="code"/>)", "BR-100", true);
}
LARK_SCREENSHOT("tabulo_field_text") {
    // The line break and the tags are there to show that a text field keeps both as typed.
    return tabuloFieldShot<tobj::Text>(R"(<field name="notes"/>)", "Bend radius 2 mm.\nKeep <b>markup</b> as text.");
}
// Server html asking for more than it may: a picture kept at the size given, two declaring a
// screen of 5600x5600 left out (one for its alt text), cells spanning 30000 columns and a
// padding of 2e9.
LARK_SCREENSHOT("tabulo_field_html") {
    // One picture serves both places below, once with an alt text and once without.
    const QByteArray large = tabulo_test::gifOnScreen(5600, 5600);
    const std::string html = "<p>Bracket for the <b>left</b> side <img src=\"data:image/png;base64," + tabuloShotPicture() +
                             "\" width=\"48\"></p><p>Site plan: " + tabulo_test::carried(large, "gif", "alt=\"site plan\"") +
                             ", scan: " + tabulo_test::carried(large, "gif") +
                             "</p><table border=\"1\" cellpadding=\"2000000000\"><tr><td>Length</td><td>120 mm</td></tr>"
                             "<tr><td colspan=\"30000\">Tolerances per ISO 2768-m</td></tr></table>";
    QWidget* card = tabuloFieldShot<tobj::TextHtml>(R"(<field name="description"/>)", html);
    // Replaces the size tabuloFieldShot worked out from the hint, so the demands of the html do
    // not decide the size of the picture.
    card->resize(520, 300);
    return card;
}
LARK_SCREENSHOT("tabulo_field_integer") { return tabuloFieldShot<tobj::Integer>(R"(<field name="qty"/>)", 3); }
// The value has four decimals, as many as the definition's digits give, so none is lost to
// rounding.
LARK_SCREENSHOT("tabulo_field_float") { return tabuloFieldShot<tobj::Float>(R"(<field name="weight"/>)", 0.3412); }
LARK_SCREENSHOT("tabulo_field_boolean") { return tabuloFieldShot<tobj::Boolean>(R"(<field name="sale_ok"/>)", true); }
LARK_SCREENSHOT("tabulo_field_selection") {
    // The value is the stored key; its label, Service, stands beside it in the definition.
    return tabuloFieldShot<tobj::Selection>(R"(<field name="type"/>)", "service");
}
LARK_SCREENSHOT("tabulo_field_selection_statusbar") {
    // The arch lists three of the four states: obsoleted is in the definition but not among the
    // visible ones.
    return tabuloFieldShot<tobj::Selection>(
        R"(<field name="state" widget="statusbar" statusbar_visible="draft,confirmed,released"/>)", "confirmed");
}
LARK_SCREENSHOT("tabulo_field_date") {
    return tabuloFieldShot<tobj::Date>(R"(<field name="release_date"/>)", "2026-10-17");
}
// False is how Odoo sends an empty field, whatever its type.
LARK_SCREENSHOT("tabulo_field_date_empty") { return tabuloFieldShot<tobj::Date>(R"(<field name="release_date"/>)", false); }
LARK_SCREENSHOT("tabulo_field_datetime") {
    // No read-only argument is passed: the definition of write_date carries it.
    return tabuloFieldShot<tobj::Datetime>(R"(<field name="write_date"/>)", "2026-10-17 10:00:00");
}
LARK_SCREENSHOT("tabulo_field_binary") {
    auto* card = tabuloFieldShot<tobj::Binary>(R"(<field name="datas"/>)", false);
    return card;
}
LARK_SCREENSHOT("tabulo_field_binary_image") {
    // The definition is binary like that of datas; the arch asks for the image widget. The picture
    // is 160 square, so the 96 by 96 asked for makes it smaller.
    return tabuloFieldShot<tobj::Binary>(R"(<field name="image" widget="image" img_width="96" img_height="96"/>)",
                                         tabuloShotPicture());
}
LARK_SCREENSHOT("tabulo_arch_button") {
    // Put together by hand, since tabuloFieldShot expects a field with a definition and a value.
    // The test server is not started for it.
    auto* card = new QWidget();
    card->setStyleSheet("background-color: #ffffff;");
    auto* layout = new QVBoxLayout(card);
    // Static because the button is given a reference to it and may outlast this call.
    static auto element = tabulo::views::parser::parseArch(R"(<button name="action_confirm" string="Confirm" type="object"/>)");
    layout->addWidget(new tobj::Button(card, *element, false, "product.product", nullptr));
    card->resize(240, card->sizeHint().height());
    return card;
}

LARK_SCREENSHOT("tabulo_widget_status_bar") {
    // Mixes both forms of entry, a bare key such as to_approve and a key paired with its label.
    auto* bar = new tabulo::widgets::StatusBar(
        nullptr, common::Value::array({"draft", "to_approve", {"confirmed", "Confirmed"}, "released", "obsoleted"}),
        "confirmed");
    bar->resize(600, 28);
    return bar;
}
LARK_SCREENSHOT("tabulo_widget_empty_date_edit") {
    auto* card = new QWidget();
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(new tabulo::widgets::EmptyDateTimeEdit(card, true));
    auto* filled = new tabulo::widgets::EmptyDateTimeEdit(card, false);
    // A fixed moment, so the picture does not change from day to day; the editor above is left
    // without a date.
    filled->setDateTime(QDateTime(QDate(2026, 10, 17), QTime(12, 30)));
    layout->addWidget(filled);
    card->resize(260, card->sizeHint().height());
    return card;
}
LARK_SCREENSHOT("tabulo_widget_page_tabs") {
    auto* tabs = new tabulo::widgets::PageTabWidget();
    tabs->addTab(new QLabel("A short page"), "Description");
    auto* tall = new QLabel("A tall page\n\n\n\n\n\nwith many lines");
    tabs->addTab(tall, "Engineering Notes");
    // Sized after both pages are added, so the hint is asked of the complete widget.
    tabs->resize(420, tabs->sizeHint().height());
    return tabs;
}
LARK_SCREENSHOT("tabulo_widget_remove_button") {
    auto* card = new QWidget();
    card->setStyleSheet("background-color: #ffffff;");
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(tabulo::widgets::remove_button::removeButton(card));
    auto* big = new QLabel();
    // The same bin drawn large, at 64, to show its shape beside the button.
    big->setPixmap(tabulo::widgets::remove_button::binPixmap(tabulo::widgets::remove_button::RED, 64));
    layout->addWidget(big);
    card->resize(120, 120);
    return card;
}

// The message window as popError and popWarning show it: an error whose header is one long
// sentence with the traceback under More, and a warning of a few lines without header.
LARK_SCREENSHOT("tabulo_error_popup") {
    std::string traceback = "<b>Traceback (most recent call last):</b><pre>";
    // Gives six frames, with line numbers 120 to 125, inside the preformatted block closed below.
    for (int i = 0; i < 6; ++i)
        traceback += "  File \"larkspan/commands/check_in.py\", line " + std::to_string(120 + i) + ", in checkIn\n";
    traceback += "</pre>";
    // The body comes first and the header last. No parent is given, so the popup belongs to
    // whoever receives it.
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr, QString::fromStdString(traceback), "ERROR",
        "Document 'bracket.fprt' is checked out by bob on another workstation: check it in there first, or ask an "
        "administrator to release it.");
}
// An error naming a mapping function by its link's label, whose CAD property is one long word
// (Inventor's prefixed names): the header breaks inside it, whole in the window.
LARK_SCREENSHOT("tabulo_error_popup_long_function_name") {
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr, "<b>Traceback (most recent call last):</b><pre>  File \"larkspan_settings\", line 2</pre>", "ERROR",
        "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties -> description_picking to "
        "ERP failed: it did not end within 5 s and was stopped");
}
// A notice with a header and a short message: the stop of an Upload for parts without a code.
LARK_SCREENSHOT("tabulo_notice_popup") {
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr, "11 parts have no product code.", "info",
        "The view is now showing only those rows. Fill in the P.Code cells, or use \"Assign name from File Name\" from the "
        "right click menu, then press Upload again.");
}
// The failures of an Upload with their list open under More, as tall as the screen allows.
LARK_SCREENSHOT("tabulo_failure_list_more") {
    QString body;
    // Even entries get the tinted background and odd ones none. The first arg fills the style and
    // the second the number: 0 is a tinted part0.ipt, 1 a plain part1.ipt.
    for (int i = 0; i < 40; ++i)
        body += QString("<span%1>[0] /home/anna/pws/plm/anna/part%2.ipt<br>Error:<br>missing mandatory field "
                        "<b>default_code</b><br></span><br>")
                    .arg(i % 2 ? "" : " style='background:#e8edfc'")
                    .arg(i);
    auto* popup = new tabulo::utils_odoo_conn::AdvancedErrorPopUP(nullptr, body, "info", "File not updated to odoo");
    popup->showMore();
    // Lets the opened list be laid out first, so that resizeMe measures the popup with the list in
    // it.
    QApplication::processEvents();
    popup->resizeMe();
    return popup;
}
// Odoo's refusal as showRpcError shows it: the server's message whole (what was refused, on which
// model, which groups may), its traceback under More.
LARK_SCREENSHOT("tabulo_refusal_popup") {
    // Plain text with line breaks and tabs: it is escaped and set preformatted in the body, but
    // passed as it is for the header.
    const std::string message =
        "You are not allowed to create 'Product Variant' (product.product) records.\n\nThis operation is allowed for "
        "the following groups:\n\t- Extra Rights/Product Creation\n\t- Inventory/Administrator\n\t- "
        "Manufacturing/Administrator\n\nContact your administrator to request access if necessary.";
    std::string traceback = "Traceback (most recent call last):\n";
    for (int i = 0; i < 12; ++i)
        traceback += "  File \"/opt/odoo/odoo/models.py\", line " + std::to_string(4100 + i) + ", in check_access\n";
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr,
        QString::fromStdString("<b>product.product.create</b><pre>" + tabulo::utils_odoo_conn::escapeHtml(message) + "</pre><pre>" +
                               tabulo::utils_odoo_conn::escapeHtml(traceback) + "</pre>"),
        "ERROR", QString::fromStdString(message));
}
// A header longer than the window holds: a clone refused for every file already in the work
// space; its beginning, and More for the rest.
LARK_SCREENSHOT("tabulo_long_header_popup") {
    QStringList paragraphs;
    // One arg fills all the places marked with the same number, so for 3 the text names part3.ipt
    // each time.
    for (int i = 0; i < 14; ++i)
        paragraphs << QString("part%1.ipt is already in the PWS\n/home/anna/cad/part%1.ipt would be saved as "
                              "/home/anna/pws/plm/anna/part%1.ipt, and a file of that name is already in the PWS. "
                              "Change the document code or the rename, or move the file that is there.")
                          .arg(i);
    const QString header = paragraphs.join("\n\n");
    // The same text twice: escaped in the body, which is HTML, and as it is in the header.
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(nullptr, "<p>" + header.toHtmlEscaped() + "</p>", "ERROR",
                                                           header);
}
LARK_SCREENSHOT("tabulo_warning_popup") {
    // No header is passed, so the message stands alone.
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr,
        "The drawing frame.fdrw was not saved: its model frame.fasm is open read-only in the CAD. Save the model "
        "first, then upload the drawing again. The other 11 documents were uploaded.",
        "WARNING");
}
