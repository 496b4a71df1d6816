// The palette's template filling and the stylesheet constants that follow the palette in force.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

#include "tabulo/theme/theme.h"
#include "style_sheet_complaints.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
namespace theme = tabulo::theme;

class Constants : public ::testing::Test {
protected:
    void TearDown() override { theme::reset(); }
};

TEST_F(Constants, TemplatesAreFilledFromThePaletteInForce) {
    struct Case {
        const char* tmpl;
        const char* filled;
    };
    for (const Case& c : std::vector<Case>{{"$primary_dark", "#7f1718"},
                                           {"${primary}ish", "#ff0505ish"},
                                           {"$Primary", "$Primary"},
                                           {"$$primary", "$primary"},
                                           {"$unknown; $ 5% {a: b}", "$unknown; $ 5% {a: b}"},
                                           {"${primary", "${primary"},
                                           {"${}", "${}"},
                                           {"end$", "end$"}})
        EXPECT_EQ(theme::style(c.tmpl), c.filled) << c.tmpl;
    EXPECT_EQ(theme::defaultPalette().size(), 15u);
    EXPECT_EQ(theme::colour("nothing", "#000"), "#000");
}

TEST_F(Constants, ThemedConstantsAreResolvedAtEveryRead) {
    EXPECT_EQ(constants::BACKGROUND_RED(), "background-color:#94313d;");
    EXPECT_EQ(constants::themed("BACKGROUND_RED"), "background-color:#94313d;");
    theme::load(common::Value::parse(R"({"danger": "#ff0000", "primary": ""})"));
    EXPECT_EQ(constants::BACKGROUND_RED(), "background-color:#ff0000;");
    EXPECT_EQ(constants::VIOLET_BACKGROUND(), "background-color:#ff0505;") << "an empty colour is skipped";
    EXPECT_EQ(constants::COMMON_FIELDS_REQUIRED_BACKGROUND(), "background-color: #d2d2ff");
}

TEST_F(Constants, EveryThemedConstantResolvesEveryPlaceholder) {
    const std::string tableList = constants::TABLE_LIST_LIST();
    theme::load(common::Value::parse(R"({"primary": "#000001", "border": "#000002"})"));
    EXPECT_EQ(constants::TABLE_LIST_LIST(), tableList) << "it names no palette colour";
    EXPECT_EQ(constants::themedNames().size(), 28u);
    for (const auto& name : constants::themedNames())
        EXPECT_EQ(constants::themed(name).find('$'), std::string::npos) << name;
}

TEST_F(Constants, ComposedPlainConstants) {
    EXPECT_TRUE(constants::LOGIN_NEXT_BACK_BUTTONS().ends_with("background-color: #59be50;"));
    EXPECT_TRUE(constants::LOGIN_CANCEL_BUTTON().starts_with(constants::LOGIN_ACCEPT_BUTTON()));
    EXPECT_EQ(constants::BUTTON_STYLE_MANY_2_ONE__2(), constants::BUTTON_STYLE_HOVER());
    EXPECT_EQ(constants::BUTTON_STYLE_CANCEL(), constants::SEARCH_REMOVE_BUTTON());
    for (const std::string* s : {&constants::MANY_2_MANY_H_HEADER, &constants::SEARCH_FILTER_TOOLBUTTON,
                                 &constants::SEARCH_ADVANCED_BUTTON, &constants::SEARCH_OR_BUTTON,
                                 &constants::SEARCH_APPLY_BUTTON}) {
        EXPECT_EQ(s->find("%s"), std::string::npos) << *s;
        EXPECT_NE(s->find("font-weight: bold;"), std::string::npos) << *s;
    }
    EXPECT_EQ(constants::COMMON_FIELDS_BOTTOM_BORDER,
              "border: 2px solid #cfcfcf;border-right-style: none;border-left-style: none;border-top-style: none;");
    EXPECT_EQ(constants::BUTTON_STYLE_OK, constants::SEARCH_APPLY_BUTTON);
}

TEST_F(Constants, UnknownNamesRaiseTheMissingAttributeError) {
    try {
        constants::themed("NOT_A_STYLE");
        FAIL();
    } catch (const constants::AttributeError& e) {
        EXPECT_STREQ(e.what(), "module 'Tabulo.utils_odoo_conn.constants' has no attribute 'NOT_A_STYLE'");
    }
    EXPECT_THROW(constants::themed("FONT_SIZE"), constants::AttributeError) << "plain constants are not themed";
}

// Qt skips a property it does not know (and says so): a colour written as "font-color" never
// reaches the text. Each sheet is put on a window holding the kinds of widgets the library
// styles, so that its rules for each kind are read. TAG_BUTTON_STYLE ("display: flex;") and
// FONT_COLOR_WHITE ("font-color:black;") keep the library's texts: no widget reads them.
TEST_F(Constants, EveryStyleSheetUsesOnlyPropertiesQtKnows) {
    tabulo_test::app();
    std::vector<std::pair<std::string, std::string>> sheets;
    for (const auto& name : constants::themedNames())
        if (name != "TAG_BUTTON_STYLE") sheets.emplace_back(name, constants::themed(name));
    const std::vector<std::pair<std::string, std::string>> plain{
        {"FONT_SIZE", constants::FONT_SIZE},
        {"BACKGROUND_WHITE", constants::BACKGROUND_WHITE},
        {"BACKGROUND_GREY", constants::BACKGROUND_GREY},
        {"TOOLBAR_BACKGROUND", constants::TOOLBAR_BACKGROUND},
        {"READONLY_STYLE", constants::READONLY_STYLE},
        {"COLOR_WHITE", constants::COLOR_WHITE},
        {"COMMON_FIELDS_BOTTOM_BORDER", constants::COMMON_FIELDS_BOTTOM_BORDER},
        {"MAIN_STYLE", constants::MAIN_STYLE},
        {"BUTTON_COMMON", constants::BUTTON_COMMON},
        {"BUTTON_STYLE_REVERSED", constants::BUTTON_STYLE_REVERSED},
        {"BUTTON_ADD_AN_ITEM", constants::BUTTON_ADD_AN_ITEM},
        {"LABEL_STYLE", constants::LABEL_STYLE},
        {"GROUP_TITLE_STYLE", constants::GROUP_TITLE_STYLE},
        {"SPIN_BOX_ARROWS", constants::SPIN_BOX_ARROWS},
        {"NOOTEBOOK_STYLE", constants::NOOTEBOOK_STYLE},
        {"MANY_2_MANY_H_HEADER", constants::MANY_2_MANY_H_HEADER},
        {"TABLE_VIEW_LIST_LIST", constants::TABLE_VIEW_LIST_LIST},
        {"TAG_TEXT_STYLE", constants::TAG_TEXT_STYLE},
        {"SEARCH_FILTER_TOOLBUTTON", constants::SEARCH_FILTER_TOOLBUTTON},
        {"SEARCH_ADVANCED_BUTTON", constants::SEARCH_ADVANCED_BUTTON},
        {"SEARCH_OR_BUTTON", constants::SEARCH_OR_BUTTON},
        {"SEARCH_APPLY_BUTTON", constants::SEARCH_APPLY_BUTTON},
        {"OPERATOR_LABEL", constants::OPERATOR_LABEL},
        {"ADV_FILTER_LINEEDIT_STYLE", constants::ADV_FILTER_LINEEDIT_STYLE},
        {"ADV_FILTER_ACTION_BUTTON", constants::ADV_FILTER_ACTION_BUTTON},
        {"ADV_FILTER_ROW_BACKGROUND", constants::ADV_FILTER_ROW_BACKGROUND},
        {"LOGIN_LINEEDIT_STYLE", constants::LOGIN_LINEEDIT_STYLE},
        {"LOGIN_STACKED_WIDGET", constants::LOGIN_STACKED_WIDGET},
        {"TREE_LIST_BACKGROUND_COLOR", constants::TREE_LIST_BACKGROUND_COLOR}};
    sheets.insert(sheets.end(), plain.begin(), plain.end());
    for (const auto& [name, sheet] : sheets) {
        QStringList said;
        {
            larkspan_testing::StyleSheetComplaints complaints;
            QDialog window;
            auto* row = new QHBoxLayout(&window);
            auto* table = new QTableWidget(1, 1);
            table->setHorizontalHeaderLabels({"Name"});
            auto* tabs = new QTabWidget;
            tabs->addTab(new QLabel("page"), "Page");
            auto* progress = new QProgressBar;
            progress->setValue(40);
            for (QWidget* widget : std::initializer_list<QWidget*>{new QPushButton("Confirm"), new QLabel("Label"),
                                                                   new QLineEdit("text"), new QComboBox, new QSpinBox,
                                                                   table, new QTreeView, tabs, progress})
                row->addWidget(widget);
            window.setStyleSheet(QString::fromStdString(sheet));
            window.show();
            window.grab();
            said = complaints.complaints();
        }
        EXPECT_EQ(said.join("; ").toStdString(), "") << name << ": " << sheet;
    }
}
