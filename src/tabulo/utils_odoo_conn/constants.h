#pragma once
// The library's stylesheet snippets, spacings and margins. The themed ones are templates over
// the palette's colour names, filled each time they are read (never once at load), so that a
// palette loaded later reaches every window built after it. The plain ones are fixed values.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo::utils_odoo_conn::constants {

// The themed constants by name, in the library's order; X(name).
#define TABULO_THEMED_CONSTANTS(X) \
    X(VIOLET_BACKGROUND) \
    X(LOGIN_MAIN) \
    X(BUTTON_ODOO_DEFAULT_COLOR) \
    X(LABEL_STYLE_STATUSBAR) \
    X(LABEL_STYLE_STATUSBAR_ACTIVE) \
    X(NOOTEBOOK_TABBAR_STYLE) \
    X(ODOO_STYLE) \
    X(BACKGROUND_RED) \
    X(BACKGROUND_LIGHT_BLUE) \
    X(COMMON_FIELDS_REQUIRED_BACKGROUND) \
    X(BUTTON_STYLE) \
    X(BUTTON_STYLE_HOVER) \
    X(BUTTON_STYLE_MANY_2_ONE) \
    X(BUTTON_STYLE_TRANSLATE) \
    X(BUTTON_STYLE_X2MANY_LINK) \
    X(BUTTON_STYLE_MANY_2_ONE__2) \
    X(BUTTON_STYLE_LINK) \
    X(BUTTON_STYLE_ROW) \
    X(TABLE_LIST_LIST) \
    X(TAG_BUTTON_STYLE) \
    X(SEARCH_REMOVE_BUTTON) \
    X(BUTTON_STYLE_CANCEL) \
    X(ADV_FILTER_COMBO_STYLE) \
    X(ADV_FILTER_CANCEL_BUTTON) \
    X(LOGIN_COMBO_STYLE) \
    X(LOGIN_ACCEPT_BUTTON) \
    X(LOGIN_NEXT_BACK_BUTTONS) \
    X(LOGIN_CANCEL_BUTTON)

// Reading a name that is neither a plain nor a themed constant.
class AttributeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The themed constant `name` filled from the palette in force now. Throws AttributeError,
// "module 'Tabulo.utils_odoo_conn.constants' has no attribute 'NAME'", for any other name.
std::string themed(std::string_view name);
// The names of the themed constants, in order.
const std::vector<std::string>& themedNames();

// One accessor per themed constant: BACKGROUND_RED() and so on, each filled at every call.
#define TABULO_DECLARE_THEMED(name) std::string name();
TABULO_THEMED_CONSTANTS(TABULO_DECLARE_THEMED)
#undef TABULO_DECLARE_THEMED

// The plain constants.
inline const std::string FONT_SIZE = "font-size: 14px;";
inline const std::string BACKGROUND_WHITE = "background-color:white;";
inline const std::string BACKGROUND_GREY = "background-color:#dfd9d9;";
inline const std::string TOOLBAR_BACKGROUND = "background-color:#D3D3D3;";
inline const std::string READONLY_STYLE = "background-color:#ebebeb;";
inline constexpr int LAY_OUT_SPACING = 6;
inline const std::string COLOR_WHITE = "color:white;";
inline const std::string BOLD_FONT = "font-weight: bold;";
inline const std::string COMMON_FIELDS_BORDER = "border: 2px solid #cfcfcf;";
inline const std::string NO_RIGHT_BORDER = "border-right-style: none;";
inline const std::string NO_LEFT_BORDER = "border-left-style: none;";
inline const std::string NO_TOP_BORDER = "border-top-style: none;";
// A field drawn with its bottom line only.
inline const std::string COMMON_FIELDS_BOTTOM_BORDER =
    COMMON_FIELDS_BORDER + NO_RIGHT_BORDER + NO_LEFT_BORDER + NO_TOP_BORDER;
inline const std::string MAIN_STYLE = "background-color:#ffffff;";
// Black, whatever the name says.
inline const std::string FONT_COLOR_WHITE = "font-color:black;";
inline const std::string BUTTON_COMMON =
    "border-radius: 0px;border: none;color: white;padding: 5px 10px;" + FONT_SIZE;
inline const std::string BUTTON_STYLE_REVERSED =
    "background-color: #000000; color: #ffffff; border-radius: 10px; padding: 4px 10px; "
    "font-weight: bold; border: none; margin: 1px;";
inline const std::string BUTTON_ADD_AN_ITEM =
    "border: none;color:blue;background-color:white;" + BOLD_FONT;
inline const std::string LABEL_STYLE = "margin-right: 0px;" + BOLD_FONT + FONT_SIZE;
inline const std::string LABEL_SEPARATOR = LABEL_STYLE + FONT_SIZE + BOLD_FONT;
inline const std::string GROUP_TITLE_STYLE =
    FONT_SIZE + BOLD_FONT +
    "padding-top: 8px; padding-bottom: 4px;border-bottom: 1px solid #d1d5db; margin-bottom: 4px;";
inline constexpr int GROUP_COLUMN_SPACING = 32;
inline constexpr int GROUP_LABEL_SPACING = 12;
inline constexpr int GROUP_ROW_SPACING = 4;
inline constexpr int LIST_CELL_PADDING = 16;
inline constexpr int FIELD_V_MARGIN = 2;
// Left, top, right, bottom.
inline constexpr std::array<int, 4> NOTEBOOK_PAGE_MARGINS = {8, 6, 8, 6};
// The buttons of a spin box whose own sheet draws its box (the fields' underline): Qt then
// draws the buttons from the sheets too, and without these rules only as a stray mark. Set on a
// widget that holds the spin box, they reach it whatever its own sheet.
inline const std::string SPIN_BOX_ARROWS =
    "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {border: none; width: 16px;} "
    "QAbstractSpinBox::up-arrow {image: url(:/tabulo/spin_up.png); width: 9px; height: 6px;} "
    "QAbstractSpinBox::down-arrow {image: url(:/tabulo/spin_down.png); width: 9px; height: 6px;}";
inline const std::string CHAR_STYLE = COMMON_FIELDS_BOTTOM_BORDER;
inline const std::string FLOAT_STYLE = COMMON_FIELDS_BOTTOM_BORDER;
inline const std::string INTEGER_STYLE = COMMON_FIELDS_BOTTOM_BORDER;
inline const std::string SELECTION_STYLE = COMMON_FIELDS_BOTTOM_BORDER;
inline const std::string DATE_STYLE = COMMON_FIELDS_BOTTOM_BORDER;
inline const std::string TEXT_STYLE = BACKGROUND_WHITE;
inline const std::string NOOTEBOOK_STYLE =
    "border-left-style: none;border-right-style: none;border-bottom-style: none;"
    "border-top-style: none;";
inline const std::string MANY_2_MANY_H_HEADER =
    "::section {color:#000000;padding:6px 8px;background-color:#eef0f1;text-align:left;"
    "border:none;border-bottom:2px solid #a8aab0;" + BOLD_FONT + "}";
inline const std::string TABLE_VIEW_LIST_LIST =
    "QTreeView {border: 2px solid #2c2c2c; border-radius: 6px; alternate-background-color: "
    "#f2f2f3; background-color: white; font-size: 14px;}QTreeView::item {padding: 4px 8px 4px "
    "0px;}QTreeView::item:hover {background-color: #909090; color: #000000;}"
    "QTreeView::item:selected, QTreeView::item:focus, QTreeView::item:active "
    "{background-color: transparent; color: #000000; outline: none;}";
inline const std::string FONT_SIZE_LIST_WIDGET = "12px";
inline const std::string TAG_TEXT_STYLE =
    "background-color: #c5c5c5;color: black;padding: 0px 5px 0px 5px;max-width: 500px;"
    "border: 1px solid black;" + FONT_SIZE;
inline const std::string SEARCH_FILTER_TOOLBUTTON =
    "* {background-color: #a8aab0;color: #000000;min-width: 130px;min-height: 25px;border: 2px "
    "solid #7d7f85;border-radius: 12px;" + BOLD_FONT + FONT_SIZE +
    "}*:hover {background-color: #b5b7bc;border: 2px solid #65676c;}*:pressed "
    "{background-color: #7d7f85;border: 2px solid #5a5c61;}";
inline const std::string SEARCH_ADVANCED_BUTTON =
    "QPushButton {background-color: #a8aab0;color: #000000;width: 25px;min-height: 25px;border: "
    "2px solid #7d7f85;border-radius: 12px;" + BOLD_FONT + FONT_SIZE +
    "}QPushButton:hover {background-color: #b5b7bc;border: 2px solid #65676c;}"
    "QPushButton:pressed {background-color: #7d7f85;border: 2px solid #5a5c61;}";
inline const std::string SEARCH_OR_BUTTON =
    "QPushButton {background-color: #a8aab0;color: #000000;min-height: 25px;border: 2px solid "
    "#7d7f85;border-radius: 12px;padding: 2px 14px;" + BOLD_FONT + FONT_SIZE +
    "}QPushButton:hover {background-color: #b5b7bc;border: 2px solid #65676c;}"
    "QPushButton:pressed {background-color: #7d7f85;border: 2px solid #5a5c61;}";
inline const std::string SEARCH_APPLY_BUTTON =
    "QPushButton {background-color: #22c55e;color: #ffffff;min-height: 25px;border: 2px solid "
    "#16a34a;border-radius: 12px;padding: 2px 14px;" + BOLD_FONT + FONT_SIZE +
    "}QPushButton:hover {background-color: #16a34a;border: 2px solid #15803d;}"
    "QPushButton:pressed {background-color: #15803d;}";
// The green button.
inline const std::string BUTTON_STYLE_OK = SEARCH_APPLY_BUTTON;
inline const std::string OPERATOR_LABEL =
    "background-color: #000000;border: 1px solid black;width:30px;color:white;";
inline const std::string ADV_FILTER_LINEEDIT_STYLE =
    "min-width:200px;height: 16px;padding: 6px 12px;border: 2px solid #7d7f85;border-radius: "
    "4px;background-color: #ffffff;color: #000000;" + FONT_SIZE;
inline const std::string ADV_FILTER_ACTION_BUTTON =
    "border-radius: 12px;color: #000000;background-color: #a8aab0;border: 2px solid "
    "#7d7f85;padding: 5px 14px;font-weight: bold;" + FONT_SIZE;
inline const std::string ADV_FILTER_ROW_BACKGROUND = "background-color: #eef0f1;";
inline const std::string LOGIN_LINEEDIT_STYLE =
    "min-width:200px;height: 16px;padding: 6px 12px;border: 1px solid #ccc;border-radius: "
    "4px;background-color: rgb(250, 255, 189);color: rgb(0, 0, 0);" + FONT_SIZE;
inline const std::string LOGIN_LABEL = BOLD_FONT;
inline const std::string LOGIN_STACKED_WIDGET = "background-color:white;";
inline const std::string TREE_LIST_BACKGROUND_COLOR = "background-color:#ffffff;";
// The debug switch of the form view and the field widgets.
inline constexpr bool DEBUG = false;

}  // namespace tabulo::utils_odoo_conn::constants
