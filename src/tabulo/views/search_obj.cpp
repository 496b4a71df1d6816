/*
 * Turns a search arch into a widget and passes its filters on. The constructor connects
 * filter_changed_signal first and then has the parser build the search box as this widget's
 * layout. Each filter signalled is logged and sent out again as out_filter_change_signal, the
 * signal a list view listens to.
 */
#include "tabulo/views/search_obj.h"

#include <QVBoxLayout>

#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/parser/search_view.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;

TemplateSearchView::TemplateSearchView(objects::ViewConnector* connector, std::shared_ptr<const ViewOdooObj> viewObject,
                                       const common::Value& fieldsDef)
    : TemplateView(connector, std::move(viewObject)) {
    readonly = true;
    connect(this, &TemplateSearchView::filter_changed_signal, this,
            uoc::rpcErrorBoundary(this, &TemplateSearchView::_filterChanged));
    _initViewObj(fieldsDef);
}

// Defined here, where parser::SearchView is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TemplateSearchView::~TemplateSearchView() = default;

common::Value TemplateSearchView::userId() const {
    if (!odooConnector) return false;
    try {
        const common::Value uid = odooConnector->rpcConnector().userId();
        return uid.is_null() ? common::Value(false) : uid;
    } catch (const std::exception&) {
        // A failed lookup reads the same as no connection or a null id: false.
        return false;
    }
}

void TemplateSearchView::_initViewObj(const common::Value& fieldsDef) {
    allFieldsDef = fieldsDef.is_object() ? fieldsDef : common::Value::object();
    searchObj = std::make_unique<parser::SearchView>(arch(), fieldsNameTypeRel(), this, searchMode(), allFieldsDef);
    QVBoxLayout* layout = searchObj->computeArch();
    addToObject();
    if (layout) setLayout(layout);
}

void TemplateSearchView::_filterChanged(const common::Value& filterList) {
    uoc::logDebug("New filter " + common::pycompat::repr(filterList), "_filterChanged");
    Q_EMIT out_filter_change_signal(filterList);
}

}  // namespace tabulo::views
