#pragma once
// A one-to-many field: an embedded list of the child records with "Create" and a delete button
// per row; or, in a form's chatter, the panel of the record's messages and notes (mail_thread),
// of its planned activities (mail_activity) or of its followers (mail_followers); or, in a cell
// of a list, the names of the related records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabulo/objects/field_template.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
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

    // The label of the row buttons and of their column (their tool tip says that the server
    // deletes a row the save drops).
    static inline const char* const REMOVE_LABEL = "Remove";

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

    // ---- followers ----
    // The follow button's two words and their looks: "Following" while the user follows the
    // record (pressing it leaves), "UnFollowing" on red while not (pressing it follows).
    static inline const char* const FOLLOWING = "Following";
    static inline const char* const UNFOLLOWING = "UnFollowing";
    static inline const char* const UNFOLLOWING_STYLE = "background-color: red;";
    // Reads the followers of the record (`currentValue`), then shows their number, rebuilds the
    // followers menu and says whether the user follows.
    void showFollowers();
    // Slot of the follow button: follows the record, or leaves it.
    void followButtonClicked();
    // Slots of the menu's first two entries: nothing to add yet, each says so in the log.
    void addFollower();
    void addChannel();
    // Takes one follower, a record of `relation`, off the record.
    void removeFollower(const common::Value& follower);
    // The logged-in user's partner as the pair (id, name), false when the user has none.
    common::Value userPartner();
    bool following() const { return following_; }

    common::Value currentValue = common::Value::array();
    // Record id to evaluated row rules; stays empty: the embedded list evaluates its rows itself.
    common::Value evaluatedIds = common::Value::object();
    std::string currentMessType = "NOTE";
    std::string relation;
    // The arch's can_create and can_write, kept: "Create" and every "Remove" are offered whatever they hold.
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
    QPushButton* followButton = nullptr;
    QToolButton* buttonFollowersCount = nullptr;
    QMenu* toolmenu = nullptr;
    std::vector<std::string> fieldsToReadOrdered;
    // In a list's cell: the ids the cell's names were last read for.
    std::vector<int64_t> loaded_ids;


private:
    // The view definition of the list written inside the field's element, none without one.
    std::shared_ptr<views::ViewOdooObj> inlineListDefinition(const ArchElement& xmlField,
                                                             const views::TemplateView* parentView) const;
    bool isMailPanel() const;
    void getQtObject(const std::string& parent_view_type);
    QWidget* getMessageChatterWidget();
    QWidget* getMailActivityWidget();
    void getFollowersWidgets();
    // Reads the record's followers again after a change of them, and shows them.
    void reloadFollowers();
    void showFollowState();
    void populateNoteLay();
    common::Value post(const std::string& body, const char* subtype);
    static void clearPanels(QVBoxLayout* layout);
    void setupTableWidgetLay(QTableWidget* tableWidget);
    bool listPlaced_ = false;
    bool shown_ = false;
    bool following_ = false;
    // The paging arrows' states when setInvisible hid them, given back when it shows them.
    std::optional<std::pair<bool, bool>> arrowsShown_;
    std::optional<common::Value> userPartner_;
};

}  // namespace tabulo::objects
