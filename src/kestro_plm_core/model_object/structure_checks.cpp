// The structure: the pre-save checks and their save messages, the ERP save-preview check and
// the save dialog rule.
#include <algorithm>
#include <map>
#include <unordered_set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/paths.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;
using vuvidevur::core::ErpRef;

namespace {

// The lines are taken by value, so sorting them here leaves the caller's list in its own order.
// Callers pass false when the order carries meaning, as bomProblems does for its groups.
std::string joinLines(std::vector<std::string> lines, bool sorted) {
    if (sorted) std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// A record that is not there becomes 0, the value the bill and line ids of an occurrence start
// with, so "not found" and "not yet checked" read the same.
Value keyOf(const std::optional<ErpRef>& ref) { return ref ? ref->key() : Value(0); }

// std::unique drops only neighbouring duplicates, so the sort has to come first.
std::vector<std::string> sortedUnique(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

}  // namespace

// ---- ERP save-preview check -----------------------------------------------------------------

const vuvidevur::core::SavePreview& Structure::checkAgainstErp(vuvidevur::core::ErpBackend& backend) {
    const Value structure = getFlatSaveStructure(false);
    const vuvidevur::core::SavePreview preview = backend.save_preview(structure);
    // The preview is copied into _savePreview here. The local one dies with this call, and the
    // reference returned at the end points at the member's copy, which holds until the next
    // preview is applied.
    applySavePreview(preview);
    // The product templates of the products found, so that attachments go to the template of
    // the very product; one the ERP cannot tell stays unknown.
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        const std::string& configuration = relation->configuration();
        const auto product = node->erpRefs(configuration).first;
        // applySavePreview has just reset the template of a product that changed to 0 and kept the
        // template of one that did not, so the backend is asked only about products that are new,
        // changed or still without a template.
        if (!product || pyc::truthy(node->odooTemplateId(configuration))) continue;
        try {
            node->setOdooIds(product->key(), backend.product_template(*product).key(), configuration);
        } catch (const std::exception& error) {
            // One product whose template cannot be read must not lose the check for the others:
            // the failure is logged, its template stays unset, and the next check asks again.
            LK_DEBUG("No product template for " + product->str() + ": " + error.what());
        }
    }
    return *_savePreview;
}

// Binds a preview to the tree in two passes: first every occurrence loses its bill and line ids
// and is indexed by product key, then each bill of the preview is written to the occurrences of
// its key. Products used several times have several occurrences under one key, and each of them
// gets the result.
void Structure::applySavePreview(const vuvidevur::core::SavePreview& preview) {
    _savePreview = std::make_unique<vuvidevur::core::SavePreview>(preview);
    const NodeSet skipped = skippedFiles();
    std::unordered_map<std::string, std::vector<RelationModelObject*>> byKey;
    for (RelationModelObject* relation : allRelations()) {
        // Cleared on all occurrences before anything is bound, so one the new preview does not
        // mention keeps no id from an earlier check.
        relation->_odoo_bom_ID = 0;
        relation->_odoo_bom_line_ID = 0;
        byKey[productKey(*relation)].push_back(relation);
    }
    auto record = [](RelationModelObject& relation, const std::optional<ErpRef>& product,
                     const std::optional<ErpRef>& document) {
        FileModelObject* node = relation.innerFileNode();
        const std::string& configuration = relation.configuration();
        node->setErpRefs(product, document, configuration);
        // The template id stays only with the product it belongs to: files are attached to it.
        const Value productId = keyOf(product);
        // The product id the node holds is compared before setOdooIds replaces it. If it reads 12
        // with template 7, a preview naming product 12 keeps 7, and one naming product 15 gives 0,
        // which checkAgainstErp then looks up.
        const Value templateId = node->odooProductId(configuration) == productId ? node->odooTemplateId(configuration)
                                                                                  : Value(0);
        node->setOdooIds(productId, templateId, configuration);
    };
    for (const auto& [parentKey, bom] : preview.boms) {
        auto found = byKey.find(parentKey);
        if (found == byKey.end()) continue;
        for (RelationModelObject* occurrence : found->second) {
            // The level's own product, document and bill are bound before its rows are compared,
            // so they stay even when the rows turn out not to match.
            record(*occurrence, bom.product, bom.document);
            occurrence->_odoo_bom_ID = keyOf(bom.bom);
            std::vector<RelationModelObject*> children;
            for (const auto& child : occurrence->children()) {
                // The rows are matched to the children by position, so the files left out of the
                // save have to be left out here too; otherwise each row after a skipped child
                // would be compared with the wrong one.
                if (!skipped.count(child->innerFileNode())) children.push_back(child.get());
            }
            // The counts must agree and each child's key must equal the key of the row at its
            // index. Children A, B against rows A, C fail at index 1, and then no line id is bound
            // for this occurrence, not even for A.
            bool match = children.size() == bom.rows.size();
            for (std::size_t i = 0; match && i < children.size(); ++i)
                match = productKey(*children[i]) == bom.rows[i].child_key;
            if (!match) {
                LK_WARNING("The check of " + parentKey + " does not match its rows: not shown");
                continue;
            }
            for (std::size_t i = 0; i < children.size(); ++i) {
                record(*children[i], bom.rows[i].product, bom.rows[i].document);
                // Line ids belong to the occurrence and not to the node: one part used under two
                // parents sits on two different bill lines.
                children[i]->_odoo_bom_line_ID = keyOf(bom.rows[i].line);
            }
        }
    }
}

std::vector<SaveMessage> Structure::choiceMessages() {
    const NodeSet skipped = skippedFiles();
    const Value references = saveChoices(&skipped).first;
    std::unordered_set<std::string> notToUpdate;
    // The first value of saveChoices is keyed by product key, so its keys alone tell which
    // products are not to be updated.
    for (auto it = references.begin(); it != references.end(); ++it) notToUpdate.insert(it.key());
    std::unordered_set<std::string> kept;
    std::vector<std::string> labels, files;
    for (RelationModelObject* relation : allRelations()) {
        const std::string key = productKey(*relation);
        // The count is of products, not of uses: a product not to update that occurs three times
        // and was not found is reported once, under its first occurrence without an ERP product.
        if (!notToUpdate.count(key) || kept.count(key)) continue;
        FileModelObject* node = relation->innerFileNode();
        if (node->erpRefs(relation->configuration()).first) continue;
        kept.insert(key);
        labels.push_back(productLabel(*relation));
        files.push_back(node->unique_id());
    }
    if (kept.empty()) return {};
    // The scope "upload" keeps this error from stopping more than the upload. The files go through
    // sortedUnique because two configurations of one file are two products with the same file id,
    // while the labels stay one per product counted.
    return {SaveMessage{
        "error", std::to_string(kept.size()) + " products not to update are not in Odoo",
        "These products are marked not to update, but the check did not find them in Odoo, or was not run. A product "
        "not updated stays in its parent's bill of materials as Odoo has it, so it has to be there: run Check BOM, or "
        "update them.\n\n" +
            joinLines(labels, true),
        sortedUnique(files), std::string("upload")}};
}

std::vector<SaveMessage> Structure::previewMessages() {
    // Without a preview there is nothing to tell about removals, so these warnings appear only
    // once a check has been applied.
    if (!_savePreview) return {};
    const NodeSet skipped = skippedFiles();
    auto [references, keepBom] = saveChoices(&skipped);
    std::unordered_set<std::string> keptKeys;
    for (auto it = references.begin(); it != references.end(); ++it) keptKeys.insert(it.key());
    // A product not to be updated and one whose bill is kept both leave the bill in Odoo as it is,
    // so their keys go into one set and neither gets a removal warning.
    for (const auto& key : keepBom) keptKeys.insert(key.get<std::string>());
    std::unordered_map<std::string, RelationModelObject*> first;
    // emplace does not replace an entry, so each key keeps its first occurrence in the walk, which
    // gives the label and the file of the warning.
    for (RelationModelObject* relation : allRelations()) first.emplace(productKey(*relation), relation);
    std::vector<SaveMessage> out;
    for (const auto& [parentKey, bom] : _savePreview->boms) {
        if (keptKeys.count(parentKey)) continue;
        auto occurrence = first.find(parentKey);
        if (occurrence == first.end()) continue;
        const std::string label = productLabel(*occurrence->second);
        const std::string file = occurrence->second->innerFileNode()->unique_id();
        // A deleted bill takes its lines with it, so the line count is told only when the bill
        // itself stays: each bill gives at most one warning.
        if (bom.bom_removed) {
            out.push_back(SaveMessage{"warning", "The upload deletes the bill of materials of " + label,
                                      "Every line of the bill of materials of " + label +
                                          " in Odoo goes, and the bill with them. Keep the BOM to leave it as it is.",
                                      {file}, std::nullopt});
        } else if (!bom.lines_removed.empty()) {
            const std::string count = std::to_string(bom.lines_removed.size());
            out.push_back(SaveMessage{"warning",
                                      "The upload removes " + count + " lines from the bill of materials of " + label,
                                      count + " lines of the bill of materials of " + label +
                                          " in Odoo are not in the CAD any more, and the upload removes them. Keep the "
                                          "BOM to leave it as it is.",
                                      {file}, std::nullopt});
        }
    }
    return out;
}

// ---- document codes and recursion -----------------------------------------------------------

std::vector<SaveMessage> Structure::documentCodeMessages() {
    std::vector<FileModelObject*> missing;
    // The nodes are walked and not the occurrences, so a file used many times is listed once.
    for (const auto& [id, node] : _innerObjects) {
        if (hasNoDocumentCode(*node)) missing.push_back(node);
    }
    if (missing.empty()) return {};
    FileModelObject* root = _root_relation ? _root_relation->innerFileNode() : nullptr;
    const bool rootMissing = std::find(missing.begin(), missing.end(), root) != missing.end();
    // Files without a code may be left out only when the setting is exactly "SKIP"; any other
    // value makes them an error. A root without a code is an error even then, because leaving a
    // file out also leaves out what hangs only below it.
    if (GLOBAL_CONFIGURATION().filesNoDocName != "SKIP" || rootMissing) {
        std::vector<std::string> names, files;
        for (FileModelObject* node : missing) {
            names.push_back(node->fileName());
            files.push_back(node->unique_id());
        }
        return {SaveMessage{"error", std::to_string(missing.size()) + " files have no document code",
                            "These files have no document code, and the save waits until each has one:\n\n" +
                                joinLines(names, true),
                            files, std::nullopt}};
    }
    const NodeSet skipped = skippedFiles();
    std::vector<std::string> names, files;
    for (const auto& [id, node] : _innerObjects) {
        if (!skipped.count(node)) continue;
        // A node without a file of its own, left out along with its parent, is listed by its CAD
        // object name, so that its line in the message is not blank.
        names.push_back(node->fileName().empty() ? node->cadObjectName() : node->fileName());
        files.push_back(node->unique_id());
    }
    // The skipped nodes include those without a code and those below them. With 5 skipped and 2
    // without a code, the title adds "with 3 files below them". The subtraction is done on signed
    // values, since unsigned sizes would wrap to a huge number if the result were negative.
    const long below = static_cast<long>(names.size()) - static_cast<long>(missing.size());
    return {SaveMessage{"warning",
                        std::to_string(missing.size()) + " files have no document code: left out of the save" +
                            (below > 0 ? ", with " + std::to_string(below) + " files below them" : std::string()),
                        "These files have no document code and are left out of the save, with what hangs only below "
                        "them:\n\n" +
                            joinLines(names, true),
                        files, std::nullopt}};
}

namespace {

// ("code", code, revision) or ("file", product key), as one comparable text.
struct RecursionKey {
    // Tells which product an occurrence stands for while looking for recursion. Only one side is
    // filled: code and revision when byCode is true, otherwise the product key.
    bool byCode = false;
    std::string code;
    std::string revision;
    std::string productKey;
    // The leading letter keeps a code from ever equaling a product key of the same text, and the
    // line break keeps code and revision apart: code "A1" with revision "2" differs from code "A"
    // with revision "12".
    std::string text() const { return byCode ? "c\n" + code + "\n" + revision : "f\n" + productKey; }
};

// A missing, empty or zero revision all read as "0", so a file without a revision and one at
// revision 0 count as the same revision wherever revisions are compared or shown.
std::string revisionText(const Value& revision) {
    if (revision.is_null() || !pyc::truthy(revision)) return "0";
    return path_rules::textOf(revision);
}

}  // namespace

std::string documentCodeWhere() {
    try {
        const auto& configuration = GLOBAL_CONFIGURATION();
        // The lookup can throw when the mapping has no such property. The text only helps to word
        // a message, so the failure ends in the general wording and not in the caller.
        const std::string property =
            configuration.getDocumentCadPropNameFromOdoo(configuration._configT()->odoo_document_code());
        if (!property.empty()) return "in the CAD (its property \"" + property + "\")";
    } catch (const std::exception&) {
        // No CAD property is linked to the document code: the CAD is all that can be named.
    }
    return "in the CAD";
}

SharedDocumentCode::SharedDocumentCode(std::vector<SaveMessage> shared)
    : std::runtime_error([&] {
          // The base class is built before the members, so the text is put together while the
          // parameter still holds the messages; it is moved into shared_ only afterwards. The
          // texts are parted by an empty line.
          std::string text;
          for (const auto& message : shared) text += (text.empty() ? "" : "\n\n") + message.message;
          return text;
      }()),
      shared_(std::move(shared)) {}

std::vector<SaveMessage> Structure::sharedDocumentCodes() {
    // Odoo finds a file's document by its code and revision: a drawing that has its part's code
    // (a CAD gives a new file its file name as its number, so both carry it) made one document,
    // the part's file written over the drawing's, and nothing said so. Told before anything is
    // written, as the save form tells two parts of one product code.
    namespace paths = kestrova::filesystem::paths;
    const NodeSet skipped = skippedFiles();
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::string, std::string>> shown;  // key -> (code, revision)
    std::map<std::string, std::vector<FileModelObject*>> holders;
    std::unordered_set<const FileModelObject*> seen;
    for (RelationModelObject* relation : allRelations()) {
        FileModelObject* node = relation->innerFileNode();
        // The insert into `seen` is part of the test: a node is judged at its first occurrence and
        // passed over at later ones. Files without a code are left to documentCodeMessages, which
        // reports them itself.
        if (!node || !seen.insert(node).second || skipped.count(node) || hasNoDocumentCode(*node)) continue;
        // Only nodes with a file of their own can write over another file's document, so local,
        // abstract and cut nodes and those without a file name take no part.
        if (node->fileName().empty() || node->isLocal() || node->isAbstract() || node->_isCutted) continue;
        const Value code = node->getDocCode();
        // Blanks around the code are dropped, so "P-10" and " P-10 " fall under one key and count
        // as shared.
        const std::string codeText = path_rules::strip(code.is_string() ? code.get<std::string>() : pyc::str(code));
        const std::string revision = revisionText(node->getDocRev());
        const std::string key = codeText + '\n' + revision;
        auto& files = holders[key];
        if (files.empty()) {
            // The keys are noted at their first holder, so the messages follow the order of the
            // tree walk and not the sorted order of the maps.
            order.push_back(key);
            shown[key] = {codeText, revision};
        }
        // Two nodes can name the same file, and a file does not clash with itself. The names are
        // compared through comparisonKey and not as raw text, and the second node is not added.
        const bool sameFile = std::any_of(files.begin(), files.end(), [&](const FileModelObject* held) {
            return paths::comparisonKey(held->fileName()) == paths::comparisonKey(node->fileName());
        });
        if (!sameFile) files.push_back(node);
    }
    const std::string where = documentCodeWhere();
    std::vector<SaveMessage> out;
    for (const std::string& key : order) {
        const auto& files = holders[key];
        if (files.size() < 2) continue;
        std::string names;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The separator depends on the position: for three files it gives "a, b and c", for
            // two "a and b".
            names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + paths::baseName(files[i]->fileName());
            ids.push_back(files[i]->unique_id());
        }
        const auto& [code, revision] = shown[key];
        const std::string identity = code + ", revision " + revision;
        out.push_back(SaveMessage{
            "error", names + " share one document code (" + identity + ")",
            names + " share one document code and revision (" + identity +
                "). Odoo keeps one document for a code and revision: the files would go into one document, each "
                "written over the one before it, and only the last one kept. Nothing was written: give " +
                (files.size() == 2 ? "one of them" : "all of them but one") + " a document code of its own " + where +
                ", then save again.",
            sortedUnique(ids), std::nullopt});
    }
    return out;
}

std::vector<SaveMessage> Structure::recursionProblems() {
    if (!_root_relation) return {};
    const NodeSet skipped = skippedFiles();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string revisionField = tpl->odoo_product_revision();
    // Products are told apart as a bill in Odoo would see them: by code and revision when there is
    // a code, so two files with one code count as one product. Without a usable code (null, blank
    // or a lone "-") the product key stands in, or all uncoded parts would look like the same
    // product.
    auto keyOf = [&](RelationModelObject& relation) {
        FileModelObject* node = relation.innerFileNode();
        Value values = Value::object();
        values[codeField] = node->getComponentProp(codeField, relation.configuration(), true);
        values = layoutProductProps(*node, values);
        RecursionKey key;
        const std::string code = path_rules::strip(path_rules::textOf(values[codeField]));
        if (values[codeField].is_null() || code.empty() || code == "-") {
            key.productKey = productKey(relation);
        } else {
            key.byCode = true;
            key.code = code;
            key.revision = revisionText(
                node->getComponentProp(revisionField, relation.configuration(), true));
        }
        return key;
    };
    // One product met again below itself: `inner` is the repeated occurrence, and `path` holds its
    // ancestors from the root down to its parent.
    struct Finding {
        RecursionKey key;
        RelationModelObject* inner;
        std::vector<RelationModelObject*> path;
    };
    std::vector<Finding> findings;
    std::unordered_set<std::string> recorded;
    std::vector<std::pair<RecursionKey, RelationModelObject*>> ancestors;
    std::unordered_map<std::string, int> onPath;
    // Walks depth first, with `ancestors` and `onPath` describing the way from the root to the
    // current occurrence. For A > B > A the second A finds its key on the path, so the finding
    // holds the path A, B and the inner A, and the message shows "A > B > A".
    std::function<void(RelationModelObject&)> walk = [&](RelationModelObject& relation) {
        const auto key = keyOf(relation);
        const std::string text = key.text();
        if (onPath.count(text) && onPath[text] > 0) {
            // Each product is reported once, however many places repeat it. The walk turns back at
            // a repeat in either case and does not look below it.
            if (recorded.insert(text).second) {
                std::vector<RelationModelObject*> path;
                for (const auto& [ancestorKey, occurrence] : ancestors) path.push_back(occurrence);
                findings.push_back(Finding{key, &relation, std::move(path)});
            }
            return;
        }
        ancestors.emplace_back(key, &relation);
        ++onPath[text];
        for (const auto& child : relation.children()) {
            if (skipped.count(child->innerFileNode())) continue;
            bool excluded = false;
            try {
                // getOdooProp throws when the field is absent from the snapshot, and an absent
                // mark counts as not excluded. An excluded child has no line in its parent's bill,
                // so neither it nor what lies below it can make the bill recursive by this way.
                excluded = pyc::truthy(child->getOdooProp("EXCLUDE"));
            } catch (const std::out_of_range&) {
                excluded = false;
            }
            if (excluded) continue;
            walk(*child);
        }
        // Both records are undone on the way out, so only ancestors count. A product used twice
        // side by side under one parent is then no recursion.
        --onPath[text];
        ancestors.pop_back();
    };
    walk(*_root_relation);
    std::vector<SaveMessage> out;
    for (const auto& finding : findings) {
        std::string label = finding.key.byCode ? "product " + finding.key.code + " revision " + finding.key.revision
                                               : productLabel(*finding.inner);
        std::string chain;
        std::vector<std::string> files;
        auto add = [&](RelationModelObject* occurrence) {
            chain += (chain.empty() ? "" : " > ") + productLabel(*occurrence);
            // The chain names every occurrence on the way, but the files listed are only those of
            // the product that repeats; for A > B > A the file of B is not listed.
            if (keyOf(*occurrence).text() == finding.key.text()) files.push_back(occurrence->innerFileNode()->unique_id());
        };
        for (RelationModelObject* occurrence : finding.path) add(occurrence);
        add(finding.inner);
        std::string upper = label;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char can hold for bytes outside ASCII.
        if (!upper.empty()) upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        out.push_back(SaveMessage{"error", "The " + label + " is inside itself",
                                  upper + " is used inside itself, and no bill of materials can hold that:\n\n" + chain +
                                      "\n\nGive the inner one another code, or take it out of the assembly.",
                                  sortedUnique(files), std::nullopt});
    }
    return out;
}

// ---- bills of materials ---------------------------------------------------------------------

std::vector<SaveMessage> Structure::bomProblems() {
    const NodeSet skipped = skippedFiles();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string revisionField = tpl->odoo_product_revision();
    const std::string qtyField = tpl->odoo_product_qty();
    Value productValues = Value::object();
    std::unordered_map<std::string, std::string> labels, fileIds;
    std::unordered_map<std::string, std::pair<Value, Value>> codes;
    for (RelationModelObject* relation : allRelations()) {
        const std::string key = productKey(*relation);
        FileModelObject* node = relation->innerFileNode();
        // `labels` doubles as the record of keys already handled: a product's values are read at
        // its first occurrence that is not left out.
        if (labels.count(key) || skipped.count(node)) continue;
        Value values = Value::object();
        values[codeField] = node->getComponentProp(codeField, relation->configuration(), true);
        values[revisionField] = node->getComponentProp(revisionField, relation->configuration(), true);
        values = layoutProductProps(*node, values);
        // The code and revision are copied out before the next line moves `values` away. That line
        // appends without looking for an equal key, which the test on `labels` has already ruled
        // out.
        codes[key] = {values[codeField], values[revisionField]};
        productValues.get_ref<Value::object_t&>().emplace_back(key, std::move(values));
        labels[key] = productLabel(*relation);
        fileIds[key] = node->unique_id();
    }
    const Value same = sameProducts(productValues);
    std::unordered_map<std::string, std::string> sameOf;
    for (auto it = same.begin(); it != same.end(); ++it) sameOf[it.key()] = it.value().get<std::string>();
    // Gives the one key that stands for all products sameProducts found equal; a key it does not
    // name stands for itself.
    auto canonical = [&](const std::string& key) {
        auto found = sameOf.find(key);
        return found == sameOf.end() ? key : found->second;
    };
    const Value bills = getFlatStructure(&skipped).second;
    using Signature = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::string> groupOrder;
    std::unordered_map<std::string, std::vector<std::pair<std::string, Signature>>> groups;
    for (auto it = bills.begin(); it != bills.end(); ++it) {
        Signature signature;
        for (const auto& row : it.value()) {
            const Value& lineValues = row[1];
            auto qty = lineValues.is_object() ? lineValues.find(qtyField) : lineValues.end();
            // The child goes in under its canonical key, so two bills that use the same product
            // from different files still compare equal. A line without a quantity gets an empty
            // text, shown as 1 in the message.
            signature.emplace_back(canonical(row[0].get<std::string>()),
                                   lineValues.is_object() && qty != lineValues.end() ? pyc::str(*qty) : std::string());
        }
        // Sorted so that the order in the CAD does not matter: "bolt x 4, nut x 2" and "nut x 2,
        // bolt x 4" are the same bill.
        std::sort(signature.begin(), signature.end());
        const std::string group = canonical(it.key());
        auto [entry, inserted] = groups.try_emplace(group);
        // An unordered map has no stable order, so the groups are noted as they first appear and
        // the messages follow that.
        if (inserted) groupOrder.push_back(group);
        entry->second.emplace_back(it.key(), std::move(signature));
    }
    auto labelOf = [&](const std::string& key) {
        auto found = labels.find(key);
        return found == labels.end() ? key : found->second;
    };
    std::vector<SaveMessage> out;
    for (const auto& group : groupOrder) {
        const auto& members = groups[group];
        std::set<Signature> distinct;
        for (const auto& member : members) distinct.insert(member.second);
        // Several parents may share a product as long as their bills agree. With two holding "bolt
        // x 4" and one "bolt x 6" there are two distinct signatures, so one error is made and it
        // lists all three parents.
        if (distinct.size() < 2) continue;
        const auto& [code, revision] = codes[group];
        const std::string codeText = path_rules::textOf(code);
        const std::string shownRevision = revisionText(revision);
        std::vector<std::string> lines, files;
        for (const auto& [key, signature] : members) {
            std::string children;
            for (const auto& [child, qty] : signature)
                children += (children.empty() ? "" : ", ") + labelOf(child) + " x " + (qty.empty() ? "1" : qty);
            lines.push_back(labelOf(key) + ": " + (signature.empty() ? "no children" : children));
            auto file = fileIds.find(key);
            if (file != fileIds.end()) files.push_back(file->second);
        }
        out.push_back(SaveMessage{
            "error", "Product " + codeText + " revision " + shownRevision + " has two different bills of materials",
            "Product " + codeText + " revision " + shownRevision +
                " is used with different children. Odoo keeps one bill of materials for a product, so the save would "
                "lose one of them:\n\n" +
                joinLines(lines, false) +
                "\n\nGive them different codes, or make their children the same.",
            sortedUnique(files), std::nullopt});
    }
    return out;
}

// ---- all checks and the save dialog rule ----------------------------------------------------

std::vector<SaveMessage> Structure::saveMessages() {
    std::vector<SaveMessage> all;
    // The parts are joined in this order, which is the order the user reads them in. Each call
    // runs the checks anew on the current tree; the last two also depend on the check against
    // Odoo, through the product references it bound and through _savePreview.
    for (auto&& part : {documentCodeMessages(), sharedDocumentCodes(), bomProblems(), recursionProblems(),
                        relocationProblems(), choiceMessages(), previewMessages()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<SaveMessage> Structure::saveProblems() {
    std::vector<SaveMessage> errors;
    // The messages come from a temporary list that lives until the loop ends, so moving them out
    // takes nothing from anyone else. Errors with the scope "upload" are kept here as well.
    for (auto& message : saveMessages()) {
        if (message.level == "error") errors.push_back(std::move(message));
    }
    return errors;
}

bool Structure::saveDialogNeeded(const std::string& mode) {
    if (mode == "always_shown") return true;
    if (!saveProblems().empty()) return true;
    for (const auto& [id, node] : _innerObjects) {
        // With files left out under "SKIP", a missing document code is a warning and saveProblems
        // does not return it, so it is asked for here on its own: the dialog still opens.
        if (hasNoDocumentCode(*node)) return true;
    }
    // The product codes are looked at only in the mode "comp_and_docs"; in other modes the files
    // and the errors above decide alone.
    if (mode != "comp_and_docs" || !_root_relation) return false;
    const std::string codeField = GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    std::unordered_set<std::string> seen;
    std::function<bool(RelationModelObject&)> walk = [&](RelationModelObject& relation) {
        FileModelObject* node = relation.innerFileNode();
        // A node may be used in several configurations, each with its own product code, so the
        // pair is what counts as visited. A repeated pair answers false, as its first visit has
        // already been judged.
        if (!seen.insert(node->unique_id() + '\n' + relation.configuration()).second) return false;
        // Such a node is not asked for a product code, but its children still are: the walk goes
        // on below it.
        const bool passOver = node->fileName().empty() || node->isLocal() || node->isAbstract() || node->isLayout() ||
                              node->isReadOnly();
        if (!passOver) {
            const Value code = node->getComponentProp(codeField, relation.configuration(), true);
            if (code.is_null() || path_rules::strip(path_rules::textOf(code)).empty())
                return true;
        }
        for (const auto& child : relation.children()) {
            // The first product without a code settles the answer, and the rest of the tree is not
            // walked.
            if (walk(*child)) return true;
        }
        return false;
    };
    return walk(*_root_relation);
}

}  // namespace kestro_plm_core::model_object
