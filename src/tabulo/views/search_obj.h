#pragma once
// The search view widget: an ERP search arch shown as a search box (see parser::SearchView)
// that emits the search domain the user composed after every change.
#include <memory>

#include "tabulo/views/template_view.h"

namespace tabulo::views {

namespace parser {
class SearchView;
}

class TemplateSearchView : public TemplateView {
    Q_OBJECT
public:
    TemplateSearchView(objects::ViewConnector* odooConnector, std::shared_ptr<const ViewOdooObj> viewObject,
                       const common::Value& allFieldsDef = common::Value::object());
    ~TemplateSearchView() override;

    // The id of the logged-in user, false without a connection.
    common::Value userId() const;

    common::Value allFieldsDef;
    std::unique_ptr<parser::SearchView> searchObj;

    void _filterChanged(const common::Value& filterList);

Q_SIGNALS:
    void filter_changed_signal(const common::Value& filterList);
    void out_filter_change_signal(const common::Value& filterList);

private:
    void _initViewObj(const common::Value& fieldsDef);
};

}  // namespace tabulo::views
