#pragma once
// The list view: the records of one ERP model, a page of at most 40 at a time, in the table the
// list arch parser builds, with the model's search view beside the paging arrows when asked for,
// optional check boxes, remove buttons and cell buttons, the column rules and per-row modifiers
// of the arch, a record dialog on a double click, and pictures read off the GUI thread.
#include <QPointer>
#include <QStyledItemDelegate>
#include <QThread>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tabulo/views/list_cells.h"
#include "tabulo/views/template_view.h"

class QPushButton;
class QHBoxLayout;
class QTableWidget;

namespace tabulo::views {

namespace parser {
class TreeViewList;
}
class TemplateSearchView;

// Paints the row under the mouse dark grey and a selected row light grey, without focus frame.
class RowSelectionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowSelectionDelegate(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int hoveredRow = -1;
    // How the texts of each column stand in their cells (none: the default, to the left).
    std::vector<Qt::Alignment> columnAlignments;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    static inline const char* const HOVER_COLOUR = "#909090";
    static inline const char* const SELECTED_COLOUR = "#e4e4e6";
};

// One picture read: the field read and the records answered (each with "id" and the field).
using ImageResults = std::vector<std::pair<std::string, common::Value>>;
using ImageRequests = std::vector<std::pair<std::string, std::vector<int64_t>>>;

// Reads pictures in a thread of its own. It owns itself: it is deleted after it has finished,
// and it hands its results only to a view that still exists (the view's handler is connected
// with the view as its context, so a closed view gets nothing). Named ImageLoader, not
// _ImageLoader: an underscore and a capital are reserved to the C++ implementation (issue 86
// asked for it).
class ImageLoader : public QThread {
    Q_OBJECT
public:
    ImageLoader(rpc::RpcConnection& rpc, std::string model, ImageRequests requests);
    void run() override;
    ImageResults results;

Q_SIGNALS:
    void loaded();

private:
    rpc::RpcConnection& rpc_;
    std::string model_;
    ImageRequests requests_;
};

class TemplateTreeListView : public TemplateView {
    Q_OBJECT
public:
    static inline const std::vector<std::string> BINARY_TYPES = {"binary", "image"};
    static constexpr int IMAGE_CELL_SIZE = 60;
    static inline const std::vector<std::string> SMALL_IMAGE_FIELDS = {"image_128", "image_256"};
    // Pictures kept per view at most, as every reader of server data is bounded; the oldest go
    // first. A view that stays open while the user pages through a large catalogue would
    // otherwise hold every picture it ever drew (about 10 KB each) for as long as it lives; a
    // picture dropped is read again when it is shown.
    static constexpr size_t IMAGE_CACHE_LIMIT = 2000;

    TemplateTreeListView(std::shared_ptr<const ViewOdooObj> viewObj, TemplateSearchView* searchObj = nullptr,
                         objects::ViewConnector* odooConnector = nullptr,
                         const common::Value& default_filter = common::Value::array(), bool remove_button = false);
    ~TemplateTreeListView() override;

    // ---- the view definition ----
    const std::map<int, Qt::ItemFlags>& viewCheckBoxes() const { return _viewCheckBoxes; }
    QTableWidget* table() const;

    // ---- loading and paging ----
    void loadIds(std::vector<int64_t> objIds = {}, bool keepOrder = false);
    void loadForceEmptyIds();
    void _loadIds(std::vector<int64_t> objIds, bool keepOrder = false);
    // The same, with the forced values, read-only and invisible fields a caller may hand on: a
    // list accepts them and they change nothing in its rows.
    void loadIds(std::vector<int64_t> objIds, const common::Value& forceFieldValues,
                 const common::Value& readonlyFields, const common::Value& invisibleFields, bool keepOrder = false);
    void loadForceEmptyIds(const common::Value& forceFieldValues, const common::Value& readonlyFields = common::Value::object(),
                           const common::Value& invisibleFields = common::Value::object());
    void _loadIds(std::vector<int64_t> objIds, const common::Value& forceFieldValues,
                  const common::Value& readonlyFields, const common::Value& invisibleFields, bool keepOrder = false);
    // The rows of the records read for a page (in their order): cells, row maps, buttons,
    // columns; `modern` for Odoo 17 and later.
    void fillRows(const common::Value& records, const std::vector<int64_t>& objIds, bool modern);
    common::Value pagingFilter() const;
    void filterChanged(const common::Value& newFilter);
    void switchToRight();
    void switchToLeft();
    std::vector<std::string> _fieldsToRead() const;
    std::map<std::string, std::map<int64_t, std::string>> _tagNames(const common::Value& records) const;
    std::map<std::string, std::set<int64_t>> _binaryPresence(const std::vector<int64_t>& objIds) const;
    void forceRecordVals(int64_t recordID, const common::Value& valuesDict);
    // A field widget of the view reports a change: the field is recorded among the changed
    // fields with its widget (none when the view has no widget of that name).
    void _valueChanged(const QString& fieldName);
    void sortResults(const std::string& fieldName = "", const std::string& filterMode = "DESC");

    // ---- columns, modifiers and rows ----
    std::pair<std::vector<std::string>, std::map<int, bool>> _columnRules() const;
    common::Value _parentValues() const;
    std::map<int, Qt::ItemFlags> _checkBoxFlags(const std::map<int, Qt::ItemFlags>& flagsDict,
                                                const std::map<int, bool>& hiddenColumns);
    void _setButtonsModifiers(const std::map<int, common::Value>& fieldDict);
    static void hideButtonWithStyle(QPushButton* butt, bool flag);
    // The older servers' invisible and readonly modifiers of field widgets drawn in cells: row
    // index to the row's (column name, field widget) pairs. Each cell hides or shows its whole
    // column and makes its widget read-only or editable; a cell that fails is logged and passed.
    using CellFieldWidgets = std::map<int, std::vector<std::pair<std::string, objects::OdooFieldTemplate*>>>;
    void _setFieldsModifiers(const CellFieldWidgets& fieldDict);
    void refreshColumns();
    void fitColumnsToCellWidgets();
    std::vector<int64_t> getSelectedIds() const;
    common::Value getLineValues(int lineIndex) const;
    void setRemoveButtons();
    void removeItem(int rowIndex);
    void doubleClickEvent(const QModelIndex& index);
    void setRowSelected(int rowIndex);
    void setColumnSelected(int colIndex);
    void clearSelection();
    void setAllItemsSelected();
    // The title of the record dialog of a model.
    static QString detailTitle(const std::string& model);

    // ---- pictures ----
    std::map<int, std::string> _imageColumns();
    std::string _imageFieldFor(const std::string& fieldName);
    void _loadVisibleImages();
    std::vector<int> _visibleRows() const;
    bool _asyncImages() const;
    void _storeImages(const std::string& fieldName, const common::Value& records);
    using WantedCells = std::vector<std::pair<std::string, std::vector<std::array<int64_t, 3>>>>;
    void _drawWanted(const WantedCells& wanted);
    void _drawImageCell(int row_index, int col_index, int64_t recordId, const std::string& fieldName);
    const std::string* cachedImage(int64_t recordId, const std::string& fieldName) const;
    size_t imageCacheSize() const { return _imageCache.size(); }

    // ---- state ----
    std::map<int64_t, common::Value> idValsRel;
    std::map<int, int64_t> idLineRel;  // 0 for a row without a record id
    // Row to column name to the widget drawn in that cell (the arch's buttons), in column order.
    std::map<int, nlohmann::ordered_map<std::string, QWidget*>> row_widgets;
    TemplateSearchView* searchObj;
    std::vector<std::string> labelsOrdered;
    // The domain every page of the list keeps. Spelt right ("deafult_filter" at first): nothing
    // outside C++ names it (issue 86 asked for it).
    common::Value default_filter;
    std::array<int64_t, 2> currentRange{0, 40};
    std::optional<common::Value> currentFilter;
    bool _image_rows_connected = false;
    int passRange = 40;
    bool remove_button;
    std::function<void()> on_rows_removed;
    TemplateView* parentView = nullptr;
    int _checkColumn = 0;
    std::function<void(int64_t)> doubleClickCallback;
    // A record this answers true for opens, at a double click, in a dialog that shows it and
    // writes nothing (its fields read-only, Close alone): a record the user may not change here.
    std::function<bool(int64_t)> recordReadOnly;
    QPushButton* buttToLeft = nullptr;
    QPushButton* buttToRight = nullptr;
    parser::TreeViewList* treeObj = nullptr;
    int _imageGeneration = 0;
    std::set<std::pair<int, int>> _hiddenCells;
    QPointer<ImageLoader> _imageLoader;
    bool _imagesPending = false;

private:
    void _initViewObj();
    QHBoxLayout* _setupArrowButtons();
    void _startImageLoader(const ImageRequests& requests, const WantedCells& wanted);
    void runCellButton(QWidget* button);
    common::Value searchIds(const common::Value& domain, int64_t offset);
    QString cellText(const CellFormat& format, const common::Value& value, const common::Value& record,
                     const std::map<int64_t, std::string>* tagNames) const;
    // Reads the symbols of the currencies the page's amounts are in that are not known yet.
    void _knowCurrencies(const std::vector<CellFormat>& formats, const common::Value& records);
    void clearRowMaps();

    std::map<int, Qt::ItemFlags> _viewCheckBoxes;
    // The currencies met on the pages, by id; the ids asked once (those that failed included).
    std::map<int64_t, CurrencyFormat> _currencies;
    std::set<int64_t> _currenciesAsked;
    std::map<std::pair<int64_t, std::string>, std::string> _imageCache;
    std::deque<std::pair<int64_t, std::string>> _imageCacheOrder;
    std::map<std::string, std::string> _imageFields;
};

// The check-box request of a view definition as column flags: true puts a check box in the
// first column; {"0": flags} gives each column its flags.
std::map<int, Qt::ItemFlags> checkBoxFlagsFrom(const common::Value& request);

}  // namespace tabulo::views
