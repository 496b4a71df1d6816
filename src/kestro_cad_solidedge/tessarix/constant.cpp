#include "kestro_cad_solidedge/tessarix/constant.h"

namespace kestro_cad_solidedge::constant {

const std::vector<int> enumTypeDocs = {igAssemblyDocument,       igPartDocument,           igSheetMetalDocument,
                                       igDraftDocument,          igSyncAssemblyDocument,   igSyncPartDocument,
                                       igSyncSheetMetalDocument, igWeldmentAssemblyDocument, igWeldmentDocument,
                                       igUnknownDocument};

const std::map<std::string, int> propTypes = {{"seBoolean", 11}, {"seByte", 16},       {"seCurrency", 6}, {"seDate", 7},
                                              {"seDouble", 5},   {"seInteger", 2},     {"seLong", 3},     {"seSingle", 4},
                                              {"seStringANSI", 8}, {"seStringstr", 64}, {"seString", 31}};

const std::map<std::string, std::vector<std::string>> dataTypes = {
    {"char", {"seString", "seStringANSI", "seStringstr"}},
    {"int", {"seSingle", "seLong", "seInteger", "seByte"}},
    {"float", {"seDouble", "seCurrency"}},
    {"date", {"seDate"}},
    {"bool", {"seBoolean"}}};

const std::vector<std::pair<std::string, std::string>> SUMMARY_INFO_PROPS = {
    {"Title", "SummaryInformation___0"},
    {"Subject", "SummaryInformation___1"},
    {"Author", "SummaryInformation___2"},
    {"Keywords", "SummaryInformation___3"},
    {"Comments", "SummaryInformation___4"},
    {"Template", "SummaryInformation___5"},
    {"Last Author", "SummaryInformation___6"},
    {"Revision Number", "SummaryInformation___7"},
    {"Total Editing Time", "SummaryInformation___8"},
    {"Last Print Date", "SummaryInformation___9"},
    {"Origination Date", "SummaryInformation___10"},
    {"Last Save Date", "SummaryInformation___11"},
    {"Number of pages", "SummaryInformation___12"},
    {"Number of words", "SummaryInformation___13"},
    {"Number of characters", "SummaryInformation___14"},
    {"Application Name", "SummaryInformation___15"},
    {"Security", "SummaryInformation___16"}};

const std::vector<std::string> envTypes = {"Application", "Part",   "Assembly", "SheetMetal", "SyncPart",     "SyncAssembly",
                                           "SyncSheetMetal", "Draft", "Weldment", "DMPart",    "DMSheetMetal", "DMAssembly"};
const std::vector<std::string> envIDs = {
    "{26618394-09D6-11D1-BA07-080036230602}", "{26618396-09D6-11D1-BA07-080036230602}",
    "{26618395-09D6-11D1-BA07-080036230602}", "{26618398-09D6-11D1-BA07-080036230602}",
    "{D9B0BB85-3A6C-4086-A0BB-88A1AAD57A58}", "{2C3C2A72-3A4A-471D-98B5-E3A8CFA4A2BF}",
    "{9CBF2809-FF80-4DBC-98F2-B82DABF3530F}", "{08244193-B78D-11D2-9216-00C04F79BE98}",
    "{7313526A-276F-11D4-B64E-00C04F79B2BF}", "{D9B0BB85-3A6C-4086-A0BB-88A1AAD57A58}",
    "{9CBF2809-FF80-4DBC-98F2-B82DABF3530F}", "{2C3C2A72-3A4A-471D-98B5-E3A8CFA4A2BF}"};
const std::vector<int> envToDocs = {4, 1, 0, 1, 1, 0, 1, 2, 0, 1, 1, 0};

const std::map<std::string, std::string> env2cat = [] {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envTypes[i]] = envIDs[i];
    return out;
}();
// A category shared by several environments names the last of them.
const std::map<std::string, std::string> cat2env = [] {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envIDs[i]] = envTypes[i];
    return out;
}();
const std::map<std::string, int> env2doc = [] {
    std::map<std::string, int> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envTypes[i]] = envToDocs[i];
    return out;
}();

const std::vector<EntityRow>& entityRows() {
    static const std::vector<EntityRow> rows = {
        {1, "igPartDocument", "Part Document Type"},
        {2, "igDraftDocument", "Draft Document Type"},
        {3, "igAssemblyDocument", "Assembly Document Type"},
        {4, "igSheetMetalDocument", "SheetMetal Document Type"},
        {5, "igUnknownDocument", "Unknown Document Type"},
        {6, "igWeldmentDocument", "Weldment Document Type"},
        {7, "igWeldmentAssemblyDocument", "Weldment Assembly Document Type"},
        {8, "igSyncPartDocument", "Synchronous Part Document Type"},
        {9, "igSyncSheetMetalDocument", "Synchronous Sheetmetal Document Type"},
        {10, "igSyncAssemblyDocument", "Synchronous Assembly Document Type"},
        {11, "igAssemblyViewerDocument", "Assembly Viewer Document Type"},
        {12, "igPartViewerDocument", "Part Viewer Document Type"},
        {igPart, "igPart", "Assembly Part Object"},
        {igSubAssembly, "igSubAssembly", "Assembly Sub-Assembly Object"},
        {igReference, "igReference", "Membassy"},
        {seOccurrences, "seOccurrences", ""},
        {std::nullopt, "igAngularRelation3d", "Angular Relation 3d"},
        {std::nullopt, "igArc2d", "Arc 2d"},
        {std::nullopt, "igArc3D", "Arc 3D"},
        {std::nullopt, "igAsmRefPlane", "Asm Ref Plane"},
        {std::nullopt, "igAxialRelation3d", "Axial Relation 3d"},
        {std::nullopt, "igBalloon", "Balloon"},
        {std::nullopt, "igBoltHoleCircle", "Bolt Hole Circle"},
        {std::nullopt, "igBoundary2d", "Boundary 2d"},
        {std::nullopt, "igBsplineCurve2d", "Bspline Curve 2d"},
        {std::nullopt, "igBSplineCurve3D", "BSpline Curve 3D"},
        {std::nullopt, "igCamFollowerRelation3d", "Cam Follower Relation 3d"},
        {std::nullopt, "igCenterLine", "Center Line"},
        {std::nullopt, "igCenterMark", "Center Mark"},
        {std::nullopt, "igCenterPlaneRelation3d", "Center Plane Relation 3d"},
        {std::nullopt, "igChamferRelation2d", "Chamfer Relation 2d"},
        {std::nullopt, "igCircle2d", "Circle 2d"},
        {std::nullopt, "igCircle3D", "Circle 3D"},
        {std::nullopt, "igCircularPattern2d", "Circular Pattern 2d"},
        {std::nullopt, "igColinearRelation2d", "Colinear Relation 2d"},
        {std::nullopt, "igComplexString2d", "Complex String 2d"},
        {std::nullopt, "igComponentImage2d", "Component Image 2d"},
        {std::nullopt, "igComponentSketch", "Component Sketch"},
        {std::nullopt, "igConcentricRelation2d", "Concentric Relation 2d"},
        {std::nullopt, "igConnector", "Connector"},
        {std::nullopt, "igCornerAnnotation", "Corner Annotation"},
        {std::nullopt, "igCuttingPlane", "Cutting Plane"},
        {std::nullopt, "igDatumFrame", "Datum Frame"},
        {std::nullopt, "igDatumPoint", "Datum Point"},
        {std::nullopt, "igDatumTarget", "Datum Target"},
        {std::nullopt, "igDetailEnvelope", "Detail Envelope"},
        {std::nullopt, "igDimension", "Dimension"},
        {std::nullopt, "igDividedPart", "Divided Part"},
        {std::nullopt, "igDrawingView", "Drawing View"},
        {std::nullopt, "igEllipse2d", "Ellipse 2d"},
        {std::nullopt, "igEllipticalArc2d", "Elliptical Arc 2d"},
        {std::nullopt, "igEqualRelation2d", "Equal Relation 2d"},
        {igFamilyMember, "igFamilyMember", "Family Member"},
        {std::nullopt, "igFeatureControlFrame", "Feature Control Frame"},
        {std::nullopt, "igFilletRelation2d", "Fillet Relation 2d"},
        {std::nullopt, "igFittedCurve2d", "Fitted Curve 2d"},
        {std::nullopt, "igFixRelation2d", "Fix Relation 2d"},
        {std::nullopt, "igGearRelation3d", "Gear Relation 3d"},
        {std::nullopt, "igGostWeldSymbol", "Gost Weld Symbol"},
        {std::nullopt, "igGroundRelation3d", "Ground Relation 3d"},
        {igGroup, "igGroup", "Group"},
        {std::nullopt, "igHole2d", "Hole 2d"},
        {std::nullopt, "igHorizontalAlignRelation2d", "Horizontal Align Relation 2d"},
        {std::nullopt, "igHorizontalRelation2d", "Horizontal Relation 2d"},
        {std::nullopt, "igImage2d", "Image 2d"},
        {std::nullopt, "igIntersectRelation2d", "Intersect Relation 2d"},
        {std::nullopt, "igKeyPointRelation2d", "Key Point Relation 2d"},
        {std::nullopt, "igLeader", "Leader"},
        {std::nullopt, "igLine2d", "Line 2d"},
        {std::nullopt, "igLine3D", "Line 3D"},
        {std::nullopt, "igLineString2d", "Line String 2d"},
        {std::nullopt, "igLinkRelation2d", "Link Relation 2d"},
        {std::nullopt, "igMeasureVariable", "Measure Variable"},
        {std::nullopt, "igOccurrence", "Occurrence"},
        {std::nullopt, "igOffsetRelation2d", "Offset Relation 2d"},
        {std::nullopt, "igParallelRelation2d", "Parallel Relation 2d"},
        {std::nullopt, "igPathRelation3d", "Path Relation 3d"},
        {std::nullopt, "igPerpendicularRelation2d", "Perpendicular Relation 2d"},
        {std::nullopt, "igPlanarRelation3d", "Planar Relation 3d"},
        {std::nullopt, "igPoint2d", "Point 2d"},
        {std::nullopt, "igPoint3D", "Point 3D"},
        {std::nullopt, "igPointOnRelation2d", "Point On Relation 2d"},
        {std::nullopt, "igPointRelation3d", "Point Relation 3d"},
        {std::nullopt, "igProfile", "Profile"},
        {std::nullopt, "igProfileSet", "Profile Set"},
        {std::nullopt, "igRectangularPattern2d", "Rectangular Pattern 2d"},
        {std::nullopt, "igRefAxis", "Ref Axis"},
        {std::nullopt, "igRefPlane", "Ref Plane"},
        {std::nullopt, "igRigidSetRelation3d", "Rigid Set Relation 3d"},
        {std::nullopt, "igSetRelation2d", "Set Relation 2d"},
        {std::nullopt, "igSheetView", "Sheet View"},
        {std::nullopt, "igSketch", "Sketch"},
        {std::nullopt, "igSketch3D", "Sketch 3D"},
        {std::nullopt, "igSmartFrame2d", "Smart Frame 2d"},
        {std::nullopt, "igSubOccurrence", "Sub Occurrence"},
        {std::nullopt, "igSurfaceFinishTexture", "Surface Finish Texture"},
        {igSymbol2d, "igSymbol2d", "Symbol 2d"},
        {std::nullopt, "igSymmetricRelation2d", "Symmetric Relation 2d"},
        {std::nullopt, "igTangentRelation2d", "Tangent Relation 2d"},
        {std::nullopt, "igTangentRelation3d", "Tangent Relation 3d"},
        {std::nullopt, "igTextBox", "Text Box"},
        {std::nullopt, "igTextProfile", "Text Profile"},
        {std::nullopt, "igTopologyReference", "Topology Reference"},
        {std::nullopt, "igTube", "Tube"},
        {IG_VARIABLE, "igVariable", "Variable"},
        {std::nullopt, "igVerticalAlignRelation2d", "Vertical Align Relation 2d"},
        {std::nullopt, "igVerticalRelation2d", "Vertical Relation 2d"},
        {std::nullopt, "igViewPlane", "View Plane"},
        {std::nullopt, "igWeldSymbol", "Weld Symbol"},
        {std::nullopt, "seArcSegment", "Arc Segment"},
        {std::nullopt, "seAssemblyBodies", "Assembly Bodies"},
        {std::nullopt, "seAssemblyBody", "Assembly Body"},
        {seAssemblyGroup, "seAssemblyGroup", "Assembly Group"},
        {std::nullopt, "seAssemblyGroups", "Assembly Groups"},
        {std::nullopt, "seComponentLayout", "Component Layout"},
        {seConfiguration, "seConfiguration", "Configuration"},
        {std::nullopt, "seCurveSegment", "Curve Segment"},
        {std::nullopt, "seDVArc2d", "DV Arc 2d"},
        {std::nullopt, "seDVBSplineCurve2d", "DV BSpline Curve 2d"},
        {std::nullopt, "seDVCircle2d", "DV Circle 2d"},
        {std::nullopt, "seDVEllipse2d", "DV Ellipse 2d"},
        {std::nullopt, "seDVEllipticalArc2d", "DV Elliptical Arc 2d"},
        {std::nullopt, "seDVLine2d", "DV Line 2d"},
        {std::nullopt, "seDVLineString2d", "DV Line String 2d"},
        {std::nullopt, "seDVPoint2d", "DV Point 2d"},
        {std::nullopt, "seLayout", "Layout"},
        {std::nullopt, "seLineSegment", "Line Segment"},
        {std::nullopt, "seSegmentAngularRelation3d", "Segment Angular Relation 3d"},
        {std::nullopt, "seSegmentDirectionRelation3d", "Segment Direction Relation 3d"},
        {std::nullopt, "seSegmentDistanceRelation3d", "Segment Distance Relation 3d"},
        {std::nullopt, "seSegmentPointRelation3d", "Segment Point Relation 3d"},
        {std::nullopt, "seSegmentRadiusRelation3d", "Segment Radius Relation 3d"},
        {std::nullopt, "seSegmentTangentRelation3d", "Segment Tangent Relation 3d"},
        {std::nullopt, "seSelectSet", "Select Set"},
        {std::nullopt, "seSimplifiedAssembly", "Simplified Assembly"},
        {std::nullopt, "seSubassemblyBodies", "Subassembly Bodies"},
        {std::nullopt, "seSubassemblyBody", "Subassembly Body"},
        {seVirtualComponent, "seVirtualComponent", "Virtual Component"},
        {seVirtualComponentOccurrence, "seVirtualComponentOccurrence", "Virtual Component Occurrence"},
    };
    return rows;
}

EntityTable entity_type(const std::map<std::string, std::int64_t>& library) {
    EntityTable out;
    for (const auto& row : entityRows()) {
        std::optional<long long> key = row.key;
        if (!key) {
            const auto it = library.find(row.name);
            if (it == library.end()) continue;
            key = static_cast<std::int32_t>(it->second);
        }
        out.emplace(*key, std::make_pair(std::string(row.name), std::string(row.description)));
    }
    return out;
}

}  // namespace kestro_cad_solidedge::constant
