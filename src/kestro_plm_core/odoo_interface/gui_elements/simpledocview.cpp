/*
 * Fills a list with one entry per document and turns the entries the user took back into ids or
 * names. The constructor does the whole build: it takes the rows handed in or reads them by id,
 * lets the first row's length choose the populate method, and restores the window state last. Both
 * populate methods share the preview decoding and the creation of entries. Each entry carries its
 * row's id and name, so collecting the answer needs no look back into the rows.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/simpledocview.h"

#include <QByteArray>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QSettings>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "tabulo/rpc/connection.h"

namespace kestro_plm_core::odoo_interface::gui_elements::simpledocview {

using common::Value;

// Keeps the id and the bare name apart from the shown text, because for five-value rows that text
// is a three-line description and could not serve as the answer. selectedIds casts the list's
// entries to this type.
class DocumentItem : public QListWidgetItem {
public:
    DocumentItem(const QIcon& icon, const QString& text, Value erpId, QString entryName)
        : QListWidgetItem(icon, text), _openerpId(std::move(erpId)), name(std::move(entryName)) {}
    Value _openerpId;
    QString name;
};

namespace {

// A row's value as shown: texts as they are, nothing for none or false (the ERP's empty field).
QString shownText(const Value& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return QString();
    return QString::fromStdString(common::pycompat::str(value));
}

}  // namespace

SimpleDocumentView::SimpleDocumentView(const Options& options)
    : document_list::ChooserDialog(options.parent, GEOMETRY_KEY, options.iconDimension, options.returnType,
                                   options.use_checkbox, options.allow_multiselect) {
    // Set before the rows are chosen, because _getValues reads through this member.
    db_connection = options.db_connection;
    open_on_click = options.open_on_click && !options.use_checkbox;
    // An empty array, or a value that is no array, counts as no rows, and the ids are read
    // instead. With no ids either, _getValues answers an empty array before it looks at the
    // connection, so an empty chooser opens without one.
    if (options.packdata.is_array() && !options.packdata.empty())
        values = options.packdata;
    else
        values = _getValues(options.ids);
    _createDialogItems();
    setWindowTitle(options.windowTitle);
    restoreState(cad::GLOBAL_CONFIGURATION().qsettings());
}

SimpleDocumentView::~SimpleDocumentView() = default;

Value SimpleDocumentView::_getValues(const std::vector<Value>& ids) {
    if (ids.empty()) return Value::array();
    if (!db_connection)
        throw std::invalid_argument("The documents to choose from cannot be read: there is no connection to the ERP.");
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_document_code();
    // The code field's name comes from the template and serves twice, to ask for the column and to
    // pick it out of each record, so both uses must share the one variable.
    const Value records =
        db_connection->read(tpl->odoo_document_model(), Value::array({codeField, "preview"}), Value(ids));
    Value rows = Value::array();
    if (!records.is_array()) return rows;
    // The id is not among the fields asked for, since Odoo's read puts it in each record by
    // itself. A field absent from a record becomes null, so the row still has three values and
    // passes the length check.
    for (const Value& record : records)
        rows.push_back(Value::array(
            {record.value("id", Value()), record.value(codeField, Value()), record.value("preview", Value())}));
    return rows;
}

void SimpleDocumentView::_createDialogItems() {
    buildList();
    if (open_on_click) {
        connect(view, &QListWidget::itemClicked, this, &SimpleDocumentView::itemClicked);
        // Without mouse tracking Qt reports entered items only while a button is held down, and
        // the hand would not appear on a plain hover.
        view->setMouseTracking(true);
        connect(view, &QListWidget::itemEntered, this, &SimpleDocumentView::itemHovered);
        connect(view, &QListWidget::viewportEntered, this, [this]() { view->viewport()->unsetCursor(); });
    }
    if (values.is_array() && !values.empty()) {
        const Value& first = values.at(0);
        // The first row alone picks the layout: 3 values go to populateView, 5 to populateViewNew.
        // Any other length, or a first row that is no array (width 0), leaves the list without
        // entries and raises no error.
        const std::size_t width = first.is_array() ? first.size() : 0;
        if (width == 3)
            populateView();
        else if (width == 5)
            populateViewNew();
    }
    addButtons();
}

void SimpleDocumentView::addEntry(const QIcon& icon, const QString& text, const Value& erpId, const QString& name) {
    document_list::addEntry(view, new DocumentItem(icon, text, erpId, name), use_checkbox);
}

namespace {
// The rows of one chooser all have the length of the first.
const Value& rowOfWidth(const Value& row, std::size_t width, std::size_t index) {
    // The index counts from 0 and the message from 1: if the first row has 3 values and the second
    // has 2, index 1 is reported as "Document row 2 has not the 3 values of the first row",
    // followed by the row itself.
    if (!row.is_array() || row.size() != width)
        throw std::invalid_argument("Document row " + std::to_string(index + 1) + " has not the " +
                                    std::to_string(width) + " values of the first row: " + row.dump());
    return row;
}
}  // namespace

void SimpleDocumentView::populateView() {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& row = rowOfWidth(values[i], 3, i);
        const QString name = shownText(row[1]);
        addEntry(_icon(row[2]), name, row[0], name);
    }
    document_list::finishEntries(view);
}

void SimpleDocumentView::populateViewNew() {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& row = rowOfWidth(values[i], 5, i);
        const QString name = shownText(row[1]);
        // The three texts go into one arg call, which replaces all the markers at once. With
        // chained calls, a document name that contains "%2" would itself be filled with the
        // revision.
        const QString text = QStringLiteral("Name:    %1 \n Document Revision:    %2 \n Document Description:    %3")
                                 .arg(name, shownText(row[3]),
                                      shownText(row[4]));
        addEntry(_icon(row[2]), text, row[0], name);
    }
    document_list::finishEntries(view);
}

QIcon SimpleDocumentView::_icon(const Value& iconStream) const {
    if (!iconStream.is_string() || iconStream.get<std::string>().empty()) return QIcon();
    // Line breaks and blanks, as some encoders wrap the text, are no error.
    const QByteArray encoded = QByteArray::fromStdString(iconStream.get<std::string>()).simplified().replace(' ', "");
    // The strict option rejects blanks as well, hence the clean-up above: "QUJD\r\n REVG" first
    // becomes "QUJD REVG" and then "QUJDREVG". The default option would skip bad characters and
    // hand damaged bytes on to the image reader.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // A damaged preview costs its picture, never the whole list.
    if (!decoded) {
        LK_WARNING("A document preview is not Base64: shown without a picture");
        return QIcon();
    }
    const QImage image = QImage::fromData(*decoded);
    // Sound Base64 that holds no image Qt can read ends here, with an empty icon and no log entry.
    if (image.isNull()) return QIcon();
    // The proportions are given up so that the icons are all of one size: at 200 by 200, a preview
    // of 400 by 200 is squeezed to half its width.
    return QIcon(QPixmap::fromImage(image).scaled(iconDimension, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

std::vector<Value> SimpleDocumentView::selectedIds() const {
    std::vector<Value> out;
    for (QListWidgetItem* entry : document_list::takenEntries(view, use_checkbox)) {
        // The unchecked cast relies on addEntry, which creates the entries as DocumentItem. An
        // item of another class put into the list would make this undefined behaviour.
        const auto* item = static_cast<const DocumentItem*>(entry);
        out.push_back(document_list::answersNames(returnType) ? Value(item->name.toStdString()) : item->_openerpId);
    }
    return out;
}

void SimpleDocumentView::itemClicked(QListWidgetItem* item) {
    // With extended selection a Ctrl or Shift click can leave several entries selected, or
    // deselect the clicked one. Clearing first and selecting it again makes it the only answer
    // before the dialog is accepted.
    view->clearSelection();
    item->setSelected(true);
    acceptedDial();
}

void SimpleDocumentView::itemHovered(QListWidgetItem*) { view->viewport()->setCursor(Qt::PointingHandCursor); }

}  // namespace kestro_plm_core::odoo_interface::gui_elements::simpledocview
