/*
 * Builds the table of user commands with their ribbon layout, and works out the image paths that
 * go with them. The table is made once, behind COMMAND_SET; the named accessors go through
 * command, which maps an own name to a key and hands back a reference into that table. Paths
 * depend on the configuration, so they stay out of the table: resolved copies a set and fills them
 * in. The path functions all go through images_directory, which also hands the folder to the
 * ERP-view library, so asking for a path has that side effect.
 */
#include "kestro_plm_core/fennix_commands.h"

#include <filesystem>
#include <stdexcept>

#include "kestro_plm_core/cad/configuration.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/resources.h"
#include "tabulo/utils_odoo_conn/desktop.h"

namespace kestro_plm_core::fennix_commands {

using common::Value;
namespace fs = std::filesystem;

namespace {

// The translation marker: the texts are shown as written.
std::string _(const char* text) { return text; }

// These are built during static initialisation, so COMMAND_SET must not be first called from
// another file's static initialiser: the table could copy values that are not there yet.
const Value AUTO = {{"solidedge", "seButtonAutomatic"}};
const Value BELOW = {{"solidedge", "seButtonIconAndCaptionBelow"}};
const Value DOCUMENTS = Value::array({"3DA", "3DP", "2D"});

// The integers stand close together and the compiler cannot catch a swap: EditParts passes 8, 1,
// 1, 3, giving index 8, document_required 1, dirty_document 1 and document_type 3.
Value entry(const std::string& labels, int index, int required, std::optional<int> dirty, int type,
            const Value& available, const char* icon, const Value& style, const std::string& group,
            const std::string& help) {
    Value made = Value::object();
    made["labels"] = labels;
    made["index"] = index;
    made["document_required"] = required;
    // Without a value the key is left out altogether, not set to 0. Workflow is the entry that
    // does this, so readers of the table must allow for its absence.
    if (dirty) made["dirty_document"] = *dirty;
    made["document_type"] = type;
    made["available_type"] = available;
    made["icon"] = icon;
    made["style"] = style;
    made["group_name"] = group;
    made["help"] = help;
    return made;
}

struct Named {
    const char* ownName;
    const char* key;
};
// An own name has to match the text its accessor passes, spelling included (open_releted_docs): a
// mismatch compiles and answers null. Each key has to be one that makeCommandSet fills in, since
// the lookup is on a constant table and cannot add it.
constexpr Named OWN_NAMES[] = {
    {"about", "About"},           {"login", "Login"},           {"check_in_recursive", "CheckInRecursive"},
    {"check_out_recursive", "CheckOutRecursive"}, {"workflow", "Workflow"}, {"save", "Save"},
    {"edit_parts", "EditParts"},  {"search", "Search"},         {"search_import", "SearchImport"},
    {"open_releted_docs", "OpenRelatedDocs"}, {"clone", "Clone"}, {"new_revision", "NewRevision"},
    {"activities", "Activities"}, {"options", "Options"}};

Value makeCommandSet() {
    Value commands = Value::object();
    commands["About"] = entry(_("About"), 1, 0, 0, 4, {"NODOCUMENT"}, "ABOUT", AUTO, _("General"),
                              _("Info regarding this Program"));
    commands["Login"] = entry(_("Execute Login"), 2, 0, 0, 4, {"NODOCUMENT"}, "LOGIN", AUTO, _("General"),
                              _("Perform login to the odoo instance"));
    commands["CheckInRecursive"] = entry(
        _("Recursive Check-In from current document"), 4, 1, 0, 3, DOCUMENTS, "CHECKINRECURSIVE", BELOW, _("Check"),
        _("Check In all the structure of the selected object in recursively mode. If you make if from 2d document "
          "all the 3d 2d document releted will be checked-in too"));
    commands["CheckOutRecursive"] = entry(_("Recursive Check-Out from current document"), 5, 1, 0, 3, DOCUMENTS,
                                          "CHECKOUTRECURSIVE", BELOW, _("Check"),
                                          _("Check Out the selected object and all the parent structure"));
    commands["Workflow"] = entry(_("Workflow of current document"), 6, 1, std::nullopt, 3, DOCUMENTS, "WORKFLOW", AUTO,
                                 _("Check"), _("Perform odoo workflow action for the active document"));
    commands["Save"] = entry(_("Save current document"), 7, 1, 0, 3, DOCUMENTS, "SAVE", BELOW, _("Save"),
                             _("Save the current file to odoo. We well save Document Products and Bom"));
    commands["EditParts"] = entry(_("Edit Part Data"), 8, 1, 1, 3, DOCUMENTS, "EDITPARTS", BELOW, _("Edit"),
                                  _("Assing information to the current file, or the selected object. The information "
                                    "will be written to the file and to odoo"));
    commands["Search"] = entry(_("Search"), 10, 0, 1, 4, {"3DA", "3DP", "2D", "NODOCUMENT"}, "COMPONENTOPEN", AUTO,
                               _("Open Import"), _("Search a document or a component in odoo"));
    commands["SearchImport"] = entry(_("Search for Import"), 11, 1, 0, 3, {"3DA"}, "DOCUMENTIMPORT", AUTO,
                                     _("Open Import"), _("Import a document serching in odoo"));
    commands["OpenRelatedDocs"] = entry(_("Open related Documents"), 12, 1, 0, 3, DOCUMENTS, "OPENRELATEDDOCS", BELOW,
                                        _("Open Import"),
                                        _("Open a Related document from the current one using odoo relation"));
    commands["Clone"] = entry(_("Clone Part and Document"), 15, 1, 1, 3, DOCUMENTS, "CLONE", BELOW, _("Derive"),
                              _("Perform a clone operation. this operation gives toy the capability to create a copy "
                                "of the current file and allows you to assign a new name"));
    commands["NewRevision"] = entry(_("New Revision"), 16, 1, 1, 3, DOCUMENTS, "NEWREVISION", BELOW, _("Derive"),
                                    _("Create a new revision of a current document and product."));
    commands["Activities"] = entry("User Activities", 20, 0, 0, 4, {"NODOCUMENT", "3DA", "3DP", "2D"}, "TO_DO", AUTO,
                                   _("Other"), _("Show interface to view activities"));
    commands["Options"] = entry("Options and User Settings", 20, 0, 0, 4, {"NODOCUMENT"}, "OPTIONS", AUTO, _("Other"),
                                _("Show the options of the application"));

    // The panels refer to commands by key, so a new or renamed command has to be entered here too,
    // and a new panel also in "order" below. A panel's key is not the entry's group_name: Search
    // has the group Open Import but sits in the panel Document.
    Value pannels = Value::object();
    pannels["General"] = {{"General", {"About", "Login"}}};
    pannels["Check"] = {{"Check Operations", {"CheckInRecursive", "CheckOutRecursive", "Workflow"}}};
    pannels["Save"] = {{"Save in DB", {"Save"}}};
    pannels["Edit"] = {{"Edit Data", {"EditParts"}}};
    pannels["Document"] = {{"Document Operations", {"Search", "SearchImport", "OpenRelatedDocs"}}};
    pannels["Derive"] = {{"Derive Operations", {"Clone", "NewRevision"}}};
    pannels["Other"] = {{"Additions", {"Options", "Activities"}}};
    Value set = Value::object();
    set["commands"] = std::move(commands);
    set["ribbon"] = {{"pannels", pannels}, {"order", {"General", "Check", "Save", "Edit", "Document", "Derive", "Other"}}};
    return set;
}

}  // namespace

const Value& COMMAND_SET() {
    // Made at the first call, once even with several threads, and kept until the program ends, so
    // references into it stay good.
    static const Value set = makeCommandSet();
    return set;
}

const Value& command(const std::string& ownName) {
    // Static so that the null answer can be returned by reference.
    static const Value none;
    for (const auto& named : OWN_NAMES) {
        if (ownName == named.ownName) return COMMAND_SET()["commands"][named.key];
    }
    return none;
}

const Value& about() { return command("about"); }
const Value& login() { return command("login"); }
const Value& check_in_recursive() { return command("check_in_recursive"); }
const Value& check_out_recursive() { return command("check_out_recursive"); }
const Value& workflow() { return command("workflow"); }
const Value& save() { return command("save"); }
const Value& edit_parts() { return command("edit_parts"); }
const Value& search() { return command("search"); }
const Value& search_import() { return command("search_import"); }
const Value& open_releted_docs() { return command("open_releted_docs"); }
const Value& clone() { return command("clone"); }
const Value& new_revision() { return command("new_revision"); }
const Value& activities() { return command("activities"); }
const Value& options() { return command("options"); }

std::string images_directory(const cad::Configuration& configuration) {
    std::string folder;
    // Any exception, be it from reading the configuration's names or from the directory lookup,
    // leads to the folder near the program.
    try {
        folder = kestrova::filesystem::getImageDirectory(configuration.applicationName(), configuration.author());
    } catch (...) {
        // The core package's folder: where the program runs from, links resolved.
        std::error_code ignored;
        fs::path exe = fs::weakly_canonical(kestrova::filesystem::executablePath(), ignored);
        fs::path core = exe.parent_path();
        fs::path candidate = core / "src" / "images";
        // For a program in /opt/app/bin the first try is /opt/app/bin/src/images; without it
        // /opt/app/src/images is taken, which is not itself checked for existence.
        folder = (fs::exists(candidate, ignored) ? candidate : core.parent_path() / "src" / "images").string();
    }
    // Reached by both ways of finding the folder, so the library is given the fallback folder too.
    tabulo::utils_odoo_conn::setImagesDirectory(folder);
    return folder;
}

std::string preview_placeholder(const cad::Configuration& configuration) {
    const fs::path icons = fs::path(images_directory(configuration)) / "icons";
    // The application's own preview comes first and the logo is the second choice: for an
    // application named x, icons/x_preview.png is looked for before the logo.
    for (const std::string& name : {configuration.applicationName() + "_preview.png", configuration.logo_image()}) {
        std::error_code ignored;
        // With an error code passed, a failed file check counts as a no instead of throwing, and
        // the next name is tried.
        if (!name.empty() && fs::is_regular_file(icons / name, ignored)) return (icons / name).string();
    }
    return "";
}

Value resolved(const Value& command_set, const cad::Configuration& configuration) {
    const fs::path icons = fs::path(images_directory(configuration)) / "icons";
    // The copy carries over the ribbon and whatever else the set holds; the commands are then
    // rebuilt, and command_set itself stays untouched.
    Value answer = command_set;
    Value commandsOut = Value::object();
    for (const auto& [key, original] : command_set.at("commands").items()) {
        Value copy = original;
        auto icon = copy.find("icon");
        // Entries that have been through here once have no icon left, so resolving a resolved set
        // again throws.
        if (icon == copy.end()) throw std::out_of_range("'icon'");
        // Copied out before the erase, which makes the iterator invalid.
        const std::string name = icon->get<std::string>();
        copy.erase(icon);
        for (int size : {16, 24, 32}) {
            // For the icon SAVE and size 16 this sets img_16 to SAVE_16.bmp in the icons folder;
            // whether the file exists is not checked.
            copy["img_" + std::to_string(size)] = (icons / (name + "_" + std::to_string(size) + ".bmp")).string();
        }
        commandsOut[key] = std::move(copy);
    }
    answer["commands"] = std::move(commandsOut);
    answer["icon_path"] = icons.string();
    return answer;
}

Value commands(const cad::Configuration& configuration) { return resolved(COMMAND_SET(), configuration); }

}  // namespace kestro_plm_core::fennix_commands
