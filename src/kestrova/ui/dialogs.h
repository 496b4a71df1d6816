#pragma once
// The running-CAD picker and two small table widgets.
//
// The picker decides which CAD program a command works with: it looks for every CAD of an
// integration table through the platform's running-object table and returns at once the one
// that runs with a document open; otherwise it shows a small frameless window with a button
// per installed CAD (only the running ones when two or more run) and returns the name of the
// button clicked. The running-object table is reached through RunningObjectLookup, an
// interface of ours: the CAD layer's automation package provides the implementation (COM on
// Windows, its registry of simulated programs elsewhere) and installs it, since this package
// sits below it. Without one, nothing runs and nothing is installed.
#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestrova/ui/cad_picker.h"

class QListView;
class QTableView;
class QVBoxLayout;

namespace kestrova::ui {

// The picker window over the shown table (buttons only for installed CADs, three a row);
// `choice` receives the name of the button clicked, which closes it. Null when no button
// could be made.
std::unique_ptr<QDialog> makeCadPicker(const IntegrationTable& shown, const QString& iconsFolder,
                                       RunningObjectLookup* lookup, std::string* choice);

// A read-only table over rows keyed by column; a row that is not a map shows itself in the
// first column. The rows are the caller's own list, read when the view asks.
class DictTableModel : public QAbstractTableModel {
public:
    // `header`: column key to title, in column order.
    DictTableModel(const std::vector<std::pair<std::string, QString>>& header,
                   std::shared_ptr<std::vector<common::Value>> data = nullptr, QObject* parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int columnCount(const QModelIndex& index = QModelIndex()) const override;
    int rowCount(const QModelIndex& index = QModelIndex()) const override;

    std::vector<QString> _header;
    std::vector<std::string> _key_dict;
    std::shared_ptr<std::vector<common::Value>> _stored_data;
};

// Any item model in a table view.
class QWidgetTable : public QWidget {
public:
    explicit QWidgetTable(QAbstractItemModel* model, QWidget* parent = nullptr);
    QVBoxLayout* _widget_layout;
    QTableView* _list_view;
};

// Any item model in a list view.
class QWidgetList : public QWidget {
public:
    explicit QWidgetList(QAbstractItemModel* model, QWidget* parent = nullptr);
    QVBoxLayout* _widget_layout;
    QListView* _list_view;
};

}  // namespace kestrova::ui
