/*
 * Turns a server's nested answer into a tree of nodes, serves it to Qt as an item model and shows
 * it through a filtering proxy. load() checks the answer, addRows() builds the nodes, and each
 * model index carries a raw pointer to its node. The view works with the proxy's indexes, so a
 * selection is mapped back to the source model before its nodes are read. Node pointers last only
 * until their row is removed or a new load replaces the model.
 */
#include "tabulo/views/tree_tree_obj.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>
#include <stdexcept>

#include "common/pycompat.h"
#include "kestrova/ui/selection_colours.h"
#include "tabulo/rpc/bounded_json.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/value_depth.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/views/parser/arch.h"

namespace tabulo::views {

namespace k = utils_odoo_conn::constants;
using common::Value;

// The "id" entry is taken out of the attributes, so a column keyed "id" finds nothing in data():
// {"id": 7, "name": "Bolt"} leaves id 7 and attributes {"name": "Bolt"}. Without that entry id
// stays null.
NodeComputed::NodeComputed(Value attrs, NodeComputed* parentNode) : attributes(std::move(attrs)) {
    if (attributes.is_object() && attributes.contains("id")) {
        id = attributes["id"];
        attributes.erase("id");
    }
    setParent(parentNode);
}

void NodeComputed::setParent(NodeComputed* parentNode) {
    if (!parentNode) {
        parent = nullptr;
        return;
    }
    std::unique_ptr<NodeComputed> self;
    if (parent) {
        const int row = parent->rowOfChild(this);
        if (row >= 0) {
            // The owning pointer is emptied before its slot is erased; erasing it full would
            // delete this node in the middle of its own method.
            self.reset(parent->children[static_cast<size_t>(row)].release());
            parent->children.erase(parent->children.begin() + row);
            for (size_t i = static_cast<size_t>(row); i < parent->children.size(); ++i)
                parent->children[i]->rowInParent = static_cast<int>(i);
        }
    }
    parentNode->appendChild(self ? std::move(self) : std::unique_ptr<NodeComputed>(this));
}

void NodeComputed::appendChild(std::unique_ptr<NodeComputed> child) {
    child->parent = this;
    child->rowInParent = size();
    children.push_back(std::move(child));
}

NodeComputed* NodeComputed::childAtRow(int row) const {
    return row >= 0 && row < size() ? children[static_cast<size_t>(row)].get() : nullptr;
}

// The stored row counts only when its slot really holds the child; otherwise the slots are
// searched one by one. A node not held here gives -1.
int NodeComputed::rowOfChild(const NodeComputed* child) const {
    if (child && child->parent == this && child->rowInParent >= 0 && child->rowInParent < size() &&
        children[static_cast<size_t>(child->rowInParent)].get() == child)
        return child->rowInParent;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) return static_cast<int>(i);
    return -1;
}

// Erasing the slot deletes the node with everything below it, and later siblings are renumbered:
// of rows 0 to 3, removing 1 makes the old 2 and 3 the new 1 and 2.
bool NodeComputed::removeChild(int row) {
    if (row < 0 || row >= size()) return false;
    children.erase(children.begin() + row);
    for (size_t i = static_cast<size_t>(row); i < children.size(); ++i) children[i]->rowInParent = static_cast<int>(i);
    return true;
}

QIcon createRedFolderIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#b91c1c"), 2.0));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(6, 25);
    path.lineTo(26, 25);
    path.lineTo(26, 11);
    path.lineTo(16, 11);
    path.lineTo(13, 8);
    path.lineTo(6, 8);
    path.closeSubpath();
    painter.drawPath(path);
    painter.end();
    return QIcon(pixmap);
}

namespace {

// What counts as no structure at all. A 0 or true is not among these and goes on to the shape
// check in load(), which throws.
bool emptyAnswer(const Value& v) {
    return v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_array() && v.empty()) ||
           (v.is_object() && v.empty()) || (v.is_string() && v.get<std::string>().empty());
}

// Calls itself for the children of each row: [[{"name": "A"}, [[{"name": "B"}, []]]]] puts A under
// the given node and B under A. The depth starts at 0 for the top rows and bounds the recursion. A
// malformed row throws with earlier rows already attached, so load() builds under a root it can
// discard.
void addRows(NodeComputed* under, const Value& rows, int depth) {
    if (!rows.is_array()) throw std::invalid_argument("the children of a row are not a list");
    if (depth >= rpc::kMaxValueDepth)
        throw std::invalid_argument("the structure nests rows deeper than " + std::to_string(rpc::kMaxValueDepth) +
                                    " levels");
    for (const auto& row : rows) {
        if (!row.is_array() || row.size() != 2) throw std::invalid_argument("a row is not a pair of attributes and children");
        if (!row[0].is_object()) throw std::invalid_argument("the attributes of a row are not a mapping");
        // made under its parent, the node is the parent's last child and belongs to it
        auto* added = new NodeComputed(row[0], under);
        addRows(added, row[1], depth + 1);
    }
}

}  // namespace

TreeTreeData::TreeTreeData(rpc::RpcConnection& connection, const std::string& objectName,
                           const std::string& functionName, const std::vector<int64_t>& ids)
    : connectorObj(&connection), objectName(objectName) {
    Value idList = Value::array();
    for (int64_t id : ids) idList.push_back(id);
    // The ids travel as one argument, a list inside the argument list: ids 4 and 9 are sent as
    // [[4, 9]].
    load(connection.callCustomMethod(objectName, functionName, Value::array({idList})));
}

TreeTreeData::TreeTreeData(const Value& answer) { load(answer); }

void TreeTreeData::load(const Value& raw) {
    if (rpc::nestsDeeperThan(raw, rpc::kMaxValueDepth))
        throw std::invalid_argument("the structure answer: lists and maps nested deeper than " +
                                    std::to_string(rpc::kMaxValueDepth) + " levels");
    Value answer = raw;
    if (raw.is_string()) {
        try {
            answer = rpc::parseBoundedJson(raw.get<std::string>(), "the structure answer");
        } catch (const nlohmann::json::exception&) {
            answer = raw;
        }
    }
    // The root exists before the early return, so an empty answer makes a model with no rows and
    // no columns rather than one without a root.
    root = std::make_unique<NodeComputed>(Value{{"name", "RootNode"}});
    if (emptyAnswer(answer)) return;
    if (!answer.is_array() || answer.size() < 2 || !answer[0].is_object())
        throw std::invalid_argument("the structure answer is not [headers, rows]");
    auto newRoot = std::make_unique<NodeComputed>(Value{{"name", "RootNode"}});
    addRows(newRoot.get(), answer[1], 0);
    // The two lists are filled in step, position n in both being column n. With {"qty":
    // "Quantity"}, column 0 looks up "qty" in a row's attributes and is titled "Quantity".
    for (const auto& [key, label] : answer[0].items()) {
        headersKey.push_back(key);
        headers.push_back(label.is_string() ? label.get<std::string>() : common::pycompat::repr(label));
    }
    columnsLen = static_cast<int>(headers.size());
    root = std::move(newRoot);
}

Qt::ItemFlags TreeTreeData::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant TreeTreeData::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(headers.size())) return {};
    return QString::fromStdString(headers[static_cast<size_t>(section)]);
}

// An invalid index stands for the root, which is how Qt asks for the top level. The cast relies on
// the pointer createIndex() stored, so an index of the proxy has to go through sourceIndex()
// first.
NodeComputed* TreeTreeData::nodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NodeComputed*>(index.internalPointer()) : root.get();
}

QModelIndex TreeTreeData::index(int row, int column, const QModelIndex& parentIndex) const {
    NodeComputed* node = nodeFromIndex(parentIndex);
    NodeComputed* child = node ? node->childAtRow(row) : nullptr;
    if (!child || column < 0 || column >= std::max(columnsLen, 1)) return {};
    return createIndex(row, column, child);
}

// Rows directly under the root get the invalid index, because the root itself is not shown. With A
// under the root and B under A, the parent of B is A's row at column 0.
QModelIndex TreeTreeData::parent(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    NodeComputed* node = nodeFromIndex(index);
    NodeComputed* parentNode = node ? node->parent : nullptr;
    if (!parentNode || !parentNode->parent) return {};
    return createIndex(parentNode->parent->rowOfChild(parentNode), 0, parentNode);
}

int TreeTreeData::rowCount(const QModelIndex& parentIndex) const {
    if (parentIndex.isValid() && parentIndex.column() != 0) return 0;
    NodeComputed* node = nodeFromIndex(parentIndex);
    return node ? node->size() : 0;
}

int TreeTreeData::columnCount(const QModelIndex&) const { return columnsLen; }

QVariant TreeTreeData::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignTop | Qt::AlignLeft);
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (_red_folder_icon.isNull()) _red_folder_icon = createRedFolderIcon();
        return _red_folder_icon;
    }
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    NodeComputed* node = nodeFromIndex(index);
    const std::string& key = headersKey[static_cast<size_t>(index.column())];
    if (!node->attributes.is_object() || !node->attributes.contains(key)) return {};
    const Value& v = node->attributes[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    // Integers are tested before numbers in general, which include them: 3 stays an integer and
    // 2.5 becomes a double. What no test catches, such as null or a list, is shown as its JSON
    // text.
    if (v.is_number_integer()) return QVariant::fromValue(v.get<int64_t>());
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>();
    return QString::fromStdString(v.dump());
}

bool TreeTreeData::removeRows(int row, int count, const QModelIndex& parentIndex) {
    NodeComputed* node = nodeFromIndex(parentIndex);
    beginRemoveRows(parentIndex, row, row + count - 1);
    // The same row is removed each time, because the rest move up: from row 1 with count 2, the
    // old rows 1 and 2 go.
    for (int i = 0; i < count; ++i) node->removeChild(row);
    endRemoveRows();
    return true;
}

TreeTreeView::TreeTreeView(rpc::RpcConnection& connectorObj, std::string objectName, std::string functionName,
                           bool search)
    : showSearch(search), _connectorObj(connectorObj), _objectName(std::move(objectName)),
      _functionName(std::move(functionName)) {
    _mainLayout = new QVBoxLayout(this);
    _filterEdit = new QLineEdit(this);
    _filterEdit->setPlaceholderText(QStringLiteral("Filter the structure"));
    _filterEdit->setClearButtonEnabled(true);
    connect(_filterEdit, &QLineEdit::textChanged, this, &TreeTreeView::_filterChanged);
    _filterEdit->setVisible(showSearch);
    _mainLayout->addWidget(_filterEdit);
    proxyModel = new QSortFilterProxyModel(this);
    // A row that matches keeps its ancestors visible, so a deep match can be reached; key column
    // -1 compares the text with every column.
    proxyModel->setRecursiveFilteringEnabled(true);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterKeyColumn(-1);
    _qTreeView = new QTreeView(this);
    _qTreeView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    _qTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Selected rows in the save form's light blue: the theme's saturated colour hid their marks.
    kestrova::ui::useQuietSelection(_qTreeView);
    // The first column holds the tree's indentation: a level opened deeper needs it wider. Sized
    // once the opening is done: measuring inside it leaves the opened row drawn as closed.
    connect(
        _qTreeView, &QTreeView::expanded, this, [this] { _qTreeView->resizeColumnToContents(0); },
        Qt::QueuedConnection);
    _mainLayout->addWidget(_qTreeView);
}

void TreeTreeView::loadIds(const std::vector<int64_t>& ids) {
    // The call and the parsing come first: if either throws, the structure shown stays as it was.
    // The proxy then moves to the new model before the assignment destroys the old one, and the
    // old nodes with it.
    auto next = std::make_unique<TreeTreeData>(_connectorObj, _objectName, _functionName, ids);
    proxyModel->setSourceModel(next.get());
    abstractModel = std::move(next);
    if (_qTreeView->model() != proxyModel) _qTreeView->setModel(proxyModel);
    // Clearing a typed text emits textChanged, so _filterChanged() also takes the old filter off
    // the proxy.
    _filterEdit->clear();
    // The first column as wide as its names and indentation need, so the products read whole.
    _qTreeView->resizeColumnToContents(0);
    _qTreeView->header()->setStyleSheet(QString::fromStdString(k::MANY_2_MANY_H_HEADER));
}

void TreeTreeView::_filterChanged(const QString& text) {
    // The text is matched literally, with no pattern characters. Emptying it brings all rows back
    // but does not collapse what was expanded.
    proxyModel->setFilterFixedString(text);
    if (!text.isEmpty()) _qTreeView->expandAll();
    // The levels the filter opened need the first column wider, as those opened by hand do.
    _qTreeView->resizeColumnToContents(0);
}

QModelIndexList TreeTreeView::selectedIndexes() const {
    QModelIndexList out;
    if (!_qTreeView->selectionModel()) return out;
    for (const QModelIndex& index : _qTreeView->selectionModel()->selectedIndexes()) out << sourceIndex(index);
    return out;
}

QModelIndex TreeTreeView::sourceIndex(const QModelIndex& index) const {
    return index.model() == proxyModel ? proxyModel->mapToSource(index) : index;
}

// Several selected cells of a row lead to the same node; the set lets it through once, in the
// order the cells arrive. The nodes still belong to the model, and the next loadIds() deletes
// them.
std::vector<NodeComputed*> TreeTreeView::getSelectedNodes() const {
    std::vector<NodeComputed*> out;
    if (!abstractModel) return out;
    std::set<NodeComputed*> seen;
    for (const QModelIndex& index : selectedIndexes()) {
        NodeComputed* node = abstractModel->nodeFromIndex(index);
        if (node && seen.insert(node).second) out.push_back(node);
    }
    return out;
}

NodeComputed* TreeTreeView::getRootNode() const { return abstractModel ? abstractModel->root.get() : nullptr; }

void TreeTreeView::setFilterVisible(bool visible) {
    showSearch = visible;
    _filterEdit->setVisible(visible);
}

TemplateTreeTreeView::TemplateTreeTreeView(objects::ViewConnector* connector, std::shared_ptr<const ViewOdooObj> viewObject)
    : TemplateView(connector, std::move(viewObject)) {
    readonly = true;
}

void TemplateTreeTreeView::initViewObj(const std::string&, const std::string&, const common::Value&) {
    // Cleared first, so that a second call with an empty arch does not keep the earlier parent
    // field.
    field_parent.clear();
    if (!arch().empty()) field_parent = parser::parseArch(arch())->attr("field_parent");
    addToObject();
}

}  // namespace tabulo::views
