/*
 * Fills the lookup tables declared beside the constants, once at start-up; they are const and only
 * read afterwards. The property-set tables meet in the set's enum name: one gives its format
 * identifier, its inverse leads back, and a third lists the property ids under the same name.
 * Object types run from the listing through an array of plain rows into a map by value. A table
 * derived from another must stay below its source, since objects of one source file are
 * initialised from top to bottom; initialisers of globals in other source files cannot count on
 * any of these being filled yet.
 */
#include "kestro_cad_inventor/tessarix/constant.h"

namespace kestro_cad_inventor::constant {

// Holds the document types that have a named constant, in the order of their names rather than
// their values. The nesting document, 12298, is only in the map below.
const std::vector<int> enumdocumenttypes = {kAssemblyDocumentObject, kDesignElementDocumentObject, kDrawingDocumentObject,
                                            kForeignModelDocumentObject, kNoDocument, kPartDocumentObject,
                                            kPresentationDocumentObject, kSATFileDocumentObject, kUnknownDocumentObject};

// The keys are written as numbers because 12298 has no constant to name it. The other nine must
// agree with the header's constants, for example 12290, kPartDocumentObject, with "PartDocument".
const std::map<int, std::string> entity_type_document = {
    {12291, "AssemblyDocument"}, {12294, "DesignElementDocument"}, {12292, "DrawingDocument"},
    {12295, "ForeignModelDocument"}, {12298, "NestingDocument"}, {12297, "NoDocument"},
    {12290, "PartDocument"}, {12293, "PresentationDocument"}, {12296, "SATFileDocument"},
    {12289, "UnknownDocument"}};

const std::vector<std::string> enumRibbons = {docNONE, docPART, docASSEMBLY, docDRAWING,
                                              docPRESENTATION, docIFEATURES, docUNKNOWN};

// Each name in enumRibbons has its row here, so a ribbon added to one has to be added to both. The
// keys are compared as text, case included, and walking the map gives them sorted, not in the
// order of enumRibbons. Only the assembly's list contains 0.
const std::map<std::string, std::vector<int>> dictRibbons = {
    {docNONE, {4}},         {docPART, {1, 2, 3, 4}},  {docASSEMBLY, {0, 1, 2, 3, 4}}, {docDRAWING, {1, 2, 3, 4}},
    {docPRESENTATION, {3, 4}}, {docIFEATURES, {3, 4}}, {docUNKNOWN, {3, 4}}};

// Eight of the values are single bits and can be combined. kEditMaskCmdType is 57, that is 1 + 8 +
// 16 + 32, so it shares bits with the shape edit, file property edit, update with references and
// non-shape edit types; comparing for equality and testing bits give different answers.
const std::vector<int> CommandTypesEnum = {kEditMaskCmdType,     kFileOperationsCmdType, kFilePropertyEditCmdType,
                                           kNonShapeEditCmdType, kQueryOnlyCmdType,      kReferencesChangeCmdType,
                                           kSchemaChangeCmdType, kShapeEditCmdType,      kUpdateWithReferencesCmdType};
const std::vector<int> ButtonDisplayEnum = {kAlwaysDisplayText, kDisplayTextInLearningMode, kNoTextWithIcon};
const std::vector<int> InterfaceStyleEnum = {kClassicInterface, kRibbonInterface};
const std::vector<int> ControlDefinitionTypeEnum = {kButtonDefinition, kComboBoxDefinition, kMacroControlDefinition};

// A vector and not a map, because the order of the rows is the read order; a map would sort the
// design tracking set to the front. The last identifier is the same text as USER_DEFINED_FMTID and
// the two must stay equal.
const std::vector<std::pair<std::string, std::string>> PROP_SETS = {
    {PropertiesForSummaryInformationEnum, "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"},
    {PropertiesForDocSummaryInformationEnum, "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}"},
    {PropertiesForDesignTrackingPropertiesEnum, "{32853F0F-3444-11D1-9E93-0060B03C1CA6}"},
    {PropertiesForUserDefinedPropertiesEnum, "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"}};

// Walks the rows and compares the whole name, case included. It takes enum names only: "User
// Defined Properties" gives none here, as that spelling is a key of propertySetMatch.
std::optional<std::string> propSetFmtid(const std::string& setName) {
    for (const auto& [name, fmtid] : PROP_SETS) {
        if (name == setName) return fmtid;
    }
    return std::nullopt;
}

// Built by a lambda called on the spot, so that the map can be const and still be filled by a
// loop. PROP_SETS has to be defined above it, or the loop would walk a vector not yet constructed.
const std::map<std::string, std::string> PROP_SETS_INV = [] {
    std::map<std::string, std::string> inverse;
    // The four identifiers differ, so no name is lost; were one repeated, the later row's name
    // would replace the earlier. A lookup needs the same spelling, with braces and capital
    // letters.
    for (const auto& [name, fmtid] : PROP_SETS) inverse[fmtid] = name;
    return inverse;
}();

const std::map<std::string, std::string> propertySetMatch = {{"User Defined Properties", USER_DEFINED_FMTID}};

// A property id means something only together with its set: 5 is the keywords in the summary set
// but the part number in the design tracking set, and 4 is the author in one and the creation date
// in the other. Within a set no id occurs twice. The user-defined set has just a placeholder
// member with id 0, so its real properties cannot be looked up here.
const std::map<std::string, std::vector<std::pair<std::string, int>>> PROPERTY_SET_VALS = {
    {PropertiesForSummaryInformationEnum,
     {{"kAuthorSummaryInformation", 4}, {"kCommentsSummaryInformation", 6}, {"kCreationTimeSummaryInformation", 12},
      {"kKeywordsSummaryInformation", 5}, {"kLastSavedBySummaryInformation", 8}, {"kRevisionSummaryInformation", 9},
      {"kSubjectSummaryInformation", 3}, {"kThumbnailSummaryInformation", 17}, {"kTitleSummaryInformation", 2}}},
    {PropertiesForDocSummaryInformationEnum,
     {{"kCategoryDocSummaryInformation", 2}, {"kCompanyDocSummaryInformation", 15}, {"kManagerDocSummaryInformation", 14}}},
    {PropertiesForDesignTrackingPropertiesEnum,
     {{"kAppearanceDesignTrackingProperties", 72},
      {"kAuthorityDesignTrackingProperties", 43},
      {"kCatalogWebLinkDesignTrackingProperties", 23},
      {"kCategoriesDesignTrackingProperties", 56},
      {"kCheckedByDesignTrackingProperties", 10},
      {"kCostCenterDesignTrackingProperties", 9},
      {"kCostDesignTrackingProperties", 36},
      {"kCreationDateDesignTrackingProperties", 4},
      {"kDateCheckedDesignTrackingProperties", 11},
      {"kDateEngrApprovedDesignTrackingProperties", 13},
      {"kDateMfgApprovedDesignTrackingProperties", 35},
      {"kDensityDesignTrackingProperties", 61},
      {"kDescriptionDesignTrackingProperties", 29},
      {"kDesignerDesignTrackingProperties", 41},
      {"kDesignStatusDesignTrackingProperties", 40},
      {"kDocSubTypeDesignTrackingProperties", 31},
      {"kDocSubTypeNameDesignTrackingProperties", 32},
      {"kDrawingDeferUpdateDesignTrackingProperties", 51},
      {"kEngineerDesignTrackingProperties", 42},
      {"kEngrApprovedByDesignTrackingProperties", 12},
      {"kExternalPropRevIdDesignTrackingProperties", 46},
      {"kFlatPatternDeferUpdateDesignTrackingProperties", 73},
      {"kFlatPatternExtentsAreaDesignTrackingProperties", 65},
      {"kFlatPatternExtentsLengthDesignTrackingProperties", 64},
      {"kFlatPatternExtentsWidthDesignTrackingProperties", 63},
      {"kLanguageDesignTrackingProperties", 50},
      {"kLastUpdatedWithDesignTrackingProperties", 67},
      {"kManufacturerDesignTrackingProperties", 48},
      {"kMassDesignTrackingProperties", 58},
      {"kMaterialDesignTrackingProperties", 20},
      {"kMaterialIdentifierDesignTrackingProperties", 71},
      {"kMfgApprovedByDesignTrackingProperties", 34},
      {"kParameterizedTemplateDesignTrackingProperties", 44},
      {"kPartIconDesignTrackingProperties", 28},
      {"kPartNumberDesignTrackingProperties", 5},
      {"kPartPropRevIdDesignTrackingProperties", 21},
      {"kProjectDesignTrackingProperties", 7},
      {"kProxyRefreshDateDesignTrackingProperties", 33},
      {"kSheetMetalRuleDesignTrackingProperties", 66},
      {"kStandardDesignTrackingProperties", 37},
      {"kStandardRevisionDesignTrackingProperties", 47},
      {"kStandardsOrganizationDesignTrackingProperties", 49},
      {"kStockNumberDesignTrackingProperties", 55},
      {"kSurfaceAreaDesignTrackingProperties", 59},
      {"kTemplateRowDesignTrackingProperties", 45},
      {"kUserStatusDesignTrackingProperties", 17},
      {"kValidMassPropsDesignTrackingProperties", 62},
      {"kVendorDesignTrackingProperties", 30},
      {"kVolumeDesignTrackingProperties", 60},
      {"kWeldMaterialDesignTrackingProperties", 57}}},
    {PropertiesForUserDefinedPropertiesEnum, {{"kDummyUserDefinedProperties", 0}}}};

// An occurrence can be reported as itself or as a proxy, under two different type values; a check
// for components has to accept both.
const std::vector<int> componentTypes = {kComponentOccurrenceObject, kComponentOccurrenceProxyObject};

// Three values of the listing belong to two members each; as in a table written row after row,
// the later member of such a pair is the one a value names (both stay constants).
// The rows are plain data walked by one loop: written as nearly two thousand calls in one
// function, the table took the compiler longer than any other file of the package.
namespace {
// Holds pointers to string literals instead of strings, which lets the whole array be constexpr
// and need no construction at start-up.
struct EntityTypeRow {
    int value;
    const char* name;
    const char* description;
};
// The header includes the same listing with another meaning of the macro, so a constant and its
// row cannot differ in value; #name turns the constant's identifier into the text. The BOM
// structures are not in that listing and are added by hand, so a new one needs a constant in the
// header and a row here.
constexpr EntityTypeRow kEntityTypeRows[] = {
#define INVENTOR_OBJECT_TYPE(name, value, description) {name, #name, description},
#include "kestro_cad_inventor/tessarix/object_types.def"
#undef INVENTOR_OBJECT_TYPE
    {kDefaultBOMStructure, "kDefaultBOMStructure", "The default structure type."},
    {kNormalBOMStructure, "kNormalBOMStructure", "The normal structure type."},
    {kPhantomBOMStructure, "kPhantomBOMStructure", "The phantom structure type."},
    {kReferenceBOMStructure, "kReferenceBOMStructure", "The reference structure type."},
    {kPurchasedBOMStructure, "kPurchasedBOMStructure", "The purchased structure type."},
    {kInseparableBOMStructure, "kInseparableBOMStructure", "The inseparable structure type."},
    {kVariesBOMStructure, "kVariesBOMStructure", "The structure type varies amongst references."},
};
}  // namespace

static std::map<int, TypeDescription> makeEntityTypes() {
    std::map<int, TypeDescription> table;
    // insert_or_assign lets a later row replace an earlier one of the same value; insert or
    // emplace would keep the first and change which name is reported. The literals are copied into
    // strings here.
    for (const auto& row : kEntityTypeRows) table.insert_or_assign(row.value, TypeDescription{row.name, row.description});
    return table;
}

const std::map<int, TypeDescription> entity_type = makeEntityTypes();

}  // namespace kestro_cad_inventor::constant
