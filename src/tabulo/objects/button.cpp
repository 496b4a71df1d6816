#include "tabulo/objects/button.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "tabulo/objects/connector.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/views/window_action.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;

Button::Button(QWidget* qtParent, const ArchElement& xmlObject, bool forceHidden, const std::string& modelName,
               ViewConnector* connector)
    : OdooFieldTemplate(qtParent, xmlObject, common::Value::object(), connector), model(modelName) {
    buttonAttribs = fieldXmlAttributes;
    buttonString = xmlObject.attr("string");
    buttonType = xmlObject.attr("type");
    buttonName = xmlObject.attr("name");
    confirmText = xmlObject.attr("confirm");
    buttonObj = getQtObject();
    qtHorizontalWidget->addWidget(buttonObj);
    invisibleExpression = xmlObject.has("invisible") ? common::Value(xmlObject.attr("invisible")) : common::Value(false);
    readonlyExpression = xmlObject.has("readonly") ? common::Value(xmlObject.attr("readonly")) : common::Value(false);
    invisible = uoc::isConstantModifier(invisibleExpression) ? uoc::evaluateExpression(invisibleExpression) : true;
    readonly = uoc::isConstantModifier(readonlyExpression) ? uoc::evaluateExpression(readonlyExpression) : false;
    buttonObj->setEnabled(!readonly);
    connect(buttonObj, &QPushButton::clicked, this, [this] { buttonClicked(); });
    setHidden(forceHidden || invisible);
    buttonObj->setStyleSheet(QString::fromStdString(uoc::constants::BUTTON_STYLE()));
}

QPushButton* Button::getQtObject() {
    auto* button = new QPushButton(uoc::literalAmpersands(buttonString));
    button->setMaximumWidth(200);
    return button;
}

void Button::buttonClicked() {
    try {
        // An arch button with a `confirm` text asks it first, as the server's own client does:
        // those buttons (cancel, reset, archive) change the record for good.
        if (!confirmText.empty() && odooConnector &&
            !odooConnector->confirm(this, QString::fromStdString(confirmText)))
            return;
        if (!odooConnector) return;
        const common::Value answer = odooConnector->callButtonFunction(model, odooId, buttonType, buttonName);
        // A method that answers a window action (the product's "Bills of Materials") has its
        // window opened, as the server's own client opens it: its answer was dropped, and the
        // button did nothing the user could see.
        // An action the client has no window for (a page of the server's own web client) is
        // said so, where the click would otherwise have done nothing the user could see.
        if (!views::openWindowAction(*odooConnector, answer, this, opensReadOnly) && buttonType == "action") {
            const auto named = answer.is_object() ? answer.find("name") : answer.end();
            const std::string name = named != answer.end() && named->is_string() ? named->get<std::string>() : "";
            uoc::popInfo(this, views::unshownActionMessage(name.empty() ? buttonString : name));
        }
        if (reloadRecord) reloadRecord(odooId);
    } catch (const rpc::OdooRpcError& error) {
        uoc::popError(this, error);
    } catch (const std::exception& error) {
        // Nothing may leave a slot into the event loop.
        uoc::popError(this, error);
    }
}

}  // namespace tabulo::objects
