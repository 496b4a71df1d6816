#pragma once
// The search box of an ERP search view: the arch's fields become completion entries of the
// typed text, its filters the entries of a Filters menu, every active condition a tag in the box;
// Or rows combine typed conditions, and each change emits the search domain through the owner.
#include <QCompleter>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/views/parser/arch.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLayout;
class QMenu;
class QPixmap;
class QPushButton;
class QStringListModel;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;

class QScrollArea;

namespace tabulo::views {
class AdvancedFilterDialog;
class QVBoxLayCustom;
class TemplateSearchView;
}

namespace tabulo::views::parser {

class SearchView;

// One entry of the condition list: the domain it adds to the search.
struct SearchEntry {
    virtual ~SearchEntry() = default;
    common::Value condition = common::Value::array();
};

// A typed condition, an Or group or an advanced filter.
struct Condition : SearchEntry {
    std::string intString;
};

// A filter of the arch, with its menu entry.
struct FilterObj : SearchEntry {
    std::string string;
    std::string help;
    std::string interfaceString;
    std::string value;
    common::Value conditionComputedFilter = common::Value::array();
    QAction* action = nullptr;
    // Why its domain could not be evaluated; empty when it was, or when it has none. Such a
    // filter is refused when checked rather than searching without its domain.
    std::string domainError;
};

// A field of the arch, and the completion entries made from it for a typed text.
struct FieldObj {
    std::string string;
    std::string name;
    common::Value fieldDefinition = common::Value::object();
    std::string interfaceStringWithValue;
    std::string interfaceString;
    std::string value;
    common::Value condition = common::Value::array();
    // The arch's filter_domain and operator of the field, "" where it gives none. Odoo's own
    // client searches a typed value by them (issue 83 asked ours to): the product search's
    // "Product" field looks in the internal reference, the name and the barcode, where a
    // search of its name alone found no product by its code.
    std::string filterDomain;
    std::string fieldOperator;
    // An entry's part of the search domain, one expression: its filter_domain evaluated with
    // `self` standing for the typed value, else [condition]. domainError says why the
    // filter_domain could not be evaluated ("" when it was); such an entry adds nothing.
    common::Value domain = common::Value::array();
    std::string domainError;
};

// "Search \"%s\" for: \"" with the field's label.
inline const char* const SEARCH_FOR_STRING = "Search \"%s\" for: \"";

class CustomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomLineEdit(SearchView* parentClass) : parentClass(parentClass) {}
    SearchView* parentClass;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A completer that offers every entry whose text holds the typed text, in any case.
class CustomQCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit CustomQCompleter(QObject* parent = nullptr) : QCompleter(parent) {}
    void setModel(QAbstractItemModel* model);
    void updateModel();
    QStringList splitPath(const QString& path) const override;
    QString local_completion_prefix;
    QAbstractItemModel* source_model = nullptr;
};

class InnerProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    InnerProxyModel(QString prefix, QObject* parent) : QSortFilterProxyModel(parent), prefix_(std::move(prefix)) {}

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString prefix_;
};

class SearchView {
public:
    SearchView(std::string arch = "", common::Value fieldsNameTypeRel = common::Value::object(),
               TemplateSearchView* parent = nullptr, std::string searchMode = "ilike",
               common::Value advancedFilterFields = common::Value::object());
    ~SearchView();

    // ---- the frame from the arch ----
    QVBoxLayout* computeArch();
    // The outer frame around the search block of the arch's root element; answers its layout.
    QVBoxLayout* computeArchRecursion(const ArchElement& xmlElementParent);
    // The search block: the search rows with the main box, the Filters, Advanced Filter and "+"
    // buttons, the field templates and filters of the root's children.
    QVBoxLayout* computeRecursion(const ArchElement& xmlElementParent);
    // A new, empty Filters menu, then the walk over the element's children.
    void computeFieldAndFilters(const ArchElement& xmlElementParent);
    std::shared_ptr<FilterObj> computeFilter(const ArchElement& elemXml);
    FieldObj& computeField(const ArchElement& elemXml);

    // ---- the condition list ----
    std::shared_ptr<Condition> addCondition(const common::Value& cond, const std::string& intString);
    void removeCondition(const std::shared_ptr<SearchEntry>& conditionObj);
    // The domain of every active entry, in order; emitted through the owner.
    common::Value launchFilterChanged();

    // ---- filters ----
    void addFilter(const std::shared_ptr<FilterObj>& filterObj);
    void removeFilter(const std::shared_ptr<FilterObj>& filterObj);
    void actionSelectionChanged(const std::shared_ptr<FilterObj>& filterObj, bool checked = false);
    std::shared_ptr<FilterObj> checkFilter(const std::string& val) const;

    // ---- completion and tags ----
    void populateCombo(const std::string& currentVal = "");
    void textChangedEvent(const QString& newText);
    void returnPressedLocal();
    void delayedAddFieldFilter();
    // The completion entry of a text: the entry whose text it is, else the text searched in the
    // first field; none for an empty text or an arch without fields.
    std::optional<FieldObj> getTmpField(const std::string& val);
    void addFieldTag(const std::shared_ptr<SearchEntry>& condObj, bool emit_signal = true);
    void removeFieldFilter(const std::shared_ptr<SearchEntry>& conditionObj);
    void reloadFilters();
    static void clearQLayoutChildren(QLayout* layout);
    static common::Value evaluateCondition(const common::Value& conditions);
    // The short form of a tag's label ("Name: abc").
    static std::string tagLabel(const std::string& label);

    // ---- Or rows ----
    void orCondition();
    void applyCondition();
    void removeMultyCondition(QHBoxLayout* lineEditLay, QLineEdit* lineEdit);

    // ---- advanced filter ----
    void advancedFilter();
    void customAdvancedFilter();
    // The open dialog's operations and state, reached from the search view (dialCustomFilter
    // holds them). Without an open dialog the operations do nothing, the widgets are none, the
    // row list is empty and the mode is "&".
    QVBoxLayCustom* getSingleFieldLayoutCustom();
    QHBoxLayout* getButtonsLay();
    void acceptDialAnd();
    void acceptDialOr();
    void applyCustomFilter();
    void rejectDial();
    void removeCustomFilter(QVBoxLayCustom* layoutToRemove);
    const std::vector<QVBoxLayCustom*>& customFiltersAdded() const;
    std::string filterMode() const;
    QScrollArea* scroll() const;
    QWidget* scrollWidget() const;
    QVBoxLayout* conditionsCustomLay() const;
    QPushButton* andButton() const;
    QPushButton* orButton() const;

    // ---- pieces ----
    CustomLineEdit* createCommonLineEdit();
    std::tuple<QPushButton*, QPushButton*, QPushButton*> createCommonOrButton();
    static QPixmap createSearchIcon();
    static QPixmap createFilterPillIcon(bool is_filter = true);

    std::string arch;
    common::Value fieldsNameTypeRel;
    TemplateSearchView* parent;
    std::string searchMode;
    common::Value advancedFilterFields;

    std::vector<QTimer*> timers;
    std::vector<std::shared_ptr<FilterObj>> filters;
    // The filters that group rows, shown under GROUP_BY_HEADING at the end of the menu.
    std::vector<std::shared_ptr<FilterObj>> groupByFilters;
    static inline const char* const GROUP_BY_HEADING = "Group By";
    std::vector<FieldObj> fieldsTemplate;
    // Every completion entry built since the view was made, in build order, never emptied.
    // tmpFieldIndex holds the index of each text's first entry, so that a keystroke costs the
    // same however many were typed before.
    std::vector<FieldObj> tmpFields;
    std::unordered_map<std::string, size_t> tmpFieldIndex;
    std::vector<QHBoxLayout*> tmpLayouts;
    std::vector<QLineEdit*> tmpLineEdits;
    bool orPressed = false;
    QWidget* widgetContents = nullptr;
    std::vector<std::shared_ptr<SearchEntry>> globalCondition;

    QVBoxLayout* mainLayOut = nullptr;
    QVBoxLayout* mainHLayRec = nullptr;
    QVBoxLayout* outLay = nullptr;

    QVBoxLayout* mainVLay = nullptr;
    QVBoxLayout* multipleConditionLay = nullptr;
    QWidget* searchBoxContainer = nullptr;
    QLabel* searchIconLabel = nullptr;
    QHBoxLayout* tagsLay = nullptr;
    CustomLineEdit* linedit = nullptr;
    CustomQCompleter* completer = nullptr;
    QStringListModel* filterListModel = nullptr;
    QMenu* toolmenu = nullptr;
    QToolButton* buttonFilters = nullptr;
    QPushButton* buttonCustomFilters = nullptr;
    QPushButton* buttonPlus = nullptr;
    // The advanced filter dialog of the last opening: a new one for every opening.
    std::unique_ptr<AdvancedFilterDialog> dialCustomFilter;

private:
    void _parseFilterElements(const ArchElement& xmlElementParent);
    // A search box: the styled container holding the magnifier (answered in `icon` when asked),
    // the tag row when given, then the line edit.
    QWidget* makeSearchBox(QLineEdit* lineEdit, QHBoxLayout* tags, QLabel** icon = nullptr);
    common::Value evaluateFilterDomain(const std::string& text, const std::string* typed = nullptr) const;
    // The completion entry of a field for a typed value: its texts, condition and domain.
    FieldObj makeEntry(const FieldObj& field, const std::string& value) const;
    // Whether an entry can be added; warns, with the reason, when its filter_domain could not
    // be evaluated.
    bool entryUsable(const FieldObj& entry) const;

    std::unique_ptr<ArchElement> root_;
    int archDepth_ = 0;  // the levels _parseFilterElements is in
};

}  // namespace tabulo::views::parser
