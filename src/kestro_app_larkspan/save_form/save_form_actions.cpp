// The Upload run and the product write.
#include "kestro_app_larkspan/save_form/save_form_actions.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "python/pybind.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"

namespace kestro_app_larkspan {

namespace pyc = common::pycompat;
namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace mo = kestro_plm_core::model_object;
using common::Value;

namespace save_form_detail {

std::string errorRepr(const std::exception& error) { return tabulo::rpc::errorRepr(error); }

std::string codeText(const Value& value) {
    if (!pyc::truthy(value)) return "";
    std::string text = value.is_string() ? value.get<std::string>() : pyc::str(value);
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::optional<Value> customerAttribute(const std::string& name) {
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    if (!layer || !layer->hasMember(name)) return std::nullopt;
    {
        python::GilGuard gil;
        pybind11::object self = cad::layerObject(*layer);
        if (!self.is_none()) {
            return python::guarded([&] { return python::fromPython(self.attr(name.c_str())); });
        }
    }
    // A layer of our own answers its attributes as calls without arguments.
    return layer->callMember(name, {});
}

bool isErpError(const std::exception& error) {
    return dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error) != nullptr ||
           dynamic_cast<const vuvidevur::core::ErpConnectionError*>(&error) != nullptr ||
           dynamic_cast<const vuvidevur::core::ErpServerError*>(&error) != nullptr;
}

}  // namespace save_form_detail

namespace sfd = save_form_detail;

SaveFormActions::SaveFormActions(Structure& structure, std::shared_ptr<UploadCalls> calls, SaveFormView& view)
    : structure_(structure), calls_(std::move(calls)), view_(view) {}

SaveFormActions::~SaveFormActions() = default;

std::pair<Value, Value> SaveFormActions::upload_options() const {
    return {sfd::customerAttribute("update_product_on_save").value_or(false),
            sfd::customerAttribute("update_bom_on_save").value_or(false)};
}

void SaveFormActions::showFailure(const std::exception& error) {
    if (sfd::isErpError(error)) {
        client::prompts().showRpcError(view_.messageParent(), error);
    } else {
        client::prompts().popError(view_.messageParent(), error);
    }
}

bool SaveFormActions::create_from_odoo() {
    bool ok = true;
    try {
        const auto [update_product, update_bom] = upload_options();
        _create_from_odoo(update_product, update_bom);
    } catch (const std::exception& error) {
        LK_ERROR("The upload stopped: " + sfd::errorRepr(error));
        showFailure(error);
        ok = false;
    }
    run_.reset();
    view_.endModelReset();
    view_.progressHide();
    return ok;
}

std::vector<RelationModelObject*> SaveFormActions::missingCodeNodes() const {
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    std::vector<RelationModelObject*> missing;
    for (RelationModelObject* relation : structure_.productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || node->_exclude_product_odoo) continue;
        const Value product = node->getOdooProps(relation->configuration()).second;
        const Value code = product.is_object() && product.contains(codeField) ? product[codeField] : Value();
        if (sfd::codeText(code).empty()) missing.push_back(relation);
    }
    return missing;
}

void SaveFormActions::showMissingCode(const std::vector<RelationModelObject*>& missing) {
    view_.showOnlyMissingCodes();
    client::prompts().popMessage(view_.messageParent(), std::to_string(missing.size()) + " parts have no product code.",
                                 "info",
                                 "The view is now showing only those rows. Fill in the P.Code cells, or use "
                                 "\"Assign name from file\" from the right click menu, then press Upload again.",
                                 0);
}

void SaveFormActions::logEventDigests() {
    // Who wrote the event functions is checked when the mapping is loaded; what they are is
    // logged at every upload, and a change since the previous upload is told once.
    const auto digests = eventFunctionDigests();
    std::string line;
    for (const auto& [event, digest] : digests) line += (line.empty() ? "" : ", ") + event + " " + digest;
    LK_INFO("Event functions of the mapping: " + (line.empty() ? std::string("none") : line));
    const auto changed = eventDigestMemory().changedSince(digests);
    if (changed.empty()) return;
    std::string names;
    for (const auto& event : changed) names += (names.empty() ? "" : ", ") + event;
    LK_WARNING("The event functions of the mapping changed since the last upload: " + names);
    client::prompts().popMessage(view_.messageParent(),
                                 "The event functions of the mapping kept on the ERP changed since the last upload: " +
                                     names + ". The new functions run with this upload.",
                                 client::MSG_WARNING, "Mapping events changed", 0);
}

void SaveFormActions::_create_from_odoo(const Value& update_product, const Value& update_bom) {
    // A customer who sets update_product_on_save to anything but false or a list of field
    // names is refused before anything is written.
    if (pyc::truthy(update_product) && !update_product.is_array()) {
        throw std::invalid_argument("update_product_on_save must be false or a list of product field names, not " +
                                    pyc::repr(update_product));
    }
    logEventDigests();
    notSavedParts_.clear();

    // 1. the form's values into the CAD files
    const NotWritten notWritten = writeToCad();
    // 2. rows without a product code
    const auto missing = missingCodeNodes();
    if (!missing.empty()) {
        showMissingCode(missing);
        return;
    }
    // 3. the rows looked up again
    if (!update_from_odoo()) return;
    // 4.
    view_.beginModelReset();
    // 5.
    run_ = std::make_unique<Run>();
    run_->update_product = update_product;
    run_->update_bom = update_bom;
    run_->replace_pdf = replaceDrawingPdf();
    const auto relations = structure_.productRelations();
    const int n = static_cast<int>(relations.size());
    // Each product advances the bar twice: product, then bill of materials.
    view_.progressStart(2 * n, "Start Create Items", 1);
    // 6.
    for (const auto& [node, configuration] : notWritten) {
        notSavedParts_.push_back(node->repr() + ", configuration " + configuration +
                                 "<br>Error:<br>not written into the CAD<br>");
    }
    // 7.
    for (int i = 0; i < n; ++i) {
        RelationModelObject& relation = *relations[static_cast<std::size_t>(i)];
        FileModelObject& node = *relation.innerFileNode();
        const std::string position = std::to_string(i) + "/" + std::to_string(n);
        view_.progressStep(position + " Creating Product " + node.repr());
        try {
            createProductOdooId(node, relation.configuration());
        } catch (const std::exception& error) {
            LK_ERROR("Cannot save the product " + node.repr() + ": " + sfd::errorRepr(error));
            notSavedParts_.push_back(node.repr() + "<br>Error:<br>" + error.what() + "<br>");
            continue;
        }
        view_.progressStep(position + " Creating Bom " + node.repr());
        bomStep(relation);
    }
    // 8.
    try {
        SaveFormEvent("after_save").structure(&structure_).errors(&notSavedParts_).fire();
    } catch (const std::exception& error) {
        LK_ERROR("The after_save event failed: " + sfd::errorRepr(error));
        notSavedParts_.push_back(std::string("after_save<br>Error:<br>") + error.what() + "<br>");
    }
    // 9.
    view_.endModelReset();
    view_.resizeColumnsToContent();
    view_.restoreEditStructure();
    view_.progressHide();
    run_.reset();
    // 10.
    if (!notSavedParts_.empty()) {
        client::prompts().popMessage(view_.messageParent(), failureListBody(notSavedParts_), "info",
                                     "File not updated to odoo", 0);
    }
}

std::string failureListBody(const std::vector<std::string>& fragments) {
    std::string body;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        body += (i % 2 == 0 ? "<span style='background:#e8edfc'>" : "<span>") + fragments[i] + "</span><br>";
    }
    return body;
}

// ---- product write ----------------------------------------------------------------------

bool SaveFormActions::replaceDrawingPdf() const {
    auto* application = cad::GLOBAL_CONFIGURATION().application();
    std::string mode = client::DRAWING_PDF_DEFAULT;
    if (application) {
        if (auto settings = cad::GLOBAL_CONFIGURATION().settings()) {
            mode = settings->value(client::SETTING_DRAWING_PDF, QString(client::DRAWING_PDF_DEFAULT)).toString().toStdString();
        }
    }
    return mode != "add";
}

void SaveFormActions::_writeTranslations(FileModelObject& node, const std::string& configuration,
                                         const Value& product_id) {
    const Value translations = node.getErpTranslations(configuration);
    if (!translations.is_object() || translations.empty()) return;
    auto backend = calls_->odoo_backend();
    backend->write_translations(backend->ref(vuvidevur::core::Kind::PRODUCT, product_id), translations);
}

namespace save_form_product_detail {

// The preview of the node as Base64 text, none when there is none.
std::optional<std::string> previewBase64(FileModelObject& node) {
    std::error_code ec;
    if (node._imagePath.empty() || !std::filesystem::exists(node._imagePath, ec)) node.extractImage();
    if (node._imagePath.empty()) return std::nullopt;
    QFile file(QString::fromStdString(node._imagePath));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the preview " + node._imagePath);
    return file.readAll().toBase64().toStdString();
}

// The context of a product event: the node, its configuration, creation or update, the values.
SaveFormEvent productEvent(const char* event, FileModelObject& node, const std::string& configuration, bool create,
                           const Value& values) {
    SaveFormEvent fired(event);
    fired.file(&node).value("configuration", configuration).value("create", create).value("values", values);
    return fired;
}

bool leftUntouched(const Value& value) {
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return true;
    return value.is_string() && save_form_detail::codeText(value).empty();
}

}  // namespace save_form_product_detail

void SaveFormActions::createProductOdooId(FileModelObject& node, const std::string& configuration) {
    namespace pd = save_form_product_detail;
    const Value update_list = run_ ? run_->update_product : Value(false);
    const bool excluded = node._exclude_product_odoo;
    if (!excluded && !pyc::truthy(node.odooProductId(configuration))) {
        // A. creation
        Value product = node.getOdooProps(configuration, true).second;
        if (!product.is_object()) product = Value::object();
        try {
            if (auto preview = pd::previewBase64(node)) product[cad::GLOBAL_CONFIGURATION()._configT()->odoo_preview()] = *preview;
        } catch (const std::exception& error) {
            LK_ERROR(sfd::errorRepr(error));
        }
        if (mo::hasCustomerHook("before_create_product_to_odoo"))
            product = mo::callNodeHook("before_create_product_to_odoo", node, {product});
        product = pd::productEvent("before_product_write", node, configuration, true, product).fire();
        const Value product_id = calls_->createProductId(product);
        const Value template_id = calls_->getProductTemplateId(product_id);
        node.setOdooIds(product_id, template_id, configuration);
        _writeTranslations(node, configuration, product_id);
        pd::productEvent("after_product_write", node, configuration, true, product).value("product_id", product_id).fire();
    } else if (!excluded && pyc::truthy(update_list)) {
        // B. update of the fields the customer chose
        Value update = Value::object();
        const Value product = node.getOdooProps(configuration, false).second;
        const Value product_id = node.odooProductId(configuration);
        for (const Value& entry : update_list) {
            const std::string field = entry.is_string() ? entry.get<std::string>() : pyc::str(entry);
            if (!product.is_object() || !product.contains(field)) {
                LK_WARNING("Property " + pyc::repr(field) + " not found");
                continue;
            }
            if (pd::leftUntouched(product[field])) {
                LK_INFO("Leaving " + pyc::repr(field) + " untouched on product " + pyc::str(product_id) +
                        ": the CAD has no value for it");
                continue;
            }
            update[field] = product[field];
        }
        if (mo::hasCustomerHook("before_update_product_to_odoo"))
            update = mo::callNodeHook("before_update_product_to_odoo", node, {update});
        update = pd::productEvent("before_product_write", node, configuration, false, update)
                     .value("product_id", product_id)
                     .fire();
        if (update.is_object() && !update.empty()) {
            calls_->writeProductId(product_id, update);
        } else {
            LK_WARNING("Nothing to update");
        }
        _writeTranslations(node, configuration, product_id);
        pd::productEvent("after_product_write", node, configuration, false, update).value("product_id", product_id).fire();
    }
    // C. files
    attachFiles(node, configuration);
}

void SaveFormActions::attachFiles(FileModelObject& node, const std::string& configuration) {
    if (node._exclude_product_odoo) return;
    // The PDF goes to the template of the configuration just written (a file in two
    // configurations is two products, each with its own template).
    const Value template_id = node.odooTemplateId(configuration);
    if (!pyc::truthy(template_id)) {
        LK_WARNING("No product template for " + node.repr() +
                   ": the PDF and the converted files have nowhere to be attached");
        return;
    }
    const std::string key = template_id.dump();
    if (run_) {
        if (run_->files_attached.count(key)) return;
        run_->files_attached.insert(key);
    }
    const Value made = node.generateLinkedPdf();
    if (!pyc::truthy(made) || !made.is_string()) return;
    auto backend = calls_->odoo_backend();
    backend->attach_file(backend->ref(vuvidevur::core::Kind::PRODUCT_TEMPLATE, template_id), made.get<std::string>(),
                         run_ ? run_->replace_pdf : true);
}

}  // namespace kestro_app_larkspan
