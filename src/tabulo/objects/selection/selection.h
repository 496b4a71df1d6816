#pragma once
// A selection field: a combo of the definition's labels after an empty entry, or, with the arch
// widget "statusbar", the chevron status bar of the record's states (display only).
#include <QString>
#include <utility>
#include <vector>

#include "tabulo/objects/field_template.h"

class QComboBox;

namespace tabulo::widgets {
class StatusBar;
}

namespace tabulo::objects {

class Selection : public OdooFieldTemplate {
    Q_OBJECT
public:
    Selection(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
              ViewConnector* rpc, bool isChatterWidget = false);
    QComboBox* combo() const;
    widgets::StatusBar* statusBarWidget() const;
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(false); }
    // The combo's entry changed: its label's key becomes the value, reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(int newIndex);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    // The states the bar shows: the selection's pairs, filtered by statusbar_visible.
    common::Value statusBarStates() const;

    std::vector<std::pair<std::string, std::string>> selectionMapping;         // key, label, in order
    std::vector<std::pair<std::string, std::string>> selectionMappingReverse;  // label, key, in order
    common::Value currentValue = "";
    std::string widget;
    common::Value statusbar_colors = common::Value::object();
    std::vector<std::string> statusbar_visible;

private:
    // Builds the input of the mode; called once, by the constructor.
    void getQtObject();
    // The combo after its label, and the chevron bar.
    void getCombo();
    void statusBar();
    std::vector<std::pair<std::string, std::string>> definitionPairs() const;
    void populateMapping(const std::vector<std::pair<std::string, std::string>>& items);
    int indexOfKey(const std::string& key) const;
};

}  // namespace tabulo::objects
