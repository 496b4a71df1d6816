#include "tabulo/views/form_obj.h"

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>

#include "common/pycompat.h"
#include "tabulo/objects/many2many/many2many.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/objects/one2many/one2many.h"
#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/boolean/boolean.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/char/char.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/date/date.h"
#include "tabulo/objects/float/float.h"
#include "tabulo/objects/integer/integer.h"
#include "tabulo/objects/selection/selection.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/widgets/flow_layout.h"
#include "tabulo/widgets/page_tab_widget.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using objects::OdooFieldTemplate;

namespace {

std::vector<std::pair<std::string, FieldWidgetFactory>>& formFieldFactories() {
    static std::vector<std::pair<std::string, FieldWidgetFactory>> table = [] {
        std::vector<std::pair<std::string, FieldWidgetFactory>> t;
        auto add = [&t](const char* type, auto tag) {
            using W = typename decltype(tag)::type;
            t.emplace_back(type, [](QWidget* p, const ArchElement& e, const common::Value& d, objects::ViewConnector* c,
                                    bool chatter) -> OdooFieldTemplate* { return new W(p, e, d, c, chatter); });
        };
        add("selection", std::type_identity<objects::Selection>());
        add("char", std::type_identity<objects::Charachter>());
        add("integer", std::type_identity<objects::Integer>());
        add("float", std::type_identity<objects::Float>());
        add("datetime", std::type_identity<objects::Datetime>());
        add("text", std::type_identity<objects::Text>());
        // An html field (a product's description, a BOM's notes) and a properties field get a
        // widget too, where the plain type table has none: the server's own forms show them,
        // and a form that dropped them would hide what the record says. Each shows its value
        // read-only at least (the markup through the inert document, which loads nothing).
        add("html", std::type_identity<objects::TextHtml>());
        add("properties", std::type_identity<objects::Properties>());
        add("date", std::type_identity<objects::Date>());
        add("boolean", std::type_identity<objects::Boolean>());
        add("binary", std::type_identity<objects::Binary>());
        add("many2one", std::type_identity<objects::Many2one>());
        add("many2many", std::type_identity<objects::Many2many>());
        add("one2many", std::type_identity<objects::One2many>());
        return t;
    }();
    return table;
}


bool formIsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The elements that only wrap what they hold (a heading, a paragraph, an inline span, a list and
// its items, emphasis): their children are drawn in their place, their own words beside them.
bool formWrapsContent(const std::string& tag) {
    static const std::set<std::string> wrappers = {"span", "h1", "h2", "h3", "h4", "h5", "h6", "p",
                                                   "ul", "ol", "li", "strong", "b", "em", "i", "small"};
    return wrappers.count(tag) > 0;
}

// The ribbon of an archived record, in the palette's colour for what needs care.
constexpr const char* kRibbonStyle =
    "background-color: $danger; color: #ffffff; font-weight: bold; padding: 2px 8px; margin: 2px 0px;";

// The most characters of words one label of the form shows: a label lays its words out again
// at every width it is offered, so a longer one costs far more than its text.
constexpr qsizetype kMaxFormWords = 16 * 1024;

// Words the arch writes between its elements, as the form shows them: blanks and line breaks
// of the arch's indentation run together into one blank; cut, with an ellipsis, past what a
// label shows.
QString formWords(const std::string& text) {
    QString words = uoc::utf8Head(text, 4 * kMaxFormWords).simplified();
    if (words.size() > kMaxFormWords || text.size() > size_t(4 * kMaxFormWords)) {
        qsizetype cut = std::min(words.size(), kMaxFormWords);
        if (cut > 0 && words[cut - 1].isHighSurrogate()) --cut;  // not inside a character
        words = words.left(cut) + QChar(0x2026);
    }
    return words;
}

QLabel* formWordsLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(formWords(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromStdString(k::LABEL_STYLE));
    return label;
}

}  // namespace

void registerFieldWidget(const std::string& fieldType, FieldWidgetFactory factory) {
    auto& table = formFieldFactories();
    for (auto& [type, f] : table)
        if (type == fieldType) {
            f = std::move(factory);
            return;
        }
    table.emplace_back(fieldType, std::move(factory));
}

const std::vector<std::string> TemplateFormView::ONCHANGE_LEFT_OUT = {"one2many", "many2many", "binary"};

TemplateFormView* TemplateFormView::create(std::shared_ptr<const ViewOdooObj> viewObj,
                                           objects::ViewConnector* odooConnector, bool hideFormContent) {
    auto* form = new TemplateFormView(std::move(viewObj), odooConnector, hideFormContent);
    try {
        form->build();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

TemplateFormView::TemplateFormView(std::shared_ptr<const ViewOdooObj> viewObj, objects::ViewConnector* odooConnector,
                                   bool hide)
    : TemplateView(odooConnector, std::move(viewObj)), hideFormContent(hide) {
    connect(this, &TemplateFormView::nootebook_changed_signal, this,
            uoc::rpcErrorBoundary(this, &TemplateFormView::updateDataStructure));
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TemplateFormView::build() {
    if (built_) return;
    built_ = true;
    _initViewObj();
}

void TemplateFormView::_initViewObj() {
    const common::Value& definitions = fieldsNameTypeRel();
    if (!common::pycompat::truthy(definitions)) {
        uoc::logWarning("Unable to get fields view definition!", "_initViewObj");
        return;
    }
    RenderArch();
    // A copy, equal to the rendering's mapping from here on: nothing enters globalMapping once
    // the arch is rendered.
    mappingInterface = globalMapping;
    addToObject();
    _setFieldModifiers();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void TemplateFormView::RenderArch() {
    const auto started = std::chrono::steady_clock::now();
    if (arch().empty()) {
        uoc::logWarning("No arch set impossible to compute structure");
        uoc::logElapsed("RenderArch", std::chrono::steady_clock::now() - started);
        return;
    }
    setStyleSheet(QString::fromStdString(k::MAIN_STYLE));
    archRoot_ = parser::parseArch(arch());
    _collectArchLabels(*archRoot_);
    auto* layout = new QVBoxLayout();
    layout->setSpacing(0);
    computeRecursion(layout, archRoot_.get());
    // The room a form has beyond what it asks for goes below its last row, as in Odoo's own
    // forms, not into bands between its parts.
    layout->addItem(new QSpacerItem(40, 100, QSizePolicy::Expanding, QSizePolicy::Expanding));
    layout->setStretch(layout->count() - 1, 1);
    setLayout(layout);
    uoc::logElapsed("RenderArch", std::chrono::steady_clock::now() - started);
}

void TemplateFormView::appendToglobalMapping(const std::string& key, QWidget* value) {
    for (auto& [k2, w] : globalMapping)
        if (k2 == key) {
            w = value;
            return;
        }
    globalMapping.emplace_back(key, value);
}

QVBoxLayout* TemplateFormView::computeRecursion(QVBoxLayout* qvboxLayout, const ArchElement* xmlParent,
                                                int nootebookIndex, int row_widget_limit) {
    const parser::ArchDepthGuard level(archDepth_, "the form");
    QVBoxLayout* layout = qvboxLayout;
    if (!layout) {
        layout = new QVBoxLayout();
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    bool rowPlaced = false;
    int rowCount = 0;
    auto placeRow = [&] {
        if (!rowPlaced) {
            layout->addLayout(row);
            rowPlaced = true;
        }
    };
    // The label of the words of the wrappers just drawn, while nothing else came after them,
    // and its words, given to it when the run ends.
    QLabel* wordsRun = nullptr;
    QString runWords;
    auto endRun = [&] {
        if (wordsRun && wordsRun->text().size() != runWords.size()) wordsRun->setText(runWords);
        wordsRun = nullptr;
    };
    static const ArchElement noElement;
    for (const auto& childPtr : (xmlParent ? *xmlParent : noElement).children) {
        const ArchElement& child = *childPtr;
        const std::string& tag = child.tag;
        const std::string cls = child.attr("class");
        bool followsAtOnce = false;
        bool continuesRun = false;
        if (tag == "sheet" && !hideFormContent) {
            computeRecursion(layout, &child, nootebookIndex);
        } else if (tag == "header" && (common::pycompat::truthy(useHeader()) || useHeader() == STATUSBAR_ONLY)) {
            auto [mapping, headerLayout] = computeHeader(child, useHeader());
            layout->addLayout(headerLayout);
            for (const auto& [key, widget] : mapping) appendToglobalMapping(key, widget);
        } else if ((tag == "div" && cls == "oe_chatter") || tag == "chatter") {
            if (useChatter() && tag == "chatter") {
                // The chatter element of Odoo 17 on names no fields: its panels are those of the
                // mail fields the model has. Taken as unsupported, it would leave every form of
                // those servers without the record's messages and activities.
                holders_.push_back(_chatterFields());
                computeChatter(layout, *holders_.back());
            } else if (useChatter()) {
                computeChatter(layout, child);
            } else {
                uoc::logWarning("Chatter not implemented");
                followsAtOnce = true;
            }
        } else if (tag == "div" && cls == "oe_button_box") {
            // The stock product forms keep the count of a product's documents here, which a
            // PLM user looks for: the box is drawn, not skipped.
            placeRow();
            _computeButtonBox(child, layout);
        } else if (tag == "div" && cls == "oe_title") {
            QBoxLayout* target = _conditionalLayout(child, layout);
            auto* inner = qobject_cast<QVBoxLayout*>(target);
            computeRecursion(inner ? inner : layout, &child, nootebookIndex);
        } else if (tag == "div" && !formIsBlank(child.text)) {
            QBoxLayout* target = _conditionalLayout(child, layout);
            auto* label = new QLabel(QString::fromStdString(child.text));
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(QString::fromStdString(k::LABEL_SEPARATOR));
            target->addWidget(label);
            auto* inner = qobject_cast<QVBoxLayout*>(target);
            computeRecursion(inner ? inner : layout, &child, nootebookIndex);
        } else if (tag == "div") {
            placeRow();
            QBoxLayout* target = _conditionalLayout(child, layout);
            auto* inner = qobject_cast<QVBoxLayout*>(target);
            computeRecursion(inner ? inner : layout, &child, nootebookIndex);
        } else if (tag == "notebook") {
            placeRow();
            auto* tabs = new widgets::PageTabWidget(this);
            // The notebook and its pane draw no border; the fields on its pages keep theirs (a
            // sheet without a selector would reach every widget of every page).
            tabs->setStyleSheet(QStringLiteral("QTabWidget, QTabWidget::pane { %1 }")
                                    .arg(QString::fromStdString(k::NOOTEBOOK_STYLE)));
            tabs->tabBar()->setStyleSheet(QString::fromStdString(k::NOOTEBOOK_TABBAR_STYLE()));
            int counter = 0;
            for (const auto& pagePtr : child.children) {
                const ArchElement& page = *pagePtr;
                const common::Value invisible = page.has("invisible") ? common::Value(page.attr("invisible")) : common::Value(false);
                const auto [modInvisible, modReadonly] = uoc::evaluateModifiers(page.attr("modifiers", "{}"));
                const bool constant = uoc::isConstantModifier(invisible);
                if ((constant && uoc::evaluateExpression(invisible)) || common::pycompat::truthy(modInvisible)) continue;
                auto* pageWidget = new QWidget(tabs);
                auto* pageLayout = new QVBoxLayout();
                pageLayout->setSpacing(0);
                pageLayout->setContentsMargins(k::NOTEBOOK_PAGE_MARGINS[0], k::NOTEBOOK_PAGE_MARGINS[1],
                                               k::NOTEBOOK_PAGE_MARGINS[2], k::NOTEBOOK_PAGE_MARGINS[3]);
                if (common::pycompat::truthy(modReadonly)) pageWidget->setEnabled(false);
                computeRecursion(pageLayout, &page, counter);
                pageLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
                // a page's spare room below its last row, as the form's own (above)
                pageLayout->setStretch(pageLayout->count() - 1, 1);
                pageWidget->setLayout(pageLayout);
                const int index = tabs->addTab(pageWidget, uoc::literalAmpersands(page.attr("string")));
                if (!constant)
                    containerModifiers.emplace_back(invisible.get<std::string>(), [this, tabs, index](bool hidden) {
                        _setTabHidden(tabs, index, hidden);
                    });
                if (counter > 0) notebookTabsNotComputed[counter] = {&page, pageWidget};
                ++counter;
            }
            layout->addWidget(tabs);
        } else if (tag == "group") {
            placeRow();
            row = new QHBoxLayout();
            row->setSpacing(0);
            rowPlaced = false;
            _computeGroup(child, layout);
        } else if (tag == "button") {
            auto* button = new objects::Button(this, child, false, model(), odooConnector);
            button->reloadRecord = [this](const common::Value& id) { loadIds(id); };
            std::string key = button->buttonName;
            std::replace(key.begin(), key.end(), ' ', '_');
            appendToglobalMapping("button_" + key, button);
            layout->addWidget(button);
            if (child.parent && child.parent->attr("class") == "oe_button_box") button->hide();
        } else if (tag == "separator") {
            const std::string text = child.attr("string");
            if (!text.empty()) {
                auto* label = new QLabel(QString::fromStdString(text));
                label->setTextFormat(Qt::PlainText);
                label->setStyleSheet(QString::fromStdString(k::LABEL_SEPARATOR));
                layout->addWidget(label);
            }
        } else if (tag == "field") {
            if (OdooFieldTemplate* widget = computeField(child)) {
                // A loose field drawn without label keeps its label out of sight, as in a group;
                // so does one that a label element of the arch names: that label is its label.
                if ((child.has("nolabel") && uoc::evaluateBoolean(common::Value(child.attr("nolabel")))) ||
                    _hasArchLabel(child) || inLabelledBlock_)
                    _takeFieldLabel(widget, true);
                // its input as wide as its place in the row, as in a group: a many-to-one kept at
                // its least width cuts the name it shows
                _fillCell(widget);
                row->addWidget(widget);
                rowCount += 2;
                appendToglobalMapping("field_" + widget->fieldName, widget);
            }
        } else if (formWrapsContent(tag)) {
            // Words alone (a paragraph of help) after words alone go on the lines of the same
            // label, while it has room: a label each would cost far more than the words.
            const bool wordsAlone = child.children.empty() && !child.has("invisible") && !formIsBlank(child.text);
            const QString words = wordsAlone ? formWords(child.text) : QString();
            if (wordsAlone && wordsRun && runWords.size() + words.size() < kMaxFormWords) {
                runWords += QLatin1Char('\n') + words;
                continuesRun = true;
            } else {
                endRun();
                // An element that only wraps content (a span, a heading, a paragraph) is drawn
                // where it stands, its words and its fields with it: the server's own forms put
                // fields there ("Can be Sold", a user's login), which skipping the element would
                // drop, and the modifiers naming them would then fail. The fields before it keep
                // their row above it.
                placeRow();
                row = new QHBoxLayout();
                row->setSpacing(0);
                rowPlaced = false;
                rowCount = 0;
                QBoxLayout* target = _conditionalLayout(child, layout);
                auto* inner = qobject_cast<QVBoxLayout*>(target);
                if (!formIsBlank(child.text)) {
                    QLabel* label = formWordsLabel(child.text, this);
                    target->addWidget(label);
                    if (wordsAlone) {
                        wordsRun = label;
                        runWords = label->text();
                        continuesRun = true;
                    }
                }
                computeRecursion(inner ? inner : layout, &child, nootebookIndex);
            }
        } else if (tag == "label" && !child.attr("for").empty()) {
            // The label of a field drawn beside it (a group's grid draws its own), drawn rather
            // than skipped: the server's forms name a loose field through it alone. The field's
            // own label is kept out of sight, so the form names the field once.
            if (!_alwaysInvisible(child)) {
                QLabel* label = _labelFor(child);
                _followInvisible(child, label);
                // after its field (a check box), the label stands right beside it
                const bool afterField = row->count() > 0;
                if (afterField) label->setContentsMargins(4, 0, 0, 0);
                row->addWidget(label);
                if (afterField) row->addStretch(1);
            }
            followsAtOnce = true;
        } else if (tag == "widget" && child.attr("name") == "web_ribbon") {
            // The ribbon across an archived record's form: a line of its own, shown when its
            // condition holds for the record, so the user sees the record is archived before
            // changing it. Other widget elements stay unsupported.
            if (!_alwaysInvisible(child) && !child.attr("title").empty()) {
                auto* ribbon = new QLabel(QString::fromStdString(child.attr("title")), this);
                ribbon->setTextFormat(Qt::PlainText);
                ribbon->setAlignment(Qt::AlignCenter);
                ribbon->setStyleSheet(QString::fromStdString(tabulo::theme::style(kRibbonStyle)));
                _followInvisible(child, ribbon);
                layout->addWidget(ribbon);
            }
        } else if (tag == "hr") {
            // a rule between two parts of a form, drawn as the form draws it
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
        } else if (tag == "br") {
            // a line break inside a paragraph: drawn as the break it is, the words after it
            // (its tail, below) on a label of their own
        } else if (tag == "label") {
            const std::string text = child.attr("string");
            if (!text.empty()) {
                auto* label = new QLabel(QString::fromStdString(text));
                label->setTextFormat(Qt::PlainText);
                label->setStyleSheet(QString::fromStdString(k::LABEL_STYLE));
                layout->addWidget(label);
            }
        } else {
            uoc::logWarning("Tag " + child.repr() + " not supported and not evaluated");
        }
        // The words after an element (a unit after its field: "days") stand beside it: without
        // them the number the user reads has no unit.
        if (!formIsBlank(child.tail) && !(tag == "div" && cls == "oe_button_box")) {
            row->addWidget(formWordsLabel(child.tail, this));
            continuesRun = false;
        }
        if (!continuesRun) endRun();
        if (followsAtOnce) continue;
        if (rowCount >= row_widget_limit) {
            rowCount = 0;
            placeRow();
            row = new QHBoxLayout();
            row->setSpacing(0);
            rowPlaced = false;
        }
    }
    endRun();
    if (!rowPlaced) {
        // an empty row takes no room and draws nothing: the same form without it
        if (row->count() > 0) layout->addLayout(row);
        else delete row;
    }
    return layout;
}

namespace {

bool hasClass(const ArchElement& element, const std::string& name) {
    std::istringstream classes(element.attr("class"));
    for (std::string one; classes >> one;)
        if (one == name) return true;
    return false;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The elements of a kind an element holds, at any depth, in the arch's order; not below one found.
void within(const ArchElement& element, const std::function<bool(const ArchElement&)>& wanted,
            std::vector<const ArchElement*>& out) {
    for (const auto& child : element.children) {
        if (wanted(*child)) out.push_back(child.get());
        else within(*child, wanted, out);
    }
}

}  // namespace

void TemplateFormView::_computeButtonBox(const ArchElement& xmlBox, QBoxLayout* parentLayout) {
    auto* boxWidget = new QWidget(this);
    auto* box = new widgets::FlowLayout(boxWidget);
    // The box's fields are read and evaluated with the record, out of sight: a stat button shows
    // the values of the fields it holds in its own words.
    auto park = [this](const ArchElement& element) -> OdooFieldTemplate* {
        OdooFieldTemplate* widget = computeField(element);
        if (!widget) return nullptr;
        _takeFieldLabel(widget, true);
        widget->setParent(_labelParking());
        appendToglobalMapping("field_" + widget->fieldName, widget);
        return widget;
    };
    const common::Value& definitions = fieldsNameTypeRel();
    auto fieldString = [&](const ArchElement& field) {
        if (!field.attr("string").empty()) return field.attr("string");
        const std::string name = field.attr("name");
        return definitions.is_object() && definitions.contains(name) ? definitions[name].value("string", name) : name;
    };
    const auto isField = [](const ArchElement& e) { return e.tag == "field"; };
    for (const auto& childPtr : xmlBox.children) {
        const ArchElement& child = *childPtr;
        if (child.tag == "field") {
            park(child);
            continue;
        }
        if (child.tag != "button") continue;
        auto* button = new objects::Button(boxWidget, child, false, model(), odooConnector);
        button->reloadRecord = [this](const common::Value& id) { loadIds(id); };
        StatButton stat{button, {}};
        // The lines Odoo draws: a value over its words for each statistic block (words and value
        // side by side in a block that runs in a row), a statinfo field's value over its string,
        // else the button's own string.
        std::vector<const ArchElement*> blocks;
        within(child, [](const ArchElement& e) { return hasClass(e, "o_stat_info"); }, blocks);
        for (const ArchElement* block : blocks) {
            std::vector<const ArchElement*> parts;
            within(*block, [&](const ArchElement& e) { return isField(e) || hasClass(e, "o_stat_text"); }, parts);
            StatLine values, words;
            for (const ArchElement* part : parts) {
                if (isField(*part)) {
                    if (OdooFieldTemplate* widget = park(*part)) values.push_back({"", widget});
                } else if (const std::string text = trimmed(part->text); !text.empty()) {
                    words.push_back({text, nullptr});
                }
            }
            if (hasClass(*block, "flex-row")) {
                StatLine line;
                for (const ArchElement* part : parts) {
                    if (!isField(*part)) {
                        if (const std::string text = trimmed(part->text); !text.empty()) line.push_back({text, nullptr});
                    } else {
                        for (const StatPart& value : values)
                            if (value.field->fieldName == part->attr("name")) line.push_back(value);
                    }
                }
                stat.lines.push_back(line);
            } else {
                if (!values.empty()) stat.lines.push_back(values);
                if (!words.empty()) stat.lines.push_back(words);
            }
        }
        if (blocks.empty()) {
            std::vector<const ArchElement*> fields;
            within(child, isField, fields);
            for (const ArchElement* field : fields) {
                OdooFieldTemplate* widget = park(*field);
                if (!widget) continue;
                stat.lines.push_back({{"", widget}});
                if (field->attr("widget") == "statinfo") stat.lines.push_back({{fieldString(*field), nullptr}});
            }
            if (!button->buttonString.empty()) stat.lines.push_back({{button->buttonString, nullptr}});
        }
        std::string key = button->buttonName;
        std::replace(key.begin(), key.end(), ' ', '_');
        appendToglobalMapping("button_" + key, button);
        box->addWidget(button);
        statButtons_.push_back(std::move(stat));
    }
    _showStatButtons();
    parentLayout->addWidget(boxWidget);
}

void TemplateFormView::_showStatButtons() {
    for (const StatButton& stat : statButtons_) {
        QStringList lines;
        for (const StatLine& line : stat.lines) {
            QStringList parts;
            for (const StatPart& part : line) {
                if (!part.field) {
                    parts << QString::fromStdString(part.text);
                    continue;
                }
                const common::Value value = part.field->value();
                if (value.is_string()) parts << QString::fromStdString(value.get<std::string>());
                else if (value.is_number()) parts << QString::fromStdString(common::pycompat::str(value));
                else parts << QStringLiteral("0");  // a count Odoo has not computed is none
            }
            lines << parts.join(QLatin1Char(' '));
        }
        stat.button->qtObject()->setText(uoc::literalAmpersands(lines.join(QLatin1Char('\n'))));
    }
}

objects::OdooFieldTemplate* TemplateFormView::computeField(const ArchElement& xmlObj, bool isChatterWidget) {
    const std::string name = xmlObj.attr("name");
    const common::Value& definitions = fieldsNameTypeRel();
    common::Value fieldType = false;
    if (definitions.is_object() && definitions.contains(name) && definitions[name].contains("type"))
        fieldType = definitions[name]["type"];
    if (fieldType.is_string())
        for (const auto& [type, factory] : formFieldFactories())
            if (type == fieldType.get<std::string>())
                return factory(this, xmlObj, definitions, odooConnector, isChatterWidget);
    uoc::logMessage("warning", "Field " + common::pycompat::repr(fieldType) + " not supported", "computeField");
    return nullptr;
}

void TemplateFormView::commonAppend(HeaderMapping& mapping, const std::string& key, QWidget* vals) {
    for (const auto& [k2, w] : mapping)
        if (k2 == key) {
            uoc::logMessage("warning", "multiple widgets with the same key: " + common::pycompat::repr(key),
                            "computeHeader");
            return;
        }
    mapping.emplace_back(key, vals);
}

std::pair<TemplateFormView::HeaderMapping, QVBoxLayout*> TemplateFormView::computeHeader(
    const ArchElement& archHeader, const common::Value& headerMode) {
    HeaderMapping mapping;
    auto* headerLayout = new QVBoxLayout();
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(2);
    auto* buttonsRow = new QHBoxLayout();
    buttonsRow->setContentsMargins(0, 0, 0, 0);
    buttonsRow->setSpacing(4);
    headerLayout->addLayout(buttonsRow);
    std::vector<QWidget*> statusBars;
    const bool statusOnly = headerMode == STATUSBAR_ONLY;
    for (const auto& childPtr : archHeader.children) {
        const ArchElement& child = *childPtr;
        if (statusOnly && !(child.tag == "field" && child.attr("widget") == "statusbar")) continue;
        if (child.tag == "button") {
            auto* button = new objects::Button(this, child, false, model(), odooConnector);
            button->reloadRecord = [this](const common::Value& id) { loadIds(id); };
            buttonsRow->addWidget(button);
            std::string key = button->buttonString;
            std::replace(key.begin(), key.end(), ' ', '_');
            commonAppend(mapping, "button_" + key, button);
        } else if (child.tag == "field") {
            OdooFieldTemplate* widget = computeField(child);
            if (!widget) {
                uoc::logMessage("warning", "Qt field " + common::pycompat::repr(child.attr("name")) + " could not be loaded",
                                "computeHeader");
                continue;
            }
            auto* selection = qobject_cast<objects::Selection*>(widget);
            if (selection && selection->widget == "statusbar") statusBars.push_back(widget);
            else buttonsRow->addWidget(widget);
            commonAppend(mapping, "field_" + widget->fieldName, widget);
        }
    }
    buttonsRow->addStretch(1);
    for (QWidget* bar : statusBars) headerLayout->addWidget(bar);
    return {mapping, headerLayout};
}

void TemplateFormView::computeChatter(QBoxLayout* divVlay, const ArchElement& childElement) {
    chatterLay = new QVBoxLayout();
    chatterButton = new QPushButton(QStringLiteral("↓↓↓   Show Chatter   ↓↓↓"));
    chatterButton->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE() + k::VIOLET_BACKGROUND()));
    chatterButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(chatterButton, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &TemplateFormView::showChatter));
    chatterWidgets.clear();
    for (const auto& childPtr : childElement.children) {
        const ArchElement& child = *childPtr;
        if (child.tag == "field") {
            OdooFieldTemplate* widget = computeField(child, true);
            if (!widget) continue;
            chatterLay->insertWidget(0, widget);
            widget->hide();
            chatterWidgets.push_back(widget);
            appendToglobalMapping("field_" + widget->fieldName, widget);
        } else {
            uoc::logMessage("warning", "Unable to compute tag in chatter " + common::pycompat::repr(child.tag),
                            "computeChatter");
        }
    }
    chatterLay->insertWidget(0, chatterButton);
    uoc::setLayoutMarginAndSpacing(chatterLay, k::LAY_OUT_SPACING + 20);
    chatterLay->setSpacing(k::LAY_OUT_SPACING);
    divVlay->addLayout(chatterLay);
}

std::unique_ptr<ArchElement> TemplateFormView::_chatterFields() const {
    auto block = std::make_unique<ArchElement>();
    block->tag = "div";
    block->attributes = {{"class", "oe_chatter"}};
    const common::Value& defs = fieldsNameTypeRel();
    static const std::pair<const char*, const char*> panels[] = {
        {"message_follower_ids", "mail_followers"}, {"activity_ids", "mail_activity"}, {"message_ids", "mail_thread"}};
    for (const auto& [name, widget] : panels) {
        if (!defs.is_object() || !defs.contains(name)) continue;
        auto field = std::make_unique<ArchElement>();
        field->tag = "field";
        field->attributes = {{"name", name}, {"widget", widget}};
        field->parent = block.get();
        block->children.push_back(std::move(field));
    }
    return block;
}

void TemplateFormView::showChatter() {
    for (OdooFieldTemplate* widget : chatterWidgets) widget->showChatterWidget();
    if (chatterButton) chatterButton->hide();
}

QLabel* TemplateFormView::_labelFor(const ArchElement& xmlLabel) {
    std::string text = xmlLabel.attr("string");
    if (text.empty()) {
        const std::string target = xmlLabel.attr("for");
        const common::Value& defs = fieldsNameTypeRel();
        if (defs.is_object() && defs.contains(target) && defs[target].contains("string") && defs[target]["string"].is_string())
            text = defs[target]["string"].get<std::string>();
    }
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QString::fromStdString(k::LABEL_STYLE));
    return label;
}

QWidget* TemplateFormView::_labelParking() {
    if (!_parkedLabels) {
        _parkedLabels = new QWidget(this);
        _parkedLabels->hide();
    }
    return _parkedLabels;
}

void TemplateFormView::_collectArchLabels(const ArchElement& element) {
    const parser::ArchDepthGuard level(archDepth_, "the form");
    for (const auto& child : element.children) {
        if (child->tag == "label" && !child->attr("for").empty() && !_alwaysInvisible(*child))
            labelledFields_.insert(child->attr("for"));
        // the lists and forms written inside a field are other views, with labels of their own
        if (child->tag != "field") _collectArchLabels(*child);
    }
}

bool TemplateFormView::_hasArchLabel(const ArchElement& xmlField) const {
    if (labelledFields_.count(xmlField.attr("name"))) return true;
    const std::string id = xmlField.attr("id");
    return !id.empty() && labelledFields_.count(id) > 0;
}

void TemplateFormView::_followInvisible(const ArchElement& xmlElement, QWidget* widget) {
    if (!xmlElement.has("invisible")) return;
    const common::Value invisible = xmlElement.attr("invisible");
    if (uoc::isConstantModifier(invisible)) {
        if (uoc::evaluateExpression(invisible)) widget->hide();
        return;
    }
    QPointer<QWidget> guarded(widget);
    containerModifiers.emplace_back(invisible.get<std::string>(), [guarded](bool hidden) {
        if (guarded) guarded->setHidden(hidden);
    });
}

QLabel* TemplateFormView::_takeFieldLabel(OdooFieldTemplate* fieldObj, bool hide) {
    QLabel* label = fieldObj->labelQtObj;
    if (!label) return nullptr;
    if (fieldObj->qtHorizontalWidget && fieldObj->qtHorizontalWidget->indexOf(label) >= 0)
        fieldObj->qtHorizontalWidget->removeWidget(label);
    if (hide) {
        label->setParent(_labelParking());
        return nullptr;
    }
    label->setParent(this);
    label->setHidden(fieldObj->isHidden());
    fieldObj->movedLabel = label;
    return label;
}

QBoxLayout* TemplateFormView::_conditionalLayout(const ArchElement& xmlElement, QBoxLayout* parentLayout) {
    if (!xmlElement.has("invisible")) return parentLayout;
    const common::Value invisible = xmlElement.attr("invisible");
    const bool constant = uoc::isConstantModifier(invisible);
    if (constant && !uoc::evaluateExpression(invisible)) return parentLayout;
    auto* container = new QWidget(this);
    auto* inner = new QVBoxLayout(container);
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    parentLayout->addWidget(container);
    if (constant) container->hide();
    else containerModifiers.emplace_back(invisible.get<std::string>(), [container](bool hidden) { container->setHidden(hidden); });
    return inner;
}

void TemplateFormView::_setTabHidden(QTabWidget* tabWidget, int tabIndex, bool hidden) {
    tabWidget->setTabVisible(tabIndex, !hidden);
}

void TemplateFormView::_setContainerModifiers(const common::Value& values, const common::Value& context) {
    if (containerModifiers.empty()) return;
    uoc::EvalScope scope = uoc::modifierScope(values);
    for (const auto& [expression, setter] : containerModifiers)
        setter(uoc::evaluateExpressionInScope(expression, scope, context));
}

void TemplateFormView::computeNooteBookPage(std::map<int, NotebookPage>& tabObject, int pageIndex) {
    auto it = tabObject.find(pageIndex);
    if (it == tabObject.end()) return;
    tabObject.erase(it);
    Q_EMIT nootebook_changed_signal(pageIndex);
}

// ---- groups ----

void TemplateFormView::_computeGroup(const ArchElement& xmlGroup, QBoxLayout* parentLayout) {
    QBoxLayout* layout = _conditionalLayout(xmlGroup, parentLayout);
    const std::string title = xmlGroup.attr("string");
    if (!title.empty()) {
        auto* label = new QLabel(QString::fromStdString(title));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QString::fromStdString(k::GROUP_TITLE_STYLE));
        layout->addWidget(label);
    }
    std::vector<const ArchElement*> children;
    for (const auto& c : xmlGroup.children) children.push_back(c.get());
    const bool allGroups = !children.empty() &&
                           std::all_of(children.begin(), children.end(), [](const ArchElement* c) { return c->tag == "group"; });
    if (allGroups) {
        auto* columns = new QHBoxLayout();
        columns->setSpacing(k::GROUP_COLUMN_SPACING);
        for (const ArchElement* c : children) {
            auto* column = new QVBoxLayout();
            column->setSpacing(0);
            column->setContentsMargins(0, 0, 0, 0);
            _computeGroup(*c, column);
            column->addStretch(1);
            columns->addLayout(column, 1);
        }
        layout->addLayout(columns);
    } else {
        _computeGroupGrid(xmlGroup, children, layout);
    }
}

int TemplateFormView::_colspan(const ArchElement& xmlElement, int fallback) {
    if (!xmlElement.has("colspan")) return fallback;
    try {
        size_t used = 0;
        const std::string text = xmlElement.attr("colspan");
        const int n = std::stoi(text, &used);
        if (used == text.size()) return n;
    } catch (const std::exception&) {
    }
    return fallback;
}

bool TemplateFormView::_alwaysInvisible(const ArchElement& xmlElement) {
    if (!xmlElement.has("invisible")) return false;
    const common::Value text = xmlElement.attr("invisible");
    return uoc::isConstantModifier(text) && uoc::evaluateExpression(text);
}

void TemplateFormView::_fillCell(OdooFieldTemplate* fieldObj) {
    QHBoxLayout* fieldLayout = fieldObj->qtHorizontalWidget;
    if (!fieldLayout) return;
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = fieldLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = fieldLayout->itemAt(i);
        if (item->spacerItem() && (item->expandingDirections() & Qt::Horizontal)) delete fieldLayout->takeAt(i);
    }
    for (int i = 0; i < fieldLayout->count(); ++i) {
        QWidget* w = fieldLayout->itemAt(i)->widget();
        if (w && (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                  qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))) {
            fieldLayout->setStretch(i, 1);
            return;
        }
    }
}

void TemplateFormView::_computeGroupGrid(const ArchElement& xmlGroup, const std::vector<const ArchElement*>& children,
                                         QBoxLayout* layout) {
    int cols = 2;
    try {
        size_t used = 0;
        const std::string text = xmlGroup.attr("col", "2");
        const int n = std::stoi(text, &used);
        if (used == text.size()) cols = std::max(1, n);
    } catch (const std::exception&) {
    }
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(k::GROUP_LABEL_SPACING);
    grid->setVerticalSpacing(k::GROUP_ROW_SPACING);
    layout->addLayout(grid);
    int row = 0, col = 0;
    QLabel* pendingLabel = nullptr;
    auto newRow = [&] {
        if (col != 0) {
            ++row;
            col = 0;
        }
    };
    auto take = [&](int span) {
        span = std::clamp(span, 1, cols);
        if (col + span > cols) newRow();
        const std::pair<int, int> at{row, col};
        col += span;
        if (col >= cols) newRow();
        return std::make_pair(at, span);
    };
    for (const ArchElement* childPtr : children) {
        const ArchElement& child = *childPtr;
        if (child.tag == "field") {
            OdooFieldTemplate* fieldObj = computeField(child);
            if (!fieldObj) continue;
            appendToglobalMapping("field_" + fieldObj->fieldName, fieldObj);
            if (_alwaysInvisible(child)) {
                layout->addWidget(fieldObj);
                continue;
            }
            // A field that a label element names elsewhere in the arch (outside this group, as
            // the server's forms write a price with its currency) shows that label only: with
            // its own label too, the form would name it twice ("Sales Price Sales Price").
            const bool nolabel = uoc::evaluateBoolean(child.has("nolabel") ? common::Value(child.attr("nolabel")) : common::Value(false)) ||
                                 pendingLabel != nullptr || _hasArchLabel(child);
            int span = _colspan(child, nolabel ? 1 : 2);
            QLabel* label = _takeFieldLabel(fieldObj, nolabel);
            auto [at, taken] = take(pendingLabel ? span + 1 : span);
            auto [r, c] = at;
            span = taken;
            if (pendingLabel) {
                grid->addWidget(pendingLabel, r, c);
                pendingLabel = nullptr;
                ++c;
                --span;
            }
            if (label && !nolabel) {
                // Beside a box of several lines or a list the label sits by its top, as Odoo's own
                // forms draw it: centred, it would stand halfway down a list, beside none of its rows.
                const bool tall = fieldObj->fieldType == "text" || fieldObj->fieldType == "html" ||
                                  fieldObj->fieldType == "one2many" || fieldObj->fieldType == "many2many";
                grid->addWidget(label, r, c, Qt::AlignLeft | (tall ? Qt::AlignTop : Qt::AlignVCenter));
                ++c;
                --span;
            }
            _fillCell(fieldObj);
            grid->addWidget(fieldObj, r, c, 1, std::max(1, span));
        } else if (child.tag == "label" && !child.attr("for").empty()) {
            if (pendingLabel) pendingLabel->deleteLater();
            pendingLabel = _labelFor(child);
            // It shows and hides with the record as the arch says, as the block it labels does:
            // a label left shown would name a block the record hides.
            _followInvisible(child, pendingLabel);
        } else if (child.tag == "separator") {
            newRow();
            const std::string text = child.attr("string");
            if (!text.empty()) {
                auto* label = new QLabel(QString::fromStdString(text));
                label->setTextFormat(Qt::PlainText);
                label->setStyleSheet(QString::fromStdString(k::GROUP_TITLE_STYLE));
                grid->addWidget(label, row, 0, 1, cols);
                ++row;
            }
        } else {
            auto* holder = new QWidget(this);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            holderLayout->setSpacing(0);
            // A block a label names is an input with what stands beside it (a weight and its
            // unit): Odoo shows no label of the block's fields, the label element naming it all.
            // Labelled too, the unit stood as a second label ("Weight unit of measure label").
            const bool wasLabelled = inLabelledBlock_;
            inLabelledBlock_ = pendingLabel != nullptr;
            if (child.tag == "group") {
                _computeGroup(child, holderLayout);
            } else {
                holders_.push_back(ArchElement::wrap("single", child));
                computeRecursion(holderLayout, holders_.back().get());
            }
            inLabelledBlock_ = wasLabelled;
            if (pendingLabel) {
                auto [at, span] = take(_colspan(child, 2));
                grid->addWidget(pendingLabel, at.first, at.second);
                grid->addWidget(holder, at.first, at.second + 1, 1, std::max(1, span - 1));
                pendingLabel = nullptr;
            } else {
                newRow();
                grid->addWidget(holder, row, 0, 1, cols);
                ++row;
            }
        }
    }
    if (pendingLabel) pendingLabel->deleteLater();
    for (int c = 0; c < cols; ++c) grid->setColumnStretch(c, (c % 2 == 0 && cols > 1) ? 0 : 1);
}

}  // namespace tabulo::views
