/*
 * Feeds a tree view with the occurrences of an assembly: one top row, the child occurrences below
 * it, and columns described by a header list. The index methods turn rows into occurrence
 * pointers, and data() works out a cell from the column's kind and field, while flags() and
 * setData() decide and store what the user may change. Edits belong to the file behind an
 * occurrence, so a change goes through fileChanged(), which repaints the rows that show the same
 * file. What would be slow during a paint is prepared beforehand: drawings are looked up in the
 * constructor, previews are filled in by a timer, and read-only states are kept until
 * forgetFileState() drops them.
 */
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"

#include <QCryptographicHash>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/odoo_interface/save_form/save_form_style.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tabulo/utils_odoo_conn/inert_text.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace fs = std::filesystem;

namespace {

// Searching backwards from position 0 can match at the start alone, so a long text is not scanned
// to its end.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text begins with a quote and holds spaces, so keyErrorText() passes it on unchanged when
// compute_value() logs it.
std::string noAttribute(const char* owner, const std::string& name) {
    return std::string("'") + owner + "' object has no attribute '" + name + "'";
}

// The attributes of a document node a column may name.
Value nodeAttribute(FileModelObject& node, const std::string& name) {
    // Several fields have two spellings, with and without the leading underscore, and both give
    // the same value. A new column field that reads straight from the node has to be added to this
    // list.
    if (name == "_fileName" || name == "fileName") return node.fileName();
    if (name == "has_drawing_file" || name == "_has_drawing_file") return node.has_drawing_file();
    if (name == "_docType") return node._docType;
    if (name == "_isCutted") return node._isCutted;
    if (name == "_isLocal" || name == "isLocal") return node.isLocal();
    if (name == "_isAbstact" || name == "isAbstract") return node.isAbstract();
    if (name == "isLayout") return node.isLayout();
    if (name == "isInPws") return node.isInPws();
    if (name == "_imagePath") return node._imagePath;
    if (name == "_pdfPath") return node._pdfPath;
    if (name == "_unique_id" || name == "unique_id") return node.unique_id();
    if (name == "_activeConfiguration" || name == "activeConfiguration") return node.activeConfiguration();
    if (name == "_exclude_product_odoo") return node._exclude_product_odoo;
    if (name == "_keep_bom_odoo") return node._keep_bom_odoo;
    if (name == "renameToCode") return node.renameToCode();
    if (name == "_cadClassReferenceType" || name == "docName") return node.docName();
    if (name == "_odooPPID") return node._odooPPID();
    if (name == "_odooPTID") return node._odooPTID();
    // An unknown name must throw, not give an empty value: compute_value() turns the exception
    // into ERROR_VALUE and a log line, so a misspelt header field shows up in the form.
    throw std::out_of_range(noAttribute("FileModelObject", name));
}

// The attributes of an occurrence a column may name.
Value relationAttribute(RelationModelObject& relation, const std::string& name) {
    if (name == "configuration" || name == "_configuration") return relation.configuration();
    if (name == "_odoo_bom_ID") return relation._odoo_bom_ID;
    if (name == "_odoo_bom_line_ID") return relation._odoo_bom_line_ID;
    // Unset is a third state beside true and false: it comes out as null, which tells that nobody
    // has chosen by hand for this occurrence.
    if (name == "_exclude_bom_odoo")
        return relation._exclude_bom_odoo ? Value(*relation._exclude_bom_odoo) : Value();
    throw std::out_of_range(noAttribute("RelationModelObject", name));
}

// Puts quotes around a bare key so that it stands out in the log: an out_of_range saying EXCLUDE
// becomes 'EXCLUDE'. A message with a space, one that already starts with a quote, or another
// exception type is returned as it is.
std::string keyErrorText(const std::exception& error) {
    const std::string text = error.what();
    if (dynamic_cast<const std::out_of_range*>(&error) && !text.empty() && text.front() != '\'' &&
        text.find(' ') == std::string::npos)
        return "'" + text + "'";
    return text;
}

// A value as the text a cell or tooltip shows; none gives the empty text.
QString plainText(const Value& value) {
    // Strings are taken as they are; other types go through the text conversion. The same split is
    // made wherever a value is shown or compared as text in this code.
    if (value.is_null()) return {};
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : common::pycompat::str(value));
}

}  // namespace

std::string resource_path() {
    // Run from the source tree (this file is there), its images folder. This tree keeps the
    // packages and "images" side by side in src/, so the folder that holds the core package is
    // src itself and "images" is joined onto it: joining "src" once more would name a folder
    // that does not exist, and every icon of the save form would be empty (an obvious fault).
    // Else the packaged program's: "src" and "images" beside the executable, not normalised.
    const fs::path source(__FILE__);
    std::error_code ec;
    // Four steps up lead from the file through save_form, odoo_interface and kestro_plm_core to
    // src. With the error code passed in, a failing disk query does not throw but counts as "not
    // there", and the packaged path is used.
    if (source.is_absolute() && fs::exists(source, ec))
        return (source.parent_path().parent_path().parent_path().parent_path() / "images").lexically_normal().string();
    return (fs::path(kestrova::filesystem::executablePath()).parent_path() / "src" / "images").string();
}

// Reads the header leniently: a header that is no list gives no columns, and a missing entry part
// gives an empty text. previewColumnOf() reads the same header strictly and throws instead.
std::vector<TreeColumn> readTreeHeader(const Value& headers) {
    std::vector<TreeColumn> columns;
    if (!headers.is_array()) return columns;
    for (const auto& entry : headers) {
        TreeColumn column;
        if (entry.is_array()) {
            // The entry's own length is kept because headerData(), flags() and setData() treat a
            // column with fewer than three parts as one without a field.
            column.size = entry.size();
            auto text = [&](std::size_t i) -> std::string {
                if (i >= entry.size()) return {};
                return entry[i].is_string() ? entry[i].get<std::string>() : common::pycompat::str(entry[i]);
            };
            column.label = QString::fromStdString(text(0));
            column.kind = text(1);
            column.field = text(2);
            // Options count in an entry of exactly four parts whose last is an object; otherwise
            // the column keeps its default options.
            if (entry.size() == 4 && entry[3].is_object()) column.options = entry[3];
        }
        // An entry that is no list still adds a blank column, so that column n of the view stays
        // entry n of the header.
        columns.push_back(std::move(column));
    }
    return columns;
}

// Gives the position of the first entry whose field starts with "__preview_path", or 1 if there is
// none. With the fields "name", "code", "__preview_path" the answer is 2. Entries shorter than
// three parts are counted but not tested, so the position stays that of the view's column.
int previewColumnOf(const Value& headers) {
    if (!headers.is_array()) throw std::invalid_argument("the header is not a list");
    int position = 0;
    for (const auto& entry : headers) {
        if (!entry.is_array()) throw std::invalid_argument("a header entry has no length");
        if (entry.size() >= 3) {
            const std::string field =
                entry[2].is_string() ? entry[2].get<std::string>() : common::pycompat::str(entry[2]);
            if (startsWith(field, "__preview_path")) return position;
        }
        ++position;
    }
    return 1;
}

bool valueTruth(const Value& value) { return common::pycompat::truthy(value); }

// A code counts as missing when it is empty, blank or a lone dash: " - " is trimmed to "-" and is
// missing, while "A-1" is a code. rowStatus() rests on this for both the document and the product
// code.
bool codeMissing(const Value& code) {
    if (!valueTruth(code)) return true;
    const QString text = QString::fromStdString(code.is_string() ? code.get<std::string>()
                                                                 : common::pycompat::str(code))
                             .trimmed();
    return text.isEmpty() || text == "-";
}

// Keeps the value's type, so that the view gets numbers as numbers. Null becomes an invalid
// variant, and lists or objects are shown as text.
QVariant cellVariant(const Value& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>();
    // Whole numbers must be taken before the general number test below, which would accept them
    // too and carry them as double, losing digits beyond 2^53.
    if (value.is_number_integer()) return static_cast<qlonglong>(value.get<std::int64_t>());
    if (value.is_number()) return value.get<double>();
    return QString::fromStdString(common::pycompat::str(value));
}

// Qt's escaping leaves the single quote alone, so it is replaced here. It has to come second: done
// first, the ampersand of "&#x27;" would itself be escaped and O'Ring would show the code instead
// of the quote.
QString escapedText(const Value& value) { return plainText(value).toHtmlEscaped().replace("'", "&#x27;"); }

// ---- construction and tree shape ---------------------------------------------------------------

StrModelData::StrModelData(std::vector<RelationModelObject*> structure_, Value headers_, bool strictEdit_)
    : QAbstractItemModel(nullptr),
      strictEdit(strictEdit_),
      structure(std::move(structure_)),
      headers(std::move(headers_)),
      columns_(readTreeHeader(headers)) {
    // The columns were read from the member headers, since headers_ has already been moved from by
    // then. Members are initialised in the order of their declaration, so headers must stay
    // declared before columns_.
    icon_included = build_status_document_icon("#EDEFF2", "#1E88E5", "check");
    icon_excluded = build_status_document_icon("#EDEFF2", "#9AA0A6", "minus");
    const fs::path images(resource_path());
    auto image = [&](const char* name) {
        QIcon icon;
        icon.addFile(QString::fromStdString((images / name).string()), QSize(50, 50));
        return icon;
    };
    icon_product = image("available.png");
    icon_bom = image("linked.png");
    icon_disable = image("cloud.png");
    local_attachemnt = image("local_attachment.png");
    server_attachemnt = image("server_attachment.png");
    unavailable_attachemnt = image("unavailble_attachment.png");
    icon_configurations = QIcon(QString::fromStdString((images / "configurations.png").string()));

    // The rows of every occurrence under its parent (the shape never changes).
    std::vector<RelationModelObject*> pending;
    // The first entry of structure is the top of the tree; the rest of the tree is reached through
    // children(), not through the list.
    if (!structure.empty() && structure.front()) pending.push_back(structure.front());
    // The stack takes the place of recursion, so a deep assembly costs no call depth. The order of
    // the walk does not matter, as the row is counted afresh for the children of one parent.
    while (!pending.empty()) {
        RelationModelObject* relation = pending.back();
        pending.pop_back();
        int row = 0;
        for (const auto& child : relation->children()) {
            // Keyed by the occurrence, not by its file: a file used three times has three
            // occurrences and so three rows. The top occurrence gets no entry, as it has no parent
            // to be a row of.
            rowInParent_[child.get()] = row++;
            pending.push_back(child.get());
        }
    }
    // Whether a row has a drawing is known before the first paint: a paint never asks the CAD.
    const bool showsDrawing = std::any_of(columns_.begin(), columns_.end(), [](const TreeColumn& column) {
        return column.field == "has_drawing_file" || startsWith(column.field, "_has_drawing_file");
    });
    // Without a drawing column the lookup is skipped altogether, which spares the folder access
    // when the form opens.
    if (showsDrawing) {
        std::vector<FileModelObject*> nodes;
        nodes.reserve(structure.size());
        for (RelationModelObject* relation : structure)
            if (relation) nodes.push_back(relation->innerFileNode());
        // The parts mostly share a few folders: each folder is listed once, and only a drawing
        // name it holds is asked about.
        const kestro_plm_core::cad::OneFolderListing oneListing;
        // The listing object lives until the end of this block, so it must be created before this
        // call and does not outlast it.
        FileModelObject::cacheDrawingFiles(nodes);
    }
    // The read-only states are dropped before the reset starts, so the views ask the files again
    // when they rebuild their rows.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forgetFileState(); });

    // The previews are filled in one occurrence per tick, so the window stays responsive in
    // between. At 10 ms a tick, 300 occurrences take at least three seconds. The first tick comes
    // once the event loop runs, thus after the constructor is done.
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(10);
    _timer->setSingleShot(false);
    connect(_timer.get(), &QTimer::timeout, this, &StrModelData::populate_update_cache);
    _timer->start();
}

// Defined here, where QTimer is a complete type: the unique_ptr needs that to delete the timer.
StrModelData::~StrModelData() = default;

// The pointer is valid to read because each createIndex() call in this class stores an occurrence
// in the index. An index of another model, such as a proxy's, may hold something else, hence the
// check on the model.
RelationModelObject* StrModelData::nodeFromIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<RelationModelObject*>(index.internalPointer());
}

int StrModelData::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() > 0) return 0;  // children hang under column 0 only
    // Null has two meanings here: an invalid parent is the hidden root, which has the one top row,
    // while a valid index of another model has no rows.
    RelationModelObject* relation = nodeFromIndex(parent);
    if (!relation) return parent.isValid() ? 0 : 1;
    return static_cast<int>(relation->children().size());
}

int StrModelData::columnCount(const QModelIndex&) const { return columns(); }

bool StrModelData::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0 && columnCount(parent) > 0; }

QModelIndex StrModelData::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() > 0) return {};
    // An index of another model must be turned away here. Passed on, it would give no occurrence,
    // be taken for the hidden root, and row 0 would wrongly give the top occurrence.
    if (parent.isValid() && !nodeFromIndex(parent)) return {};
    return index(row, column, parent, nullptr);
}

// A parent occurrence passed as pointer wins over parent_index. With neither of them the request
// is for the hidden root, where row 0 alone exists.
QModelIndex StrModelData::index(int row, int column, const QModelIndex& parent_index,
                                RelationModelObject* parent) const {
    RelationModelObject* parentRelation = parent ? parent : nodeFromIndex(parent_index);
    if (row < 0 || column < 0 || column >= columns()) return {};
    RelationModelObject* child = nullptr;
    if (parentRelation) {
        const auto& children = parentRelation->children();
        // A row past the last child leaves child null, and the caller gets an invalid index
        // instead of a read beyond the list.
        if (static_cast<std::size_t>(row) < children.size()) child = children[static_cast<std::size_t>(row)].get();
    } else if (row == 0 && !structure.empty()) {
        child = structure.front();
    }
    if (!child) return {};
    return createIndex(row, column, child);
}

// The top occurrence has no parent and so gives an invalid index. Parents are given in column 0,
// which matches rowCount() and index(), where the other columns have no children.
QModelIndex StrModelData::parent(const QModelIndex& child) const {
    RelationModelObject* relation = nodeFromIndex(child);
    if (!relation) return {};
    RelationModelObject* parentRelation = relation->parent();
    if (!parentRelation) return {};
    RelationModelObject* grandparent = parentRelation->parent();
    // A parent without a parent of its own is the top occurrence, whose row is 0, so no search is
    // needed.
    if (!grandparent) return createIndex(0, 0, parentRelation);
    const int found = rowUnder(parentRelation, *grandparent);
    return createIndex(found < 0 ? 0 : found, 0, parentRelation);
}

// Views ask for rows very often, so the row remembered by the constructor is tried first. It is
// believed only if that place still holds this very occurrence; otherwise the parent's list is
// searched. A negative answer means the occurrence is not among the children.
int StrModelData::rowUnder(const RelationModelObject* relation, const RelationModelObject& parentRelation) const {
    auto known = rowInParent_.find(relation);
    const auto& siblings = parentRelation.children();
    if (known != rowInParent_.end() && static_cast<std::size_t>(known->second) < siblings.size() &&
        siblings[static_cast<std::size_t>(known->second)].get() == relation)
        return known->second;
    return parentRelation.rowOfChild(relation);
}

// The place in the flat structure list, or -1; this is not the row under the parent, which
// rowUnder() gives.
int StrModelData::rowOfChild(const RelationModelObject* child) const {
    for (std::size_t i = 0; i < structure.size(); ++i)
        if (structure[i] == child) return static_cast<int>(i);
    return -1;
}

QVariant StrModelData::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const bool inside = section >= 0 && section < columns();
    if (role == Qt::DisplayRole) return inside ? QVariant(columns_[static_cast<std::size_t>(section)].label) : QVariant();
    if (!inside) return {};
    const TreeColumn& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::ToolTipRole) {
        // A header entry with fewer than three parts names no field, so there is nothing to
        // explain.
        if (column.size < 3) return {};
        if (column.field == "_configuration") return QString("Configurations");
        if (column.field == "_save_reference") return QString("Do not update the product: it stays as Odoo has it");
        if (column.field == "_save_keep_bom") return QString("Keep the bill of materials as Odoo has it");
        if (column.field == "_keep_bom_odoo")
            return QString("Keep the bill of materials as Odoo has it when the upload updates bills of materials");
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return column.kind == "ROWNUM" ? static_cast<int>(Qt::AlignCenter)
                                       : static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// ---- cell values --------------------------------------------------------------------------------

QVariant StrModelData::data(const QModelIndex& index, int role) const {
    // Qt calls this while painting, and an exception must not travel through its event handling. A
    // failing cell is logged and stays empty, and the rest of the tree is still drawn.
    try {
        return _data(index, role);
    } catch (const std::exception& error) {
        LK_ERROR(error.what());
        return {};
    }
}

QVariant StrModelData::_data(const QModelIndex& index, int role) const {
    RelationModelObject* relation = nodeFromIndex(index);
    if (!relation) return {};
    // A column out of range throws here and ends as an empty answer in data().
    const TreeColumn& column = columns_.at(static_cast<std::size_t>(index.column()));
    if (!column.readable()) return {};
    if (column.kind == "ROWNUM") {
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
        // Rows are counted from 0 under their parent, so the first child shows 1, and the count
        // starts again under the next parent.
        if (role == Qt::DisplayRole) return index.row() + 1;
        return {};
    }
    FileModelObject* node = relation->innerFileNode();
    // The value is needed before the role is looked at, because the option colours below depend on
    // it.
    Value value = compute_value(column.kind, column.field, *relation);

    std::optional<QString> optionColor;
    // A "mandatory" option takes precedence over "bg_color". With mandatory true an empty value
    // gives the red "#FDECEA" and a filled one the green "#E8F5E9"; with mandatory false the cell
    // is green whether filled or not.
    if (column.options.contains("mandatory")) {
        optionColor = valueTruth(column.options["mandatory"]) && !valueTruth(value) ? "#FDECEA" : "#E8F5E9";
    } else if (column.options.contains("bg_color")) {
        // The attribute is read again because compute_value() gives an empty text for columns
        // drawn as icons. The field must be one that nodeAttribute() knows: its exception is not
        // caught here, so the cell would be empty for all roles.
        value = nodeAttribute(*node, column.field);
        const Value& colours = column.options["bg_color"];
        if (colours.is_object()) {
            for (const auto& [key, colour] : colours.items()) {
                // The keys of the colour map are texts, so the value is compared in its text form.
                // With {"A": "#FFFFFF"} a value of "A" gets that colour, and a value without a key
                // gets none.
                const std::string shown = value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
                if (key == shown && colour.is_string()) {
                    optionColor = QString::fromStdString(colour.get<std::string>());
                    break;
                }
            }
        }
    }

    if (role == Qt::CheckStateRole && column.field == "renameToCode") {
        // An invalid answer, unlike Unchecked, makes the view draw no check box, so a file that
        // cannot be renamed shows none.
        if (!canRename(relation)) return {};
        return node->renameToCode() ? Qt::Checked : Qt::Unchecked;
    }
    // The choice columns are answered completely in this block: a check box, a tooltip and an
    // empty text. No background is given for them, not even the status colour.
    if (std::find(CHOICE_FIELDS.begin(), CHOICE_FIELDS.end(), column.field) != CHOICE_FIELDS.end()) {
        if (role == Qt::CheckStateRole) return isChosen(relation, column.field) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole) return choiceTooltip(relation, column.field);
        if (role == Qt::DisplayRole) return QString();
        return {};
    }
    if (role == Qt::UserRole + 1 || role == Qt::UserRole + 2) return QString();
    if (role == Qt::DecorationRole) return decoration(column, *relation);
    if (role == Qt::BackgroundRole) return background(column, *relation, optionColor);
    // Centred in the row's height, as the row's icons and check boxes are: at the top they sat
    // apart from their own row's icons (asked for by issue 43).
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignVCenter | Qt::AlignLeft);
    if (role == Qt::ToolTipRole) return tooltip(column, *relation);
    // The editor opens with the same value the cell shows, in its own type.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return cellVariant(value);
    return {};
}

// Gives the raw value of a cell: "INNER" fields come from the file, "NODE" fields from the
// occurrence under its parent, and other kinds give null. Columns that show an icon or a check box
// give an empty text here. Nothing is thrown for an unreadable field: it is logged and ERROR_VALUE
// is returned.
Value StrModelData::compute_value(const std::string& kind, const std::string& field,
                                  RelationModelObject& relation) const {
    // Narrowed to the bare property name further down, so that the warning names the property and
    // not the column's prefix.
    std::string name = field;
    try {
        if (field == "_configuration" || field == "_cad_exclude") return "";
        if (field == "renameToCode" ||
            std::find(CHOICE_FIELDS.begin(), CHOICE_FIELDS.end(), field) != CHOICE_FIELDS.end())
            return "";
        FileModelObject* node = relation.innerFileNode();
        if (kind == "INNER") {
            if (startsWith(field, "__prop_component_")) {
                // 17 is the length of "__prop_component_", so "__prop_component_name" asks for
                // "name". The lengths cut off in this code (17, 16, 13 and 7) must change together
                // with their prefixes.
                name = field.substr(17);
                return node->getComponentProp(name, relation.configuration());
            }
            if (startsWith(field, "__prop_document_")) {
                name = field.substr(16);
                // Document properties are asked for without a configuration, unlike the
                // component's: they belong to the file as a whole.
                Value got = node->getDocumentProp(name, true);
                return got.is_null() ? Value("") : got;
            }
            if (startsWith(field, "__propnoconf_")) {
                model_object::PropPtr* prop = node->_cadPropsNoConf.find(field.substr(13));
                // Both a property that is not in the map and an entry holding a null pointer give
                // an empty text.
                if (!prop || !*prop) return "";
                return (*prop)->value();
            }
            if (startsWith(field, "__preview_path") || startsWith(field, "_exclude_product_odoo") ||
                field == "_keep_bom_odoo" || startsWith(field, "_has_drawing_file"))
                return "";
            // Must stay ahead of nodeAttribute(), which knows "_odooPPID" too but would answer
            // without regard to the occurrence's configuration.
            if (startsWith(field, "_odooPPID")) {
                Value id = node->odooProductId(relation.configuration());
                return valueTruth(id) ? id : Value("");
            }
            return nodeAttribute(*node, field);
        }
        if (kind == "NODE") {
            // The top occurrence hangs under no parent, so values that describe a place in a
            // parent are empty for it, not an error.
            if (!relation.parent()) return "";
            if (startsWith(field, "_exclude_bom_odoo") || startsWith(field, "_odoo_bom_line_ID")) return "";
            if (startsWith(field, "__prop_")) {
                // An occurrence without this property is an ordinary case. Caught here, it gives
                // an empty cell; left to the outer handler, it would show ERROR_VALUE and log a
                // warning for the cell.
                try {
                    return relation.getOdooProp(field.substr(7));
                } catch (const std::out_of_range&) {
                    return "";
                }
            }
            return relationAttribute(relation, field);
        }
        return Value();
    } catch (const std::exception& error) {
        LK_WARNING("Field " + name + " not found Err: " + keyErrorText(error));
        return ERROR_VALUE;
    }
}

QVariant StrModelData::decoration(const TreeColumn& column, RelationModelObject& relation) const {
    const std::string& field = column.field;
    FileModelObject* node = relation.innerFileNode();
    if (startsWith(field, "__preview_path")) {
        // Only the cache is read, so a paint never loads an image. Until populate_update_cache()
        // has come to this row, the cell gets an empty icon.
        auto cached = _cache_images.find(node->_imagePath);
        return cached == _cache_images.end() ? QIcon() : cached->second;
    }
    if (startsWith(field, "_exclude_product_odoo")) return node->_exclude_product_odoo ? icon_excluded : icon_included;
    if (startsWith(field, "_exclude_bom_odoo")) return relation.bomLineExcluded() ? icon_excluded : icon_included;
    if (field == "_keep_bom_odoo") {
        // An occurrence without children has no bill of materials to keep, so no icon is shown.
        if (relation.children().empty()) return {};
        return node->_keep_bom_odoo ? icon_excluded : icon_included;
    }
    if (startsWith(field, "_odoo_bom_line_ID")) return valueTruth(relation._odoo_bom_line_ID) ? icon_bom : icon_disable;
    if (startsWith(field, "_odooPPID"))
        return valueTruth(node->odooProductId(relation.configuration())) ? icon_product : icon_disable;
    if (field == "_configuration") {
        // A single configuration leaves nothing to choose between; configurationTooltip() uses the
        // same limit of two.
        if (node->availableConfiguration().size() > 1) return icon_configurations;
        return {};
    }
    if (field == "_cad_exclude") {
        const auto excluded = cadExcluded(&relation);
        if (!excluded) return {};
        return *excluded ? icon_excluded : icon_included;
    }
    if (startsWith(field, "_has_drawing_file")) {
        // The server icon needs both a drawing and a product id for this configuration. A drawing
        // without an id gives the local icon, and without a drawing the icon is "unavailable"
        // whether there is an id or not.
        const bool drawing = node->has_drawing_file();
        const bool inErp = valueTruth(node->odooProductId(relation.configuration()));
        if (drawing && inErp) return server_attachemnt;
        if (drawing) return local_attachemnt;
        return unavailable_attachemnt;
    }
    return {};
}

QVariant StrModelData::background(const TreeColumn& column, RelationModelObject& relation,
                                  const std::optional<QString>& optionColor) const {
    // The first colour that applies wins: the row status in strict mode, then the column's option,
    // then a changed value, then a difference between CAD and ERP. A missing code is thus not
    // hidden by a weaker hint.
    if (strictEdit) {
        if (auto status = _statusColor(relation, column.field)) return QColor(*status);
    }
    if (optionColor) return QColor(*optionColor);
    // cellChange() also answers for unchanged cells, so the flag inside the answer has to be
    // tested, not just its presence.
    if (auto change = cellChange(&relation, column.field); change && std::get<0>(*change)) return QColor(COLOR_CHANGED);
    if (column.kind == "INNER" && startsWith(column.field, "__prop_component_")) {
        const auto diff = relation.innerFileNode()->getDiffProp(column.field.substr(17), relation.configuration());
        if (diff.second) return QColor("#E8F5E9");
    }
    return {};
}

QString StrModelData::tooltip(const TreeColumn& column, RelationModelObject& relation) const {
    const std::string& field = column.field;
    FileModelObject* node = relation.innerFileNode();
    if (field == "_configuration") return configurationTooltip(relation);
    if (field == "_cad_exclude") {
        const auto excluded = cadExcluded(&relation);
        if (!excluded) return {};
        return *excluded ? "Excluded from the bill of materials in the CAD" : "In the bill of materials";
    }
    if (startsWith(field, "_exclude_bom_odoo")) {
        if (!relation.parent()) return {};
        const QString state = relation.bomLineExcluded() ? "Out of the bill of materials" : "In the bill of materials";
        // An unset choice means the CAD decides, while a set one was made by hand, even if both
        // lead to the same state.
        return relation._exclude_bom_odoo ? QString("%1, set by hand").arg(state) : QString("%1, as the CAD says").arg(state);
    }
    if (field == "_keep_bom_odoo") {
        if (relation.children().empty()) return {};
        return node->_keep_bom_odoo ? "Kept as Odoo has it, when the upload updates bills of materials"
                                    : "Updated when the upload updates bills of materials";
    }
    // Asked before the change below, in the same order as background(), so the tooltip explains
    // the colour that is seen.
    if (strictEdit) {
        if (auto status = _statusTooltip(relation, field); status && !status->isEmpty()) return *status;
    }
    if (auto change = cellChange(&relation, field); change && std::get<0>(*change)) {
        // The values as their own characters: escaped only when Qt would take the line for
        // markup. Escaped always, a value such as "M6 & M8" showed as "M6 &amp; M8", since the
        // line then reads as plain text.
        const QString line = QString("CAD: %1 \u2192 %2").arg(plainText(std::get<1>(*change)), plainText(std::get<2>(*change)));
        return tabulo::utils_odoo_conn::literalMarkup(line);
    }
    if (column.kind == "INNER" && startsWith(field, "__preview_path")) return previewTooltip(relation);
    if (column.kind == "INNER" && startsWith(field, "__prop_component_")) {
        // The node's message, with the CAD and ERP values escaped for the rich-text tooltip.
        const std::string erpField = field.substr(17);
        const auto diff = node->getDiffProp(erpField, relation.configuration());
        // Without a difference the node's own message is shown as it is; the rich text below is
        // built just for a real difference.
        if (!diff.second) return QString::fromStdString(diff.first);
        const Value mine = node->getComponentProp(erpField, relation.configuration());
        // The cached ERP value for the same configuration, so that both sides of the comparison
        // speak of the same variant.
        const Value theirs = node->getComponentCacheProp(erpField, relation.configuration()).value();
        return "<b>Cad Prop: " + escapedText(mine) + " != Odoo Chached: " + escapedText(theirs) + "</b>";
    }
    return {};
}

// ---- edit rules and choices ---------------------------------------------------------------------

Qt::ItemFlags StrModelData::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractItemModel::flags(index);
    if (index.column() >= columns()) return base;
    const TreeColumn& column = columns_[static_cast<std::size_t>(index.column())];
    // Such a column has no field, so neither a check box nor an edit can be tied to it.
    if (column.size < 3) return base;
    RelationModelObject* relation = nodeFromIndex(index);
    // The same rule decides in data() whether the box is drawn and in setData() whether it is
    // obeyed. The three must agree, or a box would show that does nothing.
    if (column.field == "renameToCode") return canRename(relation) ? base | Qt::ItemIsUserCheckable : base;
    if (std::find(CHOICE_FIELDS.begin(), CHOICE_FIELDS.end(), column.field) != CHOICE_FIELDS.end())
        return canChoose(relation, column.field) ? base | Qt::ItemIsUserCheckable : base;
    // Strict mode judges the cell by its field and file. Without it, the column's label decides,
    // in the block below.
    if (strictEdit) return isCellEditable(relation, column.field) ? base | Qt::ItemIsEditable : base;
    // The name and code columns, whatever the row. Kept read-only where what is typed cannot be
    // written into the file: a file read-only on disk, or a property the mapping keeps read-only
    // in the CAD, cannot take the typed value: the Upload writes the form's values into the CAD
    // files first, so the ERP would get a name the file never has, and the next read would show
    // them differ.
    if (!startsWith(column.field, "__prop_document_") && (column.label == "P.Name" || column.label == "P.Code")) {
        const auto mapped = cellField(column.field);
        if (mapped && relation && cannotTakeTypedValue(relation->innerFileNode(), mapped->first, mapped->second))
            return base;
        return base | Qt::ItemIsEditable;
    }
    return base;
}

// The mapping is asked first, and the file's state second and from the memory in nodeReadOnly(),
// so the disk is not asked again on each call.
bool StrModelData::cannotTakeTypedValue(FileModelObject* node, const std::string& part,
                                        const std::string& erpField) const {
    return node->isCadPropReadOnly(part, erpField) || nodeReadOnly(node);
}

// Splits a column field into the part and the ERP field: "__prop_component_name" gives "product"
// and "name", "__prop_document_name" gives "document" and "name". Other fields give nothing, which
// callers read as "not a property cell".
std::optional<std::pair<std::string, std::string>> StrModelData::cellField(const std::string& field) {
    if (startsWith(field, "__prop_component_")) return std::make_pair(std::string("product"), field.substr(17));
    if (startsWith(field, "__prop_document_")) return std::make_pair(std::string("document"), field.substr(16));
    return std::nullopt;
}

bool StrModelData::isCellEditable(RelationModelObject* relation, const std::string& field) const {
    const auto mapped = cellField(field);
    if (!mapped || !relation) return false;
    FileModelObject* node = relation->innerFileNode();
    const auto& [part, erpField] = *mapped;
    if (cannotTakeTypedValue(node, part, erpField)) return false;
    // Document values need a file of their own to be written to, which excludes local and abstract
    // nodes. Product values are still allowed for those.
    if (part == "document") return !node->isLocal() && !node->isAbstract();
    // A layout does not take a product code, matching rowStatus(), which does not miss one there.
    // Its other product fields can be edited.
    return !(node->isLayout() && erpField == cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code());
}

// Gives whether the value was changed, then the CAD value and the new value, in the order the
// tooltip shows them. Nothing is returned for a column that is not a property.
std::optional<std::tuple<bool, Value, Value>> StrModelData::cellChange(RelationModelObject* relation,
                                                                       const std::string& field) const {
    const auto mapped = cellField(field);
    if (!mapped || !relation) return std::nullopt;
    // Product values differ by configuration, document values do not, so the latter are asked for
    // with an empty configuration name.
    const std::string configuration = mapped->first == "product" ? relation->configuration() : std::string();
    return relation->innerFileNode()->cadPropChange(mapped->first, mapped->second, configuration);
}

// Three answers: nothing for the top occurrence, which is in no bill of materials; otherwise
// whether the CAD excludes it. An occurrence without the "EXCLUDE" property counts as included.
std::optional<bool> StrModelData::cadExcluded(const RelationModelObject* relation) {
    if (!relation || !relation->parent()) return std::nullopt;
    try {
        return valueTruth(relation->getOdooProp("EXCLUDE"));
    } catch (const std::out_of_range&) {
        return false;
    }
}

bool StrModelData::canRename(RelationModelObject* relation) const {
    if (!relation) return false;
    const FileModelObject* node = relation->innerFileNode();
    // The remembered read-only state comes last, so a node that fails an earlier test does not
    // cause a file access.
    return !node->fileName().empty() && !node->isLocal() && !node->isAbstract() && !node->_isCutted &&
           !nodeReadOnly(node);
}

bool StrModelData::isChosen(RelationModelObject* relation, const std::string& field) const {
    const FileModelObject* node = relation->innerFileNode();
    if (field == "_save_reference") return node->isReference(relation->configuration());
    // Any field but "_save_reference" is taken as the keep-bom choice, here and in setChoice(). A
    // third entry in CHOICE_FIELDS needs its own branch in both, and in choiceTooltip().
    return node->keepsBom(relation->configuration());
}

bool StrModelData::canChoose(RelationModelObject* relation, const std::string& field) const {
    if (!relation) return false;
    const FileModelObject* node = relation->innerFileNode();
    if (node->isAbstract() || node->isLayout()) return false;
    if (field != "_save_keep_bom") return true;
    // Keeping the bill of materials is a choice where there are children and the product is to be
    // updated. For a reference the upload leaves the product alone, so the box is locked.
    return !relation->children().empty() && !node->isReference(relation->configuration());
}

// Returns false and changes nothing where canChoose() forbids the choice, so a caller need not ask
// first. The choice is stored on the file for one configuration.
bool StrModelData::setChoice(RelationModelObject* relation, const std::string& field, bool flag) {
    if (!canChoose(relation, field)) return false;
    FileModelObject* node = relation->innerFileNode();
    if (field == "_save_reference")
        node->setReference(flag, relation->configuration());
    else
        node->setKeepBom(flag, relation->configuration());
    // Repaints the other occurrences of the file too, as they show the same choice.
    fileChanged(node);
    return true;
}

QString StrModelData::choiceTooltip(RelationModelObject* relation, const std::string& field) const {
    const bool chosen = isChosen(relation, field);
    if (field == "_save_reference")
        return chosen ? "Not updated: the product, its document and its file stay as Odoo has them, and it stays in "
                        "its parent's bill of materials"
                      : "Updated by the upload";
    if (relation->children().empty()) return {};
    // A chosen box on a reference is locked, and this text names the reason, so it has to come
    // before the general one.
    if (chosen && relation->innerFileNode()->isReference(relation->configuration()))
        return "Kept as Odoo has it: the product is not updated";
    return chosen ? "The bill of materials stays as Odoo has it" : "The upload writes the bill of materials";
}

bool StrModelData::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.isValid() && role == Qt::CheckStateRole) {
        RelationModelObject* relation = nodeFromIndex(index);
        if (!relation || index.column() >= columns()) return false;
        const std::string& field = columns_[static_cast<std::size_t>(index.column())].field;
        // Checked is 2 in Qt, so both 0 and a partial check of 1 count as not checked.
        const bool checked = value.toInt() == Qt::Checked;
        if (field == "renameToCode" && canRename(relation)) {
            relation->innerFileNode()->setRenameToCode(checked);
            fileChanged(relation->innerFileNode());
            return true;
        }
        if (std::find(CHOICE_FIELDS.begin(), CHOICE_FIELDS.end(), field) != CHOICE_FIELDS.end())
            return setChoice(relation, field, checked);
        return false;
    }
    if (role != Qt::EditRole || !index.isValid()) return false;
    RelationModelObject* relation = nodeFromIndex(index);
    if (!relation || index.column() >= columns()) return false;
    const TreeColumn& column = columns_[static_cast<std::size_t>(index.column())];
    // Only "INNER" columns belong to the file; values of the occurrence cannot be typed in.
    if (column.size < 3 || column.kind != "INNER") return false;
    FileModelObject* node = relation->innerFileNode();
    // What is typed is stored as text, whatever the type before: 12 typed into a number cell
    // becomes "12".
    const Value typed = value.toString().toStdString();
    if (startsWith(column.field, "__prop_component_")) {
        // Document values are the first argument and product values the second, so an empty object
        // goes first. Typing "Bolt" into "__prop_component_name" passes {"name": "Bolt"} for the
        // occurrence's configuration.
        node->setOdooProps(Value::object(), Value{{column.field.substr(17), typed}}, relation->configuration());
        fileChanged(node);
        return true;
    }
    if (startsWith(column.field, "__prop_document_")) {
        const std::string erpField = column.field.substr(16);
        node->setOdooProps(Value{{erpField, typed}});
        // In strict mode a new document code also ticks the rename for a file that isInPws()
        // accepts. It must be set before fileChanged(), so that the repaint already shows the
        // tick.
        if (strictEdit && node->isInPws() && erpField == cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code())
            node->setRenameToCode(true);
        fileChanged(node);
        return true;
    }
    return false;
}

// ---- row status ---------------------------------------------------------------------------------

std::optional<std::string> StrModelData::rowStatus(RelationModelObject& relation) const {
    // Gives nothing for nodes that are not judged, then "document" or "product" for the first code
    // missing, else "ok". The document code is tested first: with both missing the answer is
    // "document", and the product code is reported once the first is filled in.
    FileModelObject* node = relation.innerFileNode();
    if (node->isLocal() || node->isAbstract() || node->_isCutted || node->fileName().empty()) return std::nullopt;
    if (codeMissing(node->getDocCode())) return "document";
    const std::string code = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    if (!codeMissing(node->getComponentProp(code, relation.configuration(), true))) return "ok";
    // A layout is complete without a product code.
    return node->isLayout() ? "ok" : "product";
}

std::optional<QString> StrModelData::_statusColor(RelationModelObject& relation, const std::string& field) const {
    const std::optional<std::string> status = rowStatus(relation);
    // With "SKIP" a file without a document code is left out of the save, so its code cell alone
    // is coloured, in COLOR_MISSING. Otherwise the save waits for the code: that cell gets
    // COLOR_MISSING_MANDATORY and the other cells of the row that ask for a background get
    // COLOR_MISSING_ROW.
    const bool skip = cad::GLOBAL_CONFIGURATION().filesNoDocName == "SKIP";
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    if (status == "document") {
        if (field == "__prop_document_" + tpl->odoo_document_code()) return skip ? COLOR_MISSING : COLOR_MISSING_MANDATORY;
        if (!skip) return COLOR_MISSING_ROW;
        return std::nullopt;
    }
    if (status == "product" && field == "__prop_component_" + tpl->odoo_product_code()) return COLOR_MISSING;
    return std::nullopt;
}

std::optional<QString> StrModelData::_statusTooltip(RelationModelObject& relation, const std::string& field) const {
    const std::optional<std::string> status = rowStatus(relation);
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    // An empty status compares unequal to both words, so nodes that are not judged fall through to
    // no tooltip.
    if (status == "document" && field == "__prop_document_" + tpl->odoo_document_code())
        return cad::GLOBAL_CONFIGURATION().filesNoDocName == "SKIP"
                   ? "No document code: the file is left out of the save"
                   : "No document code: the save waits for one";
    if (status == "product" && field == "__prop_component_" + tpl->odoo_product_code())
        return QString("No product code");
    return std::nullopt;
}

// Finds the occurrences of one file by walking the whole tree from the top, so its cost grows with
// the assembly and not with the number of hits.
std::vector<RelationModelObject*> StrModelData::relationsOf(const FileModelObject* innerFileNode) const {
    std::vector<RelationModelObject*> found;
    if (structure.empty() || !structure.front()) return found;
    std::vector<RelationModelObject*> pending{structure.front()};
    while (!pending.empty()) {
        RelationModelObject* relation = pending.back();
        pending.pop_back();
        if (relation->innerFileNode() == innerFileNode) found.push_back(relation);
        const auto& children = relation->children();
        // Pushed in reverse, because the stack gives back the last one first: children A and B are
        // pushed as B, A and visited as A, B. The result thus follows the order of the rows.
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->get());
    }
    return found;
}

void StrModelData::fileChanged(const FileModelObject* innerFileNode) {
    // Must come before the signal: views ask for flags and data again in answer to it, and would
    // otherwise get the remembered read-only state.
    forgetFileState(innerFileNode);
    const int last = columnCount() - 1;
    if (last < 0) return;  // no columns: nothing to repaint
    // The whole row is announced, as one value can change the colour, tooltip or check box of
    // other columns. A row whose index cannot be built is passed over.
    for (RelationModelObject* relation : relationsOf(innerFileNode)) {
        const auto first = indexForNode(relation, 0);
        const auto end = indexForNode(relation, last);
        if (first && end) Q_EMIT dataChanged(*first, *end);
    }
}

QString StrModelData::configurationTooltip(RelationModelObject& relation) const {
    FileModelObject* node = relation.innerFileNode();
    const std::vector<std::string> configurations = node->availableConfiguration();
    if (configurations.size() < 2) return {};
    const std::string code = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    QStringList lines;
    for (const std::string& configuration : configurations) {
        const Value value = node->getComponentProp(code, configuration, true);
        // Names and codes are escaped because the lines are joined with markup. Two configurations
        // give, for example, "<b>Default: P-1</b><br>Long: P-2" with the occurrence's own in bold.
        QString line = QString("%1: %2").arg(escapedText(configuration), escapedText(value));
        if (configuration == relation.configuration()) line = QString("<b>%1</b>").arg(line);
        lines << line;
    }
    return lines.join("<br>");
}

// Remembers the answer by file, since flags() and data() ask for it repeatedly and it would
// otherwise be fetched anew. A change on disk is thus noticed after forgetFileState(), not at
// once.
bool StrModelData::nodeReadOnly(const FileModelObject* node) const {
    auto known = readOnly_.find(node);
    if (known != readOnly_.end()) return known->second;
    const bool readOnly = node->isReadOnly();
    readOnly_.emplace(node, readOnly);
    return readOnly;
}

// A null node means all files, which the model reset uses; a given node drops just its own entry.
void StrModelData::forgetFileState(const FileModelObject* node) {
    if (node)
        readOnly_.erase(node);
    else
        readOnly_.clear();
}

// ---- previews -----------------------------------------------------------------------------------

int StrModelData::previewColumn() const { return previewColumnOf(headers); }

// Builds an index straight from an occurrence, without going down from the top. The column is not
// checked against the header, so the caller has to see to its range.
std::optional<QModelIndex> StrModelData::indexForNode(RelationModelObject* relation, int column) const {
    try {
        RelationModelObject* parentRelation = relation->parent();
        int row = 0;
        if (parentRelation) {
            row = rowUnder(relation, *parentRelation);
            // Caught just below: the caller gets no index and the log gets a warning, so one stray
            // occurrence does not stop a repaint loop.
            if (row < 0) throw std::invalid_argument("the occurrence is not among its parent's children");
        }
        return createIndex(row, column, relation);
    } catch (const std::exception& error) {
        LK_WARNING("Cannot build the index for " + common::pycompat::repr(relation->repr()) + ": " +
                   common::pycompat::repr(std::string(error.what())));
        return std::nullopt;
    }
}

// The digest is taken over the full path, so two files called bracket in different folders get
// different targets although their names are equal. The same path gives the same name again.
// Twelve hex digits, 48 bits, keep the name short.
std::string StrModelData::previewTarget(const FileModelObject& node) {
    const fs::path file(node.fileName());
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(node.fileName()), QCryptographicHash::Sha1).toHex().left(12);
    return (kestrova::filesystem::privateTempFolder() / (file.filename().string() + "_" + digest.toStdString())).string();
}

void StrModelData::populate_update_cache() {
    // The tick after the last entry stops the timer, so an empty structure stops it at the first
    // tick.
    if (_iter >= structure.size()) {
        _timer->stop();
        return;
    }
    // The position moves on before the work is done, so an entry that fails is not tried again at
    // the next tick.
    RelationModelObject* relation = structure[_iter++];
    FileModelObject* node = relation->innerFileNode();
    try {
        // Has its own handler, so that after a failed extraction the step below still runs with
        // the image path the node has.
        if (!node->isLocal() && !node->isAbstract()) node->extractImage(previewTarget(*node));
    } catch (const std::exception& error) {
        LK_WARNING(error.what());
    }
    try {
        QIcon icon;
        icon.addFile(QString::fromStdString(node->_imagePath));
        // Stored before the signal below, because the view answers it by asking decoration(),
        // which looks up this same path.
        _cache_images[node->_imagePath] = icon;
        const auto index = indexForNode(relation, previewColumn());
        // Just the icon is announced, so the texts and colours of the row need not be fetched
        // again. The column is checked because previewColumnOf() falls back to 1 even when the
        // header is shorter.
        if (index && index->isValid() && index->column() < columns()) Q_EMIT dataChanged(*index, *index, {Qt::DecorationRole});
    } catch (const std::exception& error) {
        LK_WARNING(error.what());
    }
}

// True from construction until the tick that finds no entry left, thus one tick beyond the last
// preview.
bool StrModelData::previewFillRunning() const { return _timer && _timer->isActive(); }

QString StrModelData::previewTooltip(RelationModelObject& relation) const {
    const std::string& path = relation.innerFileNode()->_imagePath;
    std::error_code ignored;
    // Checked at the moment of hovering, as the image may have gone since it was made; a failed
    // query counts as gone and gives no tooltip.
    if (path.empty() || !fs::exists(path, ignored)) return {};
    // The path escaped for the attribute: a file name holding a quote or an ampersand (both
    // allowed on Windows) ended the attribute early, and the tooltip showed a broken image.
    QString source = QString::fromStdString(path).replace('\\', '/').toHtmlEscaped();
    return QString("<img src=\"%1\" width=\"%2\">").arg(source).arg(PREVIEW_TOOLTIP_WIDTH);
}

}  // namespace kestro_plm_core::odoo_interface
