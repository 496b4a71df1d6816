#pragma once
// A many-to-one field: an editable combo that shows the linked record's name and keeps its id,
// searched on the server as the user types (after a pause) and when its list opens, under the
// field's domain and context; an open button for the linked record; "Search More..." and
// "Create and Edit..." entries that open the record picker and a creation form.
#include <QComboBox>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tabulo/objects/field_template.h"

class QCompleter;
class QLineEdit;
class QStandardItemModel;
class QTimer;

namespace tabulo::views {
class TemplateFormView;
}

namespace tabulo::objects {

inline constexpr int SEARCH_LIMIT = 8;
inline constexpr int SEARCH_DELAY_MS = 300;
inline const char* const SEARCH_MORE_LABEL = "Search More...";
inline const char* const SEARCH_MORE_ITEM = "__search_more__";
inline const char* const CREATE_LABEL = "Create and Edit...";
inline const char* const CREATE_ITEM = "__create__";

// A domain of a field that cannot be evaluated: the user is told, nothing is searched.
class DomainEvaluationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A combo that calls a hook before its list opens. Named ProposalCombo, not _ProposalCombo: an
// underscore and a capital are reserved to the C++ implementation (issue 86 asked for it).
class ProposalCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ProposalCombo(QWidget* parent = nullptr) : QComboBox(parent) {}
    std::function<void()> beforePopup;
    void showPopup() override;
};

// A literal's truth: a text is true only when it reads "true" or "1" (trimmed, any case).
bool _attributeBoolean(const common::Value& value);

class Many2one : public OdooFieldTemplate {
    Q_OBJECT
public:
    Many2one(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
             ViewConnector* odooConnector = nullptr, bool isChatterWidget = false);
    ~Many2one() override;

    using Proposals = std::vector<std::pair<int64_t, std::string>>;

    common::Value _options() const;
    void _fillCombo(const Proposals& proposals = {});
    void _loadProposals();
    void _restoreText();
    void _setCurrent(const common::Value& newValue);
    void _showEditButton();
    void comboActivated();
    void setValue(const common::Value& val, const std::string& viewType = "form") override;
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    void setViewObject();
    void indexChanged();
    common::Value value() const override;
    common::Value valueInterface() const override;
    void eraseValue() override { setValue(false); }
    std::string toString() const override { return "<" + fieldName + "> : " + relation; }

    // ---- the server search ----
    void _attachCompleter();
    void _textEdited(const QString& text);
    void _search();
    Proposals nameSearch(const std::string& text, int limit = SEARCH_LIMIT);
    common::Value _recordValues() const;
    // Throws DomainEvaluationError for a domain text that cannot be evaluated.
    common::Value evaluatedDomain() const;
    common::Value evaluatedContext() const;
    void _proposalChosen(const QModelIndex& index);
    void _editingFinished();

    // ---- the record dialogs ----
    void editItem();
    void _searchMore();
    void _createAndEdit();

    ProposalCombo* combo() const { return widgetQtObj2; }
    QLineEdit* lineEdit() const;
    QCompleter* completer() const { return _completer; }
    QStandardItemModel* completerModel() const { return _completerModel; }
    QTimer* searchTimer() const { return _searchTimer; }

    QPushButton* editButton = nullptr;
    QWidget* formView;
    common::Value currentValue = false;
    std::string relation;
    bool canCreate = true;
    bool canWrite = true;
    bool _updating = false;
    std::unique_ptr<views::TemplateFormView> viewObj;

private:
    void getQtObject();
    // Runs `step` and shows a domain that cannot be evaluated to the user.
    void withDomainMessage(const std::function<void()>& step);

    QTimer* _searchTimer = nullptr;
    QStandardItemModel* _completerModel = nullptr;
    ProposalCombo* widgetQtObj2 = nullptr;
    QPointer<QLineEdit> _attachedLineEdit;
    QCompleter* _completer = nullptr;
};

}  // namespace tabulo::objects
