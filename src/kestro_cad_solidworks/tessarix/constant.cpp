/*
 * Supplies SolidWorks enumeration values as lists that can be iterated, and turns a macro error
 * code into its name through one shared table. The lists are built during static initialization,
 * while the table waits for its first use.
 */
#include "kestro_cad_solidworks/tessarix/constant.h"

namespace kestro_cad_solidworks::constant {

// A const at namespace scope is private to its source file unless an extern declaration comes
// first. Static initializers in other source files must not read these vectors, which may not be
// built yet.
const std::vector<int> enumTypeDocs = {swDocNONE, swDocPART, swDocASSEMBLY, swDocDRAWING, swDocSDM};
const std::vector<int> enumSwDocTemplateType = {swDocTemplateTypeNONE, swDocTemplateTypePART, swDocTemplateTypeASSEMBLY,
                                                swDocTemplateTypeDRAWING, swDocTemplateTypeInContext};

// The members' names as SolidWorks' enumeration spells them, 27 "swRunMacroError_CantSave"
// included; the error text callMacro raises for 27 is its own, with a comma after the name.
const std::map<int, std::string>& swRunMacroError_e() {
    // Built once, on the first call, even when threads race. Keys run from 1 to 28 without gaps; 0
    // has no entry, so find(0) gives end() and at(0) throws std::out_of_range.
    static const std::map<int, std::string> names = {
        {1, "swRunMacroError_InvalidArg"},        {2, "swRunMacroError_MacrosAreDisabled"},
        {3, "swRunMacroError_NotInDesignMode"},   {4, "swRunMacroError_OnlyCodeModules"},
        {5, "swRunMacroError_OutOfMemory"},       {6, "swRunMacroError_InvalidProcname"},
        {7, "swRunMacroError_InvalidPropertyType"}, {8, "swRunMacroError_SuborfuncExpected"},
        {9, "swRunMacroError_BadParmCount"},      {10, "swRunMacroError_BadVarType"},
        {11, "swRunMacroError_UserInterrupt"},    {12, "swRunMacroError_Exception"},
        {13, "swRunMacroError_Overflow"},         {14, "swRunMacroError_TypeMismatch"},
        {15, "swRunMacroError_ParmNotOptional"},  {16, "swRunMacroError_UnknownLcid"},
        {17, "swRunMacroError_Busy"},             {18, "swRunMacroError_ConnectionTerminated"},
        {19, "swRunMacroError_CallRejected"},     {20, "swRunMacroError_CallFailed"},
        {21, "swRunMacroError_Zombied"},          {22, "swRunMacroError_Invalidindex"},
        {23, "swRunMacroError_NoPermission"},     {24, "swRunMacroError_Reverted"},
        {25, "swRunMacroError_TooManyOpenFiles"}, {26, "swRunMacroError_DiskError"},
        {27, "swRunMacroError_CantSave"},          {28, "swRunMacroError_OpenFileFailed"}};
    return names;
}

}  // namespace kestro_cad_solidworks::constant
