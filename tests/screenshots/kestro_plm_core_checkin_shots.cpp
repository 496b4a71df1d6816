// The check-in analysis form (each tab), the list of documents to save before a check-in, the
// Options dialog and the detached command toolbar.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in_save.h"
#include "kestro_plm_core/odoo_interface/gui_elements/detached_toolbar.h"
#include "kestro_plm_core/odoo_interface/gui_elements/options_dialog.h"
#include "screenshot_registry.h"

namespace {

namespace cge = kestro_plm_core::odoo_interface::gui_elements;
namespace choice = vuvidevur::core::CheckInChoice;

// The folder is made at the first call and shared by every shot of this process: the pictures are
// written into it, and its path goes to the rows and to the list of documents to save. As a
// function static it lives until the program exits, when QTemporaryDir removes it with its
// contents, so paths handed to a form stay valid while the form is shown.
const QTemporaryDir& checkInShotFolder() {
    static QTemporaryDir folder;
    return folder;
}

// A picture standing for a file's preview: a shape in the file's colour.
QString checkInShotPicture(const QString& name, QColor colour, bool round) {
    // The name alone decides the path, so a second picture of the same name replaces the first.
    const QString path = QDir(checkInShotFolder().path()).filePath(name + ".png");
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(colour.darker(), 6));
    if (round)
        painter.drawEllipse(48, 48, 160, 160);
    else
        painter.drawRoundedRect(32, 80, 192, 96, 12, 12);
    // Drawing has to be finished before the image is written out.
    painter.end();
    image.save(path);
    return path;
}

kestro_plm_core::check_in_rules::Row checkInShotRow(const std::string& file, const std::string& message,
                                                     bool withChoices) {
    // The counter runs on across forms, so two rows never share a reference even when they show
    // the same file name. It is raised before use: the seven rows of the first form get 1 to 7,
    // those of the next start at 8.
    static int checkInKey = 0;
    vuvidevur::core::CheckInItem item{vuvidevur::core::ErpRef("fake", "document", ++checkInKey)};
    item.file_name = file;
    item.message = message;
    // Rows under "to_ask" carry the three choices; those under "to_check_in" and "info" are built
    // without them, and their options stay as the item was constructed.
    if (withChoices) {
        item.options.insert_or_assign(choice::SAVE_AND_CHECK_IN, "Save and check-in");
        item.options.insert_or_assign(choice::KEEP, "Keep check-out");
        item.options.insert_or_assign(choice::DISCARD, "Discard and check-in");
    }
    return std::make_shared<kestro_plm_core::check_in_rules::CheckInRow>(item, checkInShotFolder().path().toStdString());
}

// The form with a plan of every kind, its thumbnails already in place, on the tab given.
QWidget* checkInShotForm(int tab) {
    kestro_plm_core::check_in_rules::CheckInPlan plan;
    plan["to_ask"] = {
        checkInShotRow("frame.fasm", "Document 'frame.fasm' has changes not saved in the CAD. Select the option to do.",
                       true),
        checkInShotRow("bracket.fprt",
                       "Document 'bracket.fprt' is in checkout by you but is not updated. Select the option to do.",
                       true)};
    plan["to_check_in"] = {checkInShotRow("plate.fprt", "", false), checkInShotRow("pin.fprt", "", false),
                           checkInShotRow("frame.fdrw", "", false)};
    plan["info"] = {checkInShotRow("bolt_m8.fprt", "Released: not checked out, nothing to check in", false),
                    checkInShotRow("washer.fprt", "Checked out by bob", false)};
    auto* form = new cge::CheckIn_All(plan);
    const std::vector<std::pair<QColor, bool>> looks{{QColor("#4f7cac"), false}, {QColor("#c0504d"), true},
                                                     {QColor("#9bbb59"), false}, {QColor("#8064a2"), true},
                                                     {QColor("#f79646"), false}};
    // Counts pictures over all three tables, not per table, so neighbouring tables go on through
    // the colours instead of each starting with the first.
    int next = 0;
    for (QTableWidget* table : {form->tableWidget_ask, form->tableWidget_check_in, form->tableWidget_info}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            // Pictures are looked for in the first two columns only. A cell without a widget, or
            // with one of another type, gives null from the cast and is passed over without using
            // up a colour.
            for (int column = 0; column < 2; ++column) {
                if (auto* label = dynamic_cast<cge::ImgWidgetTumbnail*>(table->cellWidget(row, column))) {
                    // Set by hand because no loader runs here: the picture is drawn on the spot
                    // and passed straight to the label's ready handler.
                    label->_load_started = true;
                    // The index is taken before the increment and the file name after it: the
                    // first label gets look 0 and 1.png, the sixth wraps round to look 0 again but
                    // has its own 6.png.
                    const auto& [colour, round] = looks[static_cast<std::size_t>(next++) % looks.size()];
                    label->_onTumbnailReady(checkInShotPicture(QString::number(next), colour, round));
                }
            }
        }
    }
    // The three check-in form shots build the same full plan and differ only in this index: 0 for
    // the rows to ask about, 1 for those to check in, 2 for the information.
    form->tabWidget->setCurrentIndex(tab);
    return form;
}

// Stands in for the application: the toolbar only needs its commands to exist.
class CheckInShotClient : public kestro_plm_core::client::KestroPlmCore {};

}  // namespace

LARK_SCREENSHOT("checkin_form_problems") { return checkInShotForm(0); }
LARK_SCREENSHOT("checkin_form_to_check_in") { return checkInShotForm(1); }
LARK_SCREENSHOT("checkin_form_info") { return checkInShotForm(2); }

LARK_SCREENSHOT("checkin_save_before") {
    const std::string folder = checkInShotFolder().path().toStdString();
    // Only path strings are put together here; no such documents are written to the folder. The
    // last entry differs from the others in its flag, so both values are drawn.
    return new cge::SaveBeforeCheckIn(
        {{folder + "/frame.fasm", false}, {folder + "/frame.fdrw", false}, {folder + "/bracket_released.fprt", true}});
}

LARK_SCREENSHOT("options_dialog") {
    // The entry's first function does nothing and the second returns a fixed text, so the dialog
    // can be drawn with no ERP session behind it.
    std::vector<kestro_plm_core::client::OptionAction> actions{
        {"Mapping...", "The CAD properties and the ERP fields linked, and the functions of the save.", [] {},
         [] { return std::string("No login to the ERP"); }}};
    return new cge::OptionsDialog("inventor", nullptr, cge::OPTIONS_TITLE, actions);
}

LARK_SCREENSHOT("detached_toolbar") {
    // Static because the returned bar outlives this function: a local client would leave any
    // pointer the bar keeps dangling.
    static CheckInShotClient client;
    // The product's four commands with the pictures it ships.
    const common::Value resolved =
        kestro_plm_core::fennix_commands::commands(kestro_plm_core::cad::GLOBAL_CONFIGURATION());
    common::Value set{{"commands", common::Value::object()}};
    // Copies four entries out of the resolved commands under their own names, so the picture does
    // not change when the configuration gains other commands. A name added here must be a key of
    // the resolved set.
    for (const char* name : {"About", "Login", "Save", "Options"}) set["commands"][name] = resolved["commands"][name];
    auto* bar = new cge::DetachedToolbar(nullptr, &client, set);
    return bar;
}
