#pragma once
// What the application's Mapping entry and the validation run use of the Mapping dialog: the
// arguments it is built with and the operations they call on it. The dialog itself registers
// its factory (setMappingDialogFactory); until one is registered, a stand-in without a window
// edits the links of the settings so that the unattended run can still link properties.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "vuvidevur/core/types.h"

class QDialog;
class QWidget;

namespace kestro_app_larkspan {

// The answers of a CAD state function other than the empty text.
inline constexpr char CAD_NOT_INSTALLED[] = "not_installed";
inline constexpr char CAD_NOT_RUNNING[] = "not_running";
inline constexpr char CAD_NO_FILE[] = "no_file";

struct MappingDialogArgs {
    common::Value settings = common::Value::object();          // {} when the ERP holds none
    std::vector<std::pair<std::string, std::string>> cads;      // (name, label)
    std::string active_cad;
    bool can_write = false;
    std::function<std::vector<vuvidevur::core::ErpField>()> product_fields;
    std::function<std::vector<std::pair<std::string, std::string>>()> languages;
    std::function<std::vector<std::string>(const std::string& cad)> read_cad_properties;
    std::function<void(const common::Value& settings)> save;   // given a copy of the edited settings
    QWidget* parent = nullptr;
    std::vector<std::string> running_cads;
    std::function<std::string(const std::string& cad)> cad_state;  // may be empty
};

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

using MappingDialogFactory = std::function<std::unique_ptr<MappingEditor>(MappingDialogArgs args)>;
// Installs the dialog's factory; an empty one restores the stand-in.
void setMappingDialogFactory(MappingDialogFactory factory);
std::unique_ptr<MappingEditor> makeMappingDialog(MappingDialogArgs args);

// The property names of a props tuple's first two slots, each once, in order, without the
// internal properties and names beginning "INTEGRATION_".
std::vector<std::string> property_names(const common::Value& propsTuple);

}  // namespace kestro_app_larkspan
