#pragma once
// The two item views of the Mapping dialog that know nothing of the mapping: the list of CAD
// properties, dragged by name, and the relations table that takes a dropped CAD property.
#include <functional>
#include <optional>
#include <string>

#include <QListWidget>
#include <QTableWidget>

namespace kestro_app_larkspan {

// The CAD properties: a drag source only, carrying the first dragged item's name.
class CadPropertyList : public QListWidget {
    Q_OBJECT
public:
    explicit CadPropertyList(QWidget* parent = nullptr);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};

// A drop over the relations table: its kind ("cad"), the dragged name and the row under the
// pointer (-1 below the last row).
struct LinkDrop {
    std::string kind;
    std::string name;
    int row = -1;
};

// The relations of the chosen ERP field: a drop target only. `accepts` says whether a drop may
// happen at a row, `dropped` does it, `target` says which row a drop there goes into (coloured
// while the drag is over it).
class LinkTable : public QTableWidget {
    Q_OBJECT
public:
    using Accepts = std::function<bool(const std::string& kind, const std::string& name, int row)>;
    using Dropped = std::function<void(const std::string& kind, const std::string& name, int row)>;
    using Target = std::function<int(int row)>;

    LinkTable(int rows, int columns, Accepts accepts, Dropped dropped, Target target = {}, QWidget* parent = nullptr);

    int marked() const { return _marked; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<LinkDrop> _what(QDropEvent* event) const;
    std::optional<LinkDrop> _judge(QDropEvent* event);
    void _mark(int row);

    Accepts _accepts;
    Dropped _dropped;
    Target _target;
    int _marked = -1;
};

}  // namespace kestro_app_larkspan
