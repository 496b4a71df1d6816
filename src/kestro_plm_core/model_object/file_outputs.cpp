// The document node's file outputs: printouts, previews and converted copies the CAD makes of
// the node's document, and their attachment to the product template in the ERP.
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/own_document.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;

std::string FileModelObject::generatePdf() {
    const std::string target = path_rules::splitExtension(_fileName).first + ".pdf";
    // The CAD prints its active document: the node's own, not another printed under its name.
    const std::string made = own_document::withOwnDocumentActive(
        adapter(), _isLocal ? std::string() : _fileName, [&] { return adapter().generatePdf(target); });
    _pdfPath = made;
    return _pdfPath;
}

std::string FileModelObject::generateImage() {
    _imagePath = previewPath(_fileName);
    adapter().generateImage(_imagePath);
    return _imagePath;
}

Value FileModelObject::generateLinkedPdf() { return adapter().generateLinkedPdf(_fileName); }

void FileModelObject::generateUploadLinkedPdfFile(bool replace) {
    if (!pyc::truthy(_odooPTID())) throw std::runtime_error("Unable to upload the pdf file on non product template id");
    const Value made = generateLinkedPdf();
    if (!pyc::truthy(made) || !made.is_string()) return;
    _attachToTemplate(made.get<std::string>(), replace);
}

std::string FileModelObject::generateSaveAs(const std::string& extension) {
    const std::string target = path_rules::splitExtension(_fileName).first + extension;
    // Each product's copy is of its own document, not of the one active (the Upload's root).
    own_document::withOwnDocumentActive(adapter(), _isLocal ? std::string() : _fileName,
                                        [&] { adapter().saveAs(target, true); });
    std::error_code ec;
    return fs::is_regular_file(target, ec) ? target : std::string();
}

void FileModelObject::generateUploadSavaAsFile(const std::vector<std::string>& extentions) {
    for (const auto& extension : extentions) {
        const std::string made = generateSaveAs(extension);
        if (!made.empty()) {
            _attachToTemplate(made, false);
        } else {
            LK_WARNING("No " + extension + " made of " + _fileName);
        }
    }
}

vuvidevur::core::ErpRef FileModelObject::_attachToTemplate(const std::string& filePath, bool replace) {
    auto backend = connector().backend();
    // Without a login there is no backend to ask: a clear error rather than a crash.
    if (!backend) throw std::runtime_error("There is no ERP session to attach " + filePath + " to");
    const auto owner = backend->ref(vuvidevur::core::Kind::PRODUCT_TEMPLATE, _odooPTID());
    return backend->attach_file(owner, filePath, replace);
}

}  // namespace kestro_plm_core::model_object
