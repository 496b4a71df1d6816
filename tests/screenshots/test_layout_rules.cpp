// Every registered window, shown at its first size on the user screen as the screenshot program
// shows it, keeps the layout rules: it fits the work area, the headers of its empty lists are
// whole, and Qt knows every property of its style sheets. Each rule is first shown to catch a
// small window made to break it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <string>

#include "layout_rules.h"
#include "screenshot_registry.h"
#include "shot_render.h"
#include "style_sheet_complaints.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "user_screen.h"

namespace {

using larkspan_testing::StyleSheetComplaints;

std::string joined(const QStringList& lines) { return lines.join(QStringLiteral("; ")).toStdString(); }

// What each shot breaks, found once for the three rules.
struct ShotFindings {
    QStringList outside, cutHeaders, cutCells, overlaps, styleSheets;
    std::string error;
};

const std::map<std::string, ShotFindings>& findings() {
    static const std::map<std::string, ShotFindings> all = [] {
        std::map<std::string, ShotFindings> found;
        for (const auto& shot : screenshots::registry()) {
            ShotFindings& f = found[shot.name];
            StyleSheetComplaints complaints;
            try {
                const std::unique_ptr<QWidget> widget = screenshots::showShot(shot);
                if (!widget) continue;
                widget->grab();
                f.outside = screenshots::windowOutsideWorkArea(*widget);
                f.cutHeaders = screenshots::cutHeadersOfEmptyLists(*widget);
                f.cutCells = screenshots::cutCellsOfTables(*widget);
                f.overlaps = screenshots::overlappingWidgets(*widget);
            } catch (const std::exception& error) {
                f.error = error.what();
            }
            f.styleSheets = complaints.complaints();
        }
        return found;
    }();
    return all;
}

TEST(LayoutRules, EachRuleCatchesAWindowThatBreaksIt) {
    QDialog tall;
    tall.resize(1100, 760);
    EXPECT_EQ(screenshots::windowOutsideWorkArea(tall).size(), 1) << "a dialog opening at 1100x760";
    tall.resize(1100, screenshots::USER_WORK_AREA_HEIGHT - screenshots::USER_TITLE_BAR_HEIGHT - 1);
    EXPECT_EQ(screenshots::windowOutsideWorkArea(tall), QStringList()) << "the tallest that fits";
    tall.resize(1400, 400);
    EXPECT_EQ(screenshots::windowOutsideWorkArea(tall).size(), 1) << "too wide";

    QTableWidget list(0, 2);
    list.setHorizontalHeaderLabels({QStringLiteral("Internal Reference"), QStringLiteral("Name")});
    list.resize(400, 200);
    list.horizontalHeader()->resizeSection(0, 26);
    list.show();
    const QStringList cut = screenshots::cutHeadersOfEmptyLists(list);
    ASSERT_EQ(cut.size(), 1) << joined(cut);
    EXPECT_TRUE(cut[0].startsWith(QStringLiteral("\"Internal Reference\" is 26 px wide"))) << cut[0].toStdString();
    list.setRowCount(1);
    EXPECT_EQ(screenshots::cutHeadersOfEmptyLists(list), QStringList()) << "a list with rows sizes to its cells";
    list.setRowCount(0);
    list.horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    EXPECT_EQ(screenshots::cutHeadersOfEmptyLists(list), QStringList());

    // A cell text squeezed by its neighbours is cut; one wider than the whole table may be.
    list.setRowCount(1);
    list.setItem(0, 0, new QTableWidgetItem(QStringLiteral("contact00@example.com")));
    list.setColumnWidth(0, 60);
    const QStringList cells = screenshots::cutCellsOfTables(list);
    ASSERT_EQ(cells.size(), 1) << joined(cells);
    EXPECT_TRUE(cells[0].startsWith(QStringLiteral("\"contact00@example.com\" (row 0, column \"Internal Reference\")")))
        << cells[0].toStdString();
    list.resizeColumnToContents(0);
    EXPECT_EQ(screenshots::cutCellsOfTables(list), QStringList());
    list.item(0, 0)->setText(QString(200, QLatin1Char('x')));
    list.setColumnWidth(0, list.viewport()->width());
    EXPECT_EQ(screenshots::cutCellsOfTables(list), QStringList()) << "a text wider than the table";

    // Two fields a layout presses together in a part of a window smaller than they need.
    QWidget window;
    auto* form = new QWidget(&window);
    auto* fields = new QVBoxLayout(form);
    for (int i = 0; i < 2; ++i) {
        auto* field = new QPushButton(QStringLiteral("field"));
        field->setMinimumHeight(100);
        fields->addWidget(field);
    }
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    form->setGeometry(0, 0, 200, 120);
    QApplication::processEvents();
    EXPECT_EQ(screenshots::overlappingWidgets(window).size(), 1) << "two fields over one another";
    form->setGeometry(0, 0, 200, 260);
    QApplication::processEvents();
    EXPECT_EQ(screenshots::overlappingWidgets(window), QStringList());

    // What Qt says while a button with `sheet` is shown and painted.
    const auto saidOf = [](const QString& sheet) {
        StyleSheetComplaints complaints;
        QPushButton button(QStringLiteral("Confirm"));
        button.setStyleSheet(sheet);
        button.show();
        button.grab();
        return complaints.complaints();
    };
    EXPECT_EQ(saidOf(QStringLiteral("background-color: white;font-color:black;")),
              QStringList{QStringLiteral("Unknown property font-color")});
    EXPECT_EQ(saidOf(QStringLiteral("background-color: white;color:black;")), QStringList());
}

// The record window opens at 1000 pixels, wider where its form needs more (a bill of materials
// with its lines), so that the form is not cut at the right; no wider than the screen's room.
TEST(RecordWindow, TakesTheWidthItsFormNeedsWithinTheScreen) {
    for (const int needed : {600, 1010, 2000}) {
        SCOPED_TRACE(needed);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* form = new QWidget;
        auto* fields = new QVBoxLayout(form);
        auto* wide = new QPushButton(QStringLiteral("a form's widest row"));
        wide->setMinimumWidth(needed);
        fields->addWidget(wide);
        auto* scroll = tabulo::views::recordScrollArea(form);
        layout->addWidget(scroll);
        dialog.adjustSize();
        tabulo::views::fitRecordDialog(dialog, 1000, 750);
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QApplication::processEvents();
        EXPECT_GE(dialog.width(), 1000);
        EXPECT_LE(dialog.width() + 2 * screenshots::USER_FRAME_WIDTH, screenshots::USER_SCREEN_WIDTH);
        if (needed < screenshots::USER_SCREEN_WIDTH - 100) {
            EXPECT_GE(scroll->viewport()->width(), form->minimumSizeHint().width()) << "the form is cut at the right";
        }
    }
}

// The bill of materials the record window shows: its product named, its lines listed. (Its
// picture once showed an empty Product and no line.)
TEST(RecordWindow, TheBillOfMaterialsShowsItsProductAndItsLines) {
    const screenshots::Shot* shot = nullptr;
    for (const auto& candidate : screenshots::registry())
        if (candidate.name == "tabulo_bom_record_window") shot = &candidate;
    ASSERT_NE(shot, nullptr);
    const std::unique_ptr<QWidget> window = screenshots::showShot(*shot);
    ASSERT_TRUE(window);
    auto* form = window->findChild<tabulo::views::TemplateFormView*>();
    ASSERT_NE(form, nullptr);
    auto* product = form->fields.getFieldObj("product_tmpl_id");
    ASSERT_NE(product, nullptr) << "the form shows no Product";
    QStringList shown;
    for (auto* edit : product->findChildren<QLineEdit*>()) shown << edit->text();
    for (auto* box : product->findChildren<QComboBox*>()) shown << box->currentText();
    EXPECT_TRUE(shown.join(" ").contains("Bracket")) << shown.join(" | ").toStdString();
    const auto tables = window->findChildren<QTableWidget*>();
    ASSERT_FALSE(tables.isEmpty()) << "the form shows no lines' table";
    EXPECT_EQ(tables.front()->rowCount(), 1);
    QStringList line;
    for (int column = 0; column < tables.front()->columnCount(); ++column)
        if (!tables.front()->isColumnHidden(column) && tables.front()->item(0, column))
            line << tables.front()->item(0, column)->text();
    EXPECT_TRUE(line.join(" | ").contains("Released plate")) << line.join(" | ").toStdString();
}

TEST(LayoutRules, EveryWindowShows) {
    for (const auto& [name, f] : findings()) EXPECT_EQ(f.error, "") << name;
}

TEST(LayoutRules, EveryWindowFitsTheWorkAreaAtItsFirstSize) {
    for (const auto& [name, f] : findings()) EXPECT_EQ(joined(f.outside), "") << name;
}

TEST(LayoutRules, EveryEmptyListShowsItsHeadersWhole) {
    for (const auto& [name, f] : findings())
        EXPECT_EQ(joined(f.cutHeaders), "") << name;
}

TEST(LayoutRules, EveryTableShowsItsCellTextsWhole) {
    for (const auto& [name, f] : findings()) EXPECT_EQ(joined(f.cutCells), "") << name;
}

TEST(LayoutRules, NoLayoutDrawsOneWidgetOverAnother) {
    for (const auto& [name, f] : findings()) EXPECT_EQ(joined(f.overlaps), "") << name;
}

TEST(LayoutRules, EveryStyleSheetUsesOnlyPropertiesQtKnows) {
    for (const auto& [name, f] : findings())
        EXPECT_EQ(joined(f.styleSheets), "") << name;
}

}  // namespace

int main(int argc, char** argv) {
    const screenshots::UserScreen screen;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
