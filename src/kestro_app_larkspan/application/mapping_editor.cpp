#include "kestro_app_larkspan/application/mapping_editor.h"

#include <QLabel>

namespace kestro_app_larkspan {

namespace {

MappingDialogFactory& installedFactory() {
    static MappingDialogFactory installed;
    return installed;
}

// The Mapping dialog as the application and the validation run use it.
class MappingDialogEditor : public MappingEditor {
public:
    MappingDialogEditor(MappingDialogArgs args, QWidget* parent)
        : dialog_(std::make_unique<MappingDialog>(std::move(args), parent)) {}

    bool exec() override { return dialog_->exec() == QDialog::Accepted; }
    std::vector<std::string> cadPropertyNames() override { return dialog_->cadPropertyNames(); }
    std::string errorText() override { return dialog_->error_label->text().toStdString(); }
    std::string mapProperty(const std::string& cad_name, const std::string& field_name,
                            const std::string& language) override {
        return dialog_->mapProperty(cad_name, field_name, language);
    }
    bool saveToErp() override { return dialog_->saveToErp(); }

private:
    std::unique_ptr<MappingDialog> dialog_;
};

}  // namespace

void setMappingDialogFactory(MappingDialogFactory factory) { installedFactory() = std::move(factory); }

std::unique_ptr<MappingEditor> makeMappingDialog(MappingDialogArgs args, QWidget* parent) {
    if (const auto& factory = installedFactory()) return factory(std::move(args), parent);
    return std::make_unique<MappingDialogEditor>(std::move(args), parent);
}

}  // namespace kestro_app_larkspan
