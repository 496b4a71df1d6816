// The Mapping dialog on both of its pages, with a link and an event function coloured, built on
// scripted callbacks: no ERP and no CAD behind it.
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>

#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "screenshot_registry.h"

namespace {

namespace kal = kestro_app_larkspan;

// The defaults describe a plain, writable field without a relation, so most callers give just the
// name, label and type.
vuvidevur::core::ErpField mappingShotField(const char* name, const char* label, const char* type,
                                           const char* relation = "", bool translatable = false, bool readonly = false) {
    vuvidevur::core::ErpField field;
    field.name = name;
    field.label = label;
    field.type = type;
    field.relation = relation;
    field.translatable = translatable;
    field.readonly = readonly;
    return field;
}

// A company's empty settings, Inventor running with a file open, a user who may write them.
kal::MappingDialogArgs mappingShotArgs() {
    // Sets what the shots have in common. The product fields, the languages and the CAD's
    // properties are left for each caller to supply before the dialog is built.
    kal::MappingDialogArgs args;
    args.settings = common::Value::object();
    args.cads = {{"inventor", "Inventor"}, {"solidedge", "Solidedge"}, {"solidworks", "Solidworks"}};
    args.active_cad = "inventor";
    args.can_write = true;
    args.running_cads = {"inventor"};
    // Accepts the settings and drops them, so nothing is stored whatever the dialog saves.
    args.save = [](const common::Value&) {};
    args.cad_state = [](const std::string&) { return std::string(); };
    return args;
}

// Builds the dialog shared by the two shots of a company with links. It is allocated with new and
// returned without a parent, so it outlives this function.
kal::MappingDialog* mappingShotDialog() {
    kal::MappingDialogArgs args = mappingShotArgs();
    args.product_fields = [] {
        return std::vector<vuvidevur::core::ErpField>{
            mappingShotField("default_code", "Internal Reference", "char"),
            mappingShotField("name", "Name", "char", "", true),
            mappingShotField("description", "Description", "text", "", true),
            mappingShotField("weight", "Weight", "float"),
            mappingShotField("volume", "Volume", "float"),
            mappingShotField("barcode", "Barcode", "char"),
            mappingShotField("engineering_material", "Material", "char"),
            mappingShotField("engineering_surface", "Surface", "char"),
        };
    };
    args.languages = [] {
        return std::vector<std::pair<std::string, std::string>>{{"fr_FR", "French"}, {"de_DE", "German"}};
    };
    args.read_cad_properties = [](const std::string&) {
        return std::vector<std::string>{"Part Number", "Description", "Title", "Mass", "Material", "Finish",
                                        "Stock Number", "Designer"};
    };
    // The arguments are moved into the dialog, so every callback must be set before this line.
    auto* dialog = new kal::MappingDialog(std::move(args));
    // Each property and field linked here is among those offered by the callbacks above. A name
    // changed in one place has to be changed in the other.
    dialog->mapProperty("Part Number", "default_code");
    // The third argument ties the link to one language. It takes a code from the languages
    // callback, and name is one of the fields marked translatable.
    dialog->mapProperty("Title", "name", "fr_FR");
    dialog->mapProperty("Material", "engineering_material");
    dialog->mapProperty("Mass", "weight");
    // Fits the link from Mass to weight. "12.5 kg" splits at the space into 12.5 and kg and gives
    // 12.5, "500 g" gives 500 * 0.001 = 0.5, and a decimal comma is read as a point. An empty
    // value gives 0.0, and a missing or unknown unit counts as factor 1.
    dialog->to_erp_editor->setPlainText(
        "def weight(orig_cad_value):\n"
        "    # Inventor gives the mass as text with its unit: \"12.5 kg\"\n"
        "    text = str(orig_cad_value or '').strip()\n"
        "    if not text:\n"
        "        return 0.0\n"
        "    number, _, unit = text.partition(' ')\n"
        "    factor = {'g': 0.001, 'kg': 1}.get(unit, 1)\n"
        "    return float(number.replace(',', '.')) * factor\n");
    // The way back to the CAD: 12.5 becomes "12.5 kg", which the function above reads as 12.5
    // again.
    dialog->to_cad_editor->setPlainText("def weight_to_cad(orig_erp_value):\n    return \"%s kg\" % orig_erp_value\n");
    return dialog;
}

}  // namespace

LARK_SCREENSHOT("app_mapping_dialog") {
    return mappingShotDialog();
}

// A company that links nothing yet: default_code shows the property the CAD's own defaults read
// it from.
LARK_SCREENSHOT("app_mapping_dialog_cad_default") {
    kal::MappingDialogArgs args = mappingShotArgs();
    args.product_fields = [] {
        return std::vector<vuvidevur::core::ErpField>{mappingShotField("default_code", "Internal Reference", "char"),
                                                      mappingShotField("name", "Name", "char", "", true),
                                                      mappingShotField("weight", "Weight", "float")};
    };
    // No languages and no mapProperty call in this shot, so the settings stay the empty object and
    // any link shown comes from the defaults.
    args.languages = [] { return std::vector<std::pair<std::string, std::string>>{}; };
    args.read_cad_properties = [](const std::string&) {
        return std::vector<std::string>{"Part Number", "Description", "Stock Number", "Mass"};
    };
    // Set in this shot alone. It passes on the links the application itself defines for the CAD,
    // so the picture follows them when they change.
    args.cad_defaults = [](const std::string& cad) { return kal::cad_default_links(cad); };
    auto* dialog = new kal::MappingDialog(std::move(args));
    // Selects the field whose default link the picture is about.
    dialog->_selectField("default_code");
    return dialog;
}

LARK_SCREENSHOT("app_mapping_dialog_events") {
    auto* dialog = mappingShotDialog();
    // The row is chosen before the text is set, so that the function is entered for this event and
    // not for the one selected at the start.
    dialog->event_list->setCurrentRow(3);
    // The sample acts on newly created products without a barcode: product 42 would get LK-00042,
    // the number padded with zeros to five digits.
    dialog->event_editor->setPlainText(
        "def after_product_write(context):\n"
        "    # context: file, configuration, create, values, product_id, erp; change context['values'] in place\n"
        "    if context['create'] and not context['values'].get('barcode'):\n"
        "        erp.write_product(context['product_id'], {'barcode': 'LK-%05d' % context['product_id']})\n"
        "    return None\n");
    // Leaves the event and comes back, so the dialog goes through a change of row in both
    // directions with the text entered, and ends on row 3 for the picture.
    dialog->event_list->setCurrentRow(8);
    dialog->event_list->setCurrentRow(3);
    // Tabs count from 0, so this brings the second page to the front. Without it the shot would
    // show whichever page the dialog opens on.
    dialog->tabs->setCurrentIndex(1);
    return dialog;
}
