#pragma once
// What the views and field widgets need of the ERP connector: the RPC connection, the user's
// language, the call behind an arch button and the one question a button may ask first.
#include <QString>
#include <string>

#include "common/value.h"

class QWidget;
namespace tabulo::rpc {
class RpcConnection;
}
namespace tabulo::views {
class TemplateFormView;
class TemplateTreeListView;
class TemplateSearchView;
}

namespace tabulo::objects {

class ViewConnector {
public:
    virtual ~ViewConnector() = default;
    virtual rpc::RpcConnection& rpcConnector() const = 0;
    // The user's language code; "en_US" before any login.
    virtual std::string activeLanguage() const;
    // Runs the model method `name` on the record `id` with the user's context.
    virtual common::Value callButtonFunction(const std::string& model, const common::Value& id,
                                             const std::string& type, const std::string& name);
    // Asks a yes/no question (an arch button's `confirm`); true for yes.
    virtual bool confirm(QWidget* parent, const QString& text);

    // ---- view factories: each answers a new view without parent, owned by the caller ----
    // The form view of a model (its default form unless `viewId`), built and empty.
    virtual views::TemplateFormView* initFormViewObj(const std::string& odooObjectName,
                                                     const common::Value& viewId = false,
                                                     const common::Value& useHeader = false, bool useChatter = false);
    // The list view of a model, with its search view when `viewFilter`. `viewCheckBoxes` maps a
    // column index (text) to Qt item flags. A failure is logged ("Exception Ex %r") and raised.
    virtual views::TemplateTreeListView* initTreeListViewObject(
        const std::string& odooObjectName, const std::string& viewName = "", const common::Value& view_id = false,
        const common::Value& viewCheckBoxes = common::Value::object(), bool viewFilter = false,
        const common::Value& default_filter = common::Value::array(), bool remove_button = false);
    // The search view of a model with the model's whole field catalogue for its advanced filter.
    virtual views::TemplateSearchView* initSearchViewObj(const std::string& odooObjectName,
                                                         const common::Value& viewId = false);
};

// A connector over one RPC connection it does not own.
class RpcViewConnector : public ViewConnector {
public:
    explicit RpcViewConnector(rpc::RpcConnection& connection) : connection_(connection) {}
    rpc::RpcConnection& rpcConnector() const override { return connection_; }

private:
    rpc::RpcConnection& connection_;
};

}  // namespace tabulo::objects
