/*
 * Builds the connector, follows its logins through, runs its smaller modal windows and turns the
 * backend's older answers into the shapes its callers expect. Construction takes the application's
 * name, settings and translation catalogue from the process-wide configuration. The RPC connection
 * is lent to the session that MainDbCall opens on first use, and the named calls reach that
 * session's backend through legacyCalls(). A stored or dialog login that succeeds is followed by
 * the download of the custom settings. The windows run through runConnectorDialog(), so one
 * replaceable runner decides how they are driven.
 */
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/folders.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/view_definition.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace core = vuvidevur::core;
namespace css = tabulo::utils_odoo_conn::constants;

namespace {

// One runner for the whole process, created empty at first use. The reference lets the setter
// assign to the same object that runConnectorDialog() reads. No lock guards it, so it belongs to
// the thread that runs the dialogs.
std::function<int(QDialog&)>& dialogRunner() {
    static std::function<int(QDialog&)> runner;
    return runner;
}

// The language item of the current locale ("it_IT" of "it_IT.UTF-8").
std::string localeLanguage() {
    // The first variable that is set and not empty wins. With LC_ALL="" and LANG="de_DE.UTF-8" the
    // loop passes over LC_ALL and, if LC_MESSAGES is unset, answers "de_DE".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string text(value);
            // Without a dot, find() answers npos and substr() keeps the whole text, so "it_IT"
            // stays "it_IT".
            return text.substr(0, text.find('.'));
        }
    }
    return QLocale::system().name().toStdString();
}

// A given context replaces the default and is not merged with it: {"lang": "it_IT"} is passed on
// without "fennix". A value that is not an object counts as none.
Value contextOf(const Value& forceContext) {
    if (forceContext.is_object() && !forceContext.empty()) return forceContext;
    return Value{{"fennix", true}};
}

}  // namespace

// The text is trimmed before it is compared, so " - " (first and last non-blank both at index 1,
// length 1) becomes "-" and is refused, while " A-1 " becomes "A-1" and is accepted. Falsy values
// such as null, false and "" are refused before any conversion to text.
bool isProductCode(const Value& value) {
    if (!common::pycompat::truthy(value)) return false;
    std::string text = value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Text of blanks alone has to leave here: substr() throws std::out_of_range when it starts at
    // npos.
    if (first == std::string::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    return !text.empty() && text != "-";
}

void setConnectorDialogRunner(std::function<int(QDialog&)> runner) {
    dialogRunner() = std::move(runner);
}

int runConnectorDialog(QDialog& dialog) {
    auto& runner = dialogRunner();
    // The runner's number is read as exec's result. Callers compare it with QDialog::Accepted (1),
    // so a runner that answers 0 stands for a closed window.
    return runner ? runner(dialog) : dialog.exec();
}

// ---- construction ----------------------------------------------------------------------------

OdooInterfaceConnector::OdooInterfaceConnector(QWidget* parentWindow, Value forceContext)
    : tabulo::MainConnector(parentWindow, contextOf(forceContext)),
      client::FormConnector(parentWindow, contextOf(forceContext)) {
    LK_DEBUG("OdooInterfaceConnector");
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    // The file name carries the full language item, so "it_IT" looks for i18n/it_IT.qm under the
    // application's data folder, with no fallback here to a plain "it.qm".
    const std::filesystem::path catalogue =
        std::filesystem::path(kestrova::filesystem::getApplicationDataDir(configuration.applicationName(),
                                                                          configuration.author())) /
        "i18n" / (localeLanguage() + ".qm");
    // Without a catalogue for the language the translator stays null, so code that uses it must
    // check it first.
    if (std::filesystem::exists(catalogue)) {
        translator = std::make_unique<QTranslator>();
        (void)translator->load(QString::fromStdString(catalogue.string()));
    }
    // loginStorageFile() derives the stored login's file from this name, so it has to be set
    // before that method is called.
    tabulo::MainConnector::app_name = configuration.applicationName();
    settings_obj = configuration.settings();
    LK_DEBUG("Done OdooInterfaceConnector");
}

OdooInterfaceConnector::~OdooInterfaceConnector() = default;

tabulo::rpc::RpcConnection& OdooInterfaceConnector::activedbConnection() { return rpc_connector(); }
// The aliasing constructor over an empty shared_ptr gives a pointer that is not null but has no
// owner count: copying or dropping it never deletes the connection, nor does a copy prolong its
// life. The session lives in MainDbCall, a base listed after tabulo::MainConnector, and is
// therefore destroyed before that base.
std::shared_ptr<tabulo::rpc::RpcConnection> OdooInterfaceConnector::sharedConnection() {
    // The connector owns its connection for its whole life, and so outlives its session.
    return std::shared_ptr<tabulo::rpc::RpcConnection>(std::shared_ptr<void>(), &rpc_connector());
}
core::ErpSession& OdooInterfaceConnector::erp_session() { return mainDbSession(); }
std::shared_ptr<core::ErpBackend> OdooInterfaceConnector::backend() { return odoo_backend(); }
std::string OdooInterfaceConnector::cleanServer() { return rpc_connector().getCleanServer(); }

QWidget* OdooInterfaceConnector::popupParent() const { return tabulo::MainConnector::_parentWindow.data(); }

// ---- logins ----------------------------------------------------------------------------------

void OdooInterfaceConnector::loginFromStorage(bool raise_exception) {
    if (tabulo::MainConnector::loginFromStorage()) {
        downloadCustomSettings();
        return;
    }
    static constexpr char notLogged[] = "Not Logged-in unable to perform the setting download";
    LK_WARNING(notLogged);
    if (raise_exception) throw std::runtime_error(notLogged);
}

// The answer is dropped; the call is made for what the backend does on being asked. Fetching the
// backend stands inside the try as well, so a std::exception from either step is logged and does
// not turn a finished login into a failed one.
void OdooInterfaceConnector::loggedIn() {
    try {
        odoo_backend()->call("askSaveRights", Value::array());
    } catch (const std::exception& error) {
        LK_DEBUG(std::string("The groups the saves need are asked at the Upload: ") + error.what());
    }
}

// A cancelled or failed dialog answers false without a warning or an exception, unlike
// loginFromStorage().
bool OdooInterfaceConnector::loginWithDial() {
    const bool logged = tabulo::MainConnector::loginWithDial(Value{{"fennix", true}});
    if (logged) downloadCustomSettings();
    return logged;
}

std::string OdooInterfaceConnector::loginStorageFile() const {
    return tabulo::utils_odoo_conn::getLoginFile(tabulo::MainConnector::app_name);
}

// ---- about box -------------------------------------------------------------------------------

void OdooInterfaceConnector::showAbout(const std::string& aboutTitle, const std::string& aboutContent) {
    // The null icon makes the longer overload leave the window icon alone.
    showAbout(aboutTitle, aboutContent, QString());
}

void OdooInterfaceConnector::showAbout(const std::string& aboutTitle, const std::string& aboutContent,
                                       const QString& aboutIcon) {
    QMessageBox box(popupParent());
    box.setWindowTitle(QString::fromStdString(aboutTitle));
    // The content is read as HTML, so a literal "<" or "&" in the caller's text has to be escaped.
    box.setTextFormat(Qt::RichText);
    box.setText(QString::fromStdString(aboutContent));
    box.setStandardButtons(QMessageBox::Ok);
    if (!aboutIcon.isEmpty()) box.setWindowIcon(QIcon(aboutIcon));
    runConnectorDialog(box);
}

// ---- button choice ---------------------------------------------------------------------------

std::optional<std::string> OdooInterfaceConnector::showButtonChoice(const std::vector<client::ChoiceButton>& buttons,
                                                                    QWidget* parent,
                                                                    const std::optional<std::string>& styleSheet,
                                                                    const std::string& title,
                                                                    const std::string& question) {
    QDialog dialog(parent);
    // An empty style sheet counts as none given, and the connector's standard style is used for
    // both.
    dialog.setStyleSheet(QString::fromStdString(styleSheet && !styleSheet->empty() ? *styleSheet : css::ODOO_STYLE()));
    // A row of bare buttons, untitled, asked nothing: with one button its window was too narrow
    // for the title bar even to name the program ("..."). The caller's title and question say
    // what the buttons choose (asked for by issue 76).
    auto* column = new QVBoxLayout(&dialog);
    if (!title.empty()) dialog.setWindowTitle(QString::fromStdString(title));
    if (!question.empty()) {
        auto* asked = new QLabel(QString::fromStdString(question), &dialog);
        asked->setTextFormat(Qt::PlainText);
        asked->setWordWrap(true);
        // Above its buttons, not floating in the room a narrower wrap would have needed.
        asked->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Maximum keeps the label from growing past its size hint, so spare height does not open a
        // gap inside the question.
        asked->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        column->addWidget(asked);
        dialog.setMinimumWidth(360);
    }
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // Stays "" when a runner accepts the dialog without clicking a button.
    std::optional<std::string> answer = "";
    for (const auto& definition : buttons) {
        // A label's "&" is its text, not a shortcut's mark ("Product & Document" showed without it).
        auto* button = new QPushButton(QString::fromStdString(definition.lable).replace('&', "&&"), &dialog);
        // The object name lets a dialog runner find a particular button with findChild().
        button->setObjectName(QString::fromStdString(definition.name));
        if (!definition.icon.empty()) {
            const QPixmap pixmap(QString::fromStdString(definition.icon));
            button->setIcon(QIcon(pixmap));
            button->setIconSize(pixmap.size());
            // A button with an icon shows the icon alone; its label is not displayed.
            button->setText(QString());
        }
        button->setFixedSize(100, 100);
        const std::optional<std::string> bound = definition.ret;
        // `answer` and `dialog` are captured by reference, which holds because the dialog runs to
        // its end within this call. `bound` is captured by copy, since it ends with each turn of
        // the loop.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, bound] {
            answer = bound;
            dialog.accept();
        });
        row->addWidget(button);
    }
    if (runConnectorDialog(dialog) != QDialog::Accepted) return std::string();
    return answer;
}

// ---- save form and pending products -----------------------------------------------------------

client::SaveFormAnswer OdooInterfaceConnector::showAdvancedSave(model_object::Structure& structure) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const std::any dialogClass = configuration.save_dialog_class();
    if (!dialogClass.has_value()) {
        LK_INFO(configuration.applicationName() + " has no save dialog: saving the structure as read");
        return {&structure, true};
    }
    // any_cast matches the exact type only. A bare lambda stored in the std::any is not a
    // SaveDialogClass and leads to the base connector's answer. The pointer refers into
    // `dialogClass`, which therefore has to outlive the call of the form builder.
    const auto* makeForm = std::any_cast<SaveDialogClass>(&dialogClass);
    if (!makeForm || !*makeForm) return client::FormConnector::showAdvancedSave(structure);
    std::unique_ptr<QDialog> form = (*makeForm)(structure, *this);
    Value outcome = runConnectorDialog(*form) == QDialog::Accepted;
    // A cross-cast from the dialog to its other base: null when the form does not derive from
    // SaveFormRequests, and then only accepted or closed counts.
    const auto* requests = dynamic_cast<const SaveFormRequests*>(form.get());
    // An apply request counts only when the form was accepted; a closed form stays false even if
    // the request is set.
    if (outcome.get<bool>() && requests && requests->applyRequested()) outcome = client::FormConnector::APPLY;
    // A reload request is looked at whatever the dialog's result, so it is returned even from a
    // form that was closed. It has to be read here, while the form still exists.
    if (requests) {
        Value reload = requests->reloadRequest();
        if (common::pycompat::truthy(reload)) return {&structure, std::move(reload)};
    }
    return {&structure, std::move(outcome)};
}

// Each entry is read as [file path, configuration, product id]. For example ["/work/arm.prt",
// "Long", 42] copies product 42 onto the node of that file for configuration "Long". A missing
// configuration becomes "" and a missing id becomes false; a `pending` that is not an array does
// nothing.
void OdooInterfaceConnector::applyPendingProducts(model_object::Structure& structure, const Value& pending) {
    // Nodes are matched by file, so those without a file name are left out from the start.
    std::vector<std::pair<std::string, model_object::FileModelObject*>> nodes;
    for (const auto& [key, node] : structure._innerObjects)
        if (!node->fileName().empty()) nodes.emplace_back(node->fileName(), node);
    for (const auto& given : pending.is_array() ? pending : Value::array()) {
        // An entry of another shape names no file, and finds no node.
        const Value entry = given.is_array() ? given : Value::array();
        const std::string path = entry.size() > 0 && entry[0].is_string() ? entry[0].get<std::string>() : "";
        model_object::FileModelObject* found = nullptr;
        if (!path.empty())
            for (const auto& [file, node] : nodes)  // the later one in the structure's order wins
                if (model_object::Structure::_samePath(file, path)) found = node;
        if (!found) {
            LK_INFO(path + " is no longer in the structure: its Odoo product is not put back");
            continue;
        }
        // The try stands inside the loop so that one product that cannot be copied is logged and
        // the remaining entries are still put back.
        try {
            const std::string configuration =
                entry.size() > 1 && entry[1].is_string() ? entry[1].get<std::string>() : "";
            copyProductFromOdoo(*found, configuration, entry.size() > 2 ? entry[2] : Value(false));
        } catch (const std::exception& error) {
            LK_ERROR("Cannot put the Odoo product back on " + path + ": " + error.what());
        }
    }
}

// ---- named calls, through the backend's older calls ----------------------------------------------

std::pair<Value, Value> OdooInterfaceConnector::writeUpdateNode(model_object::FileModelObject& node) {
    const auto [documentValues, productValues] = node.getOdooProps();
    const Value answer = legacyCalls().writeUpdateNode(documentValues, productValues);
    if (answer.is_array() && answer.size() >= 2) return {answer[0], answer[1]};
    return {false, false};
}

Value OdooInterfaceConnector::getDocumentId(const Value& documentValues) {
    return legacyCalls().getDocumentId(documentValues);
}
Value OdooInterfaceConnector::getProductProductId(const Value& productValues) {
    return legacyCalls().getProductProductId(productValues);
}
// The older call may answer a list or a bare value. [false, "reason"] gives (false, "reason"),
// [true] gives (true, ""), and a bare value or an empty list is judged by its truth alone with no
// text.
std::pair<bool, std::string> OdooInterfaceConnector::attachmentCanBeSaved(const Value& documentValues) {
    const Value answer = legacyCalls().attachmentCanBeSaved(documentValues, false, true);
    if (answer.is_array() && !answer.empty())
        return {common::pycompat::truthy(answer[0]),
                answer.size() > 1 && answer[1].is_string() ? answer[1].get<std::string>() : std::string()};
    return {common::pycompat::truthy(answer), ""};
}
std::pair<Value, Value> OdooInterfaceConnector::getPropsFromOdoo(const Value& documentId, const Value& productId) {
    return legacyCalls().getPropsFromOdoo(documentId, productId);
}

// The whole list goes to the backend in one call, not one call per product.
std::vector<Value> OdooInterfaceConnector::getProductsPropsFromOdoo(const std::vector<Value>& productIds) {
    return legacyCalls().getProductsPropsFromOdoo(productIds);
}
Value OdooInterfaceConnector::getNextDocumentName(const Value& code) { return legacyCalls().getNextDocumentName(code); }
bool OdooInterfaceConnector::isDocumentRevisable(const Value& documentValues) {
    return common::pycompat::truthy(legacyCalls().isDocumentRevisable(documentValues));
}
bool OdooInterfaceConnector::isProductRevisable(const Value& productValues) {
    return common::pycompat::truthy(legacyCalls().isProductRevisable(productValues));
}
std::pair<Value, Value> OdooInterfaceConnector::relatedDocuments(const Value& attributes) {
    return legacyCalls().relatedDocuments(attributes);
}
Value OdooInterfaceConnector::getDocumentsFromDomain(const Value& domain, const Value& fields) {
    return legacyCalls().getDocumentsFromDomain(domain, fields);
}
// The codes are repacked as a value array in the given order, duplicates included.
Value OdooInterfaceConnector::latestDocumentRevisions(const std::vector<std::string>& codes) {
    Value list = Value::array();
    for (const auto& code : codes) list.push_back(code);
    return legacyCalls().latestDocumentRevisions(list);
}
Value OdooInterfaceConnector::getCloneLayoutIds(const Value& documentIds) {
    return legacyCalls().getCloneLayoutIds(documentIds);
}
void OdooInterfaceConnector::postNote(const std::string& model, const Value& ids, const std::string& body) {
    legacyCalls().postNote(model, ids, body);
}

// The answer is read by position: two values handed on as they come, then two texts. A text
// position that holds something else, such as false, becomes "", so callers get plain strings.
std::tuple<Value, Value, std::string, std::string> OdooInterfaceConnector::getCloneDocumentValues(
    const Value& documentId, const Value& oldProduct, const Value& newProduct) {
    const Value answer = legacyCalls().getCloneDocumentValues(documentId, oldProduct, newProduct);
    auto textAt = [&answer](std::size_t index) {
        const Value& item = answer.at(index);
        return item.is_string() ? item.get<std::string>() : std::string();
    };
    return {answer.at(0), answer.at(1), textAt(2), textAt(3)};
}

// ---- views by name ------------------------------------------------------------------------------

tabulo::views::TemplateFormView* OdooInterfaceConnector::formViewByName(const std::string& model,
                                                                        const std::string& viewName,
                                                                        const Value& useHeader, bool useChatter,
                                                                        bool hideFormContent) {
    // Only these four arguments are set; the others keep the defaults of FormViewArgs.
    tabulo::FormViewArgs args;
    args.viewName = viewName;
    args.useHeader = useHeader;
    args.useChatter = useChatter;
    args.hideFormContent = hideFormContent;
    return initFormViewObj(model, args);
}

}  // namespace kestro_plm_core::odoo_interface
