#pragma once
// Shared by the save form actions' sources.
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"

namespace kestro_app_larkspan {

// The state of one Upload run.
struct SaveFormActions::Run {
    common::Value update_product = false;
    common::Value update_bom = false;
    bool replace_pdf = true;
    std::set<std::string> files_attached;  // template ids, as their JSON text
    std::set<save_form_detail::ProductKey> failed_products;  // products the run could not write
    std::set<save_form_detail::ProductKey> counted;  // products the outcome counts already
    std::set<const RelationModelObject*> line_levels;  // levels whose missing lines are written
    // The server's refusal of the save, or its failure to answer, that stopped the run: nothing
    // more is sent after it.
    std::exception_ptr stopped;
    // The pass the run is in: what was written when it stopped is told by it.
    enum class Stage { Products, Bills, Lines } stage = Stage::Products;
    // Where the failure fragments added by the passes stand among the writes, by their place in
    // the failure list.
    std::map<std::size_t, FragmentPlace> places;
};

}  // namespace kestro_app_larkspan

namespace kestro_app_larkspan::save_form_detail {

// An error as the logs print it with %r: its kind and its quoted text.
std::string errorRepr(const std::exception& error);
// An error's text for a message's body: escaped, its lines and indents kept (an ERP's refusal
// is several lines).
std::string errorHtml(const std::exception& error);
// A value as text the way the form compares codes: none, false and 0 are the empty text.
std::string codeText(const common::Value& value);
// A product of the run: the node and its configuration, as one key.
ProductKey productKey(const kestro_plm_core::model_object::FileModelObject& node, const std::string& configuration);
// Whether a level has a child that becomes a line of its bill of materials: one whose product
// is written (not Ex.P) and that is not kept out of the bill.
bool hasCandidateLine(const kestro_plm_core::model_object::RelationModelObject& level);
// Text of a message's markup as one line of plain words: line breaks become "; ", tags go, the
// characters escaped are themselves again.
std::string plainWords(const std::string& html);
// The fields a product lacks, as the client's own refusal names them, by the labels the ERP
// shows them with: "Name (name)"; joined with "and".
std::string labelledFields(const std::vector<std::string>& fields, const std::function<std::string(const std::string&)>& labelOf);
// The file's name as the form's outcome line says it: without its folder.
std::string fileLabel(const kestro_plm_core::model_object::FileModelObject& node);
// Where an administrator opens the Mapping from, as the form's messages say it: the CAD's Options
// command, which logs in as it opens, where the tray's own entry waits for a login and cannot be
// reached while the save form is open.
inline constexpr char WHERE_THE_MAPPING_IS[] = "in the Mapping (\"Options\" in your CAD, then \"Mapping...\")";
// Calls `handle` with the error held.
void withError(const std::exception_ptr& error, const std::function<void(const std::exception&)>& handle);

}  // namespace kestro_app_larkspan::save_form_detail
