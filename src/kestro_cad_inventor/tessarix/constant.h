#pragma once
// Inventor's automation values the integration passes to Inventor or compares its answers
// with: document types, BOM structures, ribbons and commands, property sets with their format
// identifiers and property ids, object types, printing and data I/O values.
//
// Inventor's object-type enumeration is read from one table, "object_types.def", written by
// scripts/inventor-object-types from the listing of the enumeration: each of its members is a
// constant here and a row of entity_type. A type number the table does not know has no type
// description.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro_cad_inventor::constant {

// ---- document types (a document's DocumentType) -------------------------------------------------
inline constexpr int kUnknownDocumentObject = 12289;
inline constexpr int kPartDocumentObject = 12290;
inline constexpr int kAssemblyDocumentObject = 12291;
inline constexpr int kDrawingDocumentObject = 12292;
inline constexpr int kPresentationDocumentObject = 12293;
inline constexpr int kDesignElementDocumentObject = 12294;
inline constexpr int kForeignModelDocumentObject = 12295;
inline constexpr int kSATFileDocumentObject = 12296;
inline constexpr int kNoDocument = 12297;
extern const std::vector<int> enumdocumenttypes;
// Document type to its interface name ("PartDocument"), ten entries.
extern const std::map<int, std::string> entity_type_document;

// ---- BOM structures -------------------------------------------------------------------------------
inline constexpr int kDefaultBOMStructure = 51969;
inline constexpr int kNormalBOMStructure = 51970;
inline constexpr int kPhantomBOMStructure = 51971;
inline constexpr int kReferenceBOMStructure = 51972;
inline constexpr int kPurchasedBOMStructure = 51973;
inline constexpr int knseparableBOMStructure = 51974;
// Inventor's own name of the member above, the one its row of entity_type gives.
inline constexpr int kInseparableBOMStructure = knseparableBOMStructure;
inline constexpr int kVariesBOMStructure = 51975;

// ---- ribbons and commands ------------------------------------------------------------------------
inline constexpr const char* docNONE = "ZeroDoc";
inline constexpr const char* docPART = "Part";
inline constexpr const char* docASSEMBLY = "Assembly";
inline constexpr const char* docDRAWING = "Drawing";
inline constexpr const char* docPRESENTATION = "Presentation";
inline constexpr const char* docIFEATURES = "iFeatures";
inline constexpr const char* docUNKNOWN = "UnknownDocument";
extern const std::vector<std::string> enumRibbons;
extern const std::map<std::string, std::vector<int>> dictRibbons;

inline constexpr int kEditMaskCmdType = 57;
inline constexpr int kFileOperationsCmdType = 4;
inline constexpr int kFilePropertyEditCmdType = 8;
inline constexpr int kNonShapeEditCmdType = 32;
inline constexpr int kQueryOnlyCmdType = 2;
inline constexpr int kReferencesChangeCmdType = 64;
inline constexpr int kSchemaChangeCmdType = 128;
inline constexpr int kShapeEditCmdType = 1;
inline constexpr int kUpdateWithReferencesCmdType = 16;
extern const std::vector<int> CommandTypesEnum;
inline constexpr int kAlwaysDisplayText = 43010;
inline constexpr int kDisplayTextInLearningMode = 43011;
inline constexpr int kNoTextWithIcon = 43009;
extern const std::vector<int> ButtonDisplayEnum;
inline constexpr int kClassicInterface = 87810;
inline constexpr int kRibbonInterface = 87809;
extern const std::vector<int> InterfaceStyleEnum;
inline constexpr int kButtonDefinition = 42753;
inline constexpr int kComboBoxDefinition = 42754;
inline constexpr int kMacroControlDefinition = 42755;
extern const std::vector<int> ControlDefinitionTypeEnum;
inline constexpr int kExitToTop = 63747;

// ---- property sets ---------------------------------------------------------------------------------
// The property-set enumerations a document's properties are read from, by their enum names.
inline constexpr const char* PropertiesForSummaryInformationEnum = "PropertiesForSummaryInformationEnum";
inline constexpr const char* PropertiesForDocSummaryInformationEnum = "PropertiesForDocSummaryInformationEnum";
inline constexpr const char* PropertiesForDesignTrackingPropertiesEnum = "PropertiesForDesignTrackingPropertiesEnum";
inline constexpr const char* PropertiesForUserDefinedPropertiesEnum = "PropertiesForUserDefinedPropertiesEnum";
// Set enum name to format identifier, in the read order.
extern const std::vector<std::pair<std::string, std::string>> PROP_SETS;
// The format identifier of a set enum name; none when it is not one.
std::optional<std::string> propSetFmtid(const std::string& setName);
// Format identifier to set enum name.
extern const std::map<std::string, std::string> PROP_SETS_INV;
inline constexpr const char* USER_DEFINED_SET_NAME = PropertiesForUserDefinedPropertiesEnum;
inline constexpr const char* USER_DEFINED_FMTID = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
// The user-defined set's format identifier by its name. Spelt right ("propertySetMetch" at
// first): only C++ reads it (issue 86 asked for it).
extern const std::map<std::string, std::string> propertySetMatch;
// For each set enum name, its members (enum name, property id) in table order.
extern const std::map<std::string, std::vector<std::pair<std::string, int>>> PROPERTY_SET_VALS;

// ---- occurrences and object types --------------------------------------------------------------------
// Every member of the object-type enumeration, kComponentOccurrenceObject among them.
#define INVENTOR_OBJECT_TYPE(name, value, description) inline constexpr int name = value;
#include "kestro_cad_inventor/tessarix/object_types.def"
#undef INVENTOR_OBJECT_TYPE
extern const std::vector<int> componentTypes;

struct TypeDescription {
    std::string name;
    std::string description;
};
// Object type value to (type name, description): every row of the object-type enumeration and
// the BOM structures; no document type is among them.
extern const std::map<int, TypeDescription> entity_type;

// ---- printing and data I/O ---------------------------------------------------------------------------
inline constexpr int kPrintCurrentSheet = 14081;
inline constexpr int kPrintAllSheets = 14082;
inline constexpr int kPrintSheetRange = 14083;
inline constexpr int kPrintColorPalette = 13313;
inline constexpr int kPrintGrayScale = 13314;
inline constexpr int kPrintDefaultColorMode = 13315;
inline constexpr int kUnspecifiedIOMechanism = 13057;
inline constexpr int kDataDropIOMechanism = 13058;
inline constexpr int kFileBrowseIOMechanism = 13059;
inline constexpr int kPasteSpecialIOMechanism = 13060;

}  // namespace kestro_cad_inventor::constant
