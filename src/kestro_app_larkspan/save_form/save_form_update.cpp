// The CAD write shared by Upload and Update CAD, the Update from the ERP and Update CAD.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan {

namespace pyc = common::pycompat;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace sfd = save_form_detail;
using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;

// ---- the CAD write ----------------------------------------------------------------------

NotWritten SaveFormActions::writeToCad() {
    struct HideBar {
        SaveFormView& view;
        ~HideBar() { view.progressHide(); }
    } hide{view_};
    auto progress = [this](int position, int total) {
        if (position == 1) view_.progressStart(total, "Writing into the CAD", 1);
        view_.progressStep(std::to_string(position) + "/" + std::to_string(total) + " Writing into the CAD");
    };
    _fire(SaveFormEvent("before_cad_write").structure(&structure_));
    const NotWritten notWritten = structure_.writeToCad(progress);
    _fire(SaveFormEvent("after_cad_write").structure(&structure_).notWritten(&notWritten));
    return notWritten;
}

// ---- Update from the ERP ----------------------------------------------------------------

bool SaveFormActions::update_from_odoo() {
    bool ok = false;
    try {
        ok = _update_from_odoo();
        unreachable_.clear();
        loginRefused_ = false;
    } catch (const std::exception& error) {
        showStop(error);
    }
    view_.endModelReset();
    view_.progressHide();
    return ok;
}

namespace {

// What the rows knew of the ERP before a lookup: a lookup that fails part way puts it back, so
// that rows are not shown as new for what a server that did not answer could not say.
class KnownIds {
public:
    explicit KnownIds(Structure& structure) {
        for (RelationModelObject* relation : structure.getFlatRelation()) {
            FileModelObject* node = relation->innerFileNode();
            const std::string& configuration = relation->configuration();
            rows_.push_back({relation, node ? node->odooProductId(configuration) : Value(0),
                             node ? node->odooTemplateId(configuration) : Value(0), relation->_odoo_bom_ID,
                             relation->_odoo_bom_line_ID});
        }
    }
    void putBack() const {
        for (const Row& row : rows_) {
            if (FileModelObject* node = row.relation->innerFileNode())
                node->setOdooIds(row.product, row.product_template, row.relation->configuration());
            row.relation->_odoo_bom_ID = row.bom;
            row.relation->_odoo_bom_line_ID = row.line;
        }
    }

private:
    struct Row {
        RelationModelObject* relation;
        Value product, product_template, bom, line;
    };
    std::vector<Row> rows_;
};

}  // namespace

bool SaveFormActions::_update_from_odoo() {
    view_.beginModelReset();
    const auto relations = productRelations();
    view_.progressStart(static_cast<int>(relations.size()), "Updating", 1);
    const KnownIds known(structure_);
    try {
        view_.fillFromOdoo(relations);
    } catch (...) {
        known.putBack();
        throw;
    }
    view_.progressStep("Updated");
    rememberProducts();
    view_.endModelReset();
    view_.resizeColumnsToContent();
    view_.progressHide();
    view_.restoreEditStructure();
    return true;
}

// ---- Update CAD -------------------------------------------------------------------------

bool SaveFormActions::updateCadWrites() const {
    if (kestro_plm_core::model_object::hasCustomerHook("update_to_cad")) return true;
    const auto mapping = cad::GLOBAL_CONFIGURATION().server_mapping();
    return mapping && mapping->has_mapping(cad::GLOBAL_CONFIGURATION().activeCadName);
}

void SaveFormActions::update_to_cad() {
    try {
        if (kestro_plm_core::model_object::hasCustomerHook("update_to_cad")) {
            callFormHook("update_to_cad");
            return;
        }
        const auto mapping = cad::GLOBAL_CONFIGURATION().server_mapping();
        if (mapping && mapping->has_mapping(cad::GLOBAL_CONFIGURATION().activeCadName)) {
            updateCadFromErp();
            return;
        }
        // The message's words stay; its header says, in the user's words, what Update CAD needs
        // (issue 76 asked for it).
        client::prompts().popMessage(view_.messageParent(),
                                     "Function not implemented customize it by adding the update_to_cad to your "
                                     "configuration",
                                     client::MessageKind::Info,
                                     "Update CAD is not set up: an administrator links this CAD's properties to "
                                     "Odoo's fields " +
                                         std::string(sfd::WHERE_THE_MAPPING_IS) +
                                         ", then Update CAD writes Odoo's values into the files.",
                                     0);
    } catch (const std::exception& error) {
        client::prompts().popError(view_.messageParent(), error);
    }
}

NotWritten SaveFormActions::updateCadFromErp() {
    if (!update_from_odoo()) return {};
    const auto product = cad::GLOBAL_CONFIGURATION().PRODUCT();
    std::set<std::string> fieldSet;
    std::set<std::string> translatedSet;
    if (product) {
        for (const auto& [cadName, field] : product->CAD_ODOO)
            if (field) fieldSet.insert(*field);
        // The fields a property feeds beside its link's, a template's code and name among them:
        // the property takes their value back, and left unread the link's went in instead, the
        // barcode into the Stock Number that names the part (issue 88 asked that it be settled).
        for (const auto& [cadName, feeds] : product->CAD_ODOO_ALSO)
            for (const auto& feed : feeds) fieldSet.insert(feed.field);
        for (const auto& [cadName, link] : product->CAD_LANGUAGE) translatedSet.insert(link.first);
    }
    const std::vector<std::string> fields(fieldSet.begin(), fieldSet.end());
    const std::vector<std::string> translated(translatedSet.begin(), translatedSet.end());
    auto backend = calls_->odoo_backend();

    view_.beginModelReset();
    try {
        for (RelationModelObject* relation : productRelations()) {
            FileModelObject& node = *relation->innerFileNode();
            const std::string& configuration = relation->configuration();
            const Value product_id = node.odooProductId(configuration);
            if (!pyc::truthy(product_id)) continue;
            const auto ref = backend->ref(vuvidevur::core::Kind::PRODUCT, product_id);
            const Value read = backend->read_product(ref, fields);
            Value values = Value::object();
            for (const auto& field : fields)
                if (read.is_object() && read.contains(field)) values[field] = read[field];
            node.setOdooProps(Value::object(), values, configuration);
            if (!translated.empty()) node.setErpTranslations(backend->read_translations(ref, translated), configuration);
        }
    } catch (...) {
        view_.endModelReset();
        view_.restoreEditStructure();
        throw;
    }
    // The reset closed the tree to its top row: the rows the user had opened, and the row they
    // were at, are given back as after Update, else every Update CAD sent the user down the
    // tree again.
    view_.endModelReset();
    view_.restoreEditStructure();
    const NotWritten notWritten = writeToCad();
    view_.resizeColumnsToContent();
    if (!notWritten.empty()) {
        std::string body;
        for (const auto& [node, configuration] : notWritten)
            body += (body.empty() ? "" : "<br>") + node->repr() + ", configuration " + configuration;
        client::prompts().popMessage(view_.messageParent(), body, client::MessageKind::Info, "Not written into the CAD", 0);
    }
    return notWritten;
}

}  // namespace kestro_app_larkspan
