#pragma once
// A many-to-many field: an embedded list of the related records whose rows are the field's
// value, with "Create" (a form of the related model, created at once) and "Add an item" (the
// record picker); rows carry remove buttons while the field may be changed. Drawn as tags
// (`widget` "many2many_tags"), it is a row of the records' names, each with its remove mark,
// and "Add" (the record picker).
#include <cstdint>
#include <memory>
#include <vector>

#include "tabulo/objects/field_template.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace tabulo::views {
class TemplateFormView;
class TemplateTreeListView;
}

namespace tabulo::objects {

class Many2many : public OdooFieldTemplate {
    Q_OBJECT
public:
    Many2many(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
              ViewConnector* odooConnector = nullptr, bool isChatterWidget = false,
              const std::string& parent_view_type = "");
    ~Many2many() override;

    common::Value currentValue() const;
    common::Value value() const override { return currentValue(); }
    common::Value valueInterface() const override;
    void setValue(const common::Value& relIds, const std::string& viewType = "form") override;
    void eraseValue() override { setValue(common::Value::array()); }
    void addIds(const std::vector<int64_t>& ids);
    void addAnItem();
    void createAndAdd();
    // Ok of the creation dialog: the first required field of `form` without a value is said
    // ("Field %r need a value") and the dialog stays open; otherwise the dialog is accepted.
    void acceptFormDial(QDialog& dialog, views::TemplateFormView& form);
    // Cancel of the creation dialog: the dialog is rejected and nothing is created.
    void rejectFormDial(QDialog& dialog);
    void valueChanged() override { valueTemplateChanged(); }
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    std::string toString() const override { return "<" + fieldName + "> : " + relation; }

    views::TemplateTreeListView* treeViewObj = nullptr;
    QPushButton* btnAddAnItem = nullptr;
    QPushButton* createButt = nullptr;
    QLabel* label_name_values = nullptr;
    QVBoxLayout* qtVBoxLayout = nullptr;
    QWidget* qtParent;
    std::string relation;
    bool _removeAllowed = true;
    // The user's rights on the related model, as the arch gives them: can_create withholds
    // Create; can_write is kept and withholds nothing.
    bool canCreate = true;
    bool canWrite = true;
    // The arch draws the field as tags: no embedded list.
    bool tagsMode = false;
    QHBoxLayout* tagsLay = nullptr;
    QPushButton* btnAddTag = nullptr;
    // In a list's cell: the ids the cell's names were last read for.
    std::vector<int64_t> loaded_ids;
    static inline const char* const ADD_TAG_LABEL = "Add";
    // The widgets that draw a many-to-many field as tags of its records' names.
    static bool drawsTags(const std::string& widget);

private:
    QHBoxLayout* getQtObject();
    void buildTagsRow();
    void drawTags();
    void removeTag(int64_t id);
    std::vector<std::pair<int64_t, QString>> tags_;  // the value: ids with their names
    bool tagsReadonly_ = false;
    void setupTableWidgetLay(QTableWidget* tableWidget);
    void _hidePaging();
    // The ids a reload was asked for when it failed: the value until the next load, so that a
    // save never writes an empty relation nobody asked for.
    std::optional<std::vector<int64_t>> failedLoad_;
};

}  // namespace tabulo::objects
