// The dialog over the translations of one field of the record a form shows.
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tabulo/objects/field_template.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/table_widgets.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/form_obj.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;

namespace {
// How the translation dialog runs: modally unless a test hands in its own.
std::function<int(QDialog&)>& translationDialogRunner() {
    static std::function<int(QDialog&)> runner;
    return runner;
}
std::string translationText(const common::Value& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::string();
}
}  // namespace

void setTranslationDialogRunner(std::function<int(QDialog&)> runner) { translationDialogRunner() = std::move(runner); }

void TemplateFormView::translationDial(const QString& qFieldName) {
    if (activeIds.empty()) {
        uoc::popWarning(nullptr, "Translations are available only on already created records.");
        return;
    }
    const std::string fieldName = qFieldName.toStdString();
    objects::OdooFieldTemplate* widget = fields.getFieldObj(fieldName);
    if (!widget) return;
    const common::Value recordId = activeIds[0];
    const std::string translationModel = model() == "product.product" ? "product.template" : model();
    const std::string translationName = translationModel + "," + fieldName;
    const common::Value currentValue = widget->value();

    // The field's translations through the field-level calls of the server: one entry per
    // installed language with its source and its translated text. The servers this client
    // serves (16 and later) keep translations inside the field and have no `ir.translation`
    // model: reading it is refused, so the dialog would never open, and no translation record
    // is created beforehand (a language without translation comes back with an empty text).
    const common::Value answer = rpc().callCustomMethod(
        model(), "get_field_translations", common::Value::array({common::Value::array({recordId}), fieldName}));
    const common::Value found = answer.is_array() && !answer.empty() && answer[0].is_array() ? answer[0]
                                                                                            : common::Value::array();
    common::Value working = common::Value::array();
    for (const auto& entry : found) {
        if (!entry.is_object()) continue;
        const common::Value source = entry.value("source", currentValue);
        working.push_back({{"src", source.is_string() ? source : currentValue},
                           {"value", entry.value("value", common::Value(""))},
                           {"lang", entry.value("lang", common::Value(""))}});
    }
    QDialog dialog;
    auto* layout = new QVBoxLayout();
    auto* table = new QTableWidget();
    std::vector<uoc::TableRow> rows;
    for (const auto& entry : working) {
        std::vector<uoc::TableCell> cells;
        cells.reserve(4);
        cells.emplace_back(QString::fromStdString(translationText(entry["src"])));
        cells.emplace_back(QString::fromStdString(translationText(entry["value"])));
        cells.emplace_back(QString::fromStdString(translationText(entry["lang"])));
        cells.emplace_back(QString::fromStdString(translationName));
        rows.emplace_back(std::in_place_index<0>, std::move(cells));
    }
    uoc::commonPopulateTable({"Source value", "Translated Value", "Language", "Name"}, rows, table,
                             {{1, Qt::ItemIsEnabled | Qt::ItemIsEditable}});
    layout->addWidget(table);
    auto [buttonRow, ok, cancel] = uoc::getButtonBox("right");
    auto acceptTransDial = [&dialog] { dialog.accept(); };
    auto rejectTransDial = [&dialog] { dialog.reject(); };
    QObject::connect(ok, &QPushButton::clicked, &dialog, acceptTransDial);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, rejectTransDial);
    layout->addLayout(buttonRow);
    dialog.setLayout(layout);
    dialog.resize(800, 400);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // Each row remembers the text it was shown with, so that only what the user changed is
    // written back, whatever order the rows are in when Ok is pressed.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableWidgetItem* item = table->item(row, 1)) item->setData(Qt::UserRole, item->text());
    }
    const int result = translationDialogRunner() ? translationDialogRunner()(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return;
    // Nothing is written before the user accepts; then the languages whose text the user
    // changed, in one call. A row left as it was is not sent: its empty text (a language with
    // no stored translation) would otherwise blank the value in the ERP.
    common::Value translations = common::Value::object();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 1);
        if (!item || item->text() == item->data(Qt::UserRole).toString()) continue;
        const std::string lang = table->item(row, 2) ? table->item(row, 2)->text().toStdString() : std::string();
        if (!lang.empty()) translations[lang] = item->text().toStdString();
    }
    if (translations.empty()) return;
    rpc().callCustomMethod(model(), "update_field_translations",
                           common::Value::array({activeIds, fieldName, translations}));
    // The language the form reads in: the form shows the new text at once, as any value put in.
    if (translations.contains(activeLanguage)) setValueField(fieldName, translations[activeLanguage]);
}

}  // namespace tabulo::views
