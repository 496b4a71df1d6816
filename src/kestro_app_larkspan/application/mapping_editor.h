#pragma once
// What the application's Mapping entry and the validation run use of the Mapping dialog: the
// operations they call on it, shown or hidden (the unattended run links properties through a
// dialog it never shows).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "vuvidevur/core/types.h"

class QDialog;
class QWidget;

namespace kestro_app_larkspan {

class MappingEditor {
public:
    virtual ~MappingEditor() = default;
    // Runs the dialog modally; true only when it ended by a successful save.
    virtual bool exec() = 0;
    // The CAD property names listed for the dialog's CAD, in list order.
    virtual std::vector<std::string> cadPropertyNames() = 0;
    // The text of the dialog's label for problems.
    virtual std::string errorText() = 0;
    // Links a CAD property to an ERP field as a user does; "" when linked, else the reason.
    virtual std::string mapProperty(const std::string& cad_name, const std::string& field_name,
                                    const std::string& language = "") = 0;
    // Checks and writes the settings; false with the reason in the error label.
    virtual bool saveToErp() = 0;
};

using MappingDialogFactory =
    std::function<std::unique_ptr<MappingEditor>(MappingDialogArgs args, QWidget* parent)>;
// Installs another dialog's factory (tests); an empty one restores the Mapping dialog.
void setMappingDialogFactory(MappingDialogFactory factory);
// The Mapping dialog over `args`, built and not shown; throws std::invalid_argument when the
// settings are not in a shape the dialog can edit.
std::unique_ptr<MappingEditor> makeMappingDialog(MappingDialogArgs args, QWidget* parent = nullptr);

}  // namespace kestro_app_larkspan
