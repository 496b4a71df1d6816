#include "tabulo/objects/connector.h"

#include <QMessageBox>

#include "tabulo/rpc/connection.h"

namespace tabulo::objects {

std::string ViewConnector::activeLanguage() const {
    std::string lang;
    try {
        lang = rpcConnector().activeLanguage();
    } catch (const std::exception&) {
    }
    return lang.empty() ? "en_US" : lang;
}

common::Value ViewConnector::callButtonFunction(const std::string& model, const common::Value& id,
                                                const std::string& /*type*/, const std::string& name) {
    return rpcConnector().callCustomMethod(model, name, common::Value::array({common::Value::array({id})}));
}

bool ViewConnector::confirm(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace tabulo::objects
