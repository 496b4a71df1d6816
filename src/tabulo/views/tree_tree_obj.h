#pragma once
// A structure a server method computes for some records (a bill of materials downwards, the
// assemblies a product is used in upwards), shown as a tree filtered by a text box. The answer
// is [headers, rows]: headers an object of key to label, rows [attributes, children] pairs.
#include <QAbstractItemModel>
#include <QIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/views/template_view.h"

class QLineEdit;
class QSortFilterProxyModel;
class QTreeView;
class QVBoxLayout;

namespace tabulo::rpc {
class RpcConnection;
}

namespace tabulo::views {

// One row of a structure. A node owns its children; a node given a parent (made with one, or
// through setParent) becomes that parent's last child and belongs to it from then on, so it is
// made with new and not deleted by its maker.
class NodeComputed {
public:
    explicit NodeComputed(common::Value attributes, NodeComputed* parent = nullptr);
    // With a parent: the node becomes its last child (taken out of an earlier parent's
    // children first). With none: the node no longer names a parent; it stays where it is.
    void setParent(NodeComputed* parent);
    void appendChild(std::unique_ptr<NodeComputed> child);
    NodeComputed* childAtRow(int row) const;
    int rowOfChild(const NodeComputed* child) const;
    bool removeChild(int row);
    int size() const { return static_cast<int>(children.size()); }

    common::Value id = nullptr;
    common::Value attributes;
    NodeComputed* parent = nullptr;
    std::vector<std::unique_ptr<NodeComputed>> children;
    int rowInParent = -1;  // kept by the parent, so that finding a node's row costs nothing
};

// The red outline of a folder, 32 pixels square.
QIcon createRedFolderIcon();

class TreeTreeData : public QAbstractItemModel {
    Q_OBJECT
public:
    // Calls the method and builds the tree; throws for a failed call or an answer of another shape.
    TreeTreeData(rpc::RpcConnection& connectorObj, const std::string& objectName, const std::string& functionName,
                 const std::vector<int64_t>& ids);
    // The tree of an answer (a JSON text or a value), for a caller that has one already.
    explicit TreeTreeData(const common::Value& answer);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    NodeComputed* nodeFromIndex(const QModelIndex& index) const;

    // The connection the structure was asked through and the model asked; none and the empty
    // text for a model made from an answer.
    rpc::RpcConnection* connectorObj = nullptr;
    std::string objectName;
    std::vector<std::string> headers;
    std::vector<std::string> headersKey;
    int columnsLen = 0;
    std::unique_ptr<NodeComputed> root;

private:
    void load(const common::Value& answer);
    // The folder of every row's first cell, painted on the first request.
    mutable QIcon _red_folder_icon;
};

class TreeTreeView : public QWidget {
    Q_OBJECT
public:
    TreeTreeView(rpc::RpcConnection& connectorObj, std::string objectName, std::string functionName,
                 bool showSearch = false);
    void loadIds(const std::vector<int64_t>& ids);
    std::vector<NodeComputed*> getSelectedNodes() const;
    QModelIndexList selectedIndexes() const;
    QModelIndex sourceIndex(const QModelIndex& index) const;
    NodeComputed* getRootNode() const;
    void setFilterVisible(bool visible);
    void _filterChanged(const QString& text);

    QVBoxLayout* _mainLayout = nullptr;
    QLineEdit* _filterEdit = nullptr;
    QSortFilterProxyModel* proxyModel = nullptr;
    QTreeView* _qTreeView = nullptr;
    bool showSearch;

private:
    rpc::RpcConnection& _connectorObj;
    std::string _objectName;
    std::string _functionName;
    // The structure shown; none before the first load.
    std::unique_ptr<TreeTreeData> abstractModel;
};

// The view object of a hierarchical ERP view; it draws no rows.
class TemplateTreeTreeView : public TemplateView {
    Q_OBJECT
public:
    TemplateTreeTreeView(objects::ViewConnector* odooConnector, std::shared_ptr<const ViewOdooObj> viewObject);
    // The parent field of the hierarchy (the arch root's "field_parent") and the view's widgets
    // registered; the arguments are those of the factory's request and are not read.
    void initViewObj(const std::string& odooObjectName = "", const std::string& viewName = "",
                     const common::Value& viewId = false);
    std::string field_parent;
};

}  // namespace tabulo::views
