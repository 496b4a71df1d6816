/*
 * Merges the mapping layers of the application, the CAD, the server and the customer into one
 * template, and derives from it the tables that translate between ERP fields and CAD properties
 * for documents, products and BOM lines. A change of layer takes one path: rebuild works on a new
 * or copied template, commit swaps the results in, and only then does the setter keep the new
 * layer, so an exception during the rebuild leaves the previous mapping in force. The same object
 * answers for the application's identity, settings stores and work space folders, with defaults
 * while no application is set. Folder paths are derived on first use and kept until setApplication
 * forgets them. The renaming rule and the list of needed CAD properties read the committed tables.
 */
#include "kestro_plm_core/cad/configuration.h"

#include <QSettings>
#include <QString>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "kestro_plm_core/cad/workspace.h"
#include "vuvidevur/core/refs.h"

namespace kestro_plm_core::cad {

namespace Kind = vuvidevur::core::Kind;

// The result of one rebuild before it takes effect. The five parts belong together: tables from
// one template with translations from another would disagree, so they travel as one value. The
// tables are const because they are replaced after this, not edited; updade_smart_variable copies
// them first for that reason.
struct Configuration::Built {
    std::shared_ptr<ConfigurationTemplate> tpl;
    std::shared_ptr<const Document> document;
    std::shared_ptr<const Product> product;
    std::shared_ptr<const Relation> relation;
    ServerTranslations translations;
};

namespace {

// Replaces the first "%s" only, and returns a pattern without one unchanged. With the pattern
// "%s.x" and the value "abc" the result is "abc.x"; a "%s" inside the value is not expanded again.
std::string fill(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// The reference returned points into the table. Every getter below hands it on, so a caller must
// copy the value before calling anything that replaces the tables, such as a layer setter or
// updade_smart_variable. An unknown key throws, with `shown` as the whole message.
template <class Table, class Key>
const auto& lookup(const Table& table, const Key& key, const std::string& shown) {
    auto found = table.find(key);
    if (found == table.end()) throw std::out_of_range(shown);
    return found->second;
}

// An ERP field name can be absent, and the tables can be asked for that too; the message then
// reads None, as there is no text to quote.
std::string keyText(const ErpFieldName& name) {
    return name ? common::pycompat::repr(*name) : std::string("None");
}

// Makes the folder with its parents; a failure of the operating system is ignored.
void makeFolderQuietly(const std::string& path) {
    try {
        // Only filesystem_error is swallowed here; another exception still reaches the caller.
        // setPwsPath therefore records its path even when the folder could not be made.
        kestrova::filesystem::makePrivateFolders(path);
    } catch (const std::filesystem::filesystem_error&) {
    }
}

// The rebuild of the lookup tables: the template's document, product and BOM-line entries,
// in that order, with the translation links of the ERP-kept mapping laid on the products.
void layLookupTables(Document& document, Product& product, Relation& relation, const ConfigurationTemplate& tpl,
                     const ServerTranslations* translations) {
    layEntries(document, tpl, Kind::DOCUMENT, tpl.document_attributes());
    // Only the products hand over tables for cut entries and their order; savePropertyNeeds has to
    // collect those names separately for the same reason.
    layEntries(product, tpl, Kind::PRODUCT, tpl.product_attributes(), &product.CAD_ODOO_CUTTED,
               &product.ODOO_CAD_CUTTED, &product.cutCadOrder);
    // Null comes from updade_smart_variable when no translations are stored; rebuild passes its
    // own, even if they are empty.
    if (translations) layTranslations(product, *translations);
    layEntries(relation, tpl, Kind::BOM_LINE, tpl.relation_attributes());
}

// The product dictionary of the templates with the company's links laid over it. The links
// take the fields they name and the CAD properties they use; every other entry of the templates
// stays, and a template's entry whose property a link takes for another field goes on feeding its
// own field beside the link's (AttributeEntry::also). Issue 88 asked for it: with the links in
// place of the whole dictionary, the first link a company saved (a barcode from the Stock Number)
// left every part without the code and the name the CAD's template gave it, and every save failed.
// A link takes the property by whichever of its names it gives (cadLayer's mappingName): an
// entry reading the Stock Number by the name Inventor shows feeds its field through the link of
// the prefixed name, so that the property is read once and written back once (issue 88 again).
AttributeDict withCompanyLinks(const ConfigurationTemplate& tpl, const AttributeDict& templates,
                               const OrderedMap<std::string, ProductLink>& links, const TemplateLayer& cadLayer) {
    // Gathered before the templates are walked, because a link can claim a field that a template
    // feeds from quite another property.
    std::unordered_set<std::string> linkedFields;
    for (const auto& [cad, link] : links) linkedFields.insert(link.field);
    AttributeDict products;
    std::unordered_map<std::string, std::vector<EntryPtr>> under;  // by the link's CAD property
    for (const auto& [cad, entry] : templates) {
        if (!entry) continue;
        const ErpFieldName field = tpl.erp_prop_name(Kind::PRODUCT, *entry);
        // With a template entry A for the field code and a link from B to code, the entry for A
        // goes although no link names A; otherwise two properties would feed one field.
        if (field && linkedFields.count(*field)) continue;  // the company's mapping says where it comes from
        // Only an entry that names a field and is not cut can go on beside a link. One that does
        // not qualify is dropped when a link has exactly its property name, but stays as it is
        // when only its mapped name matches.
        const bool feeds = field && !field->empty() && !entry->is_cutted;
        if (links.contains(cad)) {
            if (feeds) under[cad].push_back(entry);
            continue;
        }
        // Say the templates let X feed field a, mappingName(X) gives P.X, and a link takes P.X for
        // field b. The entry for X is moved under P.X, so X no longer stands alone and the one
        // entry for P.X serves both b and a.
        const std::string linkName = cadLayer.mappingName(cad);
        if (feeds && linkName != cad && links.contains(linkName)) {
            under[linkName].push_back(entry);
            continue;
        }
        // A name used by a link never gets this far, so the loop over the links below does not
        // overwrite a template's entry.
        products.set(cad, entry);
    }
    for (const auto& [cad, link] : links) {
        AttributeEntry entry;
        entry.odoo = link.field;
        entry.value_type = link.value_type;
        entry.odoo_call = link.to_erp;
        entry.cad_call = link.to_cad;
        entry.odoo_read_only = link.read_only;
        // Each link is visited once, so its list can be moved out. The entries in `also` keep the
        // order they had in the templates.
        if (auto kept = under.find(cad); kept != under.end()) entry.also = std::move(kept->second);
        products.set(cad, makeEntry(std::move(entry)));
    }
    return products;
}

// A falsy ERP value: none, false, zero, empty text.
bool emptyCode(const common::Value* value) {
    // A null pointer stands for a key that is not there, so renameRule needs a single test for a
    // missing code and an empty one.
    return value == nullptr || !common::pycompat::truthy(*value);
}

}  // namespace

// Tables and layers start as default objects, so none of these pointers is null before the first
// setter runs. The template is left unset: the first rebuild or the first call of _configT makes
// it.
Configuration::Configuration()
    : document_(std::make_shared<Document>()),
      product_(std::make_shared<Product>()),
      relation_(std::make_shared<Relation>()),
      applicationLayer_(std::make_shared<MonkeyObject>()),
      cadLayer_(std::make_shared<MonkeyObject>()),
      customLayer_(std::make_shared<EmptyCustomerLayer>()),
      serverMapping_(EMPTY_SERVER_MAPPING()) {}

Configuration::~Configuration() = default;

Configuration& GLOBAL_CONFIGURATION() {
    // The language guards this initialisation against simultaneous first calls. As the object is
    // not destroyed at exit, destructors of other statics can still reach it.
    static Configuration* configuration = new Configuration();  // lives as long as the process
    return *configuration;
}

// ---- template and layers ----------------------------------------------------------------

std::shared_ptr<ConfigurationTemplate> Configuration::_configT() const {
    // Makes the template on first need, without merging the layers held here; that is the work of
    // rebuild, which copies this template when it is not asked to reset.
    if (!_template) _template = ConfigurationTemplate::create(this);
    return _template;
}

// Takes the layers, the mapping and the CAD's name as arguments, so that a setter can try a new
// one while the members still hold the old. The order matters: application, CAD, the company's
// links, then customer, each laid over what came before.
Configuration::Built Configuration::rebuild(bool reset, const std::shared_ptr<TemplateLayer>& applicationLayer,
                                            const std::shared_ptr<TemplateLayer>& cadLayer,
                                            const std::shared_ptr<const ServerMapping>& mapping,
                                            const std::shared_ptr<CustomerLayer>& customLayer,
                                            const std::string& activeCad) const {
    // Laid on a copy and put in place by commit() once whole (asked for by issue 4): a layer
    // that failed half-way left a half-merged mapping that saves then wrote by.
    Built built;
    // Before the first build there is nothing to copy, so a missing template has the same effect
    // as a reset.
    if (reset || !_template) {
        built.tpl = ConfigurationTemplate::create(this);
    } else {
        built.tpl = std::make_shared<ConfigurationTemplate>(*_template);
    }
    ConfigurationTemplate& work = *built.tpl;
    work.update(applicationLayer, true);
    work.update(cadLayer, false);
    // The links count only for the CAD named here. setCadExtention passes the new name before
    // storing it, so the links chosen are those of the CAD being switched to.
    if (mapping && mapping->has_mapping(activeCad)) {
        ProductLayer layer = mapping->product_layer(activeCad);
        static const MonkeyObject noCadLayer;
        // withCompanyLinks has to ask some layer for mappingName, so a default one answers when
        // there is no CAD layer.
        const TemplateLayer& namesFrom = cadLayer ? *cadLayer : static_cast<const TemplateLayer&>(noCadLayer);
        work.product_attributes() = withCompanyLinks(work, work.product_attributes(), layer.attributes, namesFrom);
        built.translations = std::move(layer.translations);
    }
    // Laid last, so the customer layer meets a product dictionary that already holds the company's
    // links.
    work.update(customLayer, false);

    // Filled through non-const pointers and handed to Built as const. They start new, so no entry
    // of the previous mapping lingers in them.
    auto document = std::make_shared<Document>();
    auto product = std::make_shared<Product>();
    auto relation = std::make_shared<Relation>();
    layLookupTables(*document, *product, *relation, work, &built.translations);
    built.document = std::move(document);
    built.product = std::move(product);
    built.relation = std::move(relation);
    return built;
}

// Reads no layer and lays no entry: all work that depends on them is finished by now, and the
// parts are only moved. Whoever still holds an old table by shared_ptr keeps it intact.
void Configuration::commit(Built&& built) {
    _template = std::move(built.tpl);
    document_ = std::move(built.document);
    product_ = std::move(built.product);
    relation_ = std::move(built.relation);
    serverTranslations_ = std::move(built.translations);
}

// Lays the layers already held once more, for when their content has changed; with `reset` it
// starts from a newly created template.
void Configuration::update_all_settings(bool reset) {
    commit(rebuild(reset, applicationLayer_, cadLayer_, serverMapping_, customLayer_, activeCadName));
}

// The three kinds are laid into new tables and put in place together once all are laid: an
// entry that fails half-way leaves every kind as it was, rather than documents mapped by the
// new layers and products or BOM lines by the old ones, a mix under which a save would write
// fields no mapping ever described.
void Configuration::updade_smart_variable(bool clean) {
    auto tpl = _configT();
    // Without `clean` the new tables start as copies, so entries the template no longer has
    // remain; with it they hold only what the template gives now. The layers are not merged again
    // in either case.
    auto document = clean ? std::make_shared<Document>() : std::make_shared<Document>(*document_);
    auto product = clean ? std::make_shared<Product>() : std::make_shared<Product>(*product_);
    auto relation = clean ? std::make_shared<Relation>() : std::make_shared<Relation>(*relation_);
    layLookupTables(*document, *product, *relation, *tpl, serverTranslations_ ? &*serverTranslations_ : nullptr);
    document_ = std::move(document);
    product_ = std::move(product);
    relation_ = std::move(relation);
}

void Configuration::releaseApplication(const ApplicationInfo* application) {
    // Only the application now set can be withdrawn, so a late call for one already replaced
    // changes nothing. The pointer is not owned, and the accessors below call through it, so an
    // application must be released before it is destroyed. Its mapping and the kept folder paths
    // stay.
    if (application_ == application) application_ = nullptr;
}

void Configuration::setApplication(ApplicationInfo* application) {
    // Set first, so that whatever asks this object about the application while the layer is built
    // gets the new one.
    application_ = application;
    std::shared_ptr<ConfigurationTemplate> layer =
        application ? application->configuration_class() : std::make_shared<ConfigurationTemplate>();
    layer->build(this);
    // The reset starts from a new template, so nothing merged for the previous application is
    // carried over.
    commit(rebuild(true, layer, cadLayer_, serverMapping_, customLayer_, activeCadName));
    applicationLayer_ = layer;
    // The default folders depend on the application's name and author, so they are derived anew on
    // next use. A base path set by a caller is forgotten too and must be set again; the session is
    // kept.
    _user_data_dir.reset();
    _pws_base_path.reset();
    _current_pws_path.reset();
}

void Configuration::setCadExtention(std::shared_ptr<TemplateLayer> application_object,
                                    const std::string& integration_name) {
    if (!application_object) application_object = std::make_shared<MonkeyObject>();
    // An empty name keeps the active CAD and replaces only its layer.
    std::string active = integration_name.empty() ? activeCadName : integration_name;
    // The customer layer of another CAD does not follow the switch (asked for by issue 4: one
    // CAD's customer mapping and hooks went on applying to the next CAD's saves).
    const bool dropCustomer = !customIntegration_.empty() && customIntegration_ != active;
    // A customer layer set for "a" is left out when "b" becomes active, while one set with an
    // empty integration name stays through every switch. The member itself changes only after the
    // commit.
    std::shared_ptr<CustomerLayer> customer =
        dropCustomer ? std::make_shared<EmptyCustomerLayer>() : customLayer_;
    commit(rebuild(false, applicationLayer_, application_object, serverMapping_, customer, active));
    cadLayer_ = std::move(application_object);
    activeCadName = active;
    if (dropCustomer) {
        customLayer_ = std::move(customer);
        customIntegration_.clear();
    }
}

void Configuration::setServerMapping(std::shared_ptr<const ServerMapping> server_mapping) {
    // Null means no mapping; the shared empty one takes its place, so the member keeps pointing at
    // an object.
    if (!server_mapping) server_mapping = EMPTY_SERVER_MAPPING();
    commit(rebuild(false, applicationLayer_, cadLayer_, server_mapping, customLayer_, activeCadName));
    serverMapping_ = std::move(server_mapping);
}

void Configuration::setCustom(std::shared_ptr<CustomerLayer> application_object, const std::string& integration) {
    if (!application_object) application_object = std::make_shared<EmptyCustomerLayer>();
    commit(rebuild(false, applicationLayer_, cadLayer_, serverMapping_, application_object, activeCadName));
    customLayer_ = std::move(application_object);
    // Not compared with the active CAD here; the name counts at the next setCadExtention, which
    // decides by it whether the layer stays.
    customIntegration_ = integration;
}

// ---- identity, folders, settings stores -------------------------------------------------

std::string Configuration::applicationName() const {
    return application_ ? application_->applicationName() : CORE_APPLICATION_NAME;
}

std::string Configuration::author() const { return application_ ? application_->author() : VENDOR; }

std::string Configuration::user_data_dir() const {
    // Derived once from name and author. releaseApplication does not clear it, so the folder stays
    // the same until the next setApplication.
    if (!_user_data_dir) _user_data_dir = kestrova::filesystem::getUserDataDir(applicationName(), author());
    return *_user_data_dir;
}

// An INI file in the user data folder, unlike qsettings, which uses the platform's native store.
// Each call makes a new object that the caller owns.
std::unique_ptr<QSettings> Configuration::settings() const {
    std::filesystem::path path(user_data_dir());
    path /= fill(SETTINGS_FILE, applicationName());
    return std::make_unique<QSettings>(QString::fromStdString(path.string()), QSettings::IniFormat);
}

std::unique_ptr<QSettings> Configuration::qsettings(const std::string& part) const {
    std::string name = applicationName();
    // Gives a part its own store: the application "App" with the part "ui" uses "App-ui", and an
    // empty part uses "App".
    if (!part.empty()) name += "-" + part;
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromStdString(author()), QString::fromStdString(name));
}

std::string Configuration::ported_suffix() const {
    std::string name = applicationName();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which plain char can hold for non-ASCII bytes. "MyApp" ends up as ".myapp_ported".
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "." + name + "_ported";
}

// There is no default, unlike for the name and the author: no application, no ERP and an empty ERP
// name all throw.
std::string Configuration::erp_name() const {
    std::optional<std::string> erp = application_ ? application_->erp() : std::nullopt;
    if (erp && !erp->empty()) return *erp;
    throw std::invalid_argument("The application " + applicationName() +
                                " names no ERP (its class attribute erp)");
}

std::optional<std::vector<std::string>> Configuration::cad_integrations() const {
    return application_ ? application_->cad_integrations() : std::nullopt;
}

std::any Configuration::save_dialog_class() const {
    return application_ ? application_->save_dialog_class() : std::any();
}

std::map<std::string, std::any> Configuration::own_cad_adapters() const {
    if (!application_) return {};
    // An application that gives no adapters looks the same to the caller as no application: an
    // empty map.
    return application_->own_cad_adapters().value_or(std::map<std::string, std::any>());
}

std::vector<std::string> Configuration::no_process_integrations() const {
    return application_ ? application_->no_process_integrations() : std::vector<std::string>();
}

std::string Configuration::logo_image() const { return application_ ? application_->_logo_image() : ""; }

std::string Configuration::banner_image() const { return application_ ? application_->_banner_image() : ""; }

const IntegrationTable& Configuration::supported_integrations() const {
    // The method returns a reference, so the empty table has to outlive the call.
    static const IntegrationTable none;
    return application_ ? application_->supported_integrations() : none;
}

const IntegrationTable& ApplicationInfo::_supported_integrations() const {
    static const IntegrationTable none;
    return none;
}

std::shared_ptr<ConfigurationTemplate> ApplicationInfo::configuration_class() const {
    // A new template on each call; setApplication builds the one it receives and keeps it as the
    // application layer.
    return std::make_shared<ConfigurationTemplate>();
}

// ---- lookups ----------------------------------------------------------------------------

const std::optional<ValueType>& Configuration::getProductPropValTypeFromOdoo(const std::string& name) const {
    // The key is a CAD property name, as CAD_VALUE_TYPE is keyed by those. A known property can
    // still have no type, which is returned as an empty optional; only an unknown one throws.
    return lookup(product_->CAD_VALUE_TYPE, name, common::pycompat::repr(name));
}
const std::optional<ValueType>& Configuration::getDocumentPropValTypeFromOdoo(const std::string& name) const {
    return lookup(document_->CAD_VALUE_TYPE, name, common::pycompat::repr(name));
}
const std::optional<ValueType>& Configuration::getRelationPropValTypeFromOdoo(const std::string& name) const {
    return lookup(relation_->CAD_VALUE_TYPE, name, common::pycompat::repr(name));
}
const std::string& Configuration::getProductCadPropNameFromOdoo(const ErpFieldName& name) const {
    return lookup(product_->ODOO_CAD, name, keyText(name));
}
const std::string& Configuration::getDocumentCadPropNameFromOdoo(const ErpFieldName& name) const {
    return lookup(document_->ODOO_CAD, name, keyText(name));
}
const std::string& Configuration::getRelationCadPropNameFromOdoo(const ErpFieldName& name) const {
    return lookup(relation_->ODOO_CAD, name, keyText(name));
}
const ErpFieldName& Configuration::getProductOdooPropNameFromCad(const std::string& name) const {
    // A CAD property can be known and yet have no ERP field, so callers must test the result
    // before using it.
    return lookup(product_->CAD_ODOO, name, common::pycompat::repr(name));
}
const ErpFieldName& Configuration::getDocumentOdooPropNameFromCad(const std::string& name) const {
    return lookup(document_->CAD_ODOO, name, common::pycompat::repr(name));
}
const ErpFieldName& Configuration::getRelationOdooPropNameFromCad(const std::string& name) const {
    return lookup(relation_->CAD_ODOO, name, common::pycompat::repr(name));
}

// ---- work space -------------------------------------------------------------------------

std::string Configuration::defaultPwsBase() {
    return (std::filesystem::path(user_data_dir()) / "pws").string();
}

std::string Configuration::current_pws_path() {
    // Both branches of setPwsBasePath end in setPwsPath, which sets the current path, so it can be
    // dereferenced afterwards.
    if (!_current_pws_path) setPwsBasePath(defaultPwsBase());
    return *_current_pws_path;
}

void Configuration::setPwsPath(const std::string& path) {
    makeFolderQuietly(path);
    // The base path is left alone, so a path set directly lasts only until setPwsBasePath or
    // setPwsForSession works it out again.
    _current_pws_path = path;
}

void Configuration::setPwsBasePath(const std::string& path) {
    _pws_base_path = path;
    // A new base keeps the session: its database and login are applied beneath the new folder.
    if (pwsSession_) {
        setPwsPath(sessionPwsPath(path, pwsSession_->first, pwsSession_->second));
    } else {
        setPwsPath(path);
    }
}

std::string Configuration::pwsBasePath() {
    // An empty base counts as none. The fallback goes through setPwsBasePath and so also sets the
    // current work space path, not just the base.
    if (_pws_base_path && !_pws_base_path->empty()) return *_pws_base_path;
    setPwsBasePath(defaultPwsBase());
    return *_pws_base_path;
}

std::string Configuration::backupBasePath() { return backupBaseOf(pwsBasePath()); }

std::string Configuration::newBackupPath() {
    std::string database = pwsSession_ ? pwsSession_->first : std::string();
    std::string login = pwsSession_ ? pwsSession_->second : std::string();
    std::string stamp = backupStamp();
    // Backups are laid out by database and login with the same function as the work space; without
    // a session both are empty.
    std::filesystem::path path(sessionPwsPath(backupBasePath(), database, login));
    path /= stamp;
    // Not made quietly, unlike the work space: a failure reaches the caller, who would otherwise
    // get a path with no folder behind it.
    kestrova::filesystem::makePrivateFolders(path);
    return path.string();
}

std::string Configuration::setPwsForSession(const std::optional<std::string>& database,
                                            const std::optional<std::string>& login) {
    // Missing names become empty text, and even two empty ones count as a session from here on.
    // Stored before pwsBasePath is called, so that a base first set there already takes the
    // session into account.
    pwsSession_ = std::make_pair(database.value_or(""), login.value_or(""));
    setPwsPath(sessionPwsPath(pwsBasePath(), pwsSession_->first, pwsSession_->second));
    return current_pws_path();
}

// ---- document renaming rule -------------------------------------------------------------

common::Value Configuration::renameRule(RenameSubject& node) const {
    auto [documentValues, productValues] = node.getOdooProps();
    // Without document values there is no name, even if the component has a code.
    if (!common::pycompat::truthy(documentValues)) {
        throw std::runtime_error("Unable to automatically assign file name from document");
    }
    auto tpl = _configT();
    const std::string productField = tpl->odoo_product_code();
    const std::string documentField = tpl->odoo_document_code();
    auto member = [](const common::Value& values, const std::string& key) -> const common::Value* {
        if (!values.is_object()) return nullptr;
        auto found = values.find(key);
        return found == values.end() ? nullptr : &*found;
    };
    const common::Value* code = member(productValues, productField);
    // The component's code comes first. If it is "" and the document's is "D-1", the name is made
    // from "D-1"; a code of zero is passed over in the same way.
    if (emptyCode(code)) code = member(documentValues, documentField);
    if (emptyCode(code)) {
        // For the message only: gives the CAD property behind a field, or the field itself when
        // nothing maps to it. The getters would throw out_of_range here and hide the real message.
        auto nameOf = [](const auto& table, const std::string& field) {
            auto found = table.find(ErpFieldName(field));
            return found == table.end() ? field : found->second;
        };
        throw std::runtime_error(
            "Unable to automatically assign a file name: no value for the component property " +
            common::pycompat::repr(nameOf(product_->ODOO_CAD, productField)) +
            ", nor for the document property " +
            common::pycompat::repr(nameOf(document_->ODOO_CAD, documentField)));
    }
    return node.getNextDocumentName(*code);
}

// Null means that every property must be read. It is returned whenever something besides the
// mapping could look at a property.
std::shared_ptr<const std::unordered_set<std::string>> Configuration::savePropertyNeeds() const {
    // The cast also succeeds for a class derived from EmptyCustomerLayer, so a layer with hooks
    // that read properties must not derive from it.
    if (customLayer_ && !dynamic_cast<const EmptyCustomerLayer*>(customLayer_.get())) return nullptr;
    if (serverMapping_)
        for (const char* event : EVENTS)
            if (serverMapping_->eventFunction(event)) return nullptr;
    auto needs = std::make_shared<std::unordered_set<std::string>>();
    const auto addKeys = [&needs](const auto& table) {
        for (const auto& entry : table) needs->insert(entry.first);
    };
    const auto addTables = [&](const LookupTables* tables) {
        if (!tables) return;
        addKeys(tables->CAD_ODOO);
        addKeys(tables->CAD_TRANSLATION);
        addKeys(tables->CAD_VALUE_TYPE);
        for (const auto& name : tables->cadOrder) needs->insert(name);
        // Translated texts sit in properties of their own. For A with en in A_en and de in A_de,
        // the keys above add A and this loop adds A_en and A_de.
        for (const auto& [name, translations] : tables->CAD_TRANSLATION)
            for (const auto& [language, translated] : translations) needs->insert(translated);
    };
    addTables(document_.get());
    addTables(relation_.get());
    addTables(product_.get());
    // Names found only in the product's extra tables; left out here, they could go unread by the
    // CAD.
    if (product_) {
        addKeys(product_->CAD_ODOO_CUTTED);
        addKeys(product_->CAD_LANGUAGE);
        for (const auto& name : product_->cutCadOrder) needs->insert(name);
        for (const auto& name : product_->languageOrder) needs->insert(name);
    }
    // An empty set is not the same as null: it says that the mapping needs no property at all.
    return needs;
}

}  // namespace kestro_plm_core::cad
