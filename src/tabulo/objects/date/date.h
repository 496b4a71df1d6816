#pragma once
// Date and date-time fields in the empty-able date editor. A date is kept as "%Y-%m-%d"; a
// date-time as the ERP's UTC text "%Y-%m-%d %H:%M:%S", shown in the user's time zone. Both are
// false when empty.
#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "tabulo/objects/field_template.h"

namespace tabulo::widgets {
class EmptyDateTimeEdit;
}

namespace tabulo::objects {

class Date : public OdooFieldTemplate {
    Q_OBJECT
public:
    Date(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
         bool isChatterWidget = false);
    widgets::EmptyDateTimeEdit* editor() const;
    // Throws utils_odoo_conn::DateParseError for a text that is no date.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(false); }
    // The editor's date changed: kept and reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(const QDate& newDate);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override { hideLabelAndInput(val); }

    common::Value currentValue = false;

private:
    // Builds the label and the editor into the row; called once, by the constructor.
    void getQtObject();
};

class Datetime : public OdooFieldTemplate {
    Q_OBJECT
public:
    Datetime(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
             ViewConnector* rpc, bool isChatterWidget = false);
    widgets::EmptyDateTimeEdit* editor() const;
    // Throws utils_odoo_conn::DateParseError for a text that is no date-time.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(false); }
    // The editor's date-time changed: kept as UTC text and reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(const QDateTime& newDateTime);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override { hideLabelAndInput(val); }
    // The user's zone; a zone name the time-zone database does not know is reported (log and
    // the editor's tool tip) and read as UTC.
    QTimeZone userZone();

    common::Value currentValue = false;

private:
    // Builds the label and the editor into the row; called once, by the constructor.
    void getQtObject();
    std::string reportedZone_;
};

}  // namespace tabulo::objects
