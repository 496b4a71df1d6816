/*
 * Turns the name of a style constant into a stylesheet with its colours filled in. One table of
 * name and template pairs feeds everything here: themed() looks a name up in it and hands the
 * template to theme::style, themedNames() copies out its keys, and the functions generated at the
 * end call themed() with their own name as the key. The table holds templates and not finished
 * styles, so the colours are resolved at each call. Nothing needs to be set up in this code first,
 * as the table and the list of names are each built on first use.
 */
#include "tabulo/utils_odoo_conn/constants.h"

#include <utility>

#include "tabulo/theme/theme.h"

namespace tabulo::utils_odoo_conn::constants {

namespace {

// The themed table: constant name and stylesheet template, "$name" standing for the palette
// colour of that name. (The library calls it _THEMED; C++ keeps names that begin with an
// underscore and a capital for the implementation.)
const std::vector<std::pair<std::string, std::string>>& THEMED() {
    // Built on the first call and kept until the program ends, so code that runs during static
    // initialisation can already use it. Neighbouring string literals are joined with nothing
    // between them: "1px solid " followed by "$border;" needs the blank at the end of the first
    // piece, or the two would run together. Some templates are bare declarations and others full
    // rules with selectors; keep the form when editing one, since Qt does not accept the two mixed
    // in one sheet. Colours written as #dc2626 or white stay the same whatever the palette.
    static const std::vector<std::pair<std::string, std::string>> t = {
        {"VIOLET_BACKGROUND", "background-color:$primary;"},
        {"LOGIN_MAIN", "background-color:$primary;"},
        {"BUTTON_ODOO_DEFAULT_COLOR", "background-color: $accent;"},
        {"LABEL_STYLE_STATUSBAR",
         "background-color: $muted;color:$on_primary;max-width:100px;border: 0.1px solid "
         "$surface;border-bottom-right-radius: 10px;border-top-right-radius: 10px;"},
        {"LABEL_STYLE_STATUSBAR_ACTIVE",
         "background-color: $primary;color:$on_primary;max-width:100px;border: 0.1px solid "
         "$surface;border-bottom-right-radius: 10px;border-top-right-radius: 10px;"},
        {"NOOTEBOOK_TABBAR_STYLE",
         "QTabBar::tab {padding: 6px 16px; margin-right: 2px; font-size: 14px; color: $muted; "
         "background: transparent; border: 1px solid transparent; border-bottom: 1px solid "
         "$border;} QTabBar::tab:selected {color: $text; background: $surface; border: 1px solid "
         "$border; border-bottom: 1px solid $surface;} QTabBar::tab:hover:!selected {color: "
         "$accent;}"},
        {"ODOO_STYLE",
         "QDialog { border-radius: 5px; color: $text; background-color: $surface; }QProgressBar { "
         "text-align: center; border-radius: 5px; border: 1px solid $border; }QProgressBar::chunk "
         "{ background-color: $primary; color: $on_primary; border: 1px solid $border; "
         "}QScrollBar::handle:horizontal { color: $muted; }QScrollBar::handle:vertical { color: "
         "$muted; }QTreeView { alternate-background-color: $selection; background-color: $surface; "
         "font-size: 12px; icon-size: 16px; }"},
        {"BACKGROUND_RED", "background-color:$danger;"},
        {"BACKGROUND_LIGHT_BLUE", "background-color: $selection;"},
        {"COMMON_FIELDS_REQUIRED_BACKGROUND", "background-color: $required"},
        // Black text written as Qt's "color" for the library's "font-color:black;", a property Qt
        // does not know: it skips it, saying "Unknown property font-color" at every button it
        // styles. Issue 43 asked that no style sheet Qt reads use a property it does not know.
        {"BUTTON_STYLE",
         "background-color: white;border-color: $accent;font-weight: bold;color:black;"},
        {"BUTTON_STYLE_HOVER",
         "background-color: $accent;border-color: $accent;font-weight: bold;border-radius: "
         "0px;border: none;color: white;padding: 5px 10px;font-size: 14px;"},
        {"BUTTON_STYLE_MANY_2_ONE",
         "QPushButton { background: transparent; border: none; color: $accent; font-size: 16px; "
         "font-weight: bold; padding: 0px 6px; }QPushButton:hover { color: $primary_dark; }"},
        {"BUTTON_STYLE_TRANSLATE",
         "QPushButton { background: transparent; color: $muted; border: 1px solid $border; "
         "border-radius: 3px; font-size: 11px; padding: 1px 4px; }QPushButton:hover { color: "
         "$accent; border-color: $accent; }"},
        {"BUTTON_STYLE_X2MANY_LINK",
         "QPushButton { background: transparent; border: none; color: $accent; font-size: 13px; "
         "padding: 4px 8px 4px 0px; }QPushButton:hover { text-decoration: underline; "
         "}QPushButton:disabled { color: #adb5bd; }"},
        {"BUTTON_STYLE_MANY_2_ONE__2",
         "background-color: $accent;border-color: $accent;font-weight: bold;border-radius: "
         "0px;border: none;color: white;padding: 5px 10px;font-size: 14px;"},
        {"BUTTON_STYLE_LINK", "color: $accent;font-weight: bold;"},
        {"BUTTON_STYLE_ROW",
         "QPushButton { background-color: $selection; color: $text; border: 1px solid $border; "
         "border-radius: 4px; padding: 3px 10px; font-size: 12px; }QPushButton:hover { color: "
         "$accent; border-color: $accent; }QPushButton:pressed { background-color: $accent; color: "
         "$on_primary; }QPushButton:disabled { color: #adb5bd; background-color: $surface; "
         "border-color: #e5e7eb; }"},
        {"TABLE_LIST_LIST",
         "QScrollBar:horizontal {background-color: #e4e4e6; border-top: 1px solid #c7ccd1; height: "
         "12px;}QScrollBar:vertical {background-color: #e4e4e6; border-left: 1px solid #c7ccd1; "
         "width: 12px;}QScrollBar::handle:horizontal {background-color: #c1c4c9; border: 1px solid "
         "#c1c4c9; border-radius: 0px; min-width: 20px;}QScrollBar::handle:vertical "
         "{background-color: #c1c4c9; border: 1px solid #c1c4c9; border-radius: 0px; min-height: "
         "20px;}QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, "
         "QScrollBar::sub-page {background: none; width: 0px; height: 0px;}QTableWidget {border: "
         "2px solid #2c2c2c; border-radius: 6px; alternate-background-color: #f2f2f3; "
         "background-color: white; font-size: 12px;}QTableWidget::item {padding: 4px "
         "8px;}QTableWidget::item:hover {background-color: #909090; color: "
         "#000000;}QTableWidget::item:selected, QTableWidget::item:focus, "
         "QTableWidget::item:active {background-color: transparent; color: #000000; outline: "
         "none;}"},
        {"TAG_BUTTON_STYLE",
         "color: black;margin-left:20px;display: flex;padding: 0px 5px 0px "
         "0px;background-color:$accent;font-weight: bold;font-size: 14px;"},
        {"SEARCH_REMOVE_BUTTON",
         "QPushButton {background-color: $danger;color: #ffffff;min-height: 25px;border: 2px solid "
         "#dc2626;border-radius: 12px;padding: 2px 10px;font-weight: bold;font-size: "
         "14px;}QPushButton:hover {background-color: #dc2626;border: 2px solid "
         "#b91c1c;}QPushButton:pressed {background-color: #b91c1c;}"},
        {"BUTTON_STYLE_CANCEL",
         "QPushButton {background-color: $danger;color: #ffffff;min-height: 25px;border: 2px solid "
         "#dc2626;border-radius: 12px;padding: 2px 10px;font-weight: bold;font-size: "
         "14px;}QPushButton:hover {background-color: #dc2626;border: 2px solid "
         "#b91c1c;}QPushButton:pressed {background-color: #b91c1c;}"},
        {"ADV_FILTER_COMBO_STYLE",
         "QComboBox {background-color: #ffffff;color: #000000;padding: 4px 8px;min-height: "
         "20px;border-radius: 4px;border: 2px solid #7d7f85;} QComboBox QAbstractItemView "
         "{background-color: #ffffff;color: #000000;selection-background-color: "
         "#a8aab0;selection-color: #000000;} QScrollBar:vertical {background-color:#e4e4e6; width: "
         "8px;} QScrollBar::handle:vertical {background-color:$primary; border: 1px solid "
         "$primary_dark;}"},
        {"ADV_FILTER_CANCEL_BUTTON",
         "border-radius: 12px;color: #ffffff;background-color: $primary_dark;border: 2px solid "
         "#5a5c61;padding: 5px 14px;font-weight: bold;font-size: 14px;"},
        {"LOGIN_COMBO_STYLE",
         "QComboBox {background-color: #ffffff;color: rgb(0, 0, 0);padding: 4px 8px;min-height: "
         "20px;border-radius: 4px;border: 1px solid #ccc;} QComboBox QAbstractItemView "
         "{background-color: #ffffff;color: #000000;selection-background-color: "
         "$danger;selection-color: #ffffff;} QScrollBar:vertical {background-color:$danger; width: "
         "8px;} QScrollBar::handle:vertical {background-color:$danger; border-radius: 3px;}"},
        {"LOGIN_ACCEPT_BUTTON",
         "border-radius: 4px;color: white;background-color: $accent;border: 2px solid "
         "black;padding: 5px 10px;font-size: 14px;"},
        {"LOGIN_NEXT_BACK_BUTTONS",
         "border-radius: 4px;color: white;background-color: $accent;border: 2px solid "
         "black;padding: 5px 10px;font-size: 14px;background-color: #59be50;"},
        {"LOGIN_CANCEL_BUTTON",
         "border-radius: 4px;color: white;background-color: $accent;border: 2px solid "
         "black;padding: 5px 10px;font-size: 14px;background-color: #a30e0e;"},
    };
    // Returned by reference, so the loops below read the one table without copying its strings.
    return t;
}

}  // namespace

// The name must match a key exactly, upper and lower case included. themed("BACKGROUND_RED"), for
// example, finds "background-color:$danger;" and returns what theme::style makes of it. The result
// is a string of the caller's own: a widget already given one keeps that text, and new colours
// reach it only when the style is asked for and set again.
std::string themed(std::string_view name) {
    // A linear search from the top, ending at the first match. Were a key entered twice, the later
    // template would never be reached, though themedNames() would list the name twice.
    for (const auto& [k, tmpl] : THEMED())
        if (k == name) return theme::style(tmpl);
    // Reached when no key matched, an empty name included. An unknown name therefore raises an
    // error and never passes for an empty style. The view is copied into a std::string because it
    // cannot be joined to the message with + directly.
    throw AttributeError("module 'Tabulo.utils_odoo_conn.constants' has no attribute '" +
                         std::string(name) + "'");
}

// The keys in the order of the table, duplicates kept. Each of them is a name that themed() finds.
const std::vector<std::string>& themedNames() {
    // The lambda is called on the spot and runs once, at the first call of themedNames(); the
    // finished list then serves every later call.
    static const std::vector<std::string> names = [] {
            std::vector<std::string> n;
            // Copies the key alone; the template is bound to _ only because a structured binding
            // must name both halves of the pair.
            for (const auto& [k, _] : THEMED()) n.push_back(k);
            return n;
        }();
        // The list is a static, so the reference stays valid after the return and callers need no
        // copy of their own.
        return names;
    }
    
    // Here #name turns the argument into a string literal, so function and key cannot differ in
    // spelling. For BACKGROUND_RED it yields std::string BACKGROUND_RED() { return
    // themed("BACKGROUND_RED"); }.
    #define TABULO_DEFINE_THEMED(name) \
        std::string name() { return themed(#name); }
    // Applies the macro above to the names in the list. The compiler does not compare that list
    // with the table: a listed name without an entry still builds, and its function throws
    // AttributeError when called. When adding or renaming a constant, change both together.
    TABULO_THEMED_CONSTANTS(TABULO_DEFINE_THEMED)
    #undef TABULO_DEFINE_THEMED
    
    }  // namespace tabulo::utils_odoo_conn::constants
    
