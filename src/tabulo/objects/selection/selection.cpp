/*
 * Shows a selection field either as a drop-down box or, when the arch asks for the "statusbar"
 * widget, as a bar of states. The constructor reads the attributes first and then builds the one
 * widget, which the later calls reach through `combo()` or `statusBarWidget()`. Values come in as
 * keys through `setValue`, which shows the matching label. A choice made in the box travels back
 * through `valueChanged`, which turns the label into its key again. Two ordered mappings, key to
 * label and label to key, are shared by both directions and filled once, while the box is built.
 */
#include "tabulo/objects/selection/selection.h"

#include <QComboBox>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/widgets/status_bar.h"

namespace tabulo::objects {

namespace {
// What a selection box draws beside its text: the drop-down arrow, the frame and the padding.
constexpr int kSelectionArrowAndFrame = 36;
}  // namespace

namespace k = utils_odoo_conn::constants;
namespace uoc = utils_odoo_conn;

Selection::Selection(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                     ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    widget = xmlAttr("widget");
    if (widget == "statusbar") {
        const std::string colours = xmlAttr("statusbar_colors", "{}");
        try {
            statusbar_colors = common::Value::parse(colours.empty() ? "{}" : colours);
        } catch (const std::exception& error) {
            // Unreadable colours cost the bar its colours only: the field is still built, with an
            // empty object in their place.
            LK_WARNING("statusbar_colors of " + fieldName + " is not readable: " + error.what());
            statusbar_colors = common::Value::object();
        }
        std::string visible = xmlAttr("statusbar_visible");
        size_t start = 0;
        // Splits on commas, trims each piece and drops blank ones: "draft, done," gives "draft"
        // and "done". An empty attribute makes one pass, adds nothing and leaves the list empty,
        // which `statusBarStates` takes as no restriction when the definition has choices.
        while (start <= visible.size()) {
            size_t comma = visible.find(',', start);
            if (comma == std::string::npos) comma = visible.size();
            std::string piece = visible.substr(start, comma - start);
            const auto a = piece.find_first_not_of(" \t\r\n"), b = piece.find_last_not_of(" \t\r\n");
            if (a != std::string::npos) statusbar_visible.push_back(piece.substr(a, b - a + 1));
            start = comma + 1;
        }
    }
    // Has to follow the parsing above, since building the bar already reads `statusbar_visible`
    // and the colours.
    getQtObject();
    if (QComboBox* box = combo(); box && readonly) box->setEnabled(false);
    if (invisible && widgetQtObj) widgetQtObj->hide();
}

void Selection::getQtObject() {
    if (widget == "statusbar") statusBar();
    else getCombo();
}

void Selection::statusBar() {
    auto* bar = new widgets::StatusBar(this, statusBarStates(), currentValue);
    bar->setColours(statusbar_colors);
    bar->setToolTip(QString::fromStdString(tooltip));
    widgetQtObj = bar;
    qtHorizontalWidget->addWidget(bar);
    qtHorizontalWidget->setSpacing(0);
    qtHorizontalWidget->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Selection::getCombo() {
    makeLabel();
    auto* box = new QComboBox(this);
    box->setStyleSheet(QString::fromStdString(k::SELECTION_STYLE));
    auto pairs = definitionPairs();
    // The blank choice goes in first, so position 0 of the mapping exists even for a definition
    // without choices; `setValue` falls back on it.
    pairs.insert(pairs.begin(), {"", ""});
    populateMapping(pairs);
    for (const auto& [label, key] : selectionMappingReverse) box->addItem(QString::fromStdString(label));
    // Never narrower than its longest choice, whatever room the row leaves it (squeezed, it
    // cuts the choice it shows): the longest text, the arrow and the frame the sheet draws.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The style sheet's font must be applied before the texts are measured, or the widths would be
    // those of another font.
    box->ensurePolished();
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // With a longest text of 120 pixels the box gets at least 120 + 36 = 156, or its own minimum
    // hint if that is larger.
    box->setMinimumWidth(std::max(box->minimumSizeHint().width(), widest + kSelectionArrowAndFrame));
    box->setToolTip(QString::fromStdString(tooltip));
    // Connected only after the items are in: adding the first item to an empty box changes its
    // index, which would report a change by the user while `widgetQtObj` is still unset.
    connect(box, &QComboBox::currentIndexChanged, this, [this](int newIndex) { valueChanged(newIndex); });
    leaveWheelToTheForm(box);
    widgetQtObj = box;
    if (required) styleEditable(box, k::SELECTION_STYLE);
    qtHorizontalWidget->addWidget(box);
    qtHorizontalWidget->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

QComboBox* Selection::combo() const { return widget == "statusbar" ? nullptr : static_cast<QComboBox*>(widgetQtObj); }
widgets::StatusBar* Selection::statusBarWidget() const {
    return widget == "statusbar" ? static_cast<widgets::StatusBar*>(widgetQtObj) : nullptr;
}

// The definition's choices as (key, label) in their given order; entries that are not pairs are
// skipped, and a missing or malformed list gives none.
std::vector<std::pair<std::string, std::string>> Selection::definitionPairs() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!fieldPyDefinition.contains("selection") || !fieldPyDefinition["selection"].is_array()) return out;
    for (const auto& pair : fieldPyDefinition["selection"])
        if (pair.is_array() && pair.size() == 2) out.emplace_back(fieldValueText(pair[0]), fieldValueText(pair[1]));
    return out;
}

void Selection::populateMapping(const std::vector<std::pair<std::string, std::string>>& items) {
    // A key (or a label) met again takes the new label (or key) and keeps its place.
    auto put = [](std::vector<std::pair<std::string, std::string>>& mapping, const std::string& from,
                  const std::string& to) {
        for (auto& entry : mapping)
            if (entry.first == from) {
                entry.second = to;
                return;
            }
        mapping.emplace_back(from, to);
    };
    // Vectors rather than sorted maps, because the box lists its items in the order of the reverse
    // mapping.
    for (const auto& [key, label] : items) {
        put(selectionMapping, key, label);
        put(selectionMappingReverse, label, key);
    }
}

int Selection::indexOfKey(const std::string& key) const {
    for (size_t i = 0; i < selectionMapping.size(); ++i)
        if (selectionMapping[i].first == key) return int(i);
    return -1;
}

// Without choices in the definition, the visible keys themselves are the states, with labels made
// from the keys. Otherwise the definition sets the order and the visible list filters it.
common::Value Selection::statusBarStates() const {
    const auto pairs = definitionPairs();
    common::Value out = common::Value::array();
    if (pairs.empty()) {
        for (const auto& key : statusbar_visible)
            out.push_back({key, widgets::status_bar::titleLabel(QString::fromStdString(key)).toStdString()});
        return out;
    }
    std::vector<std::string> wanted = statusbar_visible;
    const std::string current = common::pycompat::truthy(currentValue) ? fieldValueText(currentValue) : std::string();
    // A record's current state is shown even if the arch leaves it out: with choices draft, sent,
    // done, cancel, visible "draft,done" and current cancel, the bar gets draft, done, cancel.
    if (!wanted.empty() && !current.empty() && std::find(wanted.begin(), wanted.end(), current) == wanted.end())
        wanted.push_back(current);
    for (const auto& [key, label] : pairs)
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), key) != wanted.end()) out.push_back({key, label});
    return out;
}

void Selection::setValue(const common::Value& newVal, const std::string&) {
    common::Value v = booleanAsEmptyText(newVal);
    if (auto* bar = statusBarWidget()) {
        // Stored before the states are computed, since `statusBarStates` reads `currentValue` to
        // include the current one.
        currentValue = v;
        bar->setStates(statusBarStates());
        bar->setCurrent(v);
        return;
    }
    const std::string key = v.is_string() ? v.get<std::string>() : std::string();
    // Values that are not text count as unknown keys and take the blank choice below.
    int index = v.is_string() ? indexOfKey(key) : -1;
    if (index < 0) {
        std::string keys = "(";
        for (size_t i = 0; i < selectionMapping.size(); ++i)
            keys += (i ? ", " : "") + common::pycompat::repr(selectionMapping[i].first);
        keys += ")";
        uoc::logMessage("warning",
                        "[" + common::pycompat::repr(fieldName) + "] Value " + common::pycompat::repr(v) +
                            " not found in values: " + keys,
                        "setValue");
        // An unknown key (None among them) shows no value rather than the previous record's:
        // kept, the combo would show a state this record does not have.
        v = "";
        index = 0;
    }
    const std::string label = selectionMapping[size_t(index)].second;
    // Looked up by label, not by `index`: the box holds each label once, so its positions can
    // differ from the key mapping's when two keys share a label.
    combo()->setCurrentIndex(combo()->findText(QString::fromStdString(label)));
    // Comes last because a changed index runs `valueChanged` first, which sets `currentValue` from
    // the label; when the index stays the same, no signal comes and this line alone stores the
    // value.
    currentValue = v;
}

void Selection::valueChanged(int) {
    const std::string text = combo()->currentText().toStdString();
    // Stays null if no label matches the text; the blank choice does match and gives the empty
    // key.
    currentValue = nullptr;
    for (const auto& [label, key] : selectionMappingReverse)
        if (label == text) currentValue = key;
    valueTemplateChanged();
}

void Selection::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    // For a status bar `combo()` is null, so only the base class's handling applies.
    if (QComboBox* box = combo())
        applyReadonlyLook(box, val, k::SELECTION_STYLE, k::SELECTION_STYLE + k::READONLY_STYLE, k::SELECTION_STYLE);
}

void Selection::setInvisible(bool val) {
    try {
        // In the chatter the field ignores the modifier and keeps its present visibility.
        if (isChatterWidget) return;
        OdooFieldTemplate::setInvisible(val);
        if (labelQtObj) {
            labelQtObj->setContentsMargins(0, 0, 0, 0);
            labelQtObj->setHidden(val);
        }
        if (widgetQtObj) {
            widgetQtObj->setContentsMargins(0, 0, 0, 0);
            widgetQtObj->setHidden(val);
        }
    } catch (const std::exception& error) {
        LK_ERROR("Unable to set invisible " + fieldName + " due to errro " + error.what());
    }
}

}  // namespace tabulo::objects
