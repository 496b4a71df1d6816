/*
 * Plays a save against an in-memory ERP and a simulated CAD program and records what the save
 * asked for. Opening a fixture loads the described documents into a structure and hands that
 * structure, access to the ERP and a recording view to the save actions. The ERP logs writes under
 * readable product codes and can refuse chosen ones, while the view notes resets and progress as
 * strings and looks up products and BOMs itself. View and actions work on the same ERP, so what a
 * write stores is what the next lookup finds. A fixture must be opened before its nodes, relations
 * or codes are asked for.
 */
#include "save_form_support.h"

#include <algorithm>

#include "common/pycompat.h"
#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "tessarix/com/runtime.h"
#include "tessarix/dispatch.h"
#include "vuvidevur/core/errors.h"

namespace kestro_app_larkspan::testing {

using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;
namespace core = vuvidevur::core;
namespace pyc = common::pycompat;

namespace save_form_support_detail {

// BOMs and lines are kept under plain integers, so a reference is reduced to its number before it
// is looked up.
std::int64_t keyOf(const core::ErpRef& ref) { return ref.key().get<std::int64_t>(); }

// An unknown product, or one without a code, gives "?" instead of an error, so a log entry can be
// written even for a write that names a bad id.
std::string codeOf(BomFake& erp, std::int64_t product) {
    const Value* record = erp.product_record(product);
    if (!record) return "?";
    auto it = record->find("product_code");
    return it == record->end() ? "?" : pyc::str(*it);
}

}  // namespace save_form_support_detail

namespace sfs = save_form_support_detail;

// The entry is logged before it can be refused, so the log also shows the attempt that failed.
// Matching is by prefix: "create_bom" refuses create_bom_line entries too, while "create_bom "
// with the blank refuses only the BOM itself. The overrides call this ahead of storing or passing
// on their values, so a refused create leaves nothing behind.
void BomFake::maybeFail(const std::string& entry) {
    log.push_back(entry);
    // Every string begins with the empty one, so without the emptiness test an unset failOn would
    // refuse each write.
    const auto begins = [&entry](const std::string& prefix) { return !prefix.empty() && entry.rfind(prefix, 0) == 0; };
    if (begins(failOn) || std::any_of(failAlsoOn.begin(), failAlsoOn.end(), begins))
        throw core::ErpServerError("refused: " + entry);
}

core::ErpRef BomFake::create_product(const Value& values) {
    maybeFail("create_product " + pyc::str(values.value("product_code", Value(""))));
    return FakeBackend::create_product(values);
}

void BomFake::write_product(const core::ErpRef& ref, const Value& values) {
    maybeFail("write_product " + sfs::codeOf(*this, sfs::keyOf(ref)) + " " + values.dump());
    FakeBackend::write_product(ref, values);
}

core::ErpRef BomFake::create_bom(const core::ErpRef& product, const Value&) {
    const std::int64_t id = sfs::keyOf(product);
    maybeFail("create_bom " + sfs::codeOf(*this, id));
    // Plays an ERP that accepts the call but returns no usable id: the call is in the log, the
    // reference has key 0 and no BOM is stored.
    if (!bomWithoutIdFor.empty() && sfs::codeOf(*this, id) == bomWithoutIdFor) return ref(core::Kind::BOM, 0);
    const std::int64_t bom = nextId_++;
    boms[bom] = Bom{id, true, {}};
    return ref(core::Kind::BOM, bom);
}

core::ErpRef BomFake::create_bom_line(const core::ErpRef& bom, const Value& values) {
    const std::int64_t bomId = sfs::keyOf(bom);
    const std::int64_t product = sfs::keyOf(core::ErpRef::from_value(values.at("product_id")));
    // The count() test comes before boms[bomId] because the index operator would add an empty BOM
    // under an unknown id, and the existence check below would then pass. An entry reads
    // "create_bom_line TOP > NUT x2", with "-" for a parent that does not exist.
    maybeFail("create_bom_line " + (boms.count(bomId) ? sfs::codeOf(*this, boms[bomId].product) : std::string("-")) +
              " > " + sfs::codeOf(*this, product) + " x" + pyc::str(values.value("product_qty", Value())));
    if (!boms.count(bomId)) throw core::ErpServerError("bom " + std::to_string(bomId) + " does not exist");
    const std::int64_t line = nextId_++;
    lines[line] = Line{bomId, product, values.value("product_qty", Value())};
    // A line lives in two places, its data in lines and its id in the BOM's list. Both must change
    // together, as lineCodes() and the view's lookup go from the list to the data.
    boms[bomId].lines.push_back(line);
    return ref(core::Kind::BOM_LINE, line);
}

void BomFake::delete_bom(const core::ErpRef& bom) {
    maybeFail("delete_bom " + sfs::codeOf(*this, boms[sfs::keyOf(bom)].product));
    // The lines go first, while the BOM still knows their ids.
    for (auto line : boms[sfs::keyOf(bom)].lines) lines.erase(line);
    boms.erase(sfs::keyOf(bom));
}

void BomFake::archive_bom(const core::ErpRef& bom) {
    maybeFail("archive_bom " + sfs::codeOf(*this, boms[sfs::keyOf(bom)].product));
    // An archived BOM keeps its lines and can still be inspected by id, but activeBom() passes
    // over it.
    boms[sfs::keyOf(bom)].active = false;
}

core::ErpRef BomFake::attach_file(const core::ErpRef& owner, const core::Path& path, bool replace) {
    // Only the file name is logged, not the folder, so expected entries do not depend on the
    // temporary directory. Nothing is stored; the log is the one trace of the attachment.
    maybeFail("attach_file " + sfs::codeOf(*this, owner.key().get<std::int64_t>()) + " " + path.filename().string() +
              (replace ? " replace" : " add"));
    return ref(core::Kind::DOCUMENT, 0);
}

void BomFake::write_translations(const core::ErpRef& product, const Value& values) {
    maybeFail("write_translations " + sfs::codeOf(*this, sfs::keyOf(product)) + " " + values.dump());
    FakeBackend::write_translations(product, values);
}

// Returns 0 when no product has the code, which callers test as "none". Of several matches the
// last one is taken.
std::int64_t BomFake::productId(const std::string& code) {
    const auto found = find_products(code, nullptr);
    return found.empty() ? 0 : sfs::keyOf(found.back());
}

// Lays a BOM directly into the maps, past create_bom and create_bom_line, so these steps are
// neither logged nor refused. Products not found by their code are added first. A child listed
// twice gets two lines, which is how a test sets up repeated components.
std::int64_t BomFake::seedBom(const std::string& code, const std::vector<std::pair<std::string, double>>& children) {
    std::int64_t product = productId(code);
    if (!product) product = sfs::keyOf(add_product(code));
    const std::int64_t bom = nextId_++;
    boms[bom] = Bom{product, true, {}};
    for (const auto& [child, qty] : children) {
        std::int64_t childId = productId(child);
        if (!childId) childId = sfs::keyOf(add_product(child));
        const std::int64_t line = nextId_++;
        lines[line] = Line{bom, childId, qty};
        boms[bom].lines.push_back(line);
    }
    return bom;
}

// Returns 0 if the product has no active BOM; if several are active, the first in the map's order
// wins.
std::int64_t BomFake::activeBom(std::int64_t product) const {
    for (const auto& [id, bom] : boms)
        if (bom.product == product && bom.active) return id;
    return 0;
}

std::vector<std::string> BomFake::lineCodes(std::int64_t bom) {
    std::vector<std::string> out;
    for (auto line : boms[bom].lines) out.push_back(sfs::codeOf(*this, lines[line].product));
    return out;
}

// ---- the window stand-in ------------------------------------------------------------------

void RecordingView::beginModelReset() {
    ++openResets;
    events.push_back("begin reset");
}

void RecordingView::endModelReset() {
    // An end without a begin is ignored, so the events stay paired and the counter cannot fall
    // below zero. A count above zero after a save means a reset was left open.
    if (openResets == 0) return;
    --openResets;
    events.push_back("end reset");
}

void RecordingView::progressStart(int maximum, const std::string& message, int step) {
    events.push_back("start " + std::to_string(maximum) + " " + message + " " + std::to_string(step));
}

void RecordingView::progressStep(const std::string& message) { events.push_back("step " + message); }

void RecordingView::fillFromOdoo(const std::vector<RelationModelObject*>& relations) {
    ++lookups;
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    // All relations are cleared before any is filled. In a single loop, a child that comes after
    // its parent would lose the line id the parent's turn had just given it.
    for (RelationModelObject* relation : relations) {
        relation->innerFileNode()->setOdooIds(0, 0, relation->configuration());
        relation->clean_up_level_odoo_bom_ids();
        relation->_odoo_bom_line_ID = 0;
    }
    // Failing after the clearing means a refused lookup leaves zeros, not ids from an earlier
    // lookup.
    if (!failLookup.empty()) throw core::ErpServerError(failLookup);
    for (RelationModelObject* relation : relations) {
        FileModelObject& node = *relation->innerFileNode();
        const Value product = node.getOdooProps(relation->configuration()).second;
        // Properties that are not an object count as an empty code, and the relation then keeps
        // the cleared ids.
        const std::string code = product.is_object() ? pyc::str(product.value(codeField, Value(""))) : "";
        if (code.empty()) continue;
        const std::int64_t id = erp->productId(code);
        if (!id) continue;
        node.setOdooIds(id, id, relation->configuration());
        const std::int64_t bom = erp->activeBom(id);
        relation->_odoo_bom_ID = bom;
        if (!bom) continue;
        std::vector<std::int64_t> free = erp->boms[bom].lines;
        for (const auto& child : relation->children()) {
            const Value childProduct = child->innerFileNode()->getOdooProps(child->configuration()).second;
            const std::int64_t childId = erp->productId(pyc::str(childProduct.value(codeField, Value(""))));
            for (auto it = free.begin(); it != free.end(); ++it) {
                // The test for a nonzero child id keeps a child without a product from matching a
                // line whose product is 0.
                if (erp->lines[*it].product == childId && childId) {
                    child->_odoo_bom_line_ID = *it;
                    free.erase(it);
                    // Erasing invalidates the iterator, so the loop has to end here.
                    break;
                }
            }
        }
    }
}

// ---- the fixture --------------------------------------------------------------------------

void SaveFormTest::SetUp() {
    EngineTest::SetUp();
    // FakeCad answers at once: no pause after attaching to it.
    tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
    // The memory of event functions is shared by the whole process, so each test starts with it
    // emptied.
    eventDigestMemory().forget();
    erp = useFake<BomFake>();
}

void SaveFormTest::TearDown() {
    // The actions were built on references to the structure and the view, so they are released
    // before either of them.
    actions.reset();
    view.reset();
    structure.reset();
    // A mapping laid by setMapping() reaches the ERP through this fixture, so the process-wide
    // configuration must let go of it before the fixture is gone.
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().setServerMapping(nullptr);
    EngineTest::TearDown();
}

void SimCadSaveFormTest::TearDown() {
    // The save objects are released here already, while the simulated program and its runtime
    // still stand. The base TearDown repeats these resets on empty pointers, which does nothing.
    actions.reset();
    view.reset();
    structure.reset();
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().setServerMapping(nullptr);
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().setCadExtention(
        std::make_shared<kestro_plm_core::cad::MonkeyObject>(), "fakecadplm");
    tessarix::cadUtils::clearRegistry();
    // The program was installed into the runtime, so it goes before the scope that put the runtime
    // in place.
    program_.reset();
    scoped_.reset();
    SaveFormTest::TearDown();
}

void SimCadSaveFormTest::openOnCad(const std::string& cad, std::unique_ptr<sim::cad::Model> program,
                                   const Value& fixture, const tessarix::CadPackage& package) {
    runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
    // The simulated runtime is put in place before the program is installed into it and before
    // anything tries to reach the CAD.
    scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
    program_ = std::move(program);
    program_->loadFixture(fixture);
    program_->install(runtime_, /*running=*/true);
    // Clearing first leaves the given package as the only one loaded, so no CAD from an earlier
    // set-up can be picked.
    tessarix::cadUtils::clearRegistry();
    tessarix::cadUtils::load({{cad, package}});
    app = std::make_unique<kestro_plm_core::testing::EngineApp>();
    app->connector = connector;
    app->init();
    auto& global = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
    global.set_user_data_dir(configuration->temp().str());
    global.setCadExtention(kestro_app_larkspan::TEMPLATE_AVAILABLE_EXTENTION().at(cad), cad);
    global.setPwsBasePath(configuration->pws());
    connector->loginFromStorage();
    structure = std::make_unique<Structure>(std::make_shared<kestro_plm_core::cad::CadAdapter>(cad), connector);
    structure->load("all");
    view = std::make_unique<RecordingView>(erp);
    // The provider reads the erp member each time it is called, whereas the view was handed the
    // object when it was built. Replacing erp after opening would therefore split the two.
    auto provider = [this] { return std::static_pointer_cast<vuvidevur::core::ErpBackend>(erp); };
    actions = std::make_unique<SaveFormActions>(*structure, std::make_shared<UploadCalls>(provider), *view);
}

void SaveFormTest::open(const Value& fixture) {
    start(fixture);
    connector->loginFromStorage();
    auto adapter = std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm");
    structure = std::make_unique<Structure>(adapter, connector);
    structure->load("all");
    view = std::make_unique<RecordingView>(erp);
    auto provider = [this] { return std::static_pointer_cast<core::ErpBackend>(erp); };
    actions = std::make_unique<SaveFormActions>(*structure, std::make_shared<UploadCalls>(provider), *view);
}

FileModelObject& SaveFormTest::node(const std::string& relative) {
    FileModelObject** found = structure->_innerObjects.find(path(relative));
    // An unknown path throws with the relative name, so the failing test says which document it
    // missed.
    if (!found) throw std::out_of_range(relative);
    return **found;
}

RelationModelObject& SaveFormTest::relation(const std::string& relative, const std::string& configuration) {
    for (RelationModelObject* r : structure->productRelations()) {
        // With no configuration given, the first relation of the file is returned. For a file used
        // in several configurations, such as bolt.fprt with M6 and M8, name the one wanted.
        if (r->innerFileNode()->fileName() == path(relative) &&
            (configuration.empty() || r->configuration() == configuration))
            return *r;
    }
    throw std::out_of_range(relative);
}

std::string SaveFormTest::code(const std::string& relative, const std::string& configuration) {
    // The field name comes from the active configuration, so the helper follows a mapping that
    // renames it. A product without the field gives an empty code.
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    const Value product = node(relative).getOdooProps(configuration).second;
    return pyc::str(product.value(codeField, Value("")));
}

void SaveFormTest::setMapping(const Value& settings) {
    namespace cad = kestro_plm_core::cad;
    auto facade = std::make_shared<cad::ErpFacade>([this] { return std::static_pointer_cast<core::ErpBackend>(erp); });
    cad::GLOBAL_CONFIGURATION().setServerMapping(
        std::make_shared<cad::ServerMapping>(settings, facade, cad::FunctionTrust::trusted()));
}

// The top assembly holds sub, two bolts and plate, and sub holds plate and nut. This gives a part
// used on two levels and one file standing for two products, the cases where matching by file
// alone would go wrong.
Value uploadFixture() {
    using kestro_plm_core::testing::fixtureDocument;
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array({Value{{"name", "sub:1"}, {"document", "sub.fasm"}, {"configuration", "Default"}},
                                       Value{{"name", "bolt:1"}, {"document", "bolt.fprt"}, {"configuration", "M6"}},
                                       Value{{"name", "bolt:2"}, {"document", "bolt.fprt"}, {"configuration", "M8"}},
                                       Value{{"name", "plate:1"}, {"document", "plate.fprt"}, {"configuration", "Default"}}});
    Value sub = fixtureDocument("sub.fasm", "assembly", "3DA", "SUB", "Sub");
    sub["occurrences"] = Value::array({Value{{"name", "plate:1"}, {"document", "plate.fprt"}, {"configuration", "Default"}},
                                       Value{{"name", "nut:1"}, {"document", "nut.fprt"}, {"configuration", "Default"}}});
    Value bolt = fixtureDocument("bolt.fprt", "part", "3DP", "BOLT", "Bolt");
    // Each configuration carries its own product code, P-BOLT-M6 or P-BOLT-M8, so the single bolt
    // file leads to two products and two lines in the BOM of the top assembly.
    bolt["configurations"] = Value::array(
        {Value{{"name", "M6"},
               {"propertySets",
                {{"Custom", {{"odoo_product_code", "P-BOLT-M6"}, {"odoo_product_revision", 0}, {"odoo_product_name", "Bolt M6"}}}}}},
         Value{{"name", "M8"},
               {"propertySets",
                {{"Custom", {{"odoo_product_code", "P-BOLT-M8"}, {"odoo_product_revision", 0}, {"odoo_product_name", "Bolt M8"}}}}}}});
    bolt["activeConfiguration"] = "M6";
    return Value{{"documents", Value::array({top, sub, bolt, fixtureDocument("plate.fprt", "part", "3DP", "PLATE", "Plate"),
                                             fixtureDocument("nut.fprt", "part", "3DP", "NUT", "Nut")})}};
}

}  // namespace kestro_app_larkspan::testing
