// Opening, activating, closing, saving and repointing documents, the property writes, and the
// rule that an operation by path leaves the open documents and the active one as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "inventor_test_support.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/access.h"

using namespace inventor_testing;
using tessarix::Any;
using tessarix::com::Variant;
namespace fs = std::filesystem;

TEST_F(InventorTest, ByPathOperationsLeaveOpenDocumentsAndActiveAsTheyWere) {
    const auto before = openPaths();
    const std::string active = activePath();
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"props by path", [&] { inv_->GetProperties2ByPath(path("drawings/notes.idw"), false, true); }},
        {"write into a file", [&] { inv_->SetPropertyValuesToDocumentConfiguration(path("drawings/notes.idw"), Value::object(), Value{{"Checked", "yes"}}); }},
        {"save as by path", [&] { inv_->SaveAsByPath(path("drawings/notes.idw"), path("drawings/notes-2.idw")); }},
        {"repoint a drawing", [&] { inv_->ReplaceReferenceByPath(path("other/plate.idw"), path("parts/plate.ipt"), path("parts/washer.ipt")); }},
        {"pdf by path", [&] { EXPECT_TRUE(inv_->printPDFFromPath(path("drawings/plate.idw")).is_string()); }},
        {"props of an open component", [&] { inv_->GetProperties2ByPath(path("parts/bolt.ipt")); }},
    };
    for (const auto& c : cases) {
        c.run();
        EXPECT_EQ(openPaths(), before) << c.what;
        EXPECT_EQ(activePath(), active) << c.what;
    }
    EXPECT_TRUE(fs::exists(path("drawings/notes-2.idw")));
    EXPECT_EQ(saved("drawings/notes.idw")["propertySets"]["Inventor User Defined Properties"]["Checked"], "yes");
    EXPECT_EQ(saved("other/plate.idw")["references"], Value::array({path("parts/washer.ipt")}));
}

TEST_F(InventorTest, WritesResolvePrefixedAndPlainNames) {
    inv_->SetSelectPropertyValues(
        Value{{"PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties", "0043"},
              {"PropertiesForUserDefinedPropertiesEnum.Coat.Type", "powder"}},
        Value{{"Author", "bob"}, {"Finish", "RAL 7016"}, {"PropertiesForUserDefinedPropertiesEnum.", "x"},
              {"PropertiesForDesignTrackingPropertiesEnum.kNoSuchProperty", "y"}},
        false);
    const CadObject top = openDocument("top.iam");
    EXPECT_TRUE(top->get("Dirty").toBool());
    top->call("Save");
    const Value sets = saved("top.iam")["propertySets"];
    EXPECT_EQ(sets["Design Tracking Properties"]["Part Number"], "0043");
    EXPECT_EQ(sets["Inventor Summary Information"]["Author"], "bob") << "a plain standard name writes the standard property";
    EXPECT_EQ(sets["Inventor User Defined Properties"]["Coat.Type"], "powder");
    EXPECT_EQ(sets["Inventor User Defined Properties"]["Finish"], "RAL 7016");
    EXPECT_EQ(sets["Inventor User Defined Properties"]["PropertiesForUserDefinedPropertiesEnum."], "x");
    EXPECT_EQ(sets["Inventor User Defined Properties"]["PropertiesForDesignTrackingPropertiesEnum.kNoSuchProperty"], "y");
}

TEST_F(InventorTest, APrefixedNameResolvesToItsSetOrAnswersItsSetKey) {
    // Each answer is (set, name, value); a set key that names no set, or a property its set's
    // table does not know, stands where the set would; a text without a dot resolves nothing.
    const Any doc(openDocument("top.iam"));
    struct Case {
        const char* name;
        Value set;  // null: a property set of the document
        Value property, value;
    };
    const Case cases[] = {
        {"Finish", false, false, false},
        {"Coat.Type", "Coat", false, false},
        {"PropertiesForDesignTrackingPropertiesEnum.kNoSuchProperty", "PropertiesForDesignTrackingPropertiesEnum", false, false},
        {"PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties", Value(), "Part Number", "0042"},
        {"PropertiesForUserDefinedPropertiesEnum.Finish", Value(), "Finish", "RAL 9005"},
        {"PropertiesForUserDefinedPropertiesEnum.New.One", Value(), "New.One", Value()},
        {"PropertiesForUserDefinedPropertiesEnum.", Value(), false, false},
    };
    for (const Case& c : cases) {
        const std::vector<Any> got = inv_->call("_evaluateEnumProp", {doc, Any(Value(c.name))}).items();
        ASSERT_EQ(got.size(), 3u) << c.name;
        if (c.set.is_null()) {
            EXPECT_TRUE(got[0].isObject()) << c.name;
        } else {
            EXPECT_FALSE(got[0].isObject()) << c.name;
            EXPECT_EQ(got[0].value(), c.set) << c.name;
        }
        EXPECT_EQ(got[1].value(), c.property) << c.name;
        EXPECT_EQ(got[2].value(), c.value) << c.name;
    }
}

TEST_F(InventorTest, AStandardPropertyNotHadByItsIdIsLookedForByNameAfterAWarning) {
    // The warning carries the error's own text; the search goes on by name in the same set.
    const CadObject top = openDocument("top.iam");
    const CadObject tracking =
        top->object("PropertySets")->call("Item", {Variant("Design Tracking Properties")}).toDispatch();
    model_->monitor()->inject("PropertySet.ItemByPropId", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, -1, {}});
    LogLines log;
    const CadObject found = inv_->_checkProperty("kPartNumberDesignTrackingProperties", {tracking});
    EXPECT_FALSE(found) << "no property is named by the enum name itself";
    std::string what;
    try {
        tracking->call("ItemByPropId", {Variant(5)});
    } catch (const std::exception& e) {
        what = e.what();
    }
    ASSERT_FALSE(what.empty());
    EXPECT_TRUE(log.contains("WARNING|Prop kPartNumberDesignTrackingProperties not found with error " + what))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(inv_->_checkProperty("Part Number", {tracking}));
}

TEST_F(InventorTest, PropertyWriteMarksTheWrittenDocumentAndGivesActivationBack) {
    LogLines log;
    inv_->SetPropertyValuesToDocument(path("parts/washer.ipt"), Value{{"Finish", "zinc"}, {"Coated", 3}});
    EXPECT_EQ(activePath(), path("top.iam")) << "the previously active document is active again";
    const CadObject washer = openDocument("parts/washer.ipt");
    ASSERT_TRUE(washer);
    EXPECT_TRUE(washer->get("Dirty").toBool()) << "the document written is the one marked modified";
    washer->call("Save");
    EXPECT_EQ(saved("parts/washer.ipt")["propertySets"]["Inventor User Defined Properties"]["Finish"], "zinc");
    // A value Inventor refuses is logged and skipped; the others are written.
    inv_->SetPropertyValues(Value{{"A.B", "text"}, {"Finish", "RAL 9005"}});
    EXPECT_TRUE(log.contains("_setProp : Not assigned property class ('A.B')."));
    EXPECT_EQ(inv_->GetProperties(Any())["Finish"], "RAL 9005");
}

TEST_F(InventorTest, APropertyWriteInPlaceMarksTheTopAssemblyAndInventorTheComponent) {
    // The top assembly (the application's active document) is marked modified by the write,
    // written or not; the component edited in place is modified only when a property of its
    // own changed.
    struct Case {
        Value attribs;
        bool componentModified;
    };
    for (const Case& c : {Case{Value::object(), false}, Case{Value{{"Finish", "zinc"}}, true}}) {
        const CadObject top = openDocument("top.iam");
        model_->beginEdit({"bolt:1"});
        const CadObject bolt = openDocument("parts/bolt.ipt");
        ASSERT_TRUE(bolt);
        top->put("Dirty", Variant(false));
        bolt->put("Dirty", Variant(false));
        inv_->SetPropertyValues(c.attribs);
        EXPECT_TRUE(top->get("Dirty").toBool()) << c.attribs.dump();
        EXPECT_EQ(bolt->get("Dirty").toBool(), c.componentModified) << c.attribs.dump();
        model_->beginEdit({});
    }
    EXPECT_EQ(inv_->GetProperties(Any(path("parts/bolt.ipt")))["Finish"], "zinc");
}

TEST_F(InventorTest, OpenCloseSaveAndSaveAs) {
    EXPECT_FALSE(inv_->Open(path("parts/none.ipt")));
    EXPECT_TRUE(inv_->Open(path("drawings/notes.idw")));
    EXPECT_EQ(activePath(), path("drawings/notes.idw"));
    EXPECT_EQ(inv_->getActiveExtention(), ".idw") << "a drawing without a model is a drawing";
    EXPECT_TRUE(inv_->Is2D());
    EXPECT_FALSE(inv_->IsLayout());
    inv_->SaveAS(path("drawings/notes-copy"), true);
    EXPECT_TRUE(fs::exists(path("drawings/notes-copy.idw")));
    EXPECT_EQ(inv_->RootFileName(), path("drawings/notes.idw"));
    inv_->Close(path("drawings/notes.idw"));
    EXPECT_FALSE(openDocument("drawings/notes.idw"));
    EXPECT_EQ(activePath(), path("top.iam"));
    EXPECT_NO_THROW(inv_->Close(path("drawings/notes.idw"))) << "closing a file that is not open does nothing";

    // Paths are compared by one rule: letter case and separators do not matter.
    std::string shouted = path("PARTS\\BOLT.IPT");
    EXPECT_TRUE(inv_->isOpened(shouted));
    EXPECT_TRUE(inv_->SaveAsByPath(path("parts/bolt.ipt"), path("parts/./Bolt.ipt"))) << "the same file: nothing to do";
    EXPECT_FALSE(fs::exists(path("parts/Bolt.ipt")) && !fs::equivalent(path("parts/Bolt.ipt"), path("parts/bolt.ipt")));
}

TEST_F(InventorTest, SaveAsByPathMovesTheOpenComponentAndRestoresSilentOperation) {
    const CadObject app = model_->application();
    app->put("SilentOperation", false);
    EXPECT_TRUE(inv_->SaveAsByPath(path("parts/bolt.ipt"), path("pws/bolt-100.ipt")));
    EXPECT_FALSE(app->get("SilentOperation").toBool());
    EXPECT_TRUE(fs::exists(path("pws/bolt-100.ipt")));
    EXPECT_TRUE(fs::exists(path("parts/bolt.ipt"))) << "the old file stays";
    const Value node = inv_->readAssemlblyStructure("", false, "FIRST", true, false, false);
    EXPECT_EQ(node[1][0][0][5], path("pws/bolt-100.ipt")) << "the assembly uses the new path";

    // A failed save of a file opened for the call closes it again and restores the flag.
    app->put("SilentOperation", true);
    fs::create_directories(path("locked"));
    std::ofstream(path("locked/notes.idw")) << "{}";
    kestrova::filesystem::paths::setWritable(path("locked/notes.idw"), false);
    const auto before = openPaths();
    EXPECT_ANY_THROW(inv_->SaveAsByPath(path("drawings/notes.idw"), path("locked/notes.idw")));
    EXPECT_EQ(openPaths(), before);
    EXPECT_TRUE(app->get("SilentOperation").toBool());
}

TEST_F(InventorTest, AFileOpenedForSaveAsByPathThatCannotBeClosedFailsTheCall) {
    // The save went through; the close Inventor refuses is the error that goes on, with no
    // warning of its own beside it, and the silent flag is given back.
    model_->monitor()->inject("Document.Close", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, 1, {}});
    LogLines log;
    EXPECT_ANY_THROW(inv_->SaveAsByPath(path("drawings/notes.idw"), path("pws/notes.idw")));
    EXPECT_TRUE(fs::exists(path("pws/notes.idw")));
    EXPECT_FALSE(log.contains("Unable to close document")) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(model_->application()->get("SilentOperation").toBool());
}

TEST_F(InventorTest, ReplaceReferenceModelRepointsAReferenceOfThePathAsWrittenOnly) {
    // The document being edited is repointed where a reference carries the old path exactly:
    // the same path in other letters is no match. Nothing is saved.
    const auto references = [&] {
        std::vector<std::string> out;
        const CadObject drawing = openDocument("drawings/plate.idw");
        for (const auto& d : tessarix::access::enumerate(drawing->object("File")->object("ReferencedFileDescriptors")))
            out.push_back(d->get("FullFileName").toString());
        return out;
    };
    inv_->replaceReferenceModel(path("parts/PLATE.IPT"), path("parts/washer.ipt"), path("drawings/plate.idw"));
    EXPECT_EQ(activePath(), path("drawings/plate.idw"));
    EXPECT_EQ(references(), std::vector<std::string>{path("parts/plate.ipt")}) << "other letters name no reference";
    inv_->replaceReferenceModel(path("parts/plate.ipt"), path("parts/washer.ipt"));
    EXPECT_EQ(references(), std::vector<std::string>{path("parts/washer.ipt")});
    EXPECT_TRUE(openDocument("drawings/plate.idw")->get("Dirty").toBool());
    EXPECT_NE(saved("drawings/plate.idw")["references"], Value::array({path("parts/washer.ipt")})) << "not saved";
}

TEST_F(InventorTest, ReplaceReferenceErrors) {
    EXPECT_THROW(inv_->ReplaceReferenceByPath(path("drawings/none.idw"), path("a.ipt"), path("b.ipt")), tessarix::CadError);
    const auto before = openPaths();
    try {
        inv_->ReplaceReferenceByPath(path("drawings/notes.idw"), path("parts/plate.ipt"), path("parts/washer.ipt"));
        FAIL() << "no reference to repoint";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + path("drawings/notes.idw") + "' has no reference to '" + path("parts/plate.ipt") + "'");
    }
    EXPECT_EQ(openPaths(), before) << "the file opened for the call is closed again";
}

TEST_F(InventorTest, AReferencingFileOpenedForTheRepointingThatCannotBeClosedFailsTheCall) {
    // The repointing was saved; the close Inventor refuses is the error that goes on, with no
    // warning of its own beside it, and the document edited before is edited again.
    const std::string active = activePath();
    model_->monitor()->inject("Document.Close", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, 1, {}});
    LogLines log;
    EXPECT_ANY_THROW(inv_->ReplaceReferenceByPath(path("other/plate.idw"), path("parts/plate.ipt"), path("parts/washer.ipt")));
    EXPECT_EQ(saved("other/plate.idw")["references"], Value::array({path("parts/washer.ipt")}));
    EXPECT_FALSE(log.contains("Unable to close document")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(activePath(), active);
}

TEST_F(InventorTest, ActivateDocumentEditsInPlaceAndResetsToTop) {
    const CadObject washer = openDocument("parts/washer.ipt");
    ASSERT_TRUE(washer);
    EXPECT_TRUE(inv_->ActivateDocument(washer));
    EXPECT_EQ(inv_->_activeDocument()->get("FullFileName").toString(), path("parts/washer.ipt")) << "edited in place";
    EXPECT_EQ(activePath(), path("top.iam")) << "no window of its own";
    EXPECT_EQ(inv_->getFileExtension(), ".ipt");
    inv_->ActivateDocument(openDocument("top.iam"));
    EXPECT_EQ(inv_->_activeDocument()->get("FullFileName").toString(), path("top.iam"));
    // A document found nowhere in the assembly opens in a window.
    inv_->activateDocumentFromPath(path("drawings/notes.idw"));
    EXPECT_EQ(activePath(), path("drawings/notes.idw"));
}

TEST_F(InventorTest, ARefusalLoggedOnItsOwnLineIsInventorsErrorItself) {
    // Where a refusal of Inventor's is logged as the error itself, the line is the error's own
    // text, not its printable form (kind and arguments); the operation goes on after it.
    struct Case {
        const char* refused;
        std::function<void()> act;
        const char* lineBefore;  // the line just before the error's, when there is one
    };
    const CadObject washer = openDocument("parts/washer.ipt");
    ASSERT_TRUE(washer);
    const Case cases[] = {
        {"ItemNumber", [&] { inv_->getBomIndexesFromTable(); }, "ERROR|Unable to compute item number"},
        {"Occurrences", [&] { inv_->ActivateDocument(washer); }, nullptr},
    };
    const std::string error = std::string("ERROR|") + tessarix::com::ComError(tessarix::com::RPC_E_CALL_REJECTED).what();
    for (const Case& c : cases) {
        LogLines log;
        model_->monitor()->inject(c.refused, tessarix::com::refusal());
        c.act();
        const std::vector<std::string> lines = log.lines();
        const auto at = std::find(lines.begin(), lines.end(), error);
        ASSERT_NE(at, lines.end()) << c.refused << ": no line of the error itself";
        if (c.lineBefore) {
            ASSERT_NE(at, lines.begin()) << c.refused;
            EXPECT_EQ(*(at - 1), c.lineBefore) << c.refused;
        }
    }
    EXPECT_EQ(activePath(), path("parts/washer.ipt")) << "the search refused, the document opens in a window";
}

TEST_F(InventorTest, TheOccurrenceSearchByNameEditsTheFirstOccurrenceDepthFirst) {
    // washer.ipt is placed only inside sub:1 (and sub:2): the search goes down into sub:1 and
    // edits its washer there, in place.
    const CadObject occurrences = openDocument("top.iam")->object("ComponentDefinition")->object("Occurrences");
    EXPECT_EQ(inv_->call("recursionOccurrences", {Any(occurrences), Any(Value(path("parts/washer.ipt")))}).value(), true);
    EXPECT_EQ(inv_->_activeDocument()->get("FullFileName").toString(), path("parts/washer.ipt"));
    EXPECT_EQ(activePath(), path("top.iam")) << "no window of its own";
}

TEST_F(InventorTest, ImportPlacesAModelAndClosesARefusedFile) {
    EXPECT_TRUE(inv_->Import(path("parts/washer.ipt")));
    EXPECT_TRUE(openDocument("top.iam")->get("Dirty").toBool());
    const auto before = openPaths();
    try {
        inv_->Import(path("drawings/notes.idw"));
        FAIL() << "a drawing cannot be imported";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Imported document is not allowed '" + path("drawings/notes.idw") + "'");
    }
    EXPECT_EQ(openPaths(), before) << "the refused file is not left open";
    openVisible("parts/washer.ipt");
    EXPECT_THROW(inv_->Import(path("parts/bolt.ipt")), tessarix::CadError);
}

TEST_F(InventorTest, CheckImportTakesPartAndAssemblyFilesIntoAnAssemblyOnly) {
    openVisible("drawings/notes.idw");
    openVisible("parts/washer.ipt");
    const CadObject assembly = openDocument("top.iam");
    const CadObject part = openDocument("parts/washer.ipt");
    const CadObject drawing = openDocument("drawings/notes.idw");
    ASSERT_TRUE(assembly && part && drawing);
    struct Case {
        const char* what;
        CadObject document;
        std::string file;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"a part into an assembly", assembly, "C:\\models\\bolt.ipt", true},
        {"an extension in capitals", assembly, "C:\\models\\BOLT.IPT", true},
        {"an assembly, not on disk", assembly, "/nowhere/sub.Iam", true},
        {"a drawing file", assembly, "C:\\models\\bolt.idw", false},
        {"a presentation file", assembly, "C:\\models\\bolt.ipn", false},
        {"another extension after the part's", assembly, "C:\\models\\bolt.ipt.bak", false},
        {"the dot in a folder's name only", assembly, "C:\\models.ipt\\bolt", false},
        {"a name that only begins with a dot", assembly, "C:\\models\\.ipt", false},
        {"into a part", part, "C:\\models\\bolt.ipt", false},
        {"into a drawing", drawing, "C:\\models\\sub.iam", false},
        {"into no document", nullptr, "C:\\models\\bolt.ipt", false},
    };
    for (const auto& c : cases) {
        const Any answer = inv_->call("_checkimport", {c.document ? Any(c.document) : Any(Value(false)), Any(Value(c.file))});
        EXPECT_EQ(answer.value(), Value(c.expected)) << c.what;
    }
}

TEST_F(InventorTest, InventorsExtensionsAreTheIntegrationsFileKinds) {
    // What the base class reads from the settings: drawings in their order, and a presentation
    // (.ipn) only among the files Inventor opens.
    const Value map = inv_->call("getAllExtentions").value();
    EXPECT_EQ(map["drawing"], Value::array({".idw", ".dwg", ".dxf"}));
    EXPECT_EQ(map["assembly"], Value::array({".iam"}));
    EXPECT_EQ(map["part"], Value::array({".ipt"}));
    EXPECT_EQ(map["open_exte"], Value::array({".ipn"}));
    struct Case {
        const char* file;
        bool imported;
    };
    for (const Case& c : {Case{"a.IPT", true}, Case{"a.iam", true}, Case{"a.dwg", false}, Case{"a.ipn", false}})
        EXPECT_EQ(inv_->_checkimport(openDocument("top.iam"), path(c.file)), c.imported) << c.file;
}

TEST_F(InventorTest, FileStates) {
    inv_->SetChangedFile();
    inv_->SetUnchangedFile();
    EXPECT_FALSE(inv_->HasToBeSaved());
    EXPECT_TRUE(inv_->isFileWritable());
    kestrova::filesystem::paths::setWritable(path("top.iam"), false);
    EXPECT_FALSE(inv_->isFileWritable());
    const Value props = inv_->GetProperties3("", false);
    EXPECT_EQ(props["READONLY"], true);
}

TEST_F(InventorTest, ACaseVariantPathOfAnOpenDocumentFindsItAndOpensNoSecondCopy) {
    // Windows names a file alike whatever its letters' case or its separators: every operation
    // by path finds the document Inventor has open, as Inventor itself does.
    openVisible("drawings/plate.idw");
    openVisible("top.iam");
    const auto before = openPaths();
    const std::string active = activePath();
    const std::string bolt = root_ + "/PARTS\\Bolt.IPT";
    const std::string drawing = root_ + "/Drawings/./PLATE.idw";
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"is opened", [&] { EXPECT_TRUE(inv_->isOpened(bolt)); }},
        {"open status", [&] {
             const auto [doc, opened] = inv_->GetOpenedFileStatus(bolt);
             EXPECT_TRUE(doc);
             EXPECT_FALSE(opened);
         }},
        {"open hidden", [&] { EXPECT_TRUE(inv_->_open(bolt)); }},
        {"props by path", [&] { EXPECT_EQ(inv_->GetProperties2ByPath(bolt)["Part Number"], "B-7"); }},
        {"write into a file", [&] { inv_->SetPropertyValuesToDocument(bolt, Value{{"Finish", "black"}}); }},
        {"save as onto itself", [&] { EXPECT_TRUE(inv_->SaveAsByPath(path("parts/bolt.ipt"), bolt)); }},
        {"pdf by path", [&] { EXPECT_TRUE(inv_->printPDFFromPath(drawing).is_string()); }},
        {"Inventor's own open", [&] {
             const CadObject doc = model_->application()->object("Documents")->call(
                 "Open", {tessarix::com::Variant(root_ + "/PARTS/Bolt.IPT"), tessarix::com::Variant(false)}).toDispatch();
             EXPECT_EQ(doc->get("FullFileName").toString(), path("parts/bolt.ipt"));
         }},
    };
    for (const auto& c : cases) {
        c.run();
        EXPECT_EQ(openPaths(), before) << c.what;
        EXPECT_EQ(activePath(), active) << c.what;
    }
    EXPECT_EQ(inv_->GetProperties2ByPath(path("parts/bolt.ipt"))["Finish"], "black") << "the write landed in the one document";

    // Opening for the user shows the open document itself.
    EXPECT_TRUE(inv_->Open(root_ + "/DRAWINGS/plate.idw"));
    EXPECT_EQ(openPaths(), before);
    EXPECT_EQ(activePath(), path("drawings/plate.idw"));
    inv_->Close(root_ + "/drawings/Plate.IDW");
    EXPECT_FALSE(openDocument("drawings/plate.idw"));
}

TEST_F(InventorTest, TheSelectedComponentsWriteReachesItsOwnDocument) {
    // An occurrence has no property sets of its own: the values go to the file it places, or,
    // for a virtual component, to its definition; the assembly is left as it was.
    struct Case {
        const char* what;
        Value selection;
        std::string written;  // the document saved with the values; "" for the virtual component
    };
    const std::vector<Case> cases{
        {"a part in the assembly", Value::array({Value{{"type", 83886848}}, "bolt:1"}), "parts/bolt.ipt"},
        {"a part of a subassembly", Value::array({"sub:1/washer:1"}), "parts/washer.ipt"},
        {"a virtual component", Value::array({"Cover:1"}), ""},
    };
    for (const auto& c : cases) {
        model_->setSelection(path("top.iam"), c.selection);
        inv_->SetSelectPropertyValues(
            Value{{"PropertiesForDesignTrackingPropertiesEnum.kDescriptionDesignTrackingProperties", std::string(c.what)}},
            Value{{"Finish", "zinc"}}, true);
        if (c.written.empty()) {
            // A virtual component lives in the assembly: its definition holds the values.
            const CadObject cover = openDocument("top.iam")->get("ComponentDefinition").toDispatch()->get("Occurrences").toDispatch()->call(
                "Item", {Variant("Cover:1")}).toDispatch();
            const Value props = inv_->GetProperties2(Any(cover), false, false, "HiTree", true, false);
            EXPECT_EQ(props["Description"], c.what);
            EXPECT_EQ(props["Finish"], "zinc");
            continue;
        }
        EXPECT_FALSE(openDocument("top.iam")->get("Dirty").toBool()) << c.what << ": the assembly is untouched";
        const CadObject doc = openDocument(c.written);
        ASSERT_TRUE(doc) << c.what;
        EXPECT_TRUE(doc->get("Dirty").toBool()) << c.what;
        doc->call("Save");
        const Value sets = saved(c.written)["propertySets"];
        EXPECT_EQ(sets["Design Tracking Properties"]["Description"], c.what);
        EXPECT_EQ(sets["Inventor User Defined Properties"]["Finish"], "zinc") << c.what;
    }
    EXPECT_EQ(saved("top.iam")["propertySets"]["Inventor User Defined Properties"]["Finish"], "RAL 9005");
}

TEST_F(InventorTest, EveryDocumentHasTheStandardPropertiesItsFixtureLeavesOut) {
    // washer.ipt lists only its Part Number: a prefixed write of a standard property lands in
    // that property, not in a new user-defined one.
    const Value before = inv_->GetProperties2ByPath(path("parts/washer.ipt"));
    EXPECT_EQ(before["Description"], "");
    EXPECT_EQ(before["Revision Number"], "");
    EXPECT_EQ(before["Part Number"], "W-1") << "a listed value stays";
    EXPECT_EQ(inv_->GetProperties2ByPath(path("drawings/notes.idw"))["Part Number"], "notes")
        << "an unlisted part number is the file's name, as Inventor makes it";
    inv_->SetPropertyValuesToDocumentConfiguration(
        path("parts/washer.ipt"),
        Value{{"PropertiesForDesignTrackingPropertiesEnum.kDescriptionDesignTrackingProperties", "Washer M8"},
              {"PropertiesForSummaryInformationEnum.kRevisionSummaryInformation", "B"}},
        Value::object());
    const Value sets = saved("parts/washer.ipt")["propertySets"];
    EXPECT_EQ(sets["Design Tracking Properties"]["Description"], "Washer M8");
    EXPECT_EQ(sets["Inventor Summary Information"]["Revision Number"], "B");
    EXPECT_EQ(sets.value("Inventor User Defined Properties", Value::object()), Value::object())
        << "no user-defined property was made";
}

// A name a later set has again (a user-defined "Part Number") is in the props once: at the
// place it was first read, with the value read last; the prefixed names stay apart.
TEST_F(InventorTest, APropertyNameReadAgainKeepsItsPlaceAndTakesTheLaterValue) {
    const CadObject userSet = openDocument("parts/washer.ipt")
                                  ->get("PropertySets")
                                  .toDispatch()
                                  ->call("Item", {Variant("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}")})
                                  .toDispatch();
    userSet->call("Add", {Variant("UD-9"), Variant("Part Number")});
    userSet->call("Add", {Variant("user title"), Variant("Title")});
    const Value props = inv_->GetProperties2ByPath(path("parts/washer.ipt"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : props.items()) keys.push_back(key);
    const auto place = [&](const std::string& key) {
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    EXPECT_EQ(props["Part Number"], "UD-9");
    EXPECT_EQ(props["Title"], "user title");
    EXPECT_EQ(props["PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"], "W-1");
    EXPECT_EQ(props["PropertiesForUserDefinedPropertiesEnum.Part Number"], "UD-9");
    EXPECT_EQ(props["PropertiesForSummaryInformationEnum.kTitleSummaryInformation"], "");
    EXPECT_LT(place("Part Number"), place("PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"));
    EXPECT_LT(place("Title"), place("PropertiesForSummaryInformationEnum.kTitleSummaryInformation"));
    EXPECT_LT(place("PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"),
              place("PropertiesForUserDefinedPropertiesEnum.Part Number"));
}

// An occurrence below another is found in the file its parent places now: after an occurrence
// before its parent is deleted, and after the parent is replaced by a file already open (no
// document opens or closes) and back.
TEST_F(InventorTest, AnOccurrenceBelowAnotherIsFoundInTheFileItsParentPlacesNow) {
    const CadObject top = openDocument("top.iam");
    const CadObject occurrences = top->get("ComponentDefinition").toDispatch()->get("Occurrences").toDispatch();
    const auto below = [&](const char* parent, const char* name) {
        return occurrences->call("Item", {Variant(parent)}).toDispatch()->get("SubOccurrences").toDispatch()->call(
            "Item", {Variant(name)}).toDispatch();
    };
    const CadObject washer = below("sub:1", "washer:1");
    const CadObject second = below("sub:2", "washer:1");
    EXPECT_EQ(washer->get("Name").toString(), "washer:1");
    occurrences->call("Item", {Variant("bolt:1")}).toDispatch()->call("Delete");
    EXPECT_EQ(washer->get("Name").toString(), "washer:1") << "found again where it stands now";
    EXPECT_EQ(second->get("Name").toString(), "washer:1");
    ASSERT_TRUE(openDocument("parts/bolt.ipt")) << "the replacing file is open already";
    occurrences->call("Item", {Variant("sub:1")}).toDispatch()->call("Replace", {Variant(path("parts/bolt.ipt")), Variant(true)});
    try {
        washer->get("Name");
        ADD_FAILURE() << "the occurrence was found in the file replaced";
    } catch (const tessarix::com::ComError& e) {
        EXPECT_EQ(e.hresult(), tessarix::com::DISP_E_EXCEPTION);
    }
    EXPECT_EQ(second->get("Name").toString(), "washer:1") << "the other use still places the sub-assembly";
    occurrences->call("Item", {Variant("sub:1")}).toDispatch()->call("Replace", {Variant(path("sub/sub.iam")), Variant(true)});
    EXPECT_EQ(washer->get("Name").toString(), "washer:1");
}

TEST_F(InventorTest, TheIdANewPropertyWouldTake) {
    const auto userSet = [&](const std::string& relative) {
        return openDocument(relative)->get("PropertySets").toDispatch()->call(
            "Item", {Variant("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}")}).toDispatch();
    };
    LogLines log;
    EXPECT_EQ(inv_->_getPropertyID("Finish", userSet("top.iam")), false) << "a name the set has";
    EXPECT_EQ(inv_->_getPropertyID("New", userSet("top.iam")), 6) << "one more than the highest id (2 to 5)";
    EXPECT_TRUE(log.contains("Property 'New' not found. Err:"));
    EXPECT_EQ(inv_->_getPropertyID("New", userSet("parts/bolt.ipt")), 2) << "an empty set";
}

// A document's property sets by position, by format identifier in any letter case or by name,
// answered as the same object while it is held; the look-up makes no automation calls of its
// own, so the monitor counts only the client's.
TEST_F(InventorTest, PropertySetsAreFoundByPositionIdentifierOrName) {
    const CadObject sets = openDocument("parts/washer.ipt")->get("PropertySets").toDispatch();
    struct Case {
        Variant key;
        const char* name;  // the set answered; empty: DISP_E_BADINDEX
    };
    const std::vector<Case> cases = {
        {Variant(1), "Inventor Summary Information"},
        {Variant(4), "Inventor User Defined Properties"},
        {Variant("{32853F0F-3444-11D1-9E93-0060B03C1CA6}"), "Design Tracking Properties"},
        {Variant("{d5cdd502-2e9c-101b-9397-08002b2cf9ae}"), "Inventor Document Summary Information"},
        {Variant("Inventor User Defined Properties"), "Inventor User Defined Properties"},
        {Variant("inventor user defined properties"), ""},  // a name is matched exactly
        {Variant("{00000000-0000-0000-0000-000000000000}"), ""},
        {Variant(0), ""},
        {Variant(5), ""},
    };
    for (const auto& c : cases) {
        const int before = model_->monitor()->calls("*");
        if (*c.name == '\0') {
            try {
                sets->call("Item", {c.key});
                ADD_FAILURE() << c.key.repr() << " answered a set";
            } catch (const tessarix::com::ComError& e) {
                EXPECT_EQ(e.hresult(), tessarix::com::DISP_E_BADINDEX) << c.key.repr();
            }
        } else {
            const CadObject set = sets->call("Item", {c.key}).toDispatch();
            ASSERT_TRUE(set) << c.key.repr();
            EXPECT_TRUE(tessarix::com::sameObject(set, sets->call("Item", {c.key}).toDispatch())) << c.key.repr();
            EXPECT_EQ(model_->monitor()->calls("*"), before + 2) << c.key.repr() << ": only the two look-ups count";
            EXPECT_EQ(set->get("Name").toString(), c.name) << c.key.repr();
        }
    }
}

// What a check-in asks before it takes a file from disk: whether Inventor holds it open and with
// changes not saved, asked by name as the check-in asks. The cases run in order on one session,
// each after the change it names; a state Inventor will not tell is never taken for a clean one.
TEST_F(InventorTest, OpenStatesTellTheDocumentsHeldWithChangesNotSaved) {
    const auto userSet = [&](const std::string& relative) {
        return openDocument(relative)->object("PropertySets")->call("Item", {Variant("Inventor User Defined Properties")}).toDispatch();
    };
    tessarix::com::Fault refused;
    refused.hresult = tessarix::com::DISP_E_EXCEPTION;
    refused.description = "Dirty is not available";
    refused.times = -1;
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* file;
        bool open, modified;
    };
    const std::vector<Case> cases = {
        {"the open assembly, unchanged", [] {}, "top.iam", true, false},
        {"a file Inventor does not hold", [] {}, "drawings/notes.idw", false, false},
        {"the assembly a part was placed in", [&] { ASSERT_TRUE(inv_->Import(path("parts/ref.ipt"))); }, "top.iam", true, true},
        {"a component whose property was written", [&] { userSet("parts/bolt.ipt")->call("Add", {Variant("yes"), Variant("Walk")}); },
         "parts/bolt.ipt", true, true},
        {"the assembly saved since", [&] { openDocument("top.iam")->call("Save"); }, "top.iam", true, false},
        {"the file of the part placed, opened with the assembly", [] {}, "parts/ref.ipt", true, false},
        {"the assembly whose state Inventor will not tell", [&] { model_->monitor()->inject("Document.Dirty", refused); },
         "top.iam", true, true},
    };
    for (const auto& c : cases) {
        c.change();
        const std::string file = path(c.file);
        const Value states = inv_->call("GetOpenStatesByPaths", {Any(Value::array({file}))}).value();
        EXPECT_EQ(states, (Value{{file, {{"open", c.open}, {"modified", c.modified}}}})) << c.what;
    }
}
