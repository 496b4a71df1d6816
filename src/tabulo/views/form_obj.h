#pragma once
// The form view: renders a form arch into field widgets, labels, groups, notebooks, a header and
// a folded chatter once, then shows one record or the defaults of a new one, follows every
// change through the server's onchange, and writes the changed fields or creates the record.
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tabulo/views/parser/arch.h"
#include "tabulo/views/template_view.h"

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tabulo::views {

using parser::ArchElement;

// Builds the field widget of one field type. The relational widgets register theirs.
using FieldWidgetFactory = std::function<objects::OdooFieldTemplate*(
    QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
    objects::ViewConnector* connector, bool isChatterWidget)>;
void registerFieldWidget(const std::string& fieldType, FieldWidgetFactory factory);

class TemplateFormView : public TemplateView {
    Q_OBJECT
public:
    // The field types that take no part in the onchange of Odoo 17 and later.
    static const std::vector<std::string> ONCHANGE_LEFT_OUT;

    // A built form: constructed, then rendered (so that a derived form's hooks run).
    static TemplateFormView* create(std::shared_ptr<const ViewOdooObj> viewObj,
                                    objects::ViewConnector* odooConnector = nullptr, bool hideFormContent = false);
    TemplateFormView(std::shared_ptr<const ViewOdooObj> viewObj, objects::ViewConnector* odooConnector = nullptr,
                     bool hideFormContent = false);
    // Renders the arch and binds the widgets; once.
    void build();

    // ---- rendering ----
    void RenderArch();
    // Renders the children of `xmlParent` into `qvboxLayout` (a new layout when null) and
    // answers that layout; without an element nothing is rendered.
    QVBoxLayout* computeRecursion(QVBoxLayout* qvboxLayout = nullptr, const ArchElement* xmlParent = nullptr,
                                  int nootebookIndex = 0, int row_widget_limit = 4);
    objects::OdooFieldTemplate* computeField(const ArchElement& xmlObj, bool isChatterWidget = false);
    // One header's widgets by key ("button_" + label, "field_" + name), in the order met.
    using HeaderMapping = std::vector<std::pair<std::string, QWidget*>>;
    std::pair<HeaderMapping, QVBoxLayout*> computeHeader(const ArchElement& archHeader,
                                                         const common::Value& useHeader = common::Value(false));
    // Enters `vals` under `key` in one header's mapping. A key already there keeps its first
    // widget: the later one stays in the header unbound, and the duplicate is logged.
    static void commonAppend(HeaderMapping& mapping, const std::string& key, QWidget* vals);
    void computeChatter(QBoxLayout* divVlay, const ArchElement& childElement);
    void showChatter();
    QLabel* _labelFor(const ArchElement& xmlLabel);
    QLabel* _takeFieldLabel(objects::OdooFieldTemplate* fieldObj, bool hide = false);
    QWidget* _labelParking();
    QBoxLayout* _conditionalLayout(const ArchElement& xmlElement, QBoxLayout* parentLayout);
    void _setTabHidden(QTabWidget* tabWidget, int tabIndex, bool hidden);
    void _setContainerModifiers(const common::Value& values, const common::Value& context);
    // A notebook page after the first: its arch element and its page widget.
    struct NotebookPage {
        const ArchElement* xmlPage = nullptr;
        QWidget* pageWidget = nullptr;
    };
    // `pageIndex` defaults to false, which a page registry reads as the index 0.
    void computeNooteBookPage(std::map<int, NotebookPage>& tabObject, int pageIndex = 0);
    void _computeGroup(const ArchElement& xmlGroup, QBoxLayout* parentLayout);
    // The button box of a form (a `div` of class "oe_button_box"): its stat buttons in rows
    // that wrap, each showing the values of the fields it holds with their words as Odoo lays
    // them out (a value over its words; a statinfo field's over its string), and its other
    // fields, read out of sight (the buttons' modifiers read them).
    void _computeButtonBox(const ArchElement& xmlBox, QBoxLayout* parentLayout);
    // The stat buttons' words with the record's values ("3" over "Documents").
    void _showStatButtons();
    void _computeGroupGrid(const ArchElement& xmlGroup, const std::vector<const ArchElement*>& children,
                           QBoxLayout* layout);
    static void _fillCell(objects::OdooFieldTemplate* fieldObj);
    static int _colspan(const ArchElement& xmlElement, int fallback);
    static bool _alwaysInvisible(const ArchElement& xmlElement);
    // Whether a label element of the arch names this field (by its name or its id): the field
    // then shows that label, not its own.
    bool _hasArchLabel(const ArchElement& xmlField) const;
    // Hides a widget the arch element stands for as the element's `invisible` says: for good
    // when it is a constant true value, record by record when it is an expression.
    void _followInvisible(const ArchElement& xmlElement, QWidget* widget);
    void appendToglobalMapping(const std::string& key, QWidget* value);

    // ---- records ----
    // Answers false (and shows a warning) when asked for several ids.
    bool loadIds(const common::Value& objIds = common::Value::array(),
                 const common::Value& forceFieldValues = common::Value::object(),
                 const common::Value& readonlyFields = common::Value::object(),
                 const common::Value& invisibleFields = common::Value::object(),
                 const common::Value& fieldsToRead = common::Value::array(),
                 bool skipRemoveNootebook = false) override;
    void setDefaults(const common::Value& fieldsToRead = common::Value::array());
    // What a load reads and a new record asks defaults for: every field with a widget, in their
    // order, then the other fields the view's definitions name (binary ones left out).
    common::Value recordFieldNames() const;
    common::Value removeNootebookFields(common::Value fieldsToRead);
    void updateDataStructure(int pageIndex = 0);
    void setFieldParentAttrs(const std::string& fieldName);

    // ---- modifiers ----
    void _setFieldModifiers() override;
    void setReadonlyField(const std::string& fieldName, bool val = false) override;
    void setInvisibleField(const std::string& fieldName, bool val = false) override;
    void commonEval(bool val, std::vector<std::pair<std::string, objects::OdooFieldTemplate*>>& localDict,
                    objects::OdooFieldTemplate* fieldObj);
    std::vector<std::string> checkRequiredFieldsEvaluated(bool showMessage = false);

    // ---- changes ----
    common::Value getAllOnChange() const;
    common::Value _on_change(const std::string& fieldName);
    std::pair<common::Value, common::Value> _onchangeValuesAndSpec() const;
    bool addToObject() override;
    void _valueChanged(const QString& fieldName);
    virtual void _valueChangedExt(const QString& fieldName);
    bool _isSavable(const objects::OdooFieldTemplate* fieldObj) const;
    common::Value save();
    void translationDial(const QString& fieldName);

    // ---- state ----
    std::vector<std::pair<std::string, QWidget*>> globalMapping;
    std::map<int, NotebookPage> notebookTabsNotComputed;
    std::vector<std::pair<std::string, std::function<void(bool)>>> containerModifiers;
    std::map<int, std::set<std::string>> nootebookFieldsToCompute;
    std::vector<std::pair<std::string, objects::OdooFieldTemplate*>> readonlyFields, invisibleFields;
    common::Value fieldDefaultVals = common::Value::object();
    // The values of fields of the model the form shows no widget of that are part of the record:
    // those a new record was opened with, and what the form's owner sets; written by the save
    // (with the changes of a record it writes).
    common::Value unshownValues = common::Value::object();
    bool skipOnChange = false;
    bool hideFormContent = false;
    QVBoxLayout* chatterLay = nullptr;
    QPushButton* chatterButton = nullptr;
    std::vector<objects::OdooFieldTemplate*> chatterWidgets;

Q_SIGNALS:
    void form_changed(const QString& text);
    void nootebook_changed_signal(int pageIndex);

private:
    void _initViewObj();
    void connectField(objects::OdooFieldTemplate* widget);
    void handleChange(objects::OdooFieldTemplate* source, const QString& fieldName);
    // Puts the value of `source` into the other widgets of its field. Not re-entered: a sibling
    // reports the value it is given (a text box does while it takes it), and copying that back
    // into the source would set the source's editor again from inside its own setter.
    void copyToSiblings(objects::OdooFieldTemplate* source);
    void showOnchangeWarning(const common::Value& answer);
    bool copyingToSiblings_ = false;

    void _collectArchLabels(const ArchElement& element);
    // The chatter block a chatter element of Odoo 17 on stands for: the mail fields the model has.
    std::unique_ptr<ArchElement> _chatterFields() const;

    std::unique_ptr<ArchElement> archRoot_;
    std::set<std::string> labelledFields_;  // the fields a label element of the arch names
    std::vector<std::unique_ptr<ArchElement>> holders_;
    QWidget* _parkedLabels = nullptr;
    // The button box's stat buttons: the lines each shows, of words and of the values of fields.
    struct StatPart {
        std::string text;
        objects::OdooFieldTemplate* field = nullptr;  // the value of this field, when set
    };
    using StatLine = std::vector<StatPart>;
    struct StatButton {
        objects::Button* button;
        std::vector<StatLine> lines;
    };
    std::vector<StatButton> statButtons_;
    // Read-only flags a caller forced on a field: they hold until the next load.
    std::map<std::string, bool> forcedReadonly_;
    bool built_ = false;
    int archDepth_ = 0;  // the levels computeRecursion is in
    // Whether the loose fields being drawn stand in a block that a group's label element names
    // (an input with its unit): that label names the block, and its fields show none of theirs.
    bool inLabelledBlock_ = false;
};

}  // namespace tabulo::views

class QDialog;
namespace tabulo::views {
// How the translation dialog runs: modally (exec) unless a test hands in its own runner, which
// answers the dialog's result. An empty function restores exec.
void setTranslationDialogRunner(std::function<int(QDialog&)> runner);
}  // namespace tabulo::views
