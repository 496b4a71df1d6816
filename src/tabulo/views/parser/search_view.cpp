/*
 * Builds the search bar of a view from its arch and turns what the user types or ticks into one
 * domain. computeArch must run first: it parses the arch, creates the widgets and fills the field
 * templates and the filter menu which the other methods use. Typed text, Or rows, ticked filters
 * and the advanced dialog all end as entries of globalCondition, each shown as a tag.
 * launchFilterChanged joins the entries' domains and signals the result to the owning view;
 * removing a tag or unticking a filter takes the entry out and signals again.
 */
#include "tabulo/views/parser/search_view.h"

#include <QAction>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "tabulo/views/advanced_filter.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/search_obj.h"

namespace tabulo::views::parser {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace {

const char* const SEARCH_BOX_STYLE =
    "QWidget#searchBoxContainer { background-color: #ffffff; border: 2px solid #2c2c2c; border-radius: 16px; "
    "min-height: 32px; }";
const char* const SEARCH_LINE_STYLE = "background: transparent; border: none; min-height: 22px; padding: 0px;";
const char* const ICON_LABEL_STYLE = "border: none; background: transparent;";
const char* const OR_SEPARATOR = "\nOr  ";

void addShadow(QWidget* widget) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(120, 140, 170, 90));
    widget->setGraphicsEffect(shadow);
}

bool isOperator(const Value& v) { return v.is_string(); }
bool isTerm(const Value& v) { return v.is_array(); }

// Whether a filter only groups the rows (its context names "group_by" and it has no domain of
// its own) rather than choosing them.
bool groupsBy(const ArchElement& filter) {
    if (!filter.has("context")) return false;
    // Spaces are dropped before the comparison, so that a domain written as "[ ]" counts as empty
    // just as "[]" does.
    const QString domain = QString::fromStdString(filter.attr("domain")).simplified().remove(QLatin1Char(' '));
    if (!domain.isEmpty() && domain != QStringLiteral("[]")) return false;
    try {
        const uoc::EvalValue context = uoc::literalEval(filter.attr("context"));
        return context.isMapping() && context.findText("group_by") != nullptr;
    } catch (const uoc::EvalError&) {
        // a context that is no literal (it names the user, say) is no grouping of the arch's own
        return false;
    }
}

// A domain as one expression of prefix notation: its top-level expressions, which the server
// joins by And, under as many "&" as join them, so that an Or of entries takes each whole.
// Throws for an element that is neither an operator nor a term, or an operator short of terms.
Value oneExpression(const Value& domain) {
    // Worked through with A, B, C as terms: in ["|", A, B, C] the "|" raises open from 1 to 2, A
    // and B bring it to 0, and C starts a second expression. One "&" is put in front, giving ["&",
    // "|", A, B, C]. An empty domain has no expression and comes back empty.
    size_t expressions = 0;
    long open = 0;  // the terms still owed to the operators of the current expression
    for (const auto& element : domain) {
        if (open == 0) {
            ++expressions;
            open = 1;
        }
        if (element.is_array()) {
            --open;
        } else if (element == Value("&") || element == Value("|")) {
            // A binary operator fills one owed place and asks for two terms, so one more is owed
            // in all; "!" fills one and asks for one, which leaves the count as it was.
            ++open;
        } else if (element != Value("!")) {
            throw uoc::EvalError("the domain holds " + common::pycompat::repr(element) + ", neither a term nor an operator");
        }
    }
    if (open != 0) throw uoc::EvalError("the domain ends before the terms of its operators");
    Value out = Value::array();
    for (size_t i = 1; i < expressions; ++i) out.push_back("&");
    for (const auto& element : domain) out.push_back(element);
    return out;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that itself holds the sought
    // text is not replaced again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// ------------------------------------------------------------------ line edit and completer

void CustomLineEdit::keyPressEvent(QKeyEvent* event) {
    // The Or row is opened before the base class sees the key: orCondition sets orPressed, so the
    // returnPressed signal that the base class then emits finds it set and returnPressedLocal adds
    // no entry for the first box.
    if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier) && parentClass)
        parentClass->orCondition();
    QLineEdit::keyPressEvent(event);
}

void CustomQCompleter::setModel(QAbstractItemModel* model) {
    // The full list is remembered apart from the completer's current model, because updateModel
    // puts a filtering proxy in the completer's place for it and must start each time from the
    // unfiltered rows.
    source_model = model;
    QCompleter::setModel(model);
}

void CustomQCompleter::updateModel() {
    // the completer owns its proxies: setting a new one deletes the one it replaces
    auto* proxy = new InnerProxyModel(local_completion_prefix, this);
    proxy->setSourceModel(source_model);
    QCompleter::setModel(proxy);
    complete(QRect(1, 1, 1, 1));
}

QStringList CustomQCompleter::splitPath(const QString& path) const {
    // Qt calls this with the typed text whenever it looks for completions, and declares it const,
    // hence the cast. The empty answer leaves the completer no prefix of its own to match, so the
    // proxy alone decides which rows are offered: those holding the text anywhere, not just at
    // their start.
    auto* self = const_cast<CustomQCompleter*>(this);
    self->local_completion_prefix = path;
    self->updateModel();
    return {};
}

bool InnerProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // Both sides are lowered, so case does not matter. An empty prefix is contained in every text
    // and lets all rows through.
    return sourceModel()->data(index).toString().toLower().contains(prefix_.toLower());
}

// ------------------------------------------------------------------ construction

SearchView::SearchView(std::string archText, Value fieldsDefs, TemplateSearchView* owner, std::string mode,
                       Value advancedFields)
    : arch(std::move(archText)),
      fieldsNameTypeRel(fieldsDefs.is_object() ? std::move(fieldsDefs) : Value::object()),
      parent(owner),
      searchMode(std::move(mode)),
      advancedFilterFields(advancedFields.is_object() ? std::move(advancedFields) : Value::object()) {}

SearchView::~SearchView() = default;

CustomLineEdit* SearchView::createCommonLineEdit() {
    // The first box and the Or rows get their edits here, so typing in whichever box refills the
    // one shared list of completions. The edit is the context object of both connections, which
    // end with it.
    auto* edit = new CustomLineEdit(this);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& text) { textChangedEvent(text); });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] { returnPressedLocal(); });
    edit->setPlaceholderText(QStringLiteral("Search..."));
    return edit;
}

std::tuple<QPushButton*, QPushButton*, QPushButton*> SearchView::createCommonOrButton() {
    // The buttons have no parent yet: the caller must put each into a layout or delete it. The
    // remove button is left unconnected, since only the caller knows the row it is to remove.
    auto* orButton = new QPushButton(QStringLiteral("Or"));
    auto* apply = new QPushButton(QStringLiteral("Apply"));
    auto* remove = new QPushButton(QStringLiteral("X"));
    orButton->setStyleSheet(QString::fromStdString(k::SEARCH_OR_BUTTON));
    apply->setStyleSheet(QString::fromStdString(k::SEARCH_APPLY_BUTTON));
    remove->setStyleSheet(QString::fromStdString(k::SEARCH_REMOVE_BUTTON()));
    for (QPushButton* b : {orButton, apply, remove}) addShadow(b);
    QObject::connect(orButton, &QPushButton::clicked, orButton, [this] { orCondition(); });
    QObject::connect(apply, &QPushButton::clicked, apply, [this] { applyCondition(); });
    return {orButton, apply, remove};
}

QPixmap SearchView::createSearchIcon() {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor("#2c2c2c"), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(QRectF(3, 3, 8, 8));
    painter.drawLine(QPointF(10, 10), QPointF(15, 15));
    // Painting is ended by hand so that the pixmap is no longer a paint device in use when it is
    // returned.
    painter.end();
    return pixmap;
}

QPixmap SearchView::createFilterPillIcon(bool is_filter) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The outline is closed back to its first point, so the lists below name each corner once.
    // Coordinates are pixels of the 14 by 14 square.
    auto polygon = [](std::initializer_list<QPointF> points) {
        QPainterPath path;
        auto it = points.begin();
        path.moveTo(*it);
        for (++it; it != points.end(); ++it) path.lineTo(*it);
        path.closeSubpath();
        return path;
    };
    if (is_filter) {
        painter.setBrush(QColor("#7c3aed"));
        painter.drawPath(polygon({{2, 3}, {12, 3}, {8, 7.5}, {8, 11.5}, {6, 10}, {6, 7.5}}));
    } else {
        painter.setBrush(QColor("#0d9488"));
        painter.drawPath(polygon({{2, 4}, {7, 1.5}, {12, 4}, {7, 6.5}}));
        painter.drawPath(polygon({{2, 7.5}, {7, 10}, {12, 7.5}, {7, 9}}));
    }
    painter.end();
    return pixmap;
}

QWidget* SearchView::makeSearchBox(QLineEdit* lineEdit, QHBoxLayout* tags, QLabel** iconLabel) {
    auto* box = new QWidget;
    // SEARCH_BOX_STYLE selects by this object name: renamed here alone, the box would lose its
    // border and background.
    box->setObjectName(QStringLiteral("searchBoxContainer"));
    box->setStyleSheet(QString::fromLatin1(SEARCH_BOX_STYLE));
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(12, 2, 12, 2);
    inner->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(createSearchIcon());
    icon->setStyleSheet(QString::fromLatin1(ICON_LABEL_STYLE));
    inner->addWidget(icon);
    if (iconLabel) *iconLabel = icon;
    // The tags stand between the icon and the line edit. An Or row passes null for them, as the
    // tags of all entries are shown in the first row's box.
    if (tags) inner->addLayout(tags);
    lineEdit->setStyleSheet(QString::fromLatin1(SEARCH_LINE_STYLE));
    inner->addWidget(lineEdit, 1);
    return box;
}

QVBoxLayout* SearchView::computeArch() {
    // Without an arch nothing is built and the widget pointers are not set here. An arch that
    // cannot be read throws ArchParseError to the caller, before a widget is created.
    if (arch.empty()) return nullptr;
    root_ = parseArch(arch);
    return computeArchRecursion(*root_);
}

QVBoxLayout* SearchView::computeArchRecursion(const ArchElement& xmlElementParent) {
    // Created before computeRecursion, which makes the filter menu a child of it.
    widgetContents = new QWidget;
    mainLayOut = new QVBoxLayout;
    mainLayOut->setSpacing(1);
    mainLayOut->setContentsMargins(1, 1, 1, 1);
    mainHLayRec = computeRecursion(xmlElementParent);
    mainLayOut->addLayout(mainHLayRec);
    widgetContents->setLayout(mainLayOut);
    outLay = new QVBoxLayout;
    outLay->setSpacing(1);
    outLay->setContentsMargins(1, 1, 1, 1);
    outLay->addWidget(widgetContents);
    return outLay;
}

QVBoxLayout* SearchView::computeRecursion(const ArchElement& xmlElementParent) {
    mainVLay = new QVBoxLayout;
    mainVLay->setSpacing(0);
    mainVLay->setContentsMargins(0, 0, 0, 0);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    multipleConditionLay = new QVBoxLayout;
    auto* firstRow = new QHBoxLayout;
    tagsLay = new QHBoxLayout;
    tagsLay->setContentsMargins(0, 0, 0, 0);
    tagsLay->setSpacing(4);
    linedit = createCommonLineEdit();
    searchBoxContainer = makeSearchBox(linedit, tagsLay, &searchIconLabel);
    // Owned by the line edit, so that it goes with the view; the Or rows share it.
    completer = new CustomQCompleter(linedit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setWrapAround(true);
    // the list belongs to the line edit: the completer deletes the models it is given
    filterListModel = new QStringListModel(linedit);
    // Has to come before populateCombo, which reads the field templates, and before the Filters
    // button below, which takes the menu created in here.
    computeFieldAndFilters(xmlElementParent);
    populateCombo();
    completer->setModel(filterListModel);
    linedit->setCompleter(completer);
    firstRow->addWidget(searchBoxContainer);
    auto [orButton, apply, remove] = createCommonOrButton();
    firstRow->addWidget(orButton);
    // The first row offers Or alone: Apply and X belong to the added rows. The two unused buttons
    // have no parent that would free them, so they are deleted at once.
    delete apply;
    delete remove;
    multipleConditionLay->addLayout(firstRow);
    buttonRow->addLayout(multipleConditionLay);

    buttonFilters = new QToolButton;
    buttonFilters->setText(QStringLiteral("Filters"));
    buttonFilters->setStyleSheet(QString::fromStdString(k::SEARCH_FILTER_TOOLBUTTON));
    buttonFilters->setMenu(toolmenu);
    buttonFilters->setPopupMode(QToolButton::InstantPopup);
    // Hidden from the start; the "+" button shows it through advancedFilter, which tells the two
    // states apart by this very flag.
    buttonFilters->hide();
    buttonRow->addWidget(buttonFilters);
    buttonCustomFilters = new QPushButton(QStringLiteral("Advanced Filter"));
    buttonCustomFilters->setStyleSheet(QString::fromStdString(k::SEARCH_FILTER_TOOLBUTTON));
    buttonCustomFilters->hide();
    QObject::connect(buttonCustomFilters, &QPushButton::clicked, buttonCustomFilters, [this] { customAdvancedFilter(); });
    buttonRow->addWidget(buttonCustomFilters);
    buttonPlus = new QPushButton(QStringLiteral("+"));
    buttonPlus->setStyleSheet(QString::fromStdString(k::SEARCH_ADVANCED_BUTTON));
    addShadow(buttonPlus);
    QObject::connect(buttonPlus, &QPushButton::clicked, buttonPlus, [this] { advancedFilter(); });
    buttonRow->addWidget(buttonPlus);
    buttonRow->setSpacing(3);
    mainVLay->addLayout(buttonRow);
    return mainVLay;
}

void SearchView::computeFieldAndFilters(const ArchElement& xmlElementParent) {
    toolmenu = new QMenu(widgetContents);
    _parseFilterElements(xmlElementParent);
}

void SearchView::_parseFilterElements(const ArchElement& xmlElementParent) {
    const ArchDepthGuard level(archDepth_, "the search view");
    // The guard has already counted this call, so 1 marks the outermost one; a group inside the
    // arch is walked at 2 or more. The guard lowers the count again on every way out, exceptions
    // included.
    const bool top = archDepth_ == 1;
    for (const auto& childPtr : xmlElementParent.children) {
        const ArchElement& child = *childPtr;
        if (child.tag == "filter") {
            auto filter = computeFilter(child);
            // A filter whose invisible is a constant true gets no menu entry, as Odoo's own
            // client offers it none (those the activity marks use); it is kept for checkFilter.
            // A grouping waits for the menu's "Group By" heading.
            const bool hidden = child.has("invisible") && uoc::isConstantModifier(Value(child.attr("invisible"))) &&
                                uoc::evaluateExpression(Value(child.attr("invisible")));
            if (filter && !filter->string.empty() && !hidden) {
                if (groupsBy(child)) {
                    // The list is shared by all levels of the walk, so groupings found inside
                    // nested groups gather with those of the top level.
                    groupByFilters.push_back(filter);
                } else {
                    QAction* action = toolmenu->addAction(uoc::literalAmpersands(filter->string));
                    action->setCheckable(true);
                    filter->action = action;
                    // The menu entry holds the filter weakly and so does not keep it alive. Should
                    // the filter be gone, lock() gives null, which actionSelectionChanged logs and
                    // ignores.
                    std::weak_ptr<FilterObj> weak = filter;
                    QObject::connect(action, &QAction::toggled, action, [this, weak](bool checked) {
                        actionSelectionChanged(weak.lock(), checked);
                    });
                }
            }
        } else if (child.tag == "separator") {
            toolmenu->addSeparator();
        } else if (child.tag == "field") {
            computeField(child);
        } else if (child.tag == "group") {
            // A group has no widget of its own: its filters and fields go to the same menu and the
            // same templates as those beside it.
            _parseFilterElements(child);
        } else {
            LK_WARNING("Tag " + child.repr() + " not supported and not evaluated");
        }
    }
    // Nested calls leave here, so that the heading and its entries are added once, after the
    // outermost walk has seen every child.
    if (!top || groupByFilters.empty()) return;
    // The groupings under their heading, after the filters, as the server's own client shows
    // them. This list shows its rows ungrouped: an entry names a grouping it does not offer.
    toolmenu->addSection(QString::fromLatin1(GROUP_BY_HEADING));
    for (const auto& filter : groupByFilters) {
        QAction* action = toolmenu->addAction(uoc::literalAmpersands(filter->string));
        action->setEnabled(false);
        action->setToolTip(QStringLiteral("This list does not group its rows"));
        filter->action = action;
    }
}

FieldObj& SearchView::computeField(const ArchElement& elemXml) {
    FieldObj field;
    field.name = elemXml.attr("name");
    // A field the definitions do not know, or whose definition is no object, is kept all the same
    // and searched by its name.
    if (fieldsNameTypeRel.contains(field.name) && fieldsNameTypeRel[field.name].is_object())
        field.fieldDefinition = fieldsNameTypeRel[field.name];
    // The arch's own label wins, even an empty one; the label of the field's definition is used
    // when the attribute is absent.
    if (elemXml.has("string"))
        field.string = elemXml.attr("string");
    else if (field.fieldDefinition.value("string", Value()).is_string())
        field.string = field.fieldDefinition["string"].get<std::string>();
    // This is the part of the completion text common to all values; makeEntry adds the typed value
    // and the closing quote to it.
    field.interfaceString = replaceAll(SEARCH_FOR_STRING, "%s", field.string);
    // What Odoo's client searches the typed value by: a view's own domain for the field
    // (filter_domain), else the field with the view's operator (issue 83 asked for both).
    field.filterDomain = elemXml.attr("filter_domain");
    field.fieldOperator = elemXml.attr("operator");
    // One that cannot be evaluated is said in the log once, as a filter's domain is; its entries
    // are refused when added (entryUsable).
    if (!field.filterDomain.empty()) {
        // A trial run: the result is thrown away, and makeEntry evaluates the text anew for each
        // typed value, since the domain depends on it.
        try {
            oneExpression(evaluateFilterDomain(field.filterDomain, &field.value));
        } catch (const std::exception& error) {
            LK_ERROR("Unable to compute domain " + common::pycompat::repr(Value(field.filterDomain)) + ". EX: " +
                     rpc::errorRepr(error));
        }
    }
    fieldsTemplate.push_back(std::move(field));
    return fieldsTemplate.back();
}

Value SearchView::evaluateFilterDomain(const std::string& text, const std::string* typed) const {
    uoc::EvalScope names;
    // A field's filter_domain names the typed value `self`, as Odoo's client binds it, and
    // `raw_value` (the product search's category field searches child_of it).
    if (typed) {
        // Bound for a field's domain alone. A filter of the menu passes no typed value, so a
        // domain of its own that names self finds nothing bound here.
        names["self"] = uoc::EvalValue::text(*typed);
        names["raw_value"] = uoc::EvalValue::text(*typed);
    }
    names["uid"] = uoc::EvalValue::fromJson(parent ? parent->userId() : Value(false));
    // The deleter does nothing because the view is not owned here: a normal shared pointer would
    // delete it once the names go out of scope.
    names["parent"] = uoc::EvalValue::object(std::shared_ptr<const void>(parent, [](const void*) {}), "parent");
    uoc::addDateNames(names);
    // Odoo 18's product, product variant and contact search views name the user's today in
    // their activity filters (activities_overdue, activities_today, activities_upcoming_all):
    // without the name those filters could not be evaluated and would search nothing.
    names["context_today"] = uoc::EvalValue::dateFacility("datetime.date.today");
    // Each way this can fail ends in an exception: an expression that cannot be evaluated, a
    // result that is no list, or a value with no form for the server. Callers must catch it and
    // decide what an unusable domain means for them.
    const uoc::EvalValue result = uoc::restrictedFilterEval(text, names);
    if (!result.isSequence()) throw uoc::EvalError("the domain is not a list");
    const auto json = uoc::rpcValue(result);
    if (!json || !json->is_array()) throw uoc::EvalError("the domain holds values the ERP cannot take");
    return *json;
}

std::shared_ptr<FilterObj> SearchView::computeFilter(const ArchElement& elemXml) {
    auto filter = std::make_shared<FilterObj>();
    const std::string domainText = elemXml.attr("domain");
    // A filter without a domain (one that only groups) is evaluated too: its empty text is no
    // expression, which the log says; it restricts nothing.
    try {
        const Value domain = evaluateFilterDomain(domainText);
        // An infix form kept beside the domain. launchFilterChanged sends filter->condition, not
        // this one.
        filter->conditionComputedFilter = evaluateCondition(domain);
        // the domain goes to the search as the arch wrote it (prefix notation): taking its
        // operators apart from its conditions would change what an Or of three terms or a mix
        // of operators searches
        Value kept = Value::array();
        for (const auto& element : domain)
            if (isOperator(element) || isTerm(element)) kept.push_back(element);
        filter->condition = kept;
    } catch (const std::exception& error) {
        LK_ERROR("Unable to compute domain " + common::pycompat::repr(Value(domainText)) + ". EX: " +
                 rpc::errorRepr(error));
        // An empty condition adds no term to the search, so after a failure domainError is what
        // tells a broken filter from one that restricts nothing; actionSelectionChanged checks it
        // before the filter is added.
        filter->condition = Value::array();
        // A filter without a domain (one that only groups) restricts nothing; one whose domain
        // is there but unreadable must not search as if it were not.
        if (!QString::fromStdString(domainText).trimmed().isEmpty()) filter->domainError = error.what();
    }
    filter->string = elemXml.attr("string");
    filter->help = elemXml.attr("help");
    // A filter without a label is still returned, but it is not listed, so checkFilter cannot find
    // it.
    if (!filter->string.empty()) filters.push_back(filter);
    return filter;
}

// ------------------------------------------------------------------ condition list

std::shared_ptr<Condition> SearchView::addCondition(const Value& cond, const std::string& intString) {
    auto entry = std::make_shared<Condition>();
    // Anything but an array becomes an empty one, which adds no term. The entry is only stored
    // here: callers follow with addFieldTag to show it, and the returned pointer is what a later
    // removal looks it up by.
    entry->condition = cond.is_array() ? cond : Value::array();
    entry->intString = intString;
    globalCondition.push_back(entry);
    return entry;
}

void SearchView::removeCondition(const std::shared_ptr<SearchEntry>& conditionObj) {
    // Entries are compared by pointer, so of two with the same domain and label just the given one
    // goes. One that is not in the list changes nothing there.
    const auto it = std::find(globalCondition.begin(), globalCondition.end(), conditionObj);
    if (it != globalCondition.end()) globalCondition.erase(it);
    if (auto filter = std::dynamic_pointer_cast<FilterObj>(conditionObj); filter && filter->action) {
        // Unticking would emit toggled and bring actionSelectionChanged back here for the same
        // filter, with a second reload. The signals are therefore blocked meanwhile, and the
        // former state is restored rather than simply unblocked.
        const bool blocked = filter->action->blockSignals(true);
        filter->action->setChecked(false);
        filter->action->blockSignals(blocked);
    }
}

Value SearchView::launchFilterChanged() {
    // The entries' terms are laid end to end, and the server joins top-level expressions by And:
    // the entries [A] and ["|", B, C] give [A, "|", B, C], read as A and (B or C). No entries give
    // an empty domain, which finds every record.
    Value out = Value::array();
    for (const auto& entry : globalCondition)
        for (const auto& term : entry->condition) out.push_back(term);
    uoc::logDebug("OutCondition " + common::pycompat::repr(Value(common::pycompat::repr(out))), "launchFilterChanged");
    if (parent) Q_EMIT parent->filter_changed_signal(out);
    return out;
}

// ------------------------------------------------------------------ filters

void SearchView::addFilter(const std::shared_ptr<FilterObj>& filterObj) {
    // A filter already in the list is not added twice, so one removal is enough to lift it. New
    // ones go to the end, which is also the order of the tags.
    if (std::find(globalCondition.begin(), globalCondition.end(), filterObj) == globalCondition.end())
        globalCondition.push_back(filterObj);
}

void SearchView::removeFilter(const std::shared_ptr<FilterObj>& filterObj) { removeCondition(filterObj); }

void SearchView::actionSelectionChanged(const std::shared_ptr<FilterObj>& filterObj, bool checked) {
    if (!filterObj) {
        LK_WARNING("Filter object not found");
        return;
    }
    // Refused rather than searched without its domain: its tag would say the list is filtered
    // while every record shows.
    if (checked && !filterObj->domainError.empty()) {
        if (filterObj->action) {
            // The tick is taken back silently: with signals on, it would report an untick and
            // reload a list that never changed.
            const bool blocked = filterObj->action->blockSignals(true);
            filterObj->action->setChecked(false);
            filterObj->action->blockSignals(blocked);
        }
        uoc::popWarning(parent, "The filter \"" + filterObj->string +
                                    "\" cannot be used: its domain could not be evaluated.\n" +
                                    filterObj->domainError);
        return;
    }
    if (checked)
        addFilter(filterObj);
    else
        removeFilter(filterObj);
    // Draws the tags anew and signals the new domain once, for adding and removing alike.
    reloadFilters();
}

std::shared_ptr<FilterObj> SearchView::checkFilter(const std::string& val) const {
    const QString wanted = QString::fromStdString(val);
    // Only the filter's label is trimmed, so val must come without surrounding spaces. Of several
    // filters with the same label the first in the arch is returned. Filters left out of the menu
    // are found too.
    for (const auto& filter : filters)
        if (QString::fromStdString(filter->string).trimmed() == wanted) return filter;
    return nullptr;
}

// ------------------------------------------------------------------ completion and tags

FieldObj SearchView::makeEntry(const FieldObj& field, const std::string& value) const {
    // The template is copied, so fieldsTemplate stays free of typed values and serves for the next
    // one.
    FieldObj entry = field;
    entry.value = value;
    entry.interfaceStringWithValue = field.interfaceString + value + "\"";
    // For a field "name" with no operator of its own, a searchMode of "ilike" and the value "abc",
    // the condition is ["name", "ilike", "abc"] and the domain a list holding that one term.
    entry.condition = Value::array({field.name, field.fieldOperator.empty() ? searchMode : field.fieldOperator, value});
    entry.domain = Value::array({entry.condition});
    if (!field.filterDomain.empty()) {
        try {
            // The view's own domain takes the place of the plain one. It is made a single
            // expression because applyCondition puts one "|" per entry in front of it: two terms
            // left bare would be torn apart by the Or.
            entry.domain = oneExpression(evaluateFilterDomain(field.filterDomain, &value));
        } catch (const std::exception& error) {
            // The plain domain is dropped as well, so a failed entry holds an empty domain, which
            // alone would restrict nothing. Callers must therefore ask entryUsable before they use
            // it.
            entry.domain = Value::array();
            entry.domainError = error.what();
        }
    }
    return entry;
}

bool SearchView::entryUsable(const FieldObj& entry) const {
    if (entry.domainError.empty()) return true;
    // Refused rather than searched otherwise: the view says how the field is searched.
    uoc::popWarning(parent, "\"" + entry.string + "\" cannot be searched: its search domain could not be evaluated.\n" +
                                entry.domainError);
    return false;
}

void SearchView::populateCombo(const std::string& currentVal) {
    QStringList texts;
    // An empty value builds no entries, and the list of completions is then emptied below.
    if (!currentVal.empty()) {
        for (const FieldObj& field : fieldsTemplate) {
            FieldObj entry = makeEntry(field, currentVal);
            texts << QString::fromStdString(entry.interfaceStringWithValue);
            // Every build is kept, in build order; the index names the first entry of a text,
            // the one a look-up answers.
            tmpFieldIndex.emplace(entry.interfaceStringWithValue, tmpFields.size());
            // Pushed after the index has taken the size, so that the number stored is this entry's
            // own position. emplace leaves an existing key alone, which is why an entry built
            // again does not move the index.
            tmpFields.push_back(std::move(entry));
        }
    }
    if (filterListModel) filterListModel->setStringList(texts);
}

void SearchView::textChangedEvent(const QString& newText) {
    const std::string text = newText.toStdString();
    // An emptied box leaves the list as it is; the lines that clear the box after adding an entry
    // come through here too.
    if (text.empty()) return;
    // Choosing a completion puts its whole text into the box, say: Search "Name" for: "abc".
    // Looked up here, it gives back the value abc, and the list is built for that; otherwise the
    // whole sentence would be taken as a new value and wrapped once more.
    if (const auto known = tmpFieldIndex.find(text); known != tmpFieldIndex.end()) {
        const std::string value = tmpFields[known->second].value;
        populateCombo(value);
        return;
    }
    populateCombo(text);
}

void SearchView::returnPressedLocal() {
    // While Or rows are open the entry is made by Apply, so Return adds nothing.
    if (orPressed) return;
    auto* timer = new QTimer(linedit);
    timers.push_back(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this] { delayedAddFieldFilter(); });
    // The box is read half a second later, so it is the text standing there by then that counts.
    // The timer repeats until stopped, and further presses in the meantime start further timers;
    // delayedAddFieldFilter stops them all when the first one fires.
    timer->start(500);
}

void SearchView::delayedAddFieldFilter() {
    const std::string text = linedit->text().toStdString();
    const auto entry = getTmpField(text);
    // Every timer stops first: the warning of an unusable entry runs an event loop, in which a
    // pending timer would add it again.
    for (QTimer* timer : timers) timer->stop();
    if (entry && entryUsable(*entry)) {
        auto condition = addCondition(entry->domain, entry->interfaceStringWithValue);
        addFieldTag(condition);
        // Cleared only once the entry is added: after a refusal the text stays in the box for the
        // user to change.
        linedit->setText(QString());
    }
}

std::optional<FieldObj> SearchView::getTmpField(const std::string& val) {
    // The key is the full completion text, so this finds an entry chosen from the list, with the
    // field it was offered for. A copy is returned, which later growth of tmpFields does not
    // touch.
    if (const auto known = tmpFieldIndex.find(val); known != tmpFieldIndex.end()) return tmpFields[known->second];
    // Text typed and not chosen from the list is searched in the first field as typed; an old
    // entry of an earlier text never stands in for it.
    if (val.empty() || fieldsTemplate.empty()) return std::nullopt;
    return makeEntry(fieldsTemplate.front(), val);
}

std::string SearchView::tagLabel(const std::string& label) {
    const std::string head = "Search \"";
    const std::string separator = "\" for: \"";
    // Filter labels and other texts without this opening are shown unchanged. A completion text
    // such as Search "Name" for: "abc" is cut at the separator and becomes Name: abc.
    if (label.rfind(head, 0) != 0) return label;
    const size_t cut = label.find(separator);
    if (cut == std::string::npos) return label;
    const std::string fieldPart = replaceAll(label.substr(0, cut), head, "");
    std::string valuePart = label.substr(cut + separator.size());
    const size_t next = valuePart.find(separator);
    if (next != std::string::npos) valuePart = valuePart.substr(0, next);
    while (!valuePart.empty() && valuePart.back() == '"') valuePart.pop_back();
    return fieldPart + ": " + valuePart;
}

void SearchView::addFieldTag(const std::shared_ptr<SearchEntry>& condObj, bool emit_signal) {
    // The kind of the entry decides label and colours: a FilterObj shows its own label, a
    // Condition the text it was added with.
    auto filter = std::dynamic_pointer_cast<FilterObj>(condObj);
    const bool isFilter = static_cast<bool>(filter);
    std::string label;
    if (filter)
        label = !filter->string.empty() ? filter->string : filter->interfaceString;
    else if (auto condition = std::dynamic_pointer_cast<Condition>(condObj))
        label = condition->intString;
    label = tagLabel(label);
    auto* tag = new QWidget;
    auto* layout = new QHBoxLayout(tag);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(4);
    tag->setStyleSheet(isFilter ? QStringLiteral("QWidget { background: #f3e8ff; border: 1px solid #c084fc; "
                                                 "border-radius: 4px; }")
                                : QStringLiteral("QWidget { background: #ccfbf1; border: 1px solid #5eead4; "
                                                 "border-radius: 4px; }"));
    auto* icon = new QLabel;
    icon->setPixmap(createFilterPillIcon(isFilter));
    icon->setStyleSheet(QString::fromLatin1(ICON_LABEL_STYLE));
    auto* text = new QLabel(QString::fromStdString(label));
    // The label may hold what the user typed: as plain text, any markup in it is shown and not
    // rendered.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("tagText"));
    text->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1; font-size: 11px; "
                                       "font-weight: bold;")
                            .arg(isFilter ? QStringLiteral("#581c87") : QStringLiteral("#115e59")));
    auto* remove = new QPushButton(QString::fromUtf8("\u00d7"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: #64748b; font-weight: bold; font-size: 13px; "
        "padding: 0px 2px; max-width: 14px; max-height: 14px; } QPushButton:hover { color: #ef4444; }"));
    // Held weakly, so that the button does not keep a removed entry alive; a click after the entry
    // is gone does nothing.
    std::weak_ptr<SearchEntry> weak = condObj;
    QObject::connect(remove, &QPushButton::clicked, remove, [this, weak] {
        if (auto entry = weak.lock()) removeFieldFilter(entry);
    });
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addWidget(remove);
    tagsLay->addWidget(tag);
    if (emit_signal) launchFilterChanged();
}

void SearchView::removeFieldFilter(const std::shared_ptr<SearchEntry>& conditionObj) {
    removeCondition(conditionObj);
    reloadFilters();
}

void SearchView::reloadFilters() {
    // All tags are dropped and built again from globalCondition, so the row cannot drift from the
    // entries that are searched.
    clearQLayoutChildren(tagsLay);
    const auto entries = globalCondition;
    // Passing false keeps each tag from signalling: three entries would otherwise start three
    // searches before the one below.
    for (const auto& entry : entries) addFieldTag(entry, false);
    launchFilterChanged();
}

void SearchView::clearQLayoutChildren(QLayout* layout) {
    if (!layout) return;
    while (layout->count() > 0) {
        // takeAt hands the item over to the caller, so each must be freed here. The count falls
        // with every turn, which ends the loop.
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Hidden at once, because the deletion waits for the event loop and the widget would
            // stay on the screen until then.
            widget->hide();
            // Not deleted on the spot: the click on a tag's remove button leads here through
            // reloadFilters while that button, a child of the widget, is still emitting its
            // signal.
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is its own layout item. It is emptied first, then left to
            // deleteLater, and the continue keeps the delete below from freeing the same object a
            // second time.
            clearQLayoutChildren(inner);
            inner->deleteLater();
            continue;
        }
        delete item;
    }
}

Value SearchView::evaluateCondition(const Value& conditions) {
    Value out = Value::array();
    // Holds the operator read until the next term comes, behind which it is written: ["|", A, B]
    // becomes [A, "|", B]. Two terms with no operator before them, [A, B], get the implied one and
    // become [A, "&", B].
    std::vector<Value> pending;
    for (const auto& element : conditions) {
        if (element.is_string()) {
            if (pending.empty()) pending.push_back(element);
        } else if (element.is_array()) {
            if (!pending.empty()) {
                out.push_back(element);
                out.push_back(pending.front());
                pending.erase(pending.begin());
            } else {
                // An "&" is added only between two terms that would stand side by side; after an
                // operator, or at the start, the term follows directly.
                if (!out.empty() && !out.back().is_string()) out.push_back("&");
                out.push_back(element);
            }
        } else {
            LK_WARNING("[evaluateCondition] Cannot evaluate element " + common::pycompat::repr(element));
        }
    }
    return out;
}

// ------------------------------------------------------------------ Or rows

void SearchView::orCondition() {
    // Stays set until applyCondition has run, and until then Return adds no entry of its own. The
    // text of the first box is kept and becomes the first term of the Or.
    orPressed = true;
    auto* row = new QHBoxLayout;
    CustomLineEdit* edit = createCommonLineEdit();
    edit->setCompleter(completer);
    QWidget* box = makeSearchBox(edit, nullptr);
    auto [orButton, apply, remove] = createCommonOrButton();
    row->addWidget(box);
    row->addWidget(orButton);
    row->addWidget(apply);
    row->addWidget(remove);
    // The connection carries this row and its edit, so X removes its own row and leaves the others
    // with their text.
    QObject::connect(remove, &QPushButton::clicked, remove, [this, row, edit] { removeMultyCondition(row, edit); });
    multipleConditionLay->addLayout(row);
    tmpLayouts.push_back(row);
    // Recorded for applyCondition, which reads the boxes from this list in the order they were
    // opened.
    tmpLineEdits.push_back(edit);
    edit->selectAll();
    edit->setFocus();
}

void SearchView::applyCondition() {
    std::vector<QLineEdit*> boxes{linedit};
    for (QLineEdit* edit : tmpLineEdits)
        if (std::find(boxes.begin(), boxes.end(), edit) == boxes.end()) boxes.push_back(edit);
    Value operators = Value::array(), terms = Value::array();
    std::vector<std::string> texts;
    // An entry whose domain is empty restricts nothing: the Or holding it holds every record.
    bool everything = false;
    for (QLineEdit* edit : boxes) {
        const std::string text = edit->text().toStdString();
        // A box left blank adds neither a term nor an operator, so the counts of both stay in
        // step.
        if (text.empty()) continue;
        const auto entry = getTmpField(text);
        if (!entry) continue;  // nothing to search it in: the box adds no partial entry
        // Nothing has been changed yet at this point: neither the list of entries nor the rows,
        // the texts or orPressed.
        if (!entryUsable(*entry)) return;  // the rows stay, for the user to mend
        if (entry->domain.empty()) everything = true;
        // Each entry's domain is one expression: the Or takes it whole.
        for (const auto& element : entry->domain) terms.push_back(element);
        operators.push_back("|");
        texts.push_back(entry->interfaceStringWithValue);
    }
    // Each entry has added one "|", but joining n expressions takes n - 1. With entries A, B and
    // C, three operators become two and the condition is ["|", "|", A, B, C]; a single entry is
    // left with none.
    if (!operators.empty()) operators.erase(operators.begin());
    Value condition = Value::array();
    // Otherwise the condition stays empty and restricts nothing, as an Or with an alternative that
    // every record meets should. The label still names all the alternatives.
    if (!everything) {
        condition = operators;
        for (const auto& t : terms) condition.push_back(t);
    }
    std::string label;
    for (size_t i = 0; i < texts.size(); ++i) label += (i ? OR_SEPARATOR : "") + texts[i];
    auto entry = addCondition(condition, label);
    addFieldTag(entry);
    // The emptied rows leave the stack and the list: a faster road to the same screen, since a
    // later Apply would otherwise empty every row of the earlier groups again, to no effect.
    for (QHBoxLayout* layout : tmpLayouts) {
        // The row's widgets go first: taking the layout out of its parent would not remove them
        // from the screen.
        clearQLayoutChildren(layout);
        multipleConditionLay->removeItem(layout);
        layout->deleteLater();
    }
    // The pointers are dropped together with the rows, whose layouts and edits are already waiting
    // to be deleted; a later Apply must not read them.
    tmpLayouts.clear();
    orPressed = false;
    tmpLineEdits.clear();
    linedit->setText(QString());
}

void SearchView::removeMultyCondition(QHBoxLayout* lineEditLay, QLineEdit* lineEdit) {
    clearQLayoutChildren(lineEditLay);
    multipleConditionLay->removeItem(lineEditLay);
    lineEditLay->deleteLater();
    // The row and its edit have to leave both lists, since applyCondition would otherwise read an
    // edit that has been deleted.
    tmpLayouts.erase(std::remove(tmpLayouts.begin(), tmpLayouts.end(), lineEditLay), tmpLayouts.end());
    tmpLineEdits.erase(std::remove(tmpLineEdits.begin(), tmpLineEdits.end(), lineEdit), tmpLineEdits.end());
}

// ------------------------------------------------------------------ advanced filter

void SearchView::advancedFilter() {
    // isHidden answers for this button's own flag, so the toggle works the same when the window
    // around it is not shown.
    if (buttonFilters->isHidden()) {
        buttonFilters->show();
        // The dialog's button appears only when there are fields to build a condition from.
        buttonCustomFilters->setVisible(!advancedFilterFields.empty());
        buttonPlus->setText(QStringLiteral("-"));
    } else {
        buttonFilters->hide();
        buttonCustomFilters->hide();
        buttonPlus->setText(QStringLiteral("+"));
    }
}

QVBoxLayCustom* SearchView::getSingleFieldLayoutCustom() {
    // These methods pass the call on to the dialog, which exists once customAdvancedFilter has
    // been called. Before that the getters answer null or a default, and the actions do nothing.
    return dialCustomFilter ? dialCustomFilter->getSingleFieldLayoutCustom() : nullptr;
}
QHBoxLayout* SearchView::getButtonsLay() { return dialCustomFilter ? dialCustomFilter->getButtonsLay() : nullptr; }
void SearchView::acceptDialAnd() {
    if (dialCustomFilter) dialCustomFilter->acceptDialAnd();
}
void SearchView::acceptDialOr() {
    if (dialCustomFilter) dialCustomFilter->acceptDialOr();
}
void SearchView::applyCustomFilter() {
    if (dialCustomFilter) dialCustomFilter->applyCustomFilter();
}
void SearchView::rejectDial() {
    if (dialCustomFilter) dialCustomFilter->rejectDial();
}
void SearchView::removeCustomFilter(QVBoxLayCustom* layoutToRemove) {
    if (dialCustomFilter) dialCustomFilter->removeCustomFilter(layoutToRemove);
}
const std::vector<QVBoxLayCustom*>& SearchView::customFiltersAdded() const {
    // The result is a reference, so the answer without a dialog needs a vector that outlives the
    // call.
    static const std::vector<QVBoxLayCustom*> none;
    return dialCustomFilter ? dialCustomFilter->customFiltersAdded : none;
}
std::string SearchView::filterMode() const { return dialCustomFilter ? dialCustomFilter->filterMode : "&"; }
QScrollArea* SearchView::scroll() const { return dialCustomFilter ? dialCustomFilter->scroll : nullptr; }
QWidget* SearchView::scrollWidget() const { return dialCustomFilter ? dialCustomFilter->scrollWidget : nullptr; }
QVBoxLayout* SearchView::conditionsCustomLay() const {
    return dialCustomFilter ? dialCustomFilter->conditionsCustomLay : nullptr;
}
QPushButton* SearchView::andButton() const { return dialCustomFilter ? dialCustomFilter->andButton : nullptr; }
QPushButton* SearchView::orButton() const { return dialCustomFilter ? dialCustomFilter->orButton : nullptr; }

void SearchView::customAdvancedFilter() {
    // The new dialog replaces the one before, which is destroyed: widgets obtained earlier through
    // the getters above must not be used after this. The dialog stays a member once closed, so its
    // state can still be read.
    dialCustomFilter = std::make_unique<AdvancedFilterDialog>(advancedFilterFields, parent ? parent->odooConnector : nullptr);
    // A cancelled dialog, like an accepted one that yields no condition, leaves the entries and
    // the search as they were.
    if (runRecordDialog(*dialCustomFilter) != QDialog::Accepted) return;
    auto result = dialCustomFilter->buildCondition();
    if (!result) return;
    // The pair holds the domain and its label. From here on the entry is like any other, removed
    // by the button of its tag.
    auto entry = addCondition(result->first, result->second);
    addFieldTag(entry);
}

}  // namespace tabulo::views::parser
