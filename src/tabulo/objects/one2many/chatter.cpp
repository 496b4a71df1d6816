// The chatter panels of the one-to-many field: the message thread with its composer, the planned
// activities, and the followers with the follow button and the menu of followers.
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/one2many/chatter_detail.h"
#include "tabulo/objects/one2many/one2many.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace chatter_detail {

// The document is replaced before the html goes in, because setDocument would drop anything
// inserted earlier. The box is the parent of its document, and the box itself has no parent until
// the caller adds it to a layout.
QTextEdit* htmlBox(const std::string& html) {
    auto* box = new QTextEdit;
    box->setDocument(new uoc::InertTextDocument(box));
    box->setFrameShape(QFrame::NoFrame);
    box->insertHtml(uoc::boundedHtml(html));
    box->setReadOnly(true);
    return box;
}

}  // namespace chatter_detail

namespace {

// A field without text may hold false instead of a string, so any other type, like a missing key,
// reads as empty text.
std::string textOf(const Value& record, const char* key) {
    const Value v = record.value(key, Value(false));
    return v.is_string() ? v.get<std::string>() : std::string();
}

// A link to one record arrives as an id and a name: [7, "Ann"] gives "Ann". False, a missing key
// or a list of another length gives empty text.
std::string pairName(const Value& record, const char* key) {
    const Value v = record.value(key, Value(false));
    return v.is_array() && v.size() == 2 && v[1].is_string() ? v[1].get<std::string>() : std::string();
}

QLabel* panelHeading(const char* text) {
    auto* heading = new QLabel(QString::fromLatin1(text));
    heading->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE() + k::VIOLET_BACKGROUND()));
    heading->setAlignment(Qt::AlignCenter);
    return heading;
}

// The stem and the extension with its dot of a file name: the extension starts at the last dot of
// the name's last part, unless only dots stand before it there (".bashrc" has none).
std::pair<QString, QString> splitExtension(const QString& fileName) {
    // lastIndexOf gives -1 when there is no separator, so base is then 0, the start of the whole
    // name.
    const int base = int(std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')))) + 1;
    int firstOther = base;
    while (firstOther < fileName.size() && fileName[firstOther] == QLatin1Char('.')) ++firstOther;
    // The dot is sought in the whole text and then compared with the last part: in "a.b/c" the dot
    // is at 1 and the last part starts at 4, so there is no extension. "report.tar.gz" splits into
    // "report.tar" and ".gz", while ".bashrc" has its dot at 0 and firstOther at 1 and stays
    // whole.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    if (dot < firstOther) return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// An icon outside this list gives nullptr, and showActivities then makes the card without a
// picture.
const char* iconFile(const std::string& icon) {
    if (icon == "fa-envelope") return "mail.png";
    if (icon == "fa-phone") return "phone.png";
    if (icon == "fa-users") return "meeting.png";
    if (icon == "fa-tasks") return "todo.png";
    return nullptr;
}

}  // namespace

// Builds the empty thread panel and returns it without a parent, for the caller to place. The
// messages come later, from showMessagges. mainMessageVLay must be set before populateNoteLay
// runs, since the composer is added to it.
QWidget* One2many::getMessageChatterWidget() {
    auto* panel = new QWidget;
    mainMessageVLay = new QVBoxLayout(panel);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panel->setMinimumHeight(300);
    mainMessageVLay->addWidget(panelHeading("-----------------  Chat  -----------------"));
    auto* buttons = new QHBoxLayout;
    buttSendMessage = new QPushButton(QStringLiteral("Send Message"));
    buttLogNote = new QPushButton(QStringLiteral("Log Note"));
    for (QPushButton* b : {buttSendMessage, buttLogNote}) {
        b->setFlat(true);
        b->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_LINK()));
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // These two buttons only open the composer and set the kind of post. Nothing goes to the
    // server until Send is pressed.
    connect(buttSendMessage, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &One2many::sendMessage));
    connect(buttLogNote, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &One2many::logNote));
    mainMessageVLay->addLayout(buttons);
    auto* contents = new QWidget;
    messageVLay = new QVBoxLayout(contents);
    // Keeps a short thread together at the top instead of spreading its panels over the height of
    // the scroll area.
    messageVLay->setAlignment(Qt::AlignTop);
    mainMessageVLay->addWidget(views::recordScrollArea(contents));
    populateNoteLay();
    return panel;
}

void One2many::populateNoteLay() {
    textEditMess = new QTextEdit;
    // Pasted formatting is not taken: the post sends the box's plain text, so bold or links shown
    // in the box would vanish from the message without a word.
    textEditMess->setAcceptRichText(false);
    textEditMess->setStyleSheet(QString::fromStdString(k::TEXT_STYLE));
    sendButtonMess = new QPushButton(QStringLiteral("Send"));
    sendButtonMess->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_MANY_2_ONE__2()));
    connect(sendButtonMess, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &One2many::sendMessNote));
    mainMessageVLay->addWidget(textEditMess);
    auto* row = new QHBoxLayout;
    row->addWidget(sendButtonMess);
    row->addStretch(1);
    mainMessageVLay->addLayout(row);
    // The composer starts hidden, so Send cannot be pressed before sendMessage or logNote has
    // chosen the kind of post.
    showNoteLay(false);
}

// Builds the empty panel of activities. activityVLayout is kept because showActivities adds its
// cards there and showChatterWidget empties it before each filling.
QWidget* One2many::getMailActivityWidget() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panel->setMinimumHeight(300);
    layout->addWidget(panelHeading("-----------------  Planned Activities  -----------------"));
    auto* contents = new QWidget;
    activityVLayout = new QVBoxLayout(contents);
    activityVLayout->setAlignment(Qt::AlignTop);
    layout->addWidget(views::recordScrollArea(contents));
    return panel;
}

void One2many::showNoteLay(bool visible) {
    // Both widgets exist only once populateNoteLay has run, hence the null tests.
    if (textEditMess) textEditMess->setVisible(visible);
    if (sendButtonMess) sendButtonMess->setVisible(visible);
}

void One2many::sendMessage() {
    // Text already typed is kept when the user changes between message and note; only
    // currentMessType differs, and sendMessNote reads it when Send is pressed.
    showNoteLay(true);
    currentMessType = "MESSAGE";
}

void One2many::logNote() {
    showNoteLay(true);
    currentMessType = "NOTE";
}

// The composer takes plain text and the post says its body is html: the text is escaped so that
// what the user typed ("a < b", "<b>") reaches the thread as typed, not as markup.
std::string One2many::plainTextToHtml(const std::string& text) {
    // Escaping comes first: done after the loop, it would also escape the brackets of the inserted
    // breaks. Dropping the carriage returns makes a Windows line end give one break, so "a\r\nb"
    // becomes "a<br/>b".
    std::string escaped = uoc::escapeHtml(text);
    std::string out;
    for (char c : escaped) {
        if (c == '\n')
            out += "<br/>";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Shared by messages and notes, which differ only in the subtype passed here. parentId is itself a
// list of ids, so the positional arguments are a list within a list, such as [[12]]. The server's
// answer is returned as it came, and sendMessNote uses it as the id of the new message.
Value One2many::post(const std::string& body, const char* subtype) {
    const Value kwargs{{"body", body},           {"subject", false},    {"message_type", "comment"},
                       {"subtype", subtype},     {"parent_id", false},  {"attachments", Value::array()},
                       {"content_subtype", "html"}};
    // the post goes to the record's own model: the abstract thread model holds no record
    return odooConnector->rpcConnector().callCustomMethod(parentModel, "message_post", Value::array({parentId}), kwargs,
                                                          Value{{"thread_model", parentModel}});
}

Value One2many::_sendMessage(const std::string& body) { return post(body, "mail.mt_comment"); }
Value One2many::_logNote(const std::string& body) { return post(body, "mail.mt_note"); }

// Empties a layout of panels. It handles the widgets directly in the layout, which is enough here
// because the thread and the activities add one widget per record, and the labels and boxes inside
// go with their parent.
void One2many::clearPanels(QVBoxLayout* layout) {
    // Going from the last index to the first keeps the remaining indexes valid while items are
    // taken out.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = layout->takeAt(i);
        if (QWidget* w = item->widget()) {
            // The widget stays a child of the scroll area's contents until the event loop deletes
            // it, so it is hidden at once to keep it from showing among the new panels.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting the item does not delete its
        // widget. Each therefore needs its own release.
        delete item;
    }
}

void One2many::sendMessNote() {
    const std::string body = plainTextToHtml(textEditMess->toPlainText().toStdString());
    // The post comes before any change to the panel, so when it throws, the composer, its text and
    // the thread stay as they were. Any type other than "NOTE" is sent as a message.
    const Value answer = currentMessType == "NOTE" ? _logNote(body) : _sendMessage(body);
    showNoteLay(false);
    clearPanels(messageVLay);
    // The new id goes to the front of the list: [9, 8] and the answer 10 give [10, 9, 8]. An empty
    // or false answer adds nothing, and the thread is drawn again from the ids already known.
    if (common::pycompat::truthy(answer)) currentValue.insert(currentValue.begin(), answer);
    showMessagges();
    textEditMess->clear();
}

// Reads the messages listed in currentValue and appends one panel for each. It removes nothing
// itself, so callers must run clearPanels first or the thread would appear twice. With no ids it
// returns without asking the server.
void One2many::showMessagges() {
    if (!messageVLay || currentValue.empty()) return;
    const Value records = odooConnector->rpcConnector().read(relation, Value::array(), currentValue);
    for (const auto& record : records) {
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        auto* head = new QHBoxLayout;
        auto* author = new QLabel(QString::fromStdString(pairName(record, "author_id")));
        // Names come from the server. Without this a QLabel guesses the format and would render a
        // name that looks like html as markup.
        author->setTextFormat(Qt::PlainText);
        author->setStyleSheet(QStringLiteral("font-weight: bold;"));
        std::string when;
        // A date that cannot be converted leaves the time blank instead of stopping the rest of
        // the thread from being shown.
        try {
            when = uoc::utcToUserText(record.value("write_date", Value(false)), odooConnector->rpcConnector());
        } catch (const std::exception&) {
        }
        head->addWidget(author);
        auto* whenLabel = new QLabel(QString::fromStdString(when));
        whenLabel->setTextFormat(Qt::PlainText);
        head->addWidget(whenLabel);
        layout->addLayout(head);
        QTextEdit* body = chatter_detail::htmlBox(textOf(record, "body"));
        body->setFixedHeight(static_cast<int>(std::lround(body->document()->size().height())) + 3);
        layout->addWidget(body);
        auto* attachments = new QHBoxLayout;
        const Value attachmentIds = record.value("attachment_ids", Value::array());
        if (attachmentIds.is_array() && !attachmentIds.empty()) {
            // The name of the field holding the content depends on the server version, so the same
            // variable serves both the request and the reading of the answer.
            const std::string contentField =
                uoc::attachmentContentField(odooConnector->rpcConnector().serverVersion());
            const Value files = odooConnector->rpcConnector().read("ir.attachment",
                                                                   Value::array({contentField, "name"}), attachmentIds);
            for (const auto& file : files) {
                const Value content = uoc::binaryContent(file.value(contentField, Value(false)));
                const QByteArray data = QByteArray::fromStdString(content.is_string() ? content.get<std::string>() : "");
                const QString name = QString::fromStdString(textOf(file, "name"));
                auto* box = new QVBoxLayout;
                QLabel* picture = nullptr;
                try {
                    picture = uoc::getQtImageFromContent(data, 120, 120);
                } catch (const std::exception&) {
                    // Content that cannot be shown as a picture gets a blank label of the same 120
                    // by 120 size, so the row keeps its shape and the file can still be
                    // downloaded.
                    picture = new QLabel;
                    picture->setFixedSize(120, 120);
                }
                box->addWidget(picture);
                auto* download = new QPushButton(QStringLiteral("Download"));
                download->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE() + "max-width: 100px;"));
                // data and name are captured by value because the click comes long after this loop
                // has ended. The content is kept in its base64 form, and downloadImage decodes it.
                connect(download, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, [this, data, name] {
                            downloadImage(data, name);
                        }));
                box->addWidget(download);
                attachments->addLayout(box);
            }
        }
        layout->addLayout(attachments);
        panel->setStyleSheet(QStringLiteral("background-color: #efefef;"));
        messageVLay->addWidget(panel);
    }
}

// Like showMessagges, this only appends, one card for each id in currentValue, and relies on the
// caller to have emptied the layout.
void One2many::showActivities() {
    if (!activityVLayout || currentValue.empty()) return;
    const Value records = odooConnector->rpcConnector().read(relation, Value::array(), currentValue);
    for (const auto& record : records) {
        const std::string state = textOf(record, "state");
        QString stateText = QString::fromStdString(state).toLower();
        // The test for empty text is needed because index 0 does not exist there. A state of
        // "overdue" becomes "Overdue".
        if (!stateText.isEmpty()) stateText[0] = stateText[0].toUpper();
        const std::string summary = textOf(record, "summary");
        // With the state "overdue", the type "Call", the summary "Ask price" and the user "Ann",
        // the line starts: Overdue: Call "Ask price" for Ann. Missing parts are left empty, but
        // the words around them stay.
        const QString line = stateText + QStringLiteral(": ") + QString::fromStdString(pairName(record, "activity_type_id")) +
                             QStringLiteral(" \"") + QString::fromStdString(summary) + QStringLiteral("\"") +
                             QStringLiteral(" for ") + QString::fromStdString(pairName(record, "user_id")) +
                             QStringLiteral("            Date ") +
                             QString::fromStdString(textOf(record, "date_deadline"));
        auto* card = new QWidget;
        auto* layout = new QVBoxLayout(card);
        auto* row = new QHBoxLayout;
        // The picture is optional: an unmapped icon, a file that is not found or cannot be opened,
        // or content that cannot be decoded leaves a card with its text alone.
        if (const char* file = iconFile(textOf(record, "icon"))) {
            const QString path = uoc::getIconPath(QString::fromLatin1(file));
            QFile icon(path);
            if (!path.isEmpty() && icon.open(QIODevice::ReadOnly)) {
                try {
                    row->addWidget(uoc::getQtImageFromContent(icon.readAll(), 20, 20, false));
                } catch (const std::exception&) {
                }
            }
        }
        auto* text = new QLabel(line);
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("font-weight: bold;"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(text);
        row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
        layout->addLayout(row);
        layout->addWidget(chatter_detail::htmlBox(textOf(record, "note")));
        card->setStyleSheet(QStringLiteral("background-color: #efefef;"));
        card->setMinimumHeight(100);
        activityVLayout->addWidget(card);
    }
}

// Makes the field visible and fills the panel that matches its widget type. The methods that build
// the panels leave them empty; the reads of records start here. The matching panel must have been
// built before, since clearPanels uses its layout without a null test.
void One2many::showChatterWidget() {
    show();
    shown_ = true;
    // Each list is emptied before it is filled: when a later panel fails, Show Chatter stays and a
    // second press would otherwise list every message and activity of the earlier panels twice.
    if (odooWidgetType == "mail_thread") {
        clearPanels(messageVLay);
        showMessagges();
    } else if (odooWidgetType == "mail_activity") {
        clearPanels(activityVLayout);
        showActivities();
    } else if (odooWidgetType == "mail_followers") {
        // Needs no clearing beforehand, because showFollowers replaces the entries of its menu
        // itself.
        showFollowers();
    }
}

// ---- followers ----

void One2many::getFollowersWidgets() {
    // Builds the follow button and, beside it, a count that opens the menu of followers. The menu
    // belongs to the count button and has no entries until showFollowers runs.
    auto* row = new QHBoxLayout;
    followButton = new QPushButton(QString::fromLatin1(UNFOLLOWING));
    connect(followButton, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &One2many::followButtonClicked));
    buttonFollowersCount = new QToolButton;
    buttonFollowersCount->setText(QStringLiteral("0"));
    buttonFollowersCount->setToolTip(QStringLiteral("Followers"));
    buttonFollowersCount->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE()));
    buttonFollowersCount->setPopupMode(QToolButton::InstantPopup);
    toolmenu = new QMenu(buttonFollowersCount);
    buttonFollowersCount->setMenu(toolmenu);
    row->addWidget(followButton);
    row->addWidget(buttonFollowersCount);
    row->addStretch(1);
    messaggesLay->addLayout(row);
    showFollowState();
}

// Returns the id and name pair of the logged-in user's partner, or false when there is none, so
// callers test for an array before using it.
Value One2many::userPartner() {
    if (userPartner_) return *userPartner_;
    Value partner = false;
    const Value uid = odooConnector ? odooConnector->rpcConnector().userId() : Value(nullptr);
    if (uid.is_number_integer()) {
        const Value users = odooConnector->rpcConnector().read("res.users", Value::array({"partner_id"}), Value::array({uid}));
        if (users.is_array() && !users.empty()) {
            const Value pair = users[0].value("partner_id", Value(false));
            if (pair.is_array() && pair.size() == 2 && pair[0].is_number_integer()) partner = pair;
        }
    }
    // The outcome is kept even when it is false, so later calls do not ask the server again. A
    // read that throws never gets this far and is tried again at the next call.
    userPartner_ = partner;
    return partner;
}

// Draws the button and the count from following_ and currentValue without asking the server, so
// both must be up to date before the call. The count is the number of ids, channels included.
void One2many::showFollowState() {
    if (!followButton) return;
    followButton->setText(QString::fromLatin1(following_ ? FOLLOWING : UNFOLLOWING));
    followButton->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE() + (following_ ? "" : UNFOLLOWING_STYLE)));
    if (buttonFollowersCount) buttonFollowersCount->setText(QString::number(currentValue.size()));
}

// Rebuilds the menu from the ids in currentValue and works out following_ on the way.
void One2many::showFollowers() {
    if (!toolmenu || !odooConnector) return;
    // Both reads are done before the menu or following_ is touched, so a failing one leaves the
    // earlier entries and state in place.
    const Value records = currentValue.empty()
                              ? Value::array()
                              : odooConnector->rpcConnector().read(relation, Value::array(), currentValue);
    const Value partner = userPartner();
    following_ = false;
    // The entries go later, not at once: this may run from an entry's own signal.
    for (QAction* action : toolmenu->actions()) {
        toolmenu->removeAction(action);
        action->deleteLater();
    }
    toolmenu->addAction(QStringLiteral("Add Followers"), this, [this] { addFollower(); });
    toolmenu->addAction(QStringLiteral("Add Channels"), this, [this] { addChannel(); });
    toolmenu->addSeparator();
    for (const auto& record : records) {
        const Value who = record.value("partner_id", Value(false));
        // The user follows the record when a follower has the same partner id; names are not
        // compared. A follower that is a channel has no partner pair and so cannot match.
        if (partner.is_array() && who.is_array() && !who.empty() && who[0] == partner[0]) following_ = true;
        const std::string name = textOf(record, "display_name");
        // The text "False" counts as no name, just as an empty one does, and the entry is then
        // labelled with the channel.
        const QString entry = !name.empty() && name != "False"
                                  ? QStringLiteral("User: ") + QString::fromStdString(name)
                                  : QStringLiteral("Channel: ") + QString::fromStdString(pairName(record, "channel_id"));
        QAction* action = toolmenu->addAction(entry);
        action->setCheckable(true);
        action->setChecked(true);
        // The record is captured by value, as the list it comes from is gone when the user clicks.
        // Unticking an entry removes that follower; ticking does nothing.
        connect(action, &QAction::toggled, this, uoc::rpcErrorBoundary(this, [this, record](bool checked) {
                    if (!checked) removeFollower(record);
                }));
    }
    // Has to come last: only after the loop is it known whether the user is among the followers.
    showFollowState();
}

// Following and leaving go through the record's own message_subscribe and message_unsubscribe,
// not by creating and deleting follower records: the server lets only its administrator write
// those, so everyone else could neither follow nor leave, and a follower made by hand would
// carry none of the subtypes the server gives one it makes itself.
void One2many::followButtonClicked() {
    const Value partner = userPartner();
    // Without a partner there is nobody to subscribe, and without parent ids or a model there is
    // no record to follow, so the click does nothing.
    if (!partner.is_array() || !parentId.is_array() || parentId.empty() || parentModel.empty()) return;
    const Value partners = Value::array({partner[0]});
    // following_ holds what the last showFollowers found, and it picks the method. For partner [7,
    // "Ann"] and record 12 the arguments are [[12], [7]].
    odooConnector->rpcConnector().callCustomMethod(parentModel, following_ ? "message_unsubscribe" : "message_subscribe",
                                                   Value::array({parentId, partners}));
    // The state is read back from the server instead of being flipped here, so the button, count
    // and menu show what the server really holds.
    reloadFollowers();
}

void One2many::removeFollower(const Value& follower) {
    const Value who = follower.value("partner_id", Value(false));
    if (!who.is_array() || who.empty() || !parentId.is_array() || parentId.empty() || parentModel.empty()) {
        // A follower without a partner, such as a channel, is not removed here. The user has
        // already unticked its entry, so the menu is rebuilt to show it ticked again.
        showFollowers();
        return;
    }
    odooConnector->rpcConnector().callCustomMethod(parentModel, "message_unsubscribe",
                                                   Value::array({parentId, Value::array({who[0]})}));
    reloadFollowers();
}

// Refreshes currentValue from the parent record's own field and redraws. parentId must hold an id,
// which both callers check first.
void One2many::reloadFollowers() {
    const Value records = odooConnector->rpcConnector().read(parentModel, Value::array({fieldName}), parentId);
    // An empty answer, or a field that is not a list, becomes an empty list, so showFollowers can
    // rely on having an array.
    currentValue = records.is_array() && !records.empty() && records[0].value(fieldName, Value()).is_array()
                       ? records[0][fieldName]
                       : Value::array();
    showFollowers();
}

void One2many::addFollower() { uoc::logWarning("Not implemented add follower", "addFollower"); }

void One2many::addChannel() { uoc::logWarning("Not implemented add channel", "addChannel"); }

void One2many::downloadImage(const QByteArray& content, const QString& fileName) {
    // The strict option matters: by default Qt skips characters that are not base64 and would
    // return damaged bytes. With it, bad content yields no result and no file is written.
    const auto bytes = QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return;
    const auto [stem, suffix] = splitExtension(fileName);
    // The extension becomes the dialog's filter: "photo.png" gives the stem "photo" and the filter
    // "*.png", and a name without an extension gives "*".
    const QString path = uoc::getDirectoryFileToSaveSystem(nullptr, stem, QStringLiteral("*") + suffix);
    // An empty path means that no place was chosen, so nothing is written.
    if (path.isEmpty()) return;
    QFile out(path);
    // Truncate makes an existing file of that name be replaced, with none of its old bytes left
    // after a shorter content.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    out.write(*bytes);
    // The file is saved where the user chose and not opened: a file from the server, opened
    // unasked, would run whatever program its name's extension calls for.
}

}  // namespace tabulo::objects
