/*
 * Builds dialogs, icons, style sheets, image labels and table contents for the Qt views. Two
 * function-local statics hold state for the whole process: the dialog callbacks and the library
 * folder. The setters write them and later calls read them, so a setter affects only calls made
 * after it. Icon lookup builds its path from the library folder through the module folder. Both
 * table-filling entry points check the table pointer and then share one routine, which differs
 * between them only in whether it records the rows.
 */
#include "tabulo/utils_odoo_conn/ui_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <cmath>
#include <stdexcept>

#include "common/logging.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace tabulo::utils_odoo_conn {

namespace {

// Built on first use and handed out by reference, so setFileDialogs assigns through it. There is
// no lock around that assignment.
FileDialogs& dialogs() {
    static FileDialogs d;
    return d;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Base64 of the standard alphabet; characters outside it are skipped, and the data must fill
// whole groups of four (with its padding).
QByteArray decodeBase64(const QByteArray& content) {
    QByteArray filtered;
    int padding = 0;
    for (const char c : content) {
        // The first "=" ends the data: later alphabet characters are dropped and only further "="
        // are counted. "QUI=QUJD" therefore decodes as "QUI", giving "AB".
        if (isBase64Char(c) && padding == 0) filtered += c;
        else if (c == '=') ++padding;
    }
    const qsizetype data = filtered.size();
    // One character left over carries 6 bits, less than a byte, so no amount of padding could
    // complete it.
    if (data % 4 == 1)
        throw std::invalid_argument("Invalid base64-encoded string: number of data characters (" +
                                    std::to_string(data) + ") cannot be 1 more than a multiple of 4");
    // "QUI" without "=" throws, since 3 + 0 is no multiple of 4. Data that already fills its
    // groups passes whatever padding follows, so "QUJD=" is accepted.
    if ((data + padding) % 4 != 0 && (data % 4 != 0)) throw std::invalid_argument("Incorrect padding");
    // The padding was checked above and left out of the filtered text; fromBase64 does not need
    // it.
    return QByteArray::fromBase64(filtered);
}

}  // namespace

// Replaces all three callbacks together, so a default-constructed FileDialogs brings Qt's own
// dialogs back.
void setFileDialogs(FileDialogs d) { dialogs() = std::move(d); }

QString getFileFromSystem(const QString& desc, const QString& startPath) {
    const QString chosen = dialogs().openFile ? dialogs().openFile(desc, startPath)
                                              : QFileDialog::getOpenFileName(nullptr, desc, startPath);
    // The check also covers a path answered by a handed-in callback, so callers get either an
    // existing path or empty text.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) return {};
    return chosen;
}

QString getDirectoryFileToSaveSystem(QWidget*, const QString& statingPath, const QString& fileType) {
    const QString title = QStringLiteral("Save file");
    const QString chosen = dialogs().saveFile ? dialogs().saveFile(title, statingPath, fileType)
                                              : QFileDialog::getSaveFileName(nullptr, title, statingPath, fileType);
    // No existence check here, because a save may name a new file. A cancelled dialog is logged
    // too, with an empty name.
    LK_INFO("[getDirectoryFileToSaveSystem] filename: " + chosen.toStdString());
    return chosen;
}

QString getDirectoryFromSystem(QWidget* parent, const QString& pathToOpen) {
    const QString title = QStringLiteral("Select Directory");
    return dialogs().directory ? dialogs().directory(parent, title, pathToOpen)
                               : QFileDialog::getExistingDirectory(parent, title, pathToOpen);
}

std::tuple<QHBoxLayout*, QPushButton*, QPushButton*> getButtonBox(const QString& spacer) {
    auto* layout = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("Ok"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // The expanding spacer takes the spare width, so placing it before the buttons pushes them
    // right and placing it after them pushes them left. Any text other than "right" or "left" adds
    // none.
    auto makeSpacer = [] { return new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    if (spacer == "right") layout->addSpacerItem(makeSpacer());
    layout->addWidget(ok);
    layout->addWidget(cancel);
    if (spacer == "left") layout->addSpacerItem(makeSpacer());
    return {layout, ok, cancel};
}

void setLayoutMarginAndSpacing(QLayout* lay, int forceVal) {
    const int v = forceVal ? forceVal : constants::LAY_OUT_SPACING;
    lay->setSpacing(v);
    lay->setContentsMargins(v, v, v, v);
}

void showTextWhole(QLineEdit* edit, int widest) {
    // The edit's own size hint holds seventeen "x" besides its frame and margins: the same
    // frame and margins around the text itself.
    const QFontMetrics metrics = edit->fontMetrics();
    const int frame = edit->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    const int needed = frame + metrics.horizontalAdvance(edit->text()) + 2;
    edit->setMinimumWidth(std::min(needed, widest));
    edit->setCursorPosition(0);
}

QString withDisabledLook(const std::string& sheet, const std::string& disabled) {
    // Bare declarations cannot stand beside a rule in one sheet, so "color: red;" is wrapped as
    // "QPushButton {color: red;}" before the disabled rule is appended. A sheet with a brace is
    // taken to hold complete rules already.
    const std::string enabled = sheet.find('{') == std::string::npos ? "QPushButton {" + sheet + "}" : sheet;
    const std::string face = !disabled.empty()
                                 ? disabled
                                 : theme::style("color: $disabled; background-color: $background; border-color: $border;");
    return QString::fromStdString(enabled + " QPushButton:disabled {" + face + "}");
}

void setRequiredBackground(QWidget* widgetQtObj, const QString& baseBackground) {
    // This replaces the widget's whole sheet. The required background comes last, so it wins over
    // an equally specific rule in the base.
    widgetQtObj->setStyleSheet(baseBackground +
                               QString::fromStdString(constants::COMMON_FIELDS_REQUIRED_BACKGROUND()));
}

QString& libraryFolderSet() {
    static QString folder;
    return folder;
}

QString libraryFolder() {
    if (!libraryFolderSet().isEmpty()) return libraryFolderSet();
    // Worked out on each call and not stored, so a folder set later takes effect at once. A
    // program in /opt/app gives /opt/app/Tabulo.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Tabulo"));
}

void setLibraryFolder(const QString& folder) { libraryFolderSet() = folder; }

QString moduleFolder() { return QDir(libraryFolder()).filePath(QStringLiteral("utils_odoo_conn")); }

QString getIconPath(const QString& iconName) {
    QString folder = QDir(moduleFolder()).filePath(QStringLiteral("images"));
    // The fallback depends on the folder, not the icon: when the module's images folder exists, an
    // icon missing from it is not looked for in the library's.
    if (!QFileInfo::exists(folder)) folder = QDir(libraryFolder()).filePath(QStringLiteral("images"));
    const QString path = QDir(folder).filePath(iconName);
    return QFileInfo::exists(path) ? path : QString();
}

// Only stores the path; getIconPath does not fall back to it.
void setDefaultIconPath(const QString& iconPath) { DEFAULT_ICON_PATH = iconPath; }

QString literalAmpersands(const QString& text) {
    QString out = text;
    // Apply this once per text: a second pass would turn "&&" into "&&&&".
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString literalAmpersands(const std::string& text) { return literalAmpersands(QString::fromStdString(text)); }

QLabel* getQtImageFromContent(const QByteArray& content, int imageWidth, int imageHeight, bool b64decode) {
    // Decoding comes before the label is created, so a throw for bad Base64 leaves no label
    // behind.
    const QByteArray bytes = b64decode ? decodeBase64(content) : content;
    auto* label = new QLabel();
    QPixmap pixmap;
    // Bytes that are no readable image leave the pixmap null, and the caller still gets a label of
    // the requested size, without a picture.
    pixmap.loadFromData(bytes);
    label->setPixmap(pixmap.scaled(imageWidth, imageHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    label->resize(imageWidth, imageHeight);
    return label;
}

int fontPointSize(const FontSize& fontSize) {
    if (const auto* text = std::get_if<QString>(&fontSize)) {
        QString digits;
        // Digits are joined across the whole text, so "12px" gives 12 but "1.5em" gives 15. No
        // digits, or too many for an int, fall back to 12 below.
        for (const QChar c : *text)
            if (c >= '0' && c <= '9') digits += c;
        bool ok = false;
        const int size = digits.toInt(&ok);
        return ok ? size : 12;
    }
    if (const auto* b = std::get_if<bool>(&fontSize)) return *b ? 1 : 0;
    const double d = std::get<double>(fontSize);
    // Truncates toward zero, so 9.9 gives 9; NaN and infinities give 12.
    return std::isfinite(d) ? static_cast<int>(std::trunc(d)) : 12;
}

namespace {

// Fills the table as commonPopulateTable tells, and the map of its rows when one is given.
void fillTable(const std::vector<QString>& headers, const std::vector<TableRow>& values, QTableWidget& table,
               const std::map<int, Qt::ItemFlags>& flags, bool add, const FontSize& fontSize, PopulatedRows* result) {
    if (!add) {
        // clear() empties the cells and headers but keeps the row count, so the rows are dropped
        // separately. New rows then number from 0.
        table.clear();
        table.setRowCount(0);
    }
    const int columns = static_cast<int>(headers.size());
    // This applies when appending too: three headers on a five-column table remove the last two
    // columns from the existing rows.
    table.setColumnCount(columns);
    table.setHorizontalHeaderLabels(QStringList(headers.begin(), headers.end()));
    // False, 0.0 and an empty text mean no font. A text without digits, such as "px", still sets
    // one, at 12 points.
    const bool withFont = !(std::holds_alternative<bool>(fontSize) && !std::get<bool>(fontSize)) &&
                          !(std::holds_alternative<double>(fontSize) && std::get<double>(fontSize) == 0.0) &&
                          !(std::holds_alternative<QString>(fontSize) && std::get<QString>(fontSize).isEmpty());
    // One item per column made here with the font, flags and check box of its cells; each cell's
    // item is a copy of it given its text. The copies share the font until one is changed: a
    // list's page of thousands of cells fills with the same items, and none made field by field.
    QFont font;
    if (withFont) font.setPointSize(fontPointSize(fontSize));
    // These stay local and die with the call; only their clones are given to the table, which owns
    // them.
    std::vector<QTableWidgetItem> prototypes(static_cast<size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        QTableWidgetItem& prototype = prototypes[static_cast<size_t>(k)];
        if (withFont) prototype.setFont(font);
        const auto f = flags.find(k);
        prototype.setFlags(f != flags.end() ? f->second : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Qt draws a check box only for an item that has a check state; the flag alone shows none.
        if (f != flags.end() && f->second.testFlag(Qt::ItemIsUserCheckable)) prototype.setCheckState(Qt::Unchecked);
    }
    // Appending two rows to a table of three fills rows 3 and 4, and the recorded map uses those
    // same numbers as keys.
    int rowNumber = table.rowCount();
    // The rows are made at once, one resize of the table rather than one per row; should a row
    // fail, the table keeps those filled before it.
    table.setRowCount(rowNumber + static_cast<int>(values.size()));
    static const TableCell emptyText = QString();
    try {
        for (const TableRow& row : values) {
            std::map<QString, TableCell>* rowMap = result ? &(*result)[rowNumber] : nullptr;
            const auto* items = std::get_if<std::vector<TableCell>>(&row);
            for (int k = 0; k < columns; ++k) {
                const QString& title = headers[static_cast<size_t>(k)];
                const TableCell* value = &emptyText;
                if (items) {
                    // A row shorter than the headers keeps the empty text for its remaining
                    // columns, and cells beyond the last header are ignored.
                    if (static_cast<size_t>(k) < items->size()) value = &(*items)[static_cast<size_t>(k)];
                } else {
                    const auto& attributes = std::get<std::map<QString, TableCell>>(row);
                    if (const auto it = attributes.find(title); it != attributes.end()) value = &it->second;
                }
                // Keyed by title, so when two headers share one, the later column's value is kept.
                if (rowMap) (*rowMap)[title] = *value;
                if (auto* const* widget = std::get_if<QWidget*>(value)) {
                    // The table takes ownership of the widget, while the recorded map holds only
                    // the bare pointer, valid as long as the table keeps that cell. The cell gets
                    // no item.
                    table.setCellWidget(rowNumber, k, *widget);
                    continue;
                }
                QTableWidgetItem* item = prototypes[static_cast<size_t>(k)].clone();
                item->setText(std::get<QString>(*value));
                table.setItem(rowNumber, k, item);
            }
            ++rowNumber;
        }
    } catch (...) {
        // rowNumber is still the failing row here, as it advances only after a full row. Cutting
        // the table to that count removes the partial row and the unfilled ones after it.
        if (result) result->erase(rowNumber);
        table.setRowCount(rowNumber);
        throw;
    }
}

}  // namespace

PopulatedRows commonPopulateTable(const std::vector<QString>& headers, const std::vector<TableRow>& values,
                                  QTableWidget* tableWidget, const std::map<int, Qt::ItemFlags>& flags, bool add,
                                  const FontSize& fontSize) {
    PopulatedRows result;
    if (!tableWidget) {
        LK_WARNING("No table widget set");
        return result;
    }
    fillTable(headers, values, *tableWidget, flags, add, fontSize, &result);
    return result;
}

void populateTable(const std::vector<QString>& headers, const std::vector<TableRow>& values, QTableWidget* tableWidget,
                   const std::map<int, Qt::ItemFlags>& flags, bool add, const FontSize& fontSize) {
    if (!tableWidget) {
        LK_WARNING("No table widget set");
        return;
    }
    fillTable(headers, values, *tableWidget, flags, add, fontSize, nullptr);
}

}  // namespace tabulo::utils_odoo_conn
