/*
 * Gives the integration plain ints rather than enum types, so that a value goes into a SolidWorks
 * call, a comparison or a file name without a cast. The compiler therefore cannot tell one group
 * from another: a template type passed where a document type is due still compiles. Some groups
 * are running codes, to be compared for equality, and others are single bits. The two vectors and
 * the map are only declared here; the add-in code walks the vectors to make its menus and
 * toolbars.
 */
#pragma once
// SolidWorks' automation values the integration passes to SolidWorks or compares its answers
// with, grouped by the enumeration they come from.
#include <map>
#include <string>
#include <vector>

namespace kestro_cad_solidworks::constant {

// ---- document types ------------------------------------------------------------------------
inline constexpr int swDocNONE = 0;
inline constexpr int swDocPART = 1;
inline constexpr int swDocASSEMBLY = 2;
inline constexpr int swDocDRAWING = 3;
inline constexpr int swDocSDM = 4;
// _createMenuBar adds one menu for each entry and compares the entry with swDocNONE and
// swDocASSEMBLY to choose the commands, so only values of this group belong in it.
extern const std::vector<int> enumTypeDocs;

// ---- document template types ---------------------------------------------------------------
inline constexpr int swDocTemplateTypeNONE = 1;
// Powers of two, unlike the document types: a part is 2 here and 1 there, while 2 there is an
// assembly.
inline constexpr int swDocTemplateTypePART = 2;
inline constexpr int swDocTemplateTypeASSEMBLY = 4;
inline constexpr int swDocTemplateTypeDRAWING = 8;
inline constexpr int swDocTemplateTypeInContext = 16;
// Each entry becomes part of a toolbar's name and of its strips' file names, such as
// JOINED_BITMAP_16_2.BMP for parts, so a changed value makes _getBitmaps look for other files.
extern const std::vector<int> enumSwDocTemplateType;

// ---- custom property types and add options -------------------------------------------------
inline constexpr int swCustomInfoUnknown = 0;
inline constexpr int swCustomInfoNumber = 3;
inline constexpr int swCustomInfoDouble = 5;
inline constexpr int swCustomInfoYesOrNo = 11;
inline constexpr int swCustomInfoText = 30;
inline constexpr int swCustomInfoDate = 64;
inline constexpr int swCustomPropertyOnlyIfNew = 0;
inline constexpr int swCustomPropertyDeleteAndAdd = 1;
inline constexpr int swCustomPropertyReplaceValue = 2;

// ---- saving ----------------------------------------------------------------------------------
inline constexpr int swSaveAsCurrentVersion = 0;
inline constexpr int swSaveAsSW98plus = 1;
inline constexpr int swSaveAsFormatProE = 2;
inline constexpr int swSaveAsStandardDrawing = 3;
inline constexpr int swSaveAsDetachedDrawing = 4;
// Single bits, joined with |: Silent and Copy give 3. The versions above are running codes, and
// _execSaveAs passes one of each side by side as plain ints, so a swap would compile.
inline constexpr int swSaveAsOptions_Silent = 1;
inline constexpr int swSaveAsOptions_Copy = 2;
inline constexpr int swSaveAsOptions_SaveReferenced = 4;
inline constexpr int swSaveAsOptions_AvoidRebuildOnSave = 8;
inline constexpr int swSaveAsOptions_UpdateInactiveViews = 16;
inline constexpr int swSaveAsOptions_OverrideSaveEmodel = 32;
inline constexpr int swSaveAsOptions_DetachedDrawing = 128;
inline constexpr int swSaveAsOptions_IgnoreBiography = 256;

// ---- toolbar docking -------------------------------------------------------------------------
inline constexpr int swDockNoToolbar = 0;
inline constexpr int swNoDock = 1;
inline constexpr int swDockTop = 2;
inline constexpr int swDockBottom = 3;
inline constexpr int swDockRight = 4;
inline constexpr int swDockLeft = 5;

// ---- rebuild, tree items, macros, replacement, configuration scope ---------------------------
inline constexpr int swRebuildAll = 1;
inline constexpr int swForceRebuildAll = 2;
inline constexpr int swUpdateMates = 4;
inline constexpr int swUpdateDirtyOnly = 16;
inline constexpr int swFeatureManagerItem_Unsupported = 0;
inline constexpr int swFeatureManagerItem_Feature = 1;
inline constexpr int swFeatureManagerItem_Component = 2;
inline constexpr int swCuttedListItemType = 107;
inline constexpr int swRunMacroDefault = 0;
inline constexpr int swRunMacroUnloadAfterRun = 1;
inline constexpr int swReplaceComponentsConfiguration_MatchName = 0;
inline constexpr int swReplaceComponentsConfiguration_ManuallySelect = 1;
inline constexpr int swConfigPropertySuppressFeatures = 0;
// Codes and not bits: swThisConfiguration | swAllConfiguration would be 3, which is
// swSpecifyConfiguration.
inline constexpr int swThisConfiguration = 1;
inline constexpr int swAllConfiguration = 2;
inline constexpr int swSpecifyConfiguration = 3;
inline constexpr int swLinkedToParent = 4;
namespace swDeleteSelectionOptions_e {
inline constexpr int swDelete_Children = 1;
inline constexpr int swDelete_Absorbed = 2;
inline constexpr int swDelete_Advanced = 4;
}  // namespace swDeleteSelectionOptions_e
inline constexpr int swRoutingComponentSearch = 1;
inline constexpr int swExportPdfData = 1;
inline constexpr int swCurrentSheetDisp = 8;

// The error code of a macro run to its name, codes 1 to 28.
const std::map<int, std::string>& swRunMacroError_e();

}  // namespace kestro_cad_solidworks::constant
