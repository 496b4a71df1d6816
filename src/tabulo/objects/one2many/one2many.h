#pragma once
// A one-to-many field: an embedded list of the child records with "Create" and a delete button
// per row; or, in a form's chatter, the panel of the record's messages and notes (mail_thread),
// of its planned activities (mail_activity) or of its followers (mail_followers); or, in a cell
// of a list, the names of the related records.
#include <cstdint>
#include <memory>
#include <vector>

#include "tabulo/objects/field_template.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QVBoxLayout;

namespace tabulo::views {
class TemplateTreeListView;
class TemplateView;
struct ViewOdooObj;
}

namespace tabulo::objects {

class One2many : public OdooFieldTemplate {
    Q_OBJECT
public:
    One2many(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
             ViewConnector* odooConnector = nullptr, bool isChatterWidget = false,
             const std::string& parent_view_type = "");
    ~One2many() override;

    // The label of the row buttons and of their column: the rows a save drops are deleted by
    // the server, so the button says so.
    static inline const char* const REMOVE_LABEL = "Delete";

    common::Value value() const override { return currentValue; }
    common::Value valueInterface() const override;
    void setValue(const common::Value& relIds, const std::string& viewType = "form") override;
    void eraseValue() override { setValue(common::Value::array()); }
    void valueChanged() override { valueTemplateChanged(); }
    void createAndAdd();
    void removeItem(int rowIndex);
    void setRemoveButtons(QTableWidget* tableWidget);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    void showChatterWidget() override;
    static std::string computeFieldVal(const common::Value& val);
    std::string toString() const override { return "<" + fieldName + "> : " + relation; }
    bool hasEmbeddedList() const { return treeViewObj != nullptr; }

    // ---- chatter ----
    void showNoteLay(bool visible = false);
    void sendMessage();
    void logNote();
    common::Value _sendMessage(const std::string& body = "");
    common::Value _logNote(const std::string& body = "");
    void sendMessNote();
    void showMessagges();
    void showActivities();
    void downloadImage(const QByteArray& content, const QString& fileName);
    // The composer's plain text as the HTML body of a post: escaped, line breaks kept.
    static std::string plainTextToHtml(const std::string& text);

    common::Value currentValue = common::Value::array();
    // Record id to evaluated row rules; stays empty: the embedded list evaluates its rows itself.
    common::Value evaluatedIds = common::Value::object();
    std::string currentMessType = "NOTE";
    std::string relation;
    common::Value canCreate = true, canWrite = true;
    std::string odooWidgetType;
    views::TemplateTreeListView* treeViewObj = nullptr;
    QLabel* label_name_values = nullptr;
    QPushButton* createButt = nullptr;
    QVBoxLayout* mainLay = nullptr;
    QVBoxLayout* messaggesLay = nullptr;
    QVBoxLayout* mainMessageVLay = nullptr;
    QVBoxLayout* messageVLay = nullptr;
    QVBoxLayout* activityVLayout = nullptr;
    QPushButton* buttSendMessage = nullptr;
    QPushButton* buttLogNote = nullptr;
    QTextEdit* textEditMess = nullptr;
    QPushButton* sendButtonMess = nullptr;
    std::vector<std::string> fieldsToReadOrdered;
    // In a list's cell: the ids the cell's names were last read for.
    std::vector<int64_t> loaded_ids;

    // The rights as the arch gives them ("true"/"True", "false"/"False" or booleans).
    bool createAllowed() const;
    bool writeAllowed() const;

private:
    // The view definition of the list written inside the field's element, none without one.
    std::shared_ptr<views::ViewOdooObj> inlineListDefinition(const ArchElement& xmlField,
                                                             const views::TemplateView* parentView) const;
    bool isMailPanel() const;
    void getQtObject(const std::string& parent_view_type);
    QWidget* getMessageChatterWidget();
    QWidget* getMailActivityWidget();
    void populateNoteLay();
    common::Value post(const std::string& body, const char* subtype);
    static void clearPanels(QVBoxLayout* layout);
    void setupTableWidgetLay(QTableWidget* tableWidget);
    bool listPlaced_ = false;
    bool shown_ = false;
};

}  // namespace tabulo::objects
