/*
 * Shows a page of a model's records in a table built from a list arch, with paging, filtering,
 * selection, row removal and cell pictures. A search gives at most passRange ids, _loadIds reads
 * their fields and fillRows draws them, then styles the buttons and fits the columns. Pictures
 * follow once the event loop runs again, for the rows in sight. idLineRel (row to id) and
 * idValsRel (id to record) tie drawn rows to records; selection, double clicks and pictures rely
 * on them, so they are cleared before a page is filled.
 */
#include "tabulo/views/tree_list_obj.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>

#include "common/pycompat.h"
#include "kestrova/ui/selection_colours.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/table_widgets.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/list_cells.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/window_action.h"
#include "tabulo/widgets/remove_button.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace {

// Zero stands for "no record" throughout this code: false, null, text and fractional numbers all
// give 0, and the selection, the double click and the picture loader pass over a row whose id is
// 0.
int64_t idOf(const Value& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    return 0;
}

Value idArray(const std::vector<int64_t>& ids) {
    Value out = Value::array();
    for (int64_t id : ids) out.push_back(id);
    return out;
}

// Entries that are not whole numbers are dropped without a word: [3, false, 7] gives 3 and 7. An
// answer that is no list gives no ids, so a page built from it is drawn empty.
std::vector<int64_t> idVector(const Value& v) {
    std::vector<int64_t> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (e.is_number_integer()) out.push_back(e.get<int64_t>());
    return out;
}

bool isTrueValue(const Value& v) { return common::pycompat::truthy(v); }

const char* const CHECKOUT_RED =
    "background-color: #c0392b; color: #ffffff; border-top-left-radius: 10px; border-bottom-left-radius: 10px; "
    "border-top-right-radius: 0px; border-bottom-right-radius: 0px; padding: 4px 10px; font-weight: bold; "
    "border: none; margin: 1px 0px 1px 4px; min-width: 75px;";
const char* const CHECKOUT_DARK =
    "background-color: #333333; color: #ffffff; border-top-left-radius: 10px; border-bottom-left-radius: 10px; "
    "border-top-right-radius: 0px; border-bottom-right-radius: 0px; padding: 4px 10px; font-weight: bold; "
    "border: none; margin: 1px 0px 1px 4px; min-width: 75px;";
const char* const CHECKIN_GREY =
    "QPushButton { background-color: #d1d5db; color: #333333; border-top-left-radius: 0px; "
    "border-bottom-left-radius: 0px; border-top-right-radius: 10px; border-bottom-right-radius: 10px; padding: 4px "
    "10px; font-weight: bold; border: none; margin: 1px 1px 1px 0px; min-width: 75px; } QPushButton:disabled { "
    "background-color: #d1d5db; color: #666666; }";
const char* const HIDDEN_GREY =
    "background-color: #e5e7eb; color: #9ca3af; border: none; border-radius: 10px; padding: 4px 10px; "
    "font-weight: bold;";

// A record's values as the old-form evaluators read them.
uoc::FieldsDict recordFields(const Value& record) {
    uoc::FieldsDict out;
    // A record that is no object offers the evaluators no names at all.
    if (!record.is_object()) return out;
    for (const auto& [name, value] : record.items()) out.emplace_back(name, uoc::FieldRef(value));
    return out;
}

// The names an expression text spells out (words that begin with a letter or "_"), outside its
// quoted texts, in the order first met.
std::vector<std::string> namesWritten(const std::string& text) {
    std::vector<std::string> out;
    // One pass over the text: "state == 'done' and x2 > 3.5" gives state, and, x2. Operator words
    // come along too, which does no harm, since fillRows looks each name up in the record and
    // keeps those it finds. A dotted name is split: "parent.state" gives parent and state.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // Moves to the closing quote of the same kind. A backslash skips the character after
            // it, so an escaped quote does not end the text early. With no closing quote, i ends
            // up past the text and the outer loop stops.
            size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            std::string name = text.substr(i, j - i);
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
            i = j;
            continue;
        }
        // A number is taken whole, together with the letters and dots that follow it. Otherwise
        // "1e5" would leave "e5" behind to be reported as a name.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
            continue;
        }
        ++i;
    }
    return out;
}

Value typeOf(const Value& defs, const std::string& name) {
    if (defs.is_object() && defs.contains(name) && defs[name].is_object()) return defs[name].value("type", Value(""));
    return "";
}

}  // namespace

// ------------------------------------------------------------------ RowSelectionDelegate

RowSelectionDelegate::RowSelectionDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // The view to watch is the delegate's parent, so the delegate has to be created with the table
    // as parent for the hover colour to work. Without mouse tracking Qt reports moves only while a
    // button is pressed.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        view->setMouseTracking(true);
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }
}

bool RowSelectionDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (view && watched == view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const int row = view->indexAt(move->position().toPoint()).row();
            // Repaints only when the pointer enters another row, not at each move within one. Over
            // empty space indexAt gives row -1, the same value the Leave branch sets, so no row is
            // drawn as hovered.
            if (row != hoveredRow) {
                hoveredRow = row;
                view->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave && hoveredRow != -1) {
            hoveredRow = -1;
            view->viewport()->update();
        }
    }
    // The event is only observed: the base class still decides whether it is consumed.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void RowSelectionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A column with no alignment set, or beyond the end of the list like the one of the remove
    // buttons, keeps the alignment of its item.
    if (index.column() >= 0 && size_t(index.column()) < columnAlignments.size() && columnAlignments[size_t(index.column())])
        option->displayAlignment = columnAlignments[size_t(index.column())];
}

void RowSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Works on a copy of the option, because the colours are filled here and the matching state
    // bits then cleared. With the bits left on, the style would draw its own selection or hover
    // over the fill. Selection is tested first, so a selected row under the pointer keeps the
    // selection colour. Dropping the focus bit keeps the focus frame off the current cell.
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    if (opt.state & QStyle::State_Selected) {
        painter->save();
        painter->fillRect(opt.rect, QColor(SELECTED_COLOUR));
        painter->restore();
        opt.state &= ~QStyle::State_Selected;
    } else if (index.row() == hoveredRow) {
        painter->save();
        painter->fillRect(opt.rect, QColor(HOVER_COLOUR));
        painter->restore();
        opt.state &= ~QStyle::State_MouseOver;
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

// ------------------------------------------------------------------ ImageLoader

ImageLoader::ImageLoader(rpc::RpcConnection& rpc, std::string model, ImageRequests requests)
    : QThread(nullptr), rpc_(rpc), model_(std::move(model)), requests_(std::move(requests)) {}

// Runs in the worker thread. It fills results completely before it emits loaded, and the view
// reads results only in its handler of that signal, so the two threads do not touch the list at
// once. rpc_ is a reference, so the connection has to outlive the thread.
void ImageLoader::run() {
    for (const auto& [field, ids] : requests_) {
        try {
            Value records = rpc_.read(model_, Value::array({field}), idArray(ids));
            results.emplace_back(field, records.is_array() ? records : Value::array());
        } catch (const std::exception& error) {
            // A field that fails is logged and left out of results; the other fields are still
            // read, and loaded is emitted in any case.
            uoc::logWarning("pictures of " + common::pycompat::repr(Value(model_)) + ": " + rpc::errorRepr(error),
                            "imageLoader");
        }
    }
    Q_EMIT loaded();
}

// ------------------------------------------------------------------ construction

std::map<int, Qt::ItemFlags> checkBoxFlagsFrom(const Value& request) {
    // True asks for a box in column 0. An object names the columns itself, its keys being column
    // numbers written as text: "2" gives column 2 with the flags beside it. False, null or any
    // other value gives an empty map, which means no boxes.
    std::map<int, Qt::ItemFlags> out;
    if (request.is_boolean() && request.get<bool>()) {
        out[0] = Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        return out;
    }
    if (!request.is_object()) return out;
    for (const auto& [key, flags] : request.items()) {
        if (!flags.is_number_integer()) continue;
        try {
            // std::stoi throws for a key that is no number or is too large; that entry is skipped
            // and the others are kept.
            out[std::stoi(key)] = Qt::ItemFlags(flags.get<int>());
        } catch (const std::exception&) {
        }
    }
    return out;
}

TemplateTreeListView::TemplateTreeListView(std::shared_ptr<const ViewOdooObj> viewObject, TemplateSearchView* search,
                                           objects::ViewConnector* connector, const Value& defaultFilter,
                                           bool removeButton)
    : TemplateView(connector, std::move(viewObject)),
      searchObj(search),
      default_filter(defaultFilter.is_array() ? defaultFilter : Value::array()),
      remove_button(removeButton) {
    readonly = true;
    // Set before _initViewObj, which hands these flags to the table's parser.
    _viewCheckBoxes = checkBoxFlagsFrom(viewObj->localViewCheckBoxes);
    _initViewObj();
}

TemplateTreeListView::~TemplateTreeListView() = default;

// Null until the parser has built a table, which it does not do for an empty arch; callers
// therefore test the result before using it.
QTableWidget* TemplateTreeListView::table() const { return treeObj ? treeObj->tableWidget : nullptr; }

// The order matters: the arrow row exists before the search box is put into it, and the arch is
// computed before its mapping is copied, addToObject reads that mapping and the table is styled. A
// missing table skips the styling only.
void TemplateTreeListView::_initViewObj() {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    QHBoxLayout* arrows = _setupArrowButtons();
    if (viewFilter()) {
        if (!searchObj) {
            uoc::logWarning("You have requested to view search view for this object but search view has not been passed!",
                            "_initViewObj");
        } else {
            connect(searchObj, &TemplateSearchView::out_filter_change_signal, this,
                    uoc::rpcErrorBoundary(this, &TemplateTreeListView::filterChanged));
            // Goes in at the front with stretch 1, so the box takes the width the two arrows
            // leave. Once the layout is installed the search view is a child of this view and is
            // destroyed with it.
            arrows->insertWidget(0, searchObj, 1);
        }
    }
    layout->addLayout(arrows);
    std::map<int, Qt::ItemFlags> boxes = _viewCheckBoxes;
    treeObj = new parser::TreeViewList(this, arch(), fieldsNameTypeRel(), boxes, odooConnector);
    treeObj->computeArch();
    layout->addWidget(treeObj);
    mappingInterface = treeObj->globalMapping;
    addToObject();
    if (QTableWidget* t = table()) {
        t->setAlternatingRowColors(true);
        t->setStyleSheet(QString::fromStdString(k::TABLE_LIST_LIST()));
        // Selected rows in the save form's light blue: the theme's saturated colour hid their marks.
        kestrova::ui::useQuietSelection(t);
        t->horizontalHeader()->setStyleSheet(QString::fromStdString(k::MANY_2_MANY_H_HEADER));
        t->setMinimumHeight(200);
        t->setMouseTracking(true);
        t->setItemDelegate(new RowSelectionDelegate(t));
        // Cells are not edited in place: what was typed there changed the screen, never the record.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(t, &QTableWidget::doubleClicked, this,
                uoc::rpcErrorBoundary(this, &TemplateTreeListView::doubleClickEvent));
    }
    setLayout(layout);
    setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
}

QHBoxLayout* TemplateTreeListView::_setupArrowButtons() {
    // A starting value only: loadForceEmptyIds and filterChanged set the range again from
    // passRange. The first number is the offset of the page shown, the second the offset of the
    // page after it.
    currentRange = {0, 40};
    auto* row = new QHBoxLayout;
    row->setSizeConstraint(QLayout::SetMinimumSize);
    buttToLeft = new QPushButton(QStringLiteral("<"), this);
    buttToRight = new QPushButton(QStringLiteral(">"), this);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
    row->addWidget(buttToLeft);
    row->addWidget(buttToRight);
    buttToLeft->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE()));
    buttToRight->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE()));
    connect(buttToLeft, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &TemplateTreeListView::switchToLeft));
    connect(buttToRight, &QPushButton::clicked, this,
            uoc::rpcErrorBoundary(this, &TemplateTreeListView::switchToRight));
    // Both arrows start hidden; a load shows ">" when its page is full, and a step to the right
    // shows "<".
    buttToLeft->hide();
    buttToRight->hide();
    return row;
}

// ------------------------------------------------------------------ loading and paging

void TemplateTreeListView::clearRowMaps() {
    // A fill writes only the rows it draws. After a page of 40 rows, one of 12 would leave rows 12
    // to 39 in idLineRel with the ids of the earlier page, so these maps are emptied before the
    // fill.
    row_widgets.clear();
    idValsRel.clear();
    idLineRel.clear();
}

// Empties the table and the row maps first, so that nothing of the former page stays if the read
// throws. With no ids the server is asked for no records and only the column titles are drawn.
void TemplateTreeListView::loadIds(std::vector<int64_t> objIds, bool keepOrder) {
    const auto start = std::chrono::steady_clock::now();
    if (QTableWidget* t = table()) {
        t->clearContents();
        t->setRowCount(0);
    }
    clearRowMaps();
    if (objIds.empty()) {
        if (odooConnector && rpc().serverVersion() >= 17 && table()) {
            // Only the newer servers' rules can be worked out without a record. For the older ones
            // fillRows takes titles and visibility from the first row, so an empty list gets none
            // here.
            auto [headers, hidden] = _columnRules();
            QTableWidget* t = table();
            t->setColumnCount(static_cast<int>(headers.size()));
            QStringList labels;
            for (const auto& h : headers) labels << QString::fromStdString(h);
            t->setHorizontalHeaderLabels(labels);
            for (const auto& [column, isHidden] : hidden) t->setColumnHidden(column, isHidden);
            // With no row to size them by, the columns take their titles' width: cut, they read "ernal Referen".
            uoc::fitEmptyColumnsToTitles(t);
        }
    } else {
        _loadIds(std::move(objIds), keepOrder);
    }
    uoc::logElapsed("loadIds", std::chrono::steady_clock::now() - start);
}

// The forms with extra values serve callers that treat all views alike; a list ignores those
// values and passes on the ids and the order.
void TemplateTreeListView::loadIds(std::vector<int64_t> objIds, const Value&, const Value&, const Value&, bool keepOrder) {
    loadIds(std::move(objIds), keepOrder);
}

void TemplateTreeListView::loadForceEmptyIds(const Value&, const Value&, const Value&) { loadForceEmptyIds(); }

void TemplateTreeListView::_loadIds(std::vector<int64_t> objIds, const Value&, const Value&, const Value&, bool keepOrder) {
    _loadIds(std::move(objIds), keepOrder);
}

// Fetches one page of ids: at most passRange of them, starting at the given offset.
Value TemplateTreeListView::searchIds(const Value& domain, int64_t offset) {
    return rpc().search(model(), domain, passRange, offset);
}

void TemplateTreeListView::loadForceEmptyIds() {
    const auto start = std::chrono::steady_clock::now();
    const Value domain = default_filter.empty() ? Value::array() : default_filter;
    // Forgetting the typed filter makes pagingFilter fall back to default_filter, so the arrows
    // step through the same records this search found.
    currentFilter.reset();
    currentRange = {0, passRange};
    buttToLeft->hide();
    const Value found = searchIds(domain, 0);
    // a shorter page must not leave the rows of the page before it in the row maps
    clearRowMaps();
    _loadIds(idVector(found));
    uoc::logElapsed("loadForceEmptyIds", std::chrono::steady_clock::now() - start);
}

// The arrows must search with the domain that gave the page on screen, or an offset would point
// into another result.
Value TemplateTreeListView::pagingFilter() const { return currentFilter ? *currentFilter : default_filter; }

void TemplateTreeListView::filterChanged(const Value& newFilter) {
    Value domain = newFilter.is_array() ? newFilter : Value::array();
    // Terms set side by side in a domain are joined by "and": a typed [["name", "ilike", "a"]]
    // with a default [["active", "=", true]] finds records that meet both. The list's own
    // restriction thus holds whatever the user types.
    for (const auto& term : default_filter) domain.push_back(term);
    currentFilter = domain;
    // An offset into the former result means nothing for the new one, so the list starts again at
    // its first page.
    currentRange = {0, passRange};
    const Value found = searchIds(domain, 0);
    buttToLeft->hide();
    buttToRight->show();
    // a shorter page must not leave the rows of the longer one before it in the row maps, where
    // the selection and the record picker would find records no row shows
    clearRowMaps();
    _loadIds(idVector(found));
}

void TemplateTreeListView::switchToRight() {
    const auto previous = currentRange;
    // With a passRange of 40, a range of {0, 40} moves on to {40, 80} and the search starts at
    // offset 40. The range is stored only after the search has found something, so a failed or
    // empty search leaves the list where it was.
    const std::array<int64_t, 2> next{previous[1], previous[1] + passRange};
    const Value found = searchIds(pagingFilter(), next[0]);
    if (found.empty()) {
        // nothing beyond this page: stay on it, so that "<" goes to the page before it
        buttToRight->hide();
        return;
    }
    currentRange = next;
    buttToLeft->show();
    loadIds(idVector(found));
}

void TemplateTreeListView::switchToLeft() {
    // The reverse step: {80, 120} becomes {40, 80} with a passRange of 40. The start is held at 0,
    // and reaching it hides "<".
    const std::array<int64_t, 2> previous{std::max<int64_t>(0, currentRange[0] - passRange), currentRange[0]};
    currentRange = {previous[0], previous[0] + passRange};
    if (currentRange[0] <= 0) buttToLeft->hide();
    buttToRight->show();
    const Value found = searchIds(pagingFilter(), currentRange[0]);
    loadIds(idVector(found));
}

// Lists what one read of the page has to ask for, in column order. Button columns name no field
// and are left out; a column with no arch element counts as a field.
std::vector<std::string> TemplateTreeListView::_fieldsToRead() const {
    std::vector<std::string> out;
    std::vector<std::string> extra;
    const Value& defs = fieldsNameTypeRel();
    for (size_t c = 0; c < labelsOrdered.size(); ++c) {
        const parser::ArchElement* element = treeObj->columnElement(static_cast<int>(c));
        if (element && element->tag != "field") continue;
        const std::string type = typeOf(defs, labelsOrdered[c]).get<std::string>();
        // Binary contents would make the page heavy and are not read with it. Pictures are fetched
        // later for the rows in sight, and _binaryPresence answers which rows have a content when
        // a rule asks.
        if (std::find(BINARY_TYPES.begin(), BINARY_TYPES.end(), type) != BINARY_TYPES.end()) continue;
        out.push_back(labelsOrdered[c]);
        // What the column's cells read beside their own field, and only where a column needs
        // it: a monetary column its currency (an amount without one is a number of nothing), a
        // column of planned activities their summary (see cellFormatOf). No other field is read.
        const Value& definition = defs.is_object() && defs.contains(labelsOrdered[c]) ? defs[labelsOrdered[c]] : Value();
        for (const auto& name : cellFormatOf(definition, element, defs).reads)
            if (defs.is_object() && defs.contains(name)) extra.push_back(name);
    }
    // A field needed beside a column may be a column itself, or be needed by two columns; it is
    // asked for once.
    for (const auto& name : extra)
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    return out;
}

// Gathers the currencies of all monetary columns on the page and reads those not yet known in a
// single call. _currencies outlives the page, so later pages ask only for new ones.
void TemplateTreeListView::_knowCurrencies(const std::vector<CellFormat>& formats, const Value& records) {
    std::set<int64_t> wanted;
    for (const auto& format : formats) {
        if (format.kind != CellFormat::Kind::Monetary) continue;
        for (const auto& record : records) {
            if (!record.is_object()) continue;
            const auto field = record.find(format.currencyField);
            if (field == record.end()) continue;
            const Value& currency = *field;
            // A many-to-one comes as a pair or as a bare id: [3, "EUR"] and 3 both give 3. An
            // unset one gives 0 and is left out.
            const int64_t id = currency.is_array() && !currency.empty() ? idOf(currency[0]) : idOf(currency);
            if (id && !_currencies.count(id) && !_currenciesAsked.count(id)) wanted.insert(id);
        }
    }
    if (wanted.empty() || !odooConnector) return;
    // Noted before the read, so that a currency the server refuses or does not return is asked for
    // once and not again with each page.
    _currenciesAsked.insert(wanted.begin(), wanted.end());
    try {
        const Value answer = rpc().read("res.currency", Value::array({"symbol", "position", "decimal_places"}),
                                        idArray(std::vector<int64_t>(wanted.begin(), wanted.end())));
        for (const auto& row : answer) {
            const int64_t id = idOf(row.value("id", Value(false)));
            const Value symbol = row.value("symbol", Value(false));
            if (!id || !symbol.is_string()) continue;
            CurrencyFormat format;
            format.symbol = QString::fromStdString(symbol.get<std::string>());
            format.before = row.value("position", Value("after")) == "before";
            const Value places = row.value("decimal_places", Value(2));
            // Only 0 to 12 decimal places are accepted; a missing, negative or larger number falls
            // back to 2.
            format.decimals = places.is_number_integer() && places.get<int64_t>() >= 0 && places.get<int64_t>() <= 12
                                  ? int(places.get<int64_t>())
                                  : 2;
            _currencies[id] = format;
        }
    } catch (const std::exception& error) {
        // the amounts show with the currency's name instead of its symbol
        uoc::logWarning("currencies " + common::pycompat::repr(idArray(std::vector<int64_t>(wanted.begin(), wanted.end()))) +
                            ": " + error.what(),
                        "currencies");
    }
}

// Gives, for each many-to-many column drawn as tags, the names of the ids found on this page. Each
// column costs one read however many rows share its tags, because the ids are first gathered in a
// set.
std::map<std::string, std::map<int64_t, std::string>> TemplateTreeListView::_tagNames(const Value& records) const {
    std::map<std::string, std::map<int64_t, std::string>> out;
    for (size_t c = 0; c < labelsOrdered.size(); ++c) {
        const parser::ArchElement* element = treeObj->columnElement(static_cast<int>(c));
        if (!element || element->tag != "field" || element->attr("widget") != "many2many_tags") continue;
        const std::string& name = labelsOrdered[c];
        const Value& defs = fieldsNameTypeRel();
        if (!defs.contains(name) || defs[name].value("type", Value("")) != "many2many") continue;
        const Value relation = defs[name].value("relation", Value(""));
        if (!relation.is_string() || relation.get<std::string>().empty()) continue;
        std::set<int64_t> ids;
        for (const auto& record : records)
            if (record.is_object() && record.contains(name))
                for (int64_t id : idVector(record[name])) ids.insert(id);
        // The entry is made before the ids are looked at. Its presence is what tells fillRows to
        // draw the column as tags, so a page without tags, or with a failed read, still goes the
        // same way.
        auto& names = out[name];
        if (ids.empty()) continue;
        try {
            const Value answer = rpc().read(relation.get<std::string>(), Value::array({"display_name"}),
                                            idArray(std::vector<int64_t>(ids.begin(), ids.end())));
            for (const auto& row : answer) {
                const int64_t id = idOf(row.value("id", Value(false)));
                const Value display = row.value("display_name", Value(false));
                // A record without a name shows its id, so id 12 reads "12" and the tag does not
                // vanish from the cell.
                names[id] = display.is_string() && !display.get<std::string>().empty() ? display.get<std::string>()
                                                                                       : std::to_string(id);
            }
        } catch (const std::exception& error) {
            uoc::logWarning("names of " + common::pycompat::repr(relation) + ": " + rpc::errorRepr(error), "tagNames");
        }
    }
    return out;
}

// Answers, for visibility rules that name a binary field, which rows have a content, without
// fetching it. Only rules that vary by row count; with none there is no request at all.
std::map<std::string, std::set<int64_t>> TemplateTreeListView::_binaryPresence(const std::vector<int64_t>& objIds) const {
    std::map<std::string, std::set<int64_t>> out;
    std::set<std::string> fieldsNamed;
    std::vector<std::string> expressions;
    for (size_t c = 0; c < labelsOrdered.size(); ++c) {
        const parser::ArchElement* element = treeObj->columnElement(static_cast<int>(c));
        if (!element || !element->has("invisible")) continue;
        const std::string expression = element->attr("invisible");
        if (expression.empty() || uoc::isConstantModifier(Value(expression))) continue;
        expressions.push_back(expression);
    }
    if (expressions.empty()) return out;
    for (const auto& [name, definition] : fieldsNameTypeRel().items()) {
        const Value type = definition.is_object() ? definition.value("type", Value("")) : Value("");
        if (!type.is_string() ||
            std::find(BINARY_TYPES.begin(), BINARY_TYPES.end(), type.get<std::string>()) == BINARY_TYPES.end())
            continue;
        // The name is escaped and must stand as a whole word. The underscore counts as a word
        // character, so a rule that mentions image_128 does not make "image" a match.
        const std::regex word("\\b" + std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\\b");
        for (const auto& e : expressions)
            if (std::regex_search(e, word)) fieldsNamed.insert(name);
    }
    for (const auto& field : fieldsNamed) {
        try {
            // One search per field, limited to the ids of the page: the ids that come back have a
            // content and the others do not. A failed search leaves the field out of the result,
            // and the rows are drawn without it.
            const Value domain = Value::array({Value::array({"id", "in", idArray(objIds)}),
                                               Value::array({field, "!=", false})});
            const Value found = rpc().search(model(), domain);
            const auto ids = idVector(found);
            out[field] = std::set<int64_t>(ids.begin(), ids.end());
        } catch (const std::exception& error) {
            uoc::logWarning("which rows have " + common::pycompat::repr(Value(field)) + ": " + rpc::errorRepr(error),
                            "binaryPresence");
        }
    }
    return out;
}

QString TemplateTreeListView::cellText(const CellFormat& format, const Value& value, const Value& record,
                                       const std::map<int64_t, std::string>* tagNames) const {
    // Dates with a time come first because they need the connection to convert them to the user's
    // time; one that cannot be converted gives an empty cell and does not stop the page.
    if (format.kind == CellFormat::Kind::DateTime) {
        try {
            return QString::fromStdString(uoc::utcToUserText(value, rpc()));
        } catch (const std::exception&) {
            return QString();
        }
    }
    if (tagNames) {
        QStringList names;
        for (int64_t id : idVector(value)) {
            const auto name = tagNames->find(id);
            // An id whose name is not known shows as its number: [4, 9] with only 4 known as
            // "Steel" reads "Steel, 9".
            names << (name != tagNames->end() ? QString::fromStdString(name->second) : QString::number(id));
        }
        return names.join(QStringLiteral(", "));
    }
    return formatCell(format, value, record, _currencies);
}

// Reads the records of the ids and fills the table. It does not clear the row maps, so each caller
// does that first.
void TemplateTreeListView::_loadIds(std::vector<int64_t> objIds, bool keepOrder) {
    const auto start = std::chrono::steady_clock::now();
    labelsOrdered = treeObj->orderedFields;
    // Marks the pictures still being read as belonging to an earlier page; their handler compares
    // this number and drops them.
    ++_imageGeneration;
    // A full page suggests that more follow: with a passRange of 40, 40 ids show ">" and 39 hide
    // it. When exactly 40 records exist the button shows once too often, and switchToRight hides
    // it on finding nothing.
    buttToRight->setVisible(static_cast<int>(objIds.size()) >= passRange);
    // Sorted in the fill's own copy: the caller's list keeps its order (the search window's most recent first).
    if (!keepOrder) std::sort(objIds.begin(), objIds.end());
    Value records = Value::array();
    // Without ids nothing is read, but the fill still runs, to empty the table and draw its
    // titles.
    if (!objIds.empty()) {
        Value fields = Value::array();
        for (const auto& f : _fieldsToRead()) fields.push_back(f);
        Value answer = rpc().read(model(), fields, idArray(objIds));
        if (answer.is_array()) records = std::move(answer);
    }
    fillRows(records, objIds, rpc().serverVersion() >= 17);
    uoc::logElapsed("_loadIds", std::chrono::steady_clock::now() - start);
}

// Draws the records in the order given, one table row each. On newer servers titles and column
// visibility come from the arch before any row; on older ones they are worked out along with the
// first row. Work common to a whole column is done once before the loop over the rows.
void TemplateTreeListView::fillRows(const Value& records, const std::vector<int64_t>& objIds, bool modern) {
    QTableWidget* t = table();
    labelsOrdered = treeObj->orderedFields;
    row_widgets.clear();
    std::map<int, Qt::ItemFlags> flags = _viewCheckBoxes;
    std::vector<std::string> headers;
    std::map<int, bool> hidden;
    Value rowContext = Value::object();
    if (modern) {
        std::tie(headers, hidden) = _columnRules();
        rowContext = userContext();
    }
    // Kept until the end of the fill, because the column plans below hold pointers into it.
    const auto tags = _tagNames(records);
    const auto presence = modern ? _binaryPresence(objIds) : std::map<std::string, std::set<int64_t>>();
    // Holds positions of the page being replaced; kept, they would stop the pictures of unrelated
    // cells.
    _hiddenCells.clear();
    const Value& defs = fieldsNameTypeRel();
    // What every row reads of a column, found once per page: its element, definition, type and
    // per-row visibility expression.
    struct Column {
        const parser::ArchElement* element = nullptr;
        const Value* definition = nullptr;
        std::string type;
        CellFormat format;
        const std::map<int64_t, std::string>* tagNames = nullptr;  // a many-to-many drawn as tags
        std::optional<Value> rowInvisible;  // a modern expression that is not constant
    };
    static const Value noDefinition = Value::object();
    std::vector<Column> columns(labelsOrdered.size());
    for (size_t c = 0; c < labelsOrdered.size(); ++c) {
        Column& column = columns[c];
        column.element = treeObj->columnElement(static_cast<int>(c));
        const auto definition = defs.is_object() ? defs.find(labelsOrdered[c]) : defs.end();
        // Points into the view definition or at the static empty object, both of which outlive
        // this fill, so no definition is copied per row.
        column.definition = definition != defs.end() ? &*definition : &noDefinition;
        if (column.definition->is_object()) {
            const auto type = column.definition->find("type");
            if (type != column.definition->end() && type->is_string()) column.type = type->get<std::string>();
        }
        column.format = cellFormatOf(*column.definition, column.element, defs);
        if (const auto tag = tags.find(labelsOrdered[c]); tag != tags.end()) column.tagNames = &tag->second;
        if (modern && column.element && column.element->has("invisible")) {
            Value expression = column.element->attr("invisible");
            // A constant rule has already hidden or shown the whole column in _columnRules. Only
            // one that varies, such as "state == 'done'", is kept to be evaluated for each row.
            if (!uoc::isConstantModifier(expression)) column.rowInvisible = std::move(expression);
        }
    }
    {
        std::vector<CellFormat> formats;
        for (const auto& column : columns) formats.push_back(column.format);
        _knowCurrencies(formats, records);
    }
    // A row's names are made for its rules only when a column has one, and only of the names
    // the rules write: an expression reaches no name it does not spell out.
    const bool rowRules = std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.rowInvisible.has_value(); });
    std::vector<std::string> ruleNames;
    for (const auto& column : columns)
        if (column.rowInvisible && column.rowInvisible->is_string())
            for (auto& name : namesWritten(column.rowInvisible->get_ref<const std::string&>()))
                if (std::find(ruleNames.begin(), ruleNames.end(), name) == ruleNames.end()) ruleNames.push_back(std::move(name));
    // A field missing from a record is drawn as empty text; being static, it can be bound by
    // reference like a found value.
    static const Value emptyText = "";
    // The records of the rows that hold cell buttons, for their modifiers.
    std::map<int, Value> rowRecords;
    std::vector<uoc::TableRow> rows;
    rows.reserve(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        const Value& record = records[r];
        const int row = static_cast<int>(r);
        auto& widgets = row_widgets[row];
        uoc::EvalScope scope;
        if (rowRules) {
            // The scope is built from the few fields the rules mention and not from the whole
            // record, which saves work on each row of a wide list.
            Value named = Value::object();
            if (record.is_object())
                for (const auto& name : ruleNames)
                    if (const auto v = record.find(name); v != record.end()) named[name] = *v;
            Value values = uoc::recordValues({}, named);
            const int64_t id = idOf(record.value("id", Value(false)));
            // Written after the record's own values. A binary field was not read with the page, so
            // it enters the rules as true or false according to whether this row's id has a
            // content.
            for (const auto& [field, ids] : presence) values[field] = ids.count(id) > 0;
            scope = uoc::modifierScope(values);
        }
        std::vector<uoc::TableCell> cells;
        cells.reserve(columns.size());
        for (size_t c = 0; c < labelsOrdered.size(); ++c) {
            const int column = static_cast<int>(c);
            const std::string& name = labelsOrdered[c];
            const Column& plan = columns[c];
            const parser::ArchElement* element = plan.element;
            const Value& definition = *plan.definition;
            const auto found = record.is_object() ? record.find(name) : record.end();
            const Value& value = found != record.end() ? *found : emptyText;
            if (plan.rowInvisible && uoc::evaluateExpressionInScope(*plan.rowInvisible, scope, rowContext)) {
                cells.emplace_back(QString());
                // Remembered so that the picture loader passes the cell by. Going on to the next
                // column also means that no button is made for a cell that must not show one.
                _hiddenCells.insert({row, column});
                continue;
            }
            if (!modern && row == 0) {
                // Older servers: the first row settles title and visibility for the whole column.
                // Cells skipped above exist on newer servers only, so here each column adds
                // exactly one title and the titles stay in step with the columns.
                Value columnContext = userContext();
                if (element) {
                    const uoc::FieldsDict recordDict = recordFields(record);
                    const Value extra = uoc::evaluateContext(Value(element->attr("context", "{}")), &recordDict);
                    for (const auto& [key, v] : extra.items()) columnContext[key] = v;
                }
                // The definition's rule comes before the arch attribute, and with neither the
                // column shows. The is_checkout column is exempt and stays visible whatever its
                // rule says.
                Value invisibleRule = definition.is_object() && definition.contains("invisible")
                                          ? definition["invisible"]
                                          : (element && element->has("invisible") ? Value(element->attr("invisible"))
                                                                                 : Value(false));
                const bool isHidden = name != "is_checkout" && uoc::evaluateBoolean(invisibleRule, columnContext);
                if (element && element->tag == "field")
                    headers.push_back(definition.is_object() && definition.value("string", Value()).is_string()
                                          ? definition["string"].get<std::string>()
                                          : name);
                else
                    headers.push_back(element ? element->attr("string") : std::string());
                hidden[column] = isHidden;
            }
            if (!element || element->tag == "field") {
                cells.emplace_back(cellText(plan.format, value, record, plan.tagNames));
            } else {
                parser::CellButton* button = treeObj->computeWidget(*element);
                if (!button) {
                    // The parser makes no widget for some elements; an empty cell takes the place,
                    // so that the cells after it stay under their own titles.
                    cells.emplace_back(QString());
                } else {
                    // The button carries its row's record: runCellButton takes the id from it and
                    // hideButtonWithStyle the check-out state, so neither depends on the row
                    // number, which changes when rows are removed.
                    button->record = record;
                    widgets[name] = button;
                    connect(button, &QPushButton::clicked, this,
                            uoc::rpcErrorBoundary(this, [this, button] { runCellButton(button); }));
                    cells.emplace_back(static_cast<QWidget*>(button));
                }
            }
        }
        rows.emplace_back(std::move(cells));
        // Copied only for rows with buttons, the only rows whose records the modifier pass below
        // looks up.
        if (!widgets.empty()) rowRecords[row] = record;
        const int64_t id = idOf(record.value("id", Value(false)));
        idValsRel[id] = record;
        // A record without a usable id is entered as 0, which the lookups treat as a row with no
        // record.
        idLineRel[row] = id;
    }
    if (!modern && records.empty()) headers.clear();
    // One untitled column beyond those of the arch. It must be the last, because setRemoveButtons
    // puts its buttons in the table's last column.
    if (remove_button) headers.push_back("");
    // Needs the final visibility: a check box asked for in a hidden first column has to move to
    // one that shows.
    flags = _checkBoxFlags(flags, hidden);
    std::vector<QString> headerTexts;
    for (const auto& h : headers) headerTexts.push_back(QString::fromStdString(h));
    uoc::populateTable(headerTexts, rows, t, flags, false, QString::fromStdString(k::FONT_SIZE_LIST_WIDGET));
    // Numbers stand to the right of their cells and marks in their middle: the painter places
    // them, so a page's items carry their text alone.
    if (t)
        if (auto* delegate = qobject_cast<RowSelectionDelegate*>(t->itemDelegate())) {
            // Filled anew for each page and sized to the arch's columns, so the column of remove
            // buttons lies past its end and keeps the default.
            delegate->columnAlignments.assign(columns.size(), Qt::Alignment());
            for (size_t c = 0; c < columns.size(); ++c)
                if (columns[c].format.alignRight) delegate->columnAlignments[c] = Qt::AlignRight | Qt::AlignVCenter;
                else if (columns[c].format.narrow) delegate->columnAlignments[c] = Qt::AlignCenter;
        }
    if (t) {
        for (const auto& [column, isHidden] : hidden) t->setColumnHidden(column, isHidden);
        t->setShowGrid(false);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
        // Set again, the same sheet would polish the header anew and have every column measured
        // again: only a page's first fill sets it.
        const QString headerSheet = QString::fromStdString(k::MANY_2_MANY_H_HEADER);
        if (t->horizontalHeader()->styleSheet() != headerSheet) t->horizontalHeader()->setStyleSheet(headerSheet);
    }
    // Styling changes the size of a button, and the remove buttons take room too, so both come
    // before refreshColumns measures the cells.
    _setButtonsModifiers(rowRecords);
    if (remove_button) setRemoveButtons();
    refreshColumns();
    // Put off until the event loop runs again, when the table has laid out its new rows and can
    // tell which are in sight. With this view as context, the call is dropped if the view is gone
    // by then.
    QTimer::singleShot(0, this, [this] { _loadVisibleImages(); });
}

void TemplateTreeListView::runCellButton(QWidget* widget) {
    auto* button = qobject_cast<parser::CellButton*>(widget);
    if (!button || !odooConnector) return;
    const Value id = button->record.is_object() ? button->record.value("id", Value(false)) : Value(false);
    // A record without an id is not on the server, so there is nothing to call the function on.
    if (!id.is_number_integer()) return;
    const Value answer = odooConnector->callButtonFunction(model(), id, button->butt_type, button->odoo_func);
    // A row's button of type "action" opens its window as a form's does, or says why it cannot.
    if (button->butt_type == "action" && !openWindowAction(*odooConnector, answer, this)) {
        const auto named = answer.is_object() ? answer.find("name") : answer.end();
        uoc::popInfo(this, unshownActionMessage(named != answer.end() && named->is_string() ? named->get<std::string>()
                                                                                            : std::string()));
    }
}

void TemplateTreeListView::forceRecordVals(int64_t recordID, const Value& valuesDict) {
    if (!valuesDict.is_object() || valuesDict.empty()) return;
    const auto entry = idValsRel.find(recordID);
    if (entry == idValsRel.end()) {
        // the map as the log prints it: its keys are the ids, numbers
        std::string all = "{";
        for (const auto& [id, record] : idValsRel)
            all += (all.size() > 1 ? ", " : "") + std::to_string(id) + ": " + common::pycompat::repr(record);
        all += "}";
        uoc::logWarning("Record with ID " + std::to_string(recordID) + " not found in rel dict " + all,
                        "forceRecordVals");
        return;
    }
    for (const auto& [name, value] : valuesDict.items()) {
        objects::OdooFieldTemplate* widget = fields.getFieldObj(name);
        // One unknown name ends the call. Widgets of names before it have their new value by then,
        // but the stored record is untouched, because it is updated in a second loop that runs
        // only when all names had a widget.
        if (!widget) {
            uoc::logWarning("Field object " + common::pycompat::repr(Value(name)) + " not found in fields",
                            "forceRecordVals");
            return;
        }
        widget->setValue(value);
    }
    for (const auto& [name, value] : valuesDict.items()) entry->second[name] = value;
}

// Unlike recordChanged of the base, a repeated change replaces the widget held under the name,
// while its place in the order of changes stays.
void TemplateTreeListView::_valueChanged(const QString& fieldName) {
    const std::string name = fieldName.toStdString();
    objects::OdooFieldTemplate* widget = fields.getFieldObj(name);
    for (auto& [key, held] : fieldsChanged)
        if (key == name) {
            held = widget;
            return;
        }
    fieldsChanged.emplace_back(name, widget);
}

void TemplateTreeListView::sortResults(const std::string&, const std::string&) {
    uoc::logWarning("Sorting not implemented in tree list view", "sortResults");
}

// ------------------------------------------------------------------ column rules and modifiers

Value TemplateTreeListView::_parentValues() const {
    // Only a form gives a list parent values; any other parent, or none, gives an empty object.
    auto* form = dynamic_cast<TemplateFormView*>(parentView);
    if (!form) return Value::object();
    // While skipOnChange is set the form's widgets are left out, and the values come from the
    // record the form holds.
    if (form->skipOnChange) return form->expressionValues({});
    return form->expressionValues(form->expressionFields());
}

// Gives each arch column its title and whether it is hidden, without needing a record. fillRows
// and the empty list both use it, so a list looks the same with and without rows.
std::pair<std::vector<std::string>, std::map<int, bool>> TemplateTreeListView::_columnRules() const {
    const Value context = userContext();
    const Value parent = _parentValues();
    std::vector<std::string> headers;
    std::map<int, bool> hidden;
    const Value& defs = fieldsNameTypeRel();
    for (size_t c = 0; c < treeObj->orderedFields.size(); ++c) {
        const int column = static_cast<int>(c);
        const std::string& name = treeObj->orderedFields[c];
        const parser::ArchElement* element = treeObj->columnElement(column);
        std::string header;
        if (element && element->tag == "field") {
            // The arch's own title wins, then the label of the field's definition, then the
            // field's name. A button has its string attribute alone and may have no title.
            header = element->attr("string");
            if (header.empty())
                header = defs.contains(name) && defs[name].is_object() && defs[name].value("string", Value()).is_string()
                             ? defs[name]["string"].get<std::string>()
                             : name;
        } else if (element) {
            header = element->attr("string");
        }
        headers.push_back(header);
        bool isHidden = false;
        if (element) {
            // Tested in this order: a column marked optional="hide", then its column_invisible
            // rule, which may refer to the parent form's values, then a constant invisible. A
            // column_invisible that evaluates to false still lets the invisible attribute decide.
            if (element->attr("optional") == "hide") {
                isHidden = true;
            } else if (element->has("column_invisible") &&
                       uoc::evaluateColumnInvisible(Value(element->attr("column_invisible")), context, parent)) {
                isHidden = true;
            } else if (element->has("invisible")) {
                const Value invisible = element->attr("invisible");
                // A rule that varies by row leaves the column itself visible; fillRows then blanks
                // the single cells.
                isHidden = uoc::isConstantModifier(invisible) && uoc::evaluateBoolean(invisible);
            }
        }
        if (name == "is_checkout") isHidden = false;
        hidden[column] = isHidden;
    }
    return {headers, hidden};
}

std::map<int, Qt::ItemFlags> TemplateTreeListView::_checkBoxFlags(const std::map<int, Qt::ItemFlags>& flagsDict,
                                                                  const std::map<int, bool>& hiddenColumns) {
    // Reset on each fill, since the column that carries the boxes can differ from one page to the
    // next; getSelectedIds reads the ticks from it.
    _checkColumn = 0;
    const auto zero = flagsDict.find(0);
    const auto zeroHidden = hiddenColumns.find(0);
    if (flagsDict.empty() || zero == flagsDict.end() || zeroHidden == hiddenColumns.end() || !zeroHidden->second)
        return flagsDict;
    // Looks for the first shown field column, from left to right. With column 0 hidden, column 1 a
    // button and column 2 a shown field, the flags move from 0 to 2 and _checkColumn becomes 2.
    // Buttons are passed over, as their cells hold a widget and no item to tick.
    for (const auto& [column, element] : treeObj->widgets_to_add_in_line) {
        if (!element || element->tag != "field") continue;
        const auto h = hiddenColumns.find(column);
        if (h != hiddenColumns.end() && h->second) continue;
        std::map<int, Qt::ItemFlags> moved = flagsDict;
        const Qt::ItemFlags boxes = zero->second;
        moved.erase(0);
        moved[column] = boxes;
        _checkColumn = column;
        return moved;
    }
    // No shown field column was found, so the boxes stay in column 0.
    return flagsDict;
}

// Hiding here means greyed and disabled: the button keeps its place in the cell. The kind of
// button is recognised by its label in lower case, with "out" tested before "in".
void TemplateTreeListView::hideButtonWithStyle(QPushButton* butt, bool flag) {
    if (!butt) return;
    const QString text = butt->text().trimmed().toLower();
    Value record = Value::object();
    // Any other push button, or one without a record, is judged on an empty record and so counts
    // as not checked out.
    if (auto* cell = qobject_cast<parser::CellButton*>(butt); cell && cell->record.is_object()) record = cell->record;
    const bool checkedOut = isTrueValue(record.value("is_checkout", Value(false)));
    // the check-out and check-in halves keep their look and stay enabled whatever flag asks
    if (text.contains(QStringLiteral("out"))) {
        butt->setStyleSheet(QString::fromLatin1(checkedOut ? CHECKOUT_RED : CHECKOUT_DARK));
        butt->setEnabled(true);
    } else if (text.contains(QStringLiteral("in"))) {
        butt->setStyleSheet(QString::fromLatin1(CHECKIN_GREY));
        butt->setEnabled(true);
    } else if (text.isEmpty() && !butt->icon().isNull()) {
        // A button drawn as its icon stays so (parser::TreeViewList::iconButton): the pill's style
        // drew a black blot around it.
        butt->setStyleSheet(QString::fromLatin1(parser::TreeViewList::ICON_BUTTON_STYLE));
        butt->setEnabled(!flag);
    } else if (flag) {
        butt->setStyleSheet(QString::fromLatin1(HIDDEN_GREY));
        butt->setEnabled(false);
    } else {
        butt->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_REVERSED));
        butt->setEnabled(true);
    }
}

// Takes the records by row number. Each button is first given its shown look, so that nothing of
// an earlier state remains, and then the rules of its modifiers are applied over it.
void TemplateTreeListView::_setButtonsModifiers(const std::map<int, Value>& fieldDict) {
    const Value userCtx = userContext();
    for (auto& [row, widgets] : row_widgets) {
        for (auto& [name, widget] : widgets) {
            auto* button = qobject_cast<parser::CellButton*>(widget);
            if (!button) continue;
            hideButtonWithStyle(button, false);
            const auto rowRecord = fieldDict.find(row);
            // A row without a record is judged on an empty one, in which the rules find no field.
            const Value record = rowRecord == fieldDict.end() ? Value::object() : rowRecord->second;
            if (!button->modifiers.empty()) {
                const Value readonlyRule = button->modifiers.value("readonly", Value::object());
                const Value invisibleRule = button->modifiers.value("invisible", Value::object());
                const uoc::FieldsDict recordDict = recordFields(record);
                Value context = userCtx;
                // Evaluated against the row's record, because a button's context may name its
                // fields; its keys then overlay a fresh copy of the user's context, so one
                // button's keys do not reach the next.
                const Value extra = uoc::evaluateContext(Value(button->context), &recordDict);
                for (const auto& [key, v] : extra.items()) context[key] = v;
                bool disabled = false;
                if (!readonlyRule.empty() && !(readonlyRule.is_object() && readonlyRule.empty()))
                    disabled = uoc::evaluateAttrs(recordDict, readonlyRule, context);
                bool hiddenByRule = false;
                if (!invisibleRule.empty() && !(invisibleRule.is_object() && invisibleRule.empty()))
                    hiddenByRule = uoc::evaluateAttrs(recordDict, invisibleRule, context);
                // The read-only rule is applied after the style, which enables a shown button:
                // applied before, a button both read-only and shown would be enabled again.
                hideButtonWithStyle(button, hiddenByRule);
                if (disabled) button->setEnabled(false);
                // The constant flags come last and can only restrict: they disable or grey a
                // button the record's rules would leave usable, and never bring one back.
                if (button->readonly) button->setEnabled(false);
                if (button->invisible) hideButtonWithStyle(button, true);
            }
        }
    }
}

void TemplateTreeListView::_setFieldsModifiers(const CellFieldWidgets& fieldDict) {
    QTableWidget* t = table();
    const Value userCtx = userContext();
    for (const auto& [row, cells] : fieldDict) {
        // All cells of the row are gathered before any is judged, as the rule of one field may
        // name a field further to the right.
        uoc::FieldsDict rowWidgets;
        rowWidgets.reserve(cells.size());
        for (const auto& [name, widget] : cells)
            rowWidgets.emplace_back(name, static_cast<const uoc::ExpressionWidget*>(widget));
        for (const auto& [name, widget] : cells) {
            try {
                // Thrown into the handler below, so a missing widget is logged like any other
                // failure and the remaining cells of the row are still handled.
                if (!widget) throw std::invalid_argument("the cell has no field widget");
                Value context = userCtx;
                const Value extra = uoc::evaluateContext(Value(widget->context), &rowWidgets);
                for (const auto& [key, v] : extra.items()) context[key] = v;
                // The rule of the older servers' modifiers, else the widget's own constant flag.
                const Value modifiers = widget->modifiers();
                const auto rule = [&](const char* which, bool flag) {
                    return modifiers.contains(which) ? modifiers[which] : Value(flag);
                };
                const bool hidden = uoc::evaluateAttrs(rowWidgets, rule("invisible", widget->invisible), context);
                const auto column = std::find(labelsOrdered.begin(), labelsOrdered.end(), name);
                if (column == labelsOrdered.end())
                    throw std::invalid_argument(common::pycompat::repr(name) + " is not a column of the list");
                if (t) t->setColumnHidden(static_cast<int>(column - labelsOrdered.begin()), hidden);
                widget->setReadonly(uoc::evaluateAttrs(rowWidgets, rule("readonly", widget->readonly), context));
            } catch (const std::exception& error) {
                uoc::logWarning("Cannot set readonly and invisible attributes for field " + common::pycompat::repr(name) +
                                    " err " + rpc::errorRepr(error),
                                "_setFieldsModifiers");
            }
        }
    }
}

void TemplateTreeListView::refreshColumns() {
    QTableWidget* t = table();
    if (!t) return;
    // To their contents, measured on each column's widest few cells: a faster road to the
    // widths the table's own resizeColumnsToContents gives.
    uoc::resizeColumnsToContents(t);
    // A first or second column whose contents are wider keeps their width: set to 92 or 82, it
    // would cut what it shows.
    if (t->columnCount() > 0) t->setColumnWidth(0, std::max(92, t->columnWidth(0)));
    if (t->columnCount() > 1) t->setColumnWidth(1, std::max(82, t->columnWidth(1)));
    // Runs after the contents and the minimum widths are set, because it only widens columns; the
    // resize above would undo it if it came later.
    fitColumnsToCellWidgets();
    t->horizontalHeader()->setStretchLastSection(true);
}

void TemplateTreeListView::fitColumnsToCellWidgets() {
    QTableWidget* t = table();
    if (!t) return;
    for (int c = 0; c < t->columnCount(); ++c) {
        // The widest shown widget plus the padding is the width needed: size hints of 60 and 85
        // ask for 85 and the padding. isHidden is asked and not isVisible, since no widget counts
        // as visible before the window is on screen.
        int wanted = 0;
        for (int r = 0; r < t->rowCount(); ++r)
            if (QWidget* w = t->cellWidget(r, c); w && !w->isHidden()) wanted = std::max(wanted, w->sizeHint().width());
        wanted += k::LIST_CELL_PADDING;
        // A column without cell widgets still has exactly the padding here and is left as it was.
        if (wanted > k::LIST_CELL_PADDING && t->columnWidth(c) < wanted) t->setColumnWidth(c, wanted);
    }
}

// ------------------------------------------------------------------ rows

std::vector<int64_t> TemplateTreeListView::getSelectedIds() const {
    // Ticked boxes come first, and the highlighted rows count only when no box is ticked. The set
    // matters because selectedItems returns an item for each cell of a row; it also puts the ids
    // in ascending order, not in the order on screen.
    std::set<int64_t> picked;
    QTableWidget* t = table();
    if (!t) return {};
    if (!_viewCheckBoxes.empty()) {
        for (int r = 0; r < t->rowCount(); ++r) {
            // Null for a cell that holds a widget and no item, and such a row counts as not
            // ticked.
            QTableWidgetItem* item = t->item(r, _checkColumn);
            if (item && item->checkState() == Qt::Checked) {
                const auto id = idLineRel.find(r);
                if (id != idLineRel.end() && id->second) picked.insert(id->second);
            }
        }
    }
    if (picked.empty()) {
        for (QTableWidgetItem* item : t->selectedItems()) {
            const auto id = idLineRel.find(item->row());
            if (id != idLineRel.end() && id->second) picked.insert(id->second);
        }
    }
    return {picked.begin(), picked.end()};
}

// Goes from the row to its id and from the id to the record; a row unknown to either map gives an
// empty object.
Value TemplateTreeListView::getLineValues(int lineIndex) const {
    const auto line = idLineRel.find(lineIndex);
    if (line == idLineRel.end()) return Value::object();
    const auto values = idValsRel.find(line->second);
    return values == idValsRel.end() ? Value::object() : values->second;
}

void TemplateTreeListView::setRemoveButtons() {
    QTableWidget* t = table();
    if (!t) return;
    const int last = t->columnCount() - 1;
    if (last < 0) return;
    // Each button remembers its row number, so after a row is removed all of them are made again.
    // setCellWidget deletes the button it replaces.
    for (int r = 0; r < t->rowCount(); ++r) {
        QToolButton* button = widgets::remove_button::removeButton();
        t->setCellWidget(r, last, button);
        connect(button, &QToolButton::clicked, this, uoc::rpcErrorBoundary(this, [this, r] { removeItem(r); }));
    }
}

void TemplateTreeListView::removeItem(int rowIndex) {
    // The loop walks a copy, because it changes the map as it goes. Rows {0: 11, 1: 12, 2: 13}
    // without row 1 become {0: 11, 1: 13}: the entry is erased, then each later one moves up by
    // one. This works because the map is walked in ascending order, which frees a place before the
    // next row moves into it.
    const std::map<int, int64_t> snapshot = idLineRel;
    bool found = false;
    for (const auto& [index, id] : snapshot) {
        if (index == rowIndex) {
            uoc::removeRowFromTableWidget(table(), rowIndex);
            setRemoveButtons();
            idLineRel.erase(index);
            // The row's widgets went with it: none the table deleted stays in the map.
            row_widgets.erase(index);
            found = true;
        } else if (found) {
            idLineRel.erase(index);
            idLineRel[index - 1] = id;
        }
    }
    // Called when the table and idLineRel agree again, so the callback can ask for the remaining
    // rows. A row number that was not in the map triggers nothing.
    if (found && on_rows_removed) on_rows_removed();
}

QString TemplateTreeListView::detailTitle(const std::string& modelName) {
    if (modelName == "ir.attachment") return QStringLiteral("Document Detail");
    if (modelName == "tarvik") return QStringLiteral("Box Detail");
    return QStringLiteral("Detail");
}

void TemplateTreeListView::doubleClickEvent(const QModelIndex& index) {
    try {
        const auto line = idLineRel.find(index.row());
        const int64_t id = line == idLineRel.end() ? 0 : line->second;
        // A callback replaces the dialog entirely. It also receives the rows without a record, as
        // id 0.
        if (doubleClickCallback) {
            doubleClickCallback(id);
            return;
        }
        // A row without a record has nothing to open: its dialog's Ok would write to no record.
        if (!odooConnector || !id) return;
        // The record's name beside the title: "Detail" alone said nothing of what the window
        // shows (issue 83 asked for it).
        QString title = detailTitle(model());
        // The name only adorns the title: when the server refuses to give it, the failure is
        // logged and the record opens all the same.
        try {
            const Value named = rpc().read(model(), Value::array({"display_name"}), Value::array({id}));
            if (named.is_array() && !named.empty() && named[0].value("display_name", Value()).is_string())
                title += QStringLiteral(" - ") + QString::fromStdString(named[0]["display_name"].get<std::string>());
        } catch (const rpc::OdooRpcError& error) {
            uoc::logError(std::string("The record's name for its window: ") + error.what(), "doubleClickEvent");
        }
        // With no recordReadOnly function set, the record opens for editing.
        const bool readOnly = recordReadOnly && recordReadOnly(id);
        if (readOnly) title += QString::fromLatin1(READ_ONLY_TITLE);
        editRecordInDialog(*odooConnector, model(), id, title, nullptr, readOnly);
    } catch (const rpc::OdooRpcError&) {
        // Server errors pass on to the boundary the double click was connected through; other
        // failures end here in the log.
        throw;
    } catch (const std::exception& error) {
        uoc::logError(error.what(), "doubleClickEvent");
    }
}

void TemplateTreeListView::setRowSelected(int rowIndex) {
    if (QTableWidget* t = table()) t->selectRow(rowIndex);
}
void TemplateTreeListView::setColumnSelected(int colIndex) {
    if (QTableWidget* t = table()) t->selectColumn(colIndex);
}
void TemplateTreeListView::clearSelection() {
    if (QTableWidget* t = table()) t->clearSelection();
}
void TemplateTreeListView::setAllItemsSelected() {
    if (QTableWidget* t = table()) t->selectAll();
}

// ------------------------------------------------------------------ pictures

std::string TemplateTreeListView::_imageFieldFor(const std::string& fieldName) {
    // Only names that begin with "image_" are exchanged for a smaller picture. The first entry of
    // SMALL_IMAGE_FIELDS that the model has is taken, so the order of that list is the order of
    // preference; with none the column's own field stays.
    if (fieldName.rfind("image_", 0) != 0) return fieldName;
    // Kept per field once the model answered: a faster road to the same choice, without copying
    // the model's whole field list at every scroll step.
    if (const auto known = _imageFields.find(fieldName); known != _imageFields.end()) return known->second;
    std::string chosen = fieldName;
    try {
        const Value all = rpc().fieldsGet(model());
        for (const auto& candidate : SMALL_IMAGE_FIELDS)
            if (all.is_object() && all.contains(candidate)) {
                chosen = candidate;
                break;
            }
    } catch (const std::exception& error) {
        uoc::logWarning("fields of " + common::pycompat::repr(Value(model())) + ": " + rpc::errorRepr(error), "imageField");
        // Returned without being kept, so the model is asked again next time and one failed call
        // does not settle the choice.
        return fieldName;
    }
    _imageFields[fieldName] = chosen;
    return chosen;
}

// Gives the field to read for each picture column. It may differ from the column's own field, and
// cache and requests use the name given here.
std::map<int, std::string> TemplateTreeListView::_imageColumns() {
    std::map<int, std::string> out;
    for (size_t c = 0; c < labelsOrdered.size(); ++c) {
        const parser::ArchElement* element = treeObj->columnElement(static_cast<int>(c));
        if (element && element->tag == "field" && element->attr("widget") == "image")
            out[static_cast<int>(c)] = _imageFieldFor(labelsOrdered[c]);
    }
    return out;
}

// Gives the rows in sight and a margin of half their number on each side, so that a short scroll
// finds its pictures ready. With 100 rows and rows 10 to 19 in sight the margin is 4, and rows 6
// to 23 are returned.
std::vector<int> TemplateTreeListView::_visibleRows() const {
    QTableWidget* t = table();
    if (!t) return {};
    const int rows = t->rowCount();
    if (rows == 0) return {};
    const int viewportHeight = t->viewport()->height();
    int first = t->rowAt(0);
    int last = t->rowAt(viewportHeight - 1);
    if (first < 0) first = 0;
    // rowAt gives -1 when the rows end above the lower edge. The last row is then estimated from
    // the height of the first, or 30 if that is 0: five rows in a viewport 300 high give 10, cut
    // to the last row, 4.
    if (last < 0) {
        int height = t->rowHeight(0);
        if (height == 0) height = 30;
        last = std::min(rows - 1, std::max(0, viewportHeight / height));
    }
    const int margin = std::max(1, (last - first) / 2);
    std::vector<int> out;
    for (int r = std::max(0, first - margin); r <= std::min(rows - 1, last + margin); ++r) out.push_back(r);
    return out;
}

// Only the two JSON-RPC connections are read from the worker thread; with others the pictures are
// read in the calling thread, and the view waits.
bool TemplateTreeListView::_asyncImages() const {
    if (!odooConnector) return false;
    const std::string type = rpc().connectionType();
    return type == "jsonrpc" || type == "secure-jsonrpc";
}

// Null means the picture was never read, while an empty text means it was read and the record has
// none. The difference keeps records without a picture from being asked for at each scroll. Use
// the pointer before the next _storeImages, which may drop the entry.
const std::string* TemplateTreeListView::cachedImage(int64_t recordId, const std::string& fieldName) const {
    const auto it = _imageCache.find({recordId, fieldName});
    return it == _imageCache.end() ? nullptr : &it->second;
}

void TemplateTreeListView::_storeImages(const std::string& fieldName, const Value& records) {
    if (!records.is_array()) return;
    for (const auto& record : records) {
        if (!record.is_object()) continue;
        const int64_t id = idOf(record.value("id", Value(false)));
        const Value content = uoc::binaryContent(record.value(fieldName, Value(false)));
        const auto key = std::make_pair(id, fieldName);
        // A key joins the queue only when it is new to the cache, so the two hold the same keys.
        // Storing a picture again replaces its content but not its place in the queue.
        if (_imageCache.find(key) == _imageCache.end()) _imageCacheOrder.push_back(key);
        _imageCache[key] = content.is_string() ? content.get<std::string>() : std::string();
        // Over the limit, the entries stored first go first, whether or not they were used lately.
        while (_imageCache.size() > IMAGE_CACHE_LIMIT && !_imageCacheOrder.empty()) {
            _imageCache.erase(_imageCacheOrder.front());
            _imageCacheOrder.pop_front();
        }
    }
}

void TemplateTreeListView::_drawWanted(const WantedCells& wanted) {
    for (const auto& [field, cells] : wanted)
        for (const auto& cell : cells) {
            // A cell is kept as row, column and record id, for example {3, 1, 42}. Rows may have
            // been removed or moved up while the pictures were read, so one is drawn only if row 3
            // still shows record 42.
            const auto line = idLineRel.find(static_cast<int>(cell[0]));
            if (line != idLineRel.end() && line->second == cell[2])
                _drawImageCell(static_cast<int>(cell[0]), static_cast<int>(cell[1]), cell[2], field);
        }
}

void TemplateTreeListView::_drawImageCell(int row_index, int col_index, int64_t recordId, const std::string& fieldName) {
    const std::string* data = cachedImage(recordId, fieldName);
    if (!data || data->empty()) return;
    QTableWidget* t = table();
    QTableWidgetItem* item = t ? t->item(row_index, col_index) : nullptr;
    // A cell that already has its icon is not decoded again; this runs for the cached cells at
    // each scroll step.
    if (!item || !item->icon().isNull()) return;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*data),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    // Decoding is strict, so a damaged text is reported here and not turned into broken image
    // bytes. The cell keeps its text, as it does below when the bytes are no picture Qt can read.
    if (!decoded) {
        uoc::logWarning("Image of " + std::to_string(recordId) + ": Error('Invalid base64-encoded string')", "imageCell");
        return;
    }
    QPixmap pixmap;
    pixmap.loadFromData(*decoded);
    if (pixmap.isNull()) return;
    item->setText(QString());
    item->setIcon(QIcon(pixmap.scaled(IMAGE_CELL_SIZE, IMAGE_CELL_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Rows only grow: one already tall enough for the picture keeps its height.
    if (t->rowHeight(row_index) < IMAGE_CELL_SIZE) t->setRowHeight(row_index, IMAGE_CELL_SIZE + 4);
}

// Draws the cached pictures of the rows near the view and fetches the missing ones. It is called
// after a fill, at each scroll and after a loader that left requests waiting, so it must be cheap
// when there is nothing to do.
void TemplateTreeListView::_loadVisibleImages() {
    const auto columns = _imageColumns();
    if (columns.empty()) return;
    QTableWidget* t = table();
    if (!t) return;
    t->setIconSize(QSize(IMAGE_CELL_SIZE, IMAGE_CELL_SIZE));
    // Connected once for the view's lifetime; without the flag each page would add a connection
    // and each scroll step would do the work several times over.
    if (!_image_rows_connected) {
        connect(t->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _loadVisibleImages(); });
        _image_rows_connected = true;
    }
    WantedCells wanted;
    // Finds or adds the list of cells for a field. The reference it returns holds only until the
    // next call, which may grow the vector, so it is used at once.
    auto wantedFor = [&wanted](const std::string& field) -> std::vector<std::array<int64_t, 3>>& {
        for (auto& [f, cells] : wanted)
            if (f == field) return cells;
        wanted.emplace_back(field, std::vector<std::array<int64_t, 3>>());
        return wanted.back().second;
    };
    for (int row : _visibleRows()) {
        const auto line = idLineRel.find(row);
        if (line == idLineRel.end() || !line->second) continue;
        for (const auto& [column, field] : columns) {
            if (_hiddenCells.count({row, column})) continue;
            if (cachedImage(line->second, field))
                _drawImageCell(row, column, line->second, field);
            else
                wantedFor(field).push_back({row, column, line->second});
        }
    }
    // All pictures in sight came from the cache or are blanked cells, so there is nothing to ask
    // the server for.
    if (wanted.empty()) return;
    ImageRequests requests;
    for (const auto& [field, cells] : wanted) {
        std::vector<int64_t> ids;
        for (const auto& cell : cells) ids.push_back(cell[2]);
        requests.emplace_back(field, ids);
    }
    if (_asyncImages()) {
        _startImageLoader(requests, wanted);
        return;
    }
    for (const auto& [field, ids] : requests) {
        try {
            const Value records = rpc().read(model(), Value::array({field}), idArray(ids));
            _storeImages(field, records);
        } catch (const std::exception& error) {
            uoc::logWarning("pictures of " + common::pycompat::repr(Value(model())) + ": " + rpc::errorRepr(error),
                            "imageLoader");
            // With the calling thread waiting on each read, the first failure ends the attempt;
            // pictures stored before it stay in the cache and are drawn at the next call.
            return;
        }
    }
    _drawWanted(wanted);
}

void TemplateTreeListView::_startImageLoader(const ImageRequests& requests, const WantedCells& wanted) {
    // One loader runs at a time. A request that comes meanwhile is not queued but only noted,
    // because the rows in sight may have changed again by the time the loader ends.
    if (_imageLoader && _imageLoader->isRunning()) {
        _imagesPending = true;
        return;
    }
    _imagesPending = false;
    // Captured by value, so the handler can compare the page the pictures were asked for with the
    // one now shown.
    const int generation = _imageGeneration;
    auto* loader = new ImageLoader(rpc(), model(), requests);
    // the view is the context of both handlers: a view closed meanwhile gets nothing
    connect(loader, &ImageLoader::loaded, this, [this, loader, generation, wanted] {
        // A new page has been filled since: its rows are others, so the late pictures are neither
        // stored nor drawn.
        if (generation != _imageGeneration) return;
        for (const auto& [field, records] : loader->results) _storeImages(field, records);
        _drawWanted(wanted);
    });
    connect(loader, &QThread::finished, this, [this] {
        // Works out the visible rows afresh, which fetches what is needed now and not what was
        // wanted when the loader was busy.
        if (_imagesPending) QTimer::singleShot(0, this, [this] { _loadVisibleImages(); });
    });
    // The loader has no parent, so it deletes itself once its thread has ended, even if the view
    // was closed before that.
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    _imageLoader = loader;
    // Started after all connections are made, so a quick answer cannot come before its handlers
    // are in place.
    loader->start();
}

}  // namespace tabulo::views
