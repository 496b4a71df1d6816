/*
 * Turns a model name and a view id into a ready view: each factory fetches the definition over
 * rpcConnector() and hands it to the view class together with this connector, which the view then
 * works through. The list factory can also call the search factory and pass its view on. The rest
 * answers small requests of the widgets: the language, a button's call and a question. Except for
 * the language lookup, RPC errors reach the caller.
 */
#include "tabulo/objects/connector.h"


#include "common/pycompat.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/view_definition.h"
#include "tabulo/views/window_action.h"

namespace tabulo::objects {

std::string ViewConnector::activeLanguage() const {
    std::string lang;
    // A failed call and an empty answer end alike in "en_US", so callers get a usable code even
    // without a connection; the translate button, for one, cuts its two-letter caption from it.
    try {
        lang = rpcConnector().activeLanguage();
    } catch (const std::exception&) {
    }
    return lang.empty() ? "en_US" : lang;
}

common::Value ViewConnector::callButtonFunction(const std::string& model, const common::Value& id,
                                                const std::string& type, const std::string& name) {
    // A button of type "action" names an action, not a method: called as one, the server
    // refused it ("The method 'mrp.bom.329' does not exist") and the button never worked.
    if (type == "action") return views::readButtonAction(rpcConnector(), name, id);
    // The outer array is the argument list and the inner one the list of record ids, so id 7 is
    // sent as [[7]].
    return rpcConnector().callCustomMethod(model, name, common::Value::array({common::Value::array({id})}));
}

bool ViewConnector::confirm(QWidget* parent, const QString& text) {
    return utils_odoo_conn::askQuestion(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes);
}

views::TemplateFormView* ViewConnector::initFormViewObj(const std::string& odooObjectName, const common::Value& viewId,
                                                       const common::Value& useHeader, bool useChatter) {
    auto definition = views::fetchViewDefinition(rpcConnector(), odooObjectName, "form", viewId, useHeader, useChatter);
    return views::TemplateFormView::create(definition, this);
}

views::TemplateTreeListView* ViewConnector::initTreeListViewObject(const std::string& odooObjectName,
                                                                   const std::string& /*viewName*/,
                                                                   const common::Value& view_id,
                                                                   const common::Value& viewCheckBoxes, bool viewFilter,
                                                                   const common::Value& default_filter,
                                                                   bool remove_button) {
    try {
        auto definition = views::fetchViewDefinition(rpcConnector(), odooObjectName, "tree_list", view_id);
        // Both settings belong to this one list and are put on the definition before the view is
        // constructed from it.
        definition->localViewCheckBoxes = viewCheckBoxes;
        definition->localViewFilter = viewFilter;
        // Without the filter no search definition is requested and the list view receives a null
        // search view.
        views::TemplateSearchView* search = viewFilter ? initSearchViewObj(odooObjectName) : nullptr;
        return new views::TemplateTreeListView(definition, search, this, default_filter, remove_button);
    } catch (const std::exception& error) {
        utils_odoo_conn::logError("Exception Ex " + common::pycompat::repr(common::Value(error.what())),
                                  "initTreeListViewObject");
        // The bare throw passes on the original exception with its type, so callers can still tell
        // an RPC error from others.
        throw;
    }
}

views::TemplateSearchView* ViewConnector::initSearchViewObj(const std::string& odooObjectName,
                                                            const common::Value& viewId) {
    auto definition = views::fetchViewDefinition(rpcConnector(), odooObjectName, "search", viewId);
    const common::Value all = rpcConnector().fieldsGet(odooObjectName);
    return new views::TemplateSearchView(this, definition, all);
}

}  // namespace tabulo::objects
