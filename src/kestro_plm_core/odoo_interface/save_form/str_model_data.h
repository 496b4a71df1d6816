#pragma once
// The save tree's item model: one row per occurrence of the structure about to be saved, one
// column per entry of the main tree header. Every cell is worked out from the live occurrences
// and document nodes at each request; nothing is copied but the preview icons, which a timer
// fills in the background one document per tick.
//
// The main tree header is a list (common::Value array) of column entries, each a list read by
// position: label, kind ("INNER": the row's document node; "NODE": the occurrence; "ROWNUM":
// the row number), field name, and optionally a map of column options ("mandatory": boolean;
// "bg_color": value → colour). An entry of another length gives an empty column.
#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value.h"

class QTimer;

namespace kestro_plm_core::model_object {
class FileModelObject;
class RelationModelObject;
}  // namespace kestro_plm_core::model_object

namespace kestro_plm_core::odoo_interface {

using RelationModelObject = model_object::RelationModelObject;
using FileModelObject = model_object::FileModelObject;

// The full path of the folder of the save tree's image files.
std::string resource_path();

// One entry of the main tree header, as read once by the model.
struct TreeColumn {
    std::size_t size = 0;  // number of elements of the entry
    QString label;
    std::string kind;   // objApplyTo
    std::string field;  // field_name
    common::Value options = common::Value::object();
    bool readable() const { return size == 3 || size == 4; }
};
std::vector<TreeColumn> readTreeHeader(const common::Value& headers);

// The preview column of a header: the first entry of at least three items whose field name
// begins with "__preview_path", else 1.
int previewColumnOf(const common::Value& headers);

class StrModelData : public QAbstractItemModel {
    Q_OBJECT
public:
    // `structure`: the structure's flat relation list, the root first (never empty for a
    // form); `headers`: the main tree header.
    explicit StrModelData(std::vector<RelationModelObject*> structure,
                          common::Value headers = common::Value::array(), bool strictEdit = false);
    ~StrModelData() override;

    // Colours and constants, replaceable by a subclass.
    QString COLOR_CHANGED = "#FFF59D";
    QString COLOR_MISSING_MANDATORY = "#EF5350";
    QString COLOR_MISSING = "#FFCC80";
    QString COLOR_MISSING_ROW = "#FDECEA";
    std::vector<std::string> CHOICE_FIELDS{"_save_reference", "_save_keep_bom"};
    int PREVIEW_TOOLTIP_WIDTH = 200;
    // The error value of a cell that cannot be computed.
    static constexpr const char* ERROR_VALUE = "@@@-Err-@@@";

    const bool strictEdit;
    const std::vector<RelationModelObject*> structure;
    const common::Value headers;
    const std::vector<TreeColumn>& treeColumns() const { return columns_; }

    QIcon icon_included, icon_excluded, icon_product, icon_bom, icon_disable;
    QIcon local_attachemnt, server_attachemnt, unavailable_attachemnt, icon_configurations;

    // ---- tree shape
    RelationModelObject* nodeFromIndex(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    int columns() const { return static_cast<int>(columns_.size()); }
    // A row has children when it has rows under it and the model has columns: the view draws
    // an expander only then, so a model without a header shows no tree at all.
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    // The index of the row-th child of `parent` when that relation is given, else of the
    // relation `parent_index` carries (none: the invisible root, whose one row is the root
    // relation). A row the parent has not gives the invalid index, not a valid index that
    // carries no relation: Qt's views would take that for a real row. Either way the answer
    // has no values and no parent.
    QModelIndex index(int row, int column, const QModelIndex& parent_index, RelationModelObject* parent) const;
    QModelIndex parent(const QModelIndex& child) const override;
    using QAbstractItemModel::parent;
    int rowOfChild(const RelationModelObject* child) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // ---- cell values
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    virtual QVariant _data(const QModelIndex& index, int role = Qt::DisplayRole) const;
    virtual common::Value compute_value(const std::string& kind, const std::string& field,
                                        RelationModelObject& relation) const;

    // ---- edit rules and choices
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // ("product" or "document", ERP field), or none for a field that is not mapped.
    static std::optional<std::pair<std::string, std::string>> cellField(const std::string& field);
    virtual bool isCellEditable(RelationModelObject* relation, const std::string& field) const;
    // (changed, value read, value now) of a mapped cell against the CAD; none when unmapped.
    std::optional<std::tuple<bool, common::Value, common::Value>> cellChange(RelationModelObject* relation,
                                                                             const std::string& field) const;
    static std::optional<bool> cadExcluded(const RelationModelObject* relation);
    bool canRename(RelationModelObject* relation) const;
    bool isChosen(RelationModelObject* relation, const std::string& field) const;
    bool canChoose(RelationModelObject* relation, const std::string& field) const;
    bool setChoice(RelationModelObject* relation, const std::string& field, bool flag);
    QString choiceTooltip(RelationModelObject* relation, const std::string& field) const;

    // ---- row status
    // What a save still lacks of the row: "document" (its document code), "product" (the
    // product code of its configuration, a layout's excepted), "ok"; none for a node with no
    // file of its own (local, abstract, a cut-list item, no file name).
    std::optional<std::string> rowStatus(RelationModelObject& relation) const;
    std::optional<QString> _statusColor(RelationModelObject& relation, const std::string& field) const;
    std::optional<QString> _statusTooltip(RelationModelObject& relation, const std::string& field) const;
    std::vector<RelationModelObject*> relationsOf(const FileModelObject* innerFileNode) const;
    // Repaints every row that shows the node.
    void fileChanged(const FileModelObject* innerFileNode);
    QString configurationTooltip(RelationModelObject& relation) const;

    // ---- previews
    int previewColumn() const;
    // The index of the relation's row in that column; none when its place cannot be found.
    std::optional<QModelIndex> indexForNode(RelationModelObject* relation, int column) const;
    // One tick of the preview fill.
    void populate_update_cache();
    QString previewTooltip(RelationModelObject& relation) const;
    bool previewFillRunning() const;
    // Where a document's preview is written: a name made from the file's full path, so two
    // files of the same base name in different folders keep their own previews.
    static std::string previewTarget(const FileModelObject& node);

protected:
    // Whether the node's file is read-only on disk, asked once per node until the node is
    // changed or the model is reset (a repaint does not touch the file system).
    bool nodeReadOnly(const FileModelObject* node) const;
    // The mapping keeps that property read-only in the CAD, or the file is read-only on disk.
    bool cannotTakeTypedValue(FileModelObject* node, const std::string& part, const std::string& erpField) const;

private:
    QVariant decoration(const TreeColumn& column, RelationModelObject& relation) const;
    QVariant background(const TreeColumn& column, RelationModelObject& relation,
                        const std::optional<QString>& optionColor) const;
    QString tooltip(const TreeColumn& column, RelationModelObject& relation) const;
    void forgetFileState(const FileModelObject* node = nullptr);
    // The occurrence's row among its parent's children (the known row checked first); -1 when
    // it is not among them.
    int rowUnder(const RelationModelObject* relation, const RelationModelObject& parentRelation) const;

    std::vector<TreeColumn> columns_;
    // Each occurrence's row under its parent, checked before it is trusted (parent() in
    // constant time; the tree's shape never changes).
    std::unordered_map<const RelationModelObject*, int> rowInParent_;
    mutable std::unordered_map<const FileModelObject*, bool> readOnly_;

public:
    // The preview cache (image path → icon), the fill's position in `structure` and its timer.
    std::unordered_map<std::string, QIcon> _cache_images;
    std::size_t _iter = 0;
    std::unique_ptr<QTimer> _timer;
};

// Whether a code counts as missing: no value, or a text that is empty or "-" once trimmed.
bool codeMissing(const common::Value& code);
// The text a Value shows in a cell (none for null).
QVariant cellVariant(const common::Value& value);
// Python's truth of a value.
bool valueTruth(const common::Value& value);
// Text and HTML-escaped (& < > " ').
QString escapedText(const common::Value& value);

}  // namespace kestro_plm_core::odoo_interface
