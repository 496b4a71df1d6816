#include "kestro_app_larkspan/application/mapping_editor.h"

#include <algorithm>
#include <exception>
#include <set>

#include "common/pycompat.h"

namespace kestro_app_larkspan {

namespace mapping_editor_detail {

MappingDialogFactory& factory() {
    static MappingDialogFactory installed;
    return installed;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// The links of the settings edited without a window: the same reads as the dialog at
// construction, the same link records, the same save.
class LinkEditor : public MappingEditor {
public:
    explicit LinkEditor(MappingDialogArgs args) : args_(std::move(args)) {
        if (!args_.settings.is_object()) args_.settings = common::Value::object();
        try {
            if (args_.read_cad_properties) names_ = args_.read_cad_properties(args_.active_cad);
        } catch (const std::exception& error) {
            error_ = std::string("Cannot read the CAD properties: ") + error.what();
            return;
        }
        try {
            if (args_.product_fields) fields_ = args_.product_fields();
        } catch (const std::exception& error) {
            error_ = std::string("Cannot read the ERP fields: ") + error.what();
        }
    }

    bool exec() override { return false; }
    std::vector<std::string> cadPropertyNames() override { return names_; }
    std::string errorText() override { return error_; }

    std::string mapProperty(const std::string& cad_name, const std::string& field_name,
                            const std::string& language) override {
        error_.clear();
        auto field = std::find_if(fields_.begin(), fields_.end(),
                                  [&](const vuvidevur::core::ErpField& f) { return f.name == field_name; });
        if (field == fields_.end()) return "the ERP has no field " + field_name;
        if (std::find(names_.begin(), names_.end(), cad_name) == names_.end())
            return "the file has no property " + cad_name + " (read: " + joinedNames(names_) + ")";
        if (!language.empty() && !field->translatable)
            return field_name + " has no relation for the language " + common::pycompat::repr(common::Value(language));
        common::Value& mapping = args_.settings["mapping"];
        if (!mapping.is_object()) mapping = common::Value::object();
        common::Value& links = mapping[args_.active_cad];
        if (!links.is_array()) links = common::Value::array();
        common::Value* link = nullptr;
        for (auto& existing : links)
            if (existing.is_object() && existing.value("erp_field", "") == field_name &&
                existing.value("language", "") == language)
                link = &existing;
        if (!link) {
            links.push_back(common::Value{{"cad", ""}, {"erp_field", field_name}, {"erp_type", field->type},
                                          {"language", language}, {"readonly", field->readonly},
                                          {"to_erp", ""}, {"to_cad", ""}});
            link = &links.back();
        }
        (*link)["cad"] = cad_name;
        if ((*link)["cad"] != cad_name) return cad_name + " not linked to " + field_name;
        return "";
    }

    bool saveToErp() override {
        if (!args_.can_write) return false;
        try {
            if (args_.save) args_.save(common::Value(args_.settings));
        } catch (const std::exception& error) {
            error_ = std::string("Not saved: ") + error.what();
            return false;
        }
        error_.clear();
        return true;
    }

private:
    MappingDialogArgs args_;
    std::vector<std::string> names_;
    std::vector<vuvidevur::core::ErpField> fields_;
    std::string error_;
};

}  // namespace mapping_editor_detail

void setMappingDialogFactory(MappingDialogFactory factory) { mapping_editor_detail::factory() = std::move(factory); }

std::unique_ptr<MappingEditor> makeMappingDialog(MappingDialogArgs args) {
    if (const auto& factory = mapping_editor_detail::factory()) return factory(std::move(args));
    return std::make_unique<mapping_editor_detail::LinkEditor>(std::move(args));
}

std::vector<std::string> property_names(const common::Value& propsTuple) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    if (!propsTuple.is_array()) return names;
    for (std::size_t slot = 0; slot < 2 && slot < propsTuple.size(); ++slot) {
        const common::Value& pairs = propsTuple[slot];
        if (!pairs.is_array()) continue;
        for (const auto& pair : pairs) {
            if (!pair.is_array() || pair.empty() || !pair[0].is_string()) continue;
            const std::string name = pair[0].get<std::string>();
            if (name.rfind("INTEGRATION_", 0) == 0 || !seen.insert(name).second) continue;
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace kestro_app_larkspan
