/*
 * Feeds a MappingDialog from plain data and records what the dialog asks for and saves. A test
 * fills the harness's public members, calls make(), drives the dialog through its widgets or
 * methods, then reads the counters and lists the callbacks filled. The callbacks hold a pointer to
 * the harness and look at its members when they are called, so an error text set after make()
 * still takes effect. Members that args() copies, such as the identity and the listed names, must
 * be set before make(). The harness must outlive its dialog and is therefore declared first.
 */
#pragma once
// A Mapping dialog built on scripted callbacks: the ERP's fields and languages, the CAD's
// properties and state, and a save that records what it is handed.
#include <QLabel>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_plm_core/core_dialogs_support.h"

namespace mapping_dialog_test {

using common::Value;
using kestro_app_larkspan::MappingDialog;
using kestro_app_larkspan::MappingDialogArgs;

// The defaults describe a writable field without translation or relation, so a test names only
// what differs.
inline vuvidevur::core::ErpField erpField(std::string name, std::string label, std::string type,
                                          std::string relation = {}, bool translatable = false, bool readonly = false) {
    vuvidevur::core::ErpField field;
    field.name = std::move(name);
    field.label = std::move(label);
    field.type = std::move(type);
    field.relation = std::move(relation);
    field.translatable = translatable;
    field.readonly = readonly;
    return field;
}

// Not to be copied or moved once make() has run: the dialog's callbacks keep pointing at the first
// object.
struct MappingHarness {
    // Tests address these by position: row 0 is default_code, 1 is name, 2 is weight. Here name
    // alone is translatable and create_date alone is read-only, and tests rely on both, so add new
    // fields at the end.
    std::vector<vuvidevur::core::ErpField> fields{
        erpField("default_code", "Internal Reference", "char"),
        erpField("name", "Name", "char", {}, true),
        erpField("weight", "Weight", "float"),
        erpField("categ_id", "Product Category", "many2one", "product.category"),
        erpField("create_date", "Created on", "datetime", {}, false, true),
    };
    // Together with the user's own language these give a translatable field three relations: row 0
    // without a language, row 1 fr_FR, row 2 de_DE.
    std::vector<std::pair<std::string, std::string>> languageList{{"fr_FR", "French"}, {"de_DE", "German"}};
    // The order counts here too: tests pick Mass as row 2 of the property list.
    std::map<std::string, std::vector<std::string>> properties{{"inventor", {"Part Number", "Description", "Mass"}}};
    std::map<std::string, std::string> states;  // missing: readable
    // The CADs' own defaults, (CAD property, ERP field) pairs by CAD; none given when empty.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> defaults;
    // The names the property list gives the defaults' properties (the application's
    // cad_mapping_name); none given when empty.
    std::function<std::string(const std::string& cad, const std::string& property)> listedNames;
    // The product fields every part needs, (field, words); none asked when empty.
    std::vector<std::pair<std::string, std::string>> identity;
    // When false the dialog gets an empty cad_state function rather than one that answers with an
    // empty text.
    bool withStateCallback = true;
    // A text set here makes the matching callback throw it; the call is still counted or noted
    // first.
    std::string fieldsError, languagesError, readError;
    // Runs after the settings were recorded, so a hook that throws still leaves its entry in
    // saved.
    std::function<void(const Value&)> onSave;

    int fieldsCalls = 0;
    int languagesCalls = 0;
    std::vector<std::string> reads;
    std::vector<std::string> stateAsks;
    std::vector<Value> saved;

    MappingDialogArgs args(Value settings, bool canWrite, std::optional<std::string> active,
                           std::vector<std::string> running) {
        MappingDialogArgs a;
        a.settings = std::move(settings);
        a.cads = {{"inventor", "Inventor"}, {"solidedge", "Solidedge"}, {"solidworks", "Solidworks"}};
        a.active_cad = std::move(active);
        a.can_write = canWrite;
        a.product_fields = [this] {
            ++fieldsCalls;
            if (!fieldsError.empty()) throw std::runtime_error(fieldsError);
            return fields;
        };
        a.languages = [this] {
            ++languagesCalls;
            if (!languagesError.empty()) throw std::runtime_error(languagesError);
            return languageList;
        };
        // A CAD without an entry in properties reads as an empty list, since the lookup creates
        // one.
        a.read_cad_properties = [this](const std::string& cad) {
            reads.push_back(cad);
            if (!readError.empty()) throw std::runtime_error(readError);
            return properties[cad];
        };
        a.save = [this](const Value& settings) {
            saved.push_back(settings);
            if (onSave) onSave(settings);
        };
        a.running_cads = std::move(running);
        a.product_identity = identity;
        // Decided while the arguments are built: defaults first added after make() reach no
        // callback. Once it is set, a CAD without defaults answers with an empty list.
        if (!defaults.empty()) a.cad_defaults = [this](const std::string& cad) { return defaults[cad]; };
        a.cad_mapping_name = listedNames;
        if (withStateCallback) {
            a.cad_state = [this](const std::string& cad) {
                stateAsks.push_back(cad);
                auto found = states.find(cad);
                return found == states.end() ? std::string() : found->second;
            };
        }
        return a;
    }

    std::unique_ptr<MappingDialog> make(Value settings = nullptr, bool canWrite = true,
                                        std::optional<std::string> active = std::string("inventor"),
                                        std::vector<std::string> running = {"inventor"}) {
        // Qt needs its application object before the first widget is built, so this comes before
        // the dialog.
        core_dialogs_test::coreDialogsApp();
        auto dialog = std::make_unique<MappingDialog>(args(std::move(settings), canWrite, std::move(active),
                                                           std::move(running)));
        return dialog;
    }
};

inline std::string text(const QLabel* label) { return label->text().toStdString(); }

}  // namespace mapping_dialog_test
