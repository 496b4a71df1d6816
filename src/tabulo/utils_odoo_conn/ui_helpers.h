#pragma once
// Small user-interface helpers of the library's views and widgets: file dialogs, the Ok and
// Cancel row, layout margins, the look of a required field, the library's icons, an image label
// from server data and the filling of a table widget from rows.
#include <QString>
#include <QVariant>
#include <Qt>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tabulo::utils_odoo_conn {

// The file dialogs the helpers open: Qt's static dialogs unless a test hands in its own (an
// empty member keeps Qt's). Each answers the chosen path, or empty text when cancelled.
struct FileDialogs {
    std::function<QString(const QString& title, const QString& startPath)> openFile;
    std::function<QString(const QString& title, const QString& startPath, const QString& filter)> saveFile;
    std::function<QString(QWidget* parent, const QString& title, const QString& startPath)> directory;
};
void setFileDialogs(FileDialogs dialogs);

// The path of an existing file the user picks, else empty text.
QString getFileFromSystem(const QString& desc = "Open", const QString& startPath = "/home/");
// The path the user chooses to save to (logged at info level), empty text when cancelled.
QString getDirectoryFileToSaveSystem(QWidget* parent = nullptr, const QString& statingPath = {},
                                     const QString& fileType = {});
// The folder the user picks, empty text when cancelled.
QString getDirectoryFromSystem(QWidget* parent = nullptr, const QString& pathToOpen = {});

// A new horizontal layout with "Ok" and "Cancel", at the right edge ("right"), the left edge
// ("left") or with no spacer. Nothing is connected; the caller owns the three.
std::tuple<QHBoxLayout*, QPushButton*, QPushButton*> getButtonBox(const QString& spacer = "right");
// Spacing and all four margins of `lay` become `forceVal`, or the library's spacing when 0.
void setLayoutMarginAndSpacing(QLayout* lay, int forceVal = 0);
// The widget's style sheet becomes `baseBackground` followed by the required background of the
// palette in force.
void setRequiredBackground(QWidget* widgetQtObj, const QString& baseBackground);
// A button's style sheet with a greyed face of the palette in force while the button is
// disabled, as the row buttons' style has. The other button styles have none, so a disabled
// button looked as usable as the enabled ones beside it and did nothing when clicked. A sheet of
// bare declarations becomes the rule of the button's enabled look. `disabled`, when given, holds
// the declarations of a face of the window's own (the login dialog's, on its dark background).
QString withDisabledLook(const std::string& sheet, const std::string& disabled = {});

// Makes the line edit wide enough to show its text whole, up to `widest` pixels, and shows the
// text from its start when it is longer: a text set by the program is read from its first word.
void showTextWhole(QLineEdit* edit, int widest = 400);

// The library's folder: "Tabulo" beside the program unless another was set (an empty text
// restores that); and its "utils_odoo_conn" inside.
QString libraryFolder();
void setLibraryFolder(const QString& folder);
QString moduleFolder();
// The icon in the library's images folder, or empty text when there is none.
QString getIconPath(const QString& iconName);
inline QString DEFAULT_ICON_PATH;
void setDefaultIconPath(const QString& iconPath);

// A new label showing the image in `content` (Base64 text, or the image's bytes when
// `b64decode` is false) stretched to the size asked. Throws std::invalid_argument for Base64
// text that cannot be decoded.
QLabel* getQtImageFromContent(const QByteArray& content, int imageWidth = 100, int imageHeight = 100,
                              bool b64decode = true);

// A text of the server for a widget that reads "&" as the mark of its shortcut key (tab, button,
// menu entry, check box): every "&" doubled, so that "Contacts & Addresses" reads as written.
QString literalAmpersands(const std::string& text);
QString literalAmpersands(const QString& text);

// A table cell: a text becomes an item, a widget is set as the cell's widget.
using TableCell = std::variant<QString, QWidget*>;
// A row read by position, or by column title.
using TableRow = std::variant<std::vector<TableCell>, std::map<QString, TableCell>>;
// No font (false), a size in a text's digits ("12px"), or a number of points.
using FontSize = std::variant<bool, QString, double>;
// Row number to (column title to the value put in that row's cell).
using PopulatedRows = std::map<int, std::map<QString, TableCell>>;

// Fills `tableWidget` with `values` under `headers`: replaces its rows, or appends after them
// when `add`. Column k's items get `flags[k]` (with an unchecked box when they are checkable),
// else enabled and selectable. Without a table: a warning and an empty answer.
PopulatedRows commonPopulateTable(const std::vector<QString>& headers, const std::vector<TableRow>& values,
                                  QTableWidget* tableWidget, const std::map<int, Qt::ItemFlags>& flags = {},
                                  bool add = false, const FontSize& fontSize = false);
// The same filling for a caller that has no use for the answer (the list view's pages): no map
// of the rows is made.
void populateTable(const std::vector<QString>& headers, const std::vector<TableRow>& values, QTableWidget* tableWidget,
                   const std::map<int, Qt::ItemFlags>& flags = {}, bool add = false, const FontSize& fontSize = false);
// The point size of the font-size rule: the digits of a text (12 when none), a number's whole
// part.
int fontPointSize(const FontSize& fontSize);

}  // namespace tabulo::utils_odoo_conn
