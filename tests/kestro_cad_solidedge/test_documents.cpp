// Opening, importing, saving, closing, previews and PDF printouts, writability after a
// check-out, saving under new paths and repointing drafts, and the busy-call retry.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kestro_cad_solidedge/tessarix/com_retry.h"
#include "solidedge_test_support.h"
#include "tessarix/access.h"
#include "tessarix/com/errors.h"

namespace solidedge_testing {
namespace {

namespace fs = std::filesystem;
namespace retry = kestro_cad_solidedge::com_retry;
using tessarix::access::invoke;
using tessarix::access::object;
using tessarix::com::Variant;

class DocumentsTest : public SolidEdgeTest {};

// Made with Solid Edge's application object and a class identifier, the integration is
// attached before it takes its settings; made without, it says no editor was given.
TEST_F(DocumentsTest, ConstructionAttachesWhenGivenSolidEdge) {
    {
        LogLines log;
        const kestro_cad_solidedge::SolidEdgeIntegration bare;
        EXPECT_FALSE(bare._application);
        EXPECT_EQ(bare._CLSID, "");
        EXPECT_TRUE(log.contains("[__init__] Editor com object not set"));
    }
    LogLines log;
    kestro_cad_solidedge::SolidEdgeIntegration attached(model_->application(), Value("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
    EXPECT_EQ(attached._CLSID, "12345678-9abc-def0-1234-56789abcdef0");
    EXPECT_EQ(attached._getFileNameByDoc(attached._activeDocument()), path("top.asm")) << "attached at once";
    EXPECT_FALSE(log.contains("Editor com object not set"));
    const auto lines = log.lines();
    const auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_NE(at("[setEditor] Integration : Start"), lines.end());
    ASSERT_NE(at("PARTEXTENSIONS"), lines.end()) << "the settings' record";
    EXPECT_LT(at("[setEditor] Integration : Start"), at("PARTEXTENSIONS")) << "attached before the settings are taken";
}

TEST_F(DocumentsTest, AUserOrWorkingFolderIsKeptAsTheIntegrationsDefaultFilePathAlone) {
    const std::string solidEdgesOwn = tessarix::access::text(model_->application(), "DefaultFilePath");
    for (const char* operation : {"SetUserDirectory", "SetWorkingDirectory"}) {
        SCOPED_TRACE(operation);
        const std::string folder = std::string("C:\\work\\") + operation;
        EXPECT_TRUE(se_->call(operation, {Value(folder)}).value().is_null());
        EXPECT_EQ(se_->attribute("DefaultFilePath"), Value(folder));
        EXPECT_EQ(se_->attribute("userDirectoryPath"), Value("")) << "the base's user folder keeps its default";
        EXPECT_EQ(tessarix::access::text(model_->application(), "DefaultFilePath"), solidEdgesOwn) << "Solid Edge is not told";
    }
}

TEST_F(DocumentsTest, OpenFindsByFullPathAndActivates) {
    EXPECT_TRUE(se_->Open(path("parts/Leg.par")));
    EXPECT_EQ(activePath(), path("parts/Leg.par"));
    EXPECT_FALSE(se_->Open(path("parts/Nowhere.par")));
    // Of two open files of one name, each path finds its own.
    open("a/Bolt.par");
    open("b/Bolt.par");
    EXPECT_EQ(se_->_getFileNameByDoc(se_->GetOpenedFile(path("a/Bolt.par"))), path("a/Bolt.par"));
    EXPECT_EQ(se_->_getFileNameByDoc(se_->GetOpenedFile(path("b/Bolt.par"))), path("b/Bolt.par"));
    // A name alone (another folder) finds nothing.
    EXPECT_EQ(se_->GetOpenedFile(path("c/Bolt.par")), nullptr);
}

TEST_F(DocumentsTest, CloseByPathAndCloseOfTheActiveDocument) {
    open("parts/Leg.par");
    se_->Close(path("parts/Leg.par"));
    EXPECT_FALSE(isOpen("parts/Leg.par"));
    se_->Close(path("parts/Nowhere.par"));  // not held: nothing happens
    // Without a path, the active document is closed, but never with unsaved changes.
    se_->SetPropertyValues(Value::object({{"Finish", "x"}}));
    EXPECT_THROW(se_->Close(), tessarix::CadError);
    EXPECT_TRUE(isOpen("top.asm"));
    open("weld/Frame.pwd");
    se_->Close();
    EXPECT_FALSE(isOpen("weld/Frame.pwd"));
}

TEST_F(DocumentsTest, BusyIdleWaitAfterCloseIsRetriedThenGivesUpWithTheLastRejection) {
    open("parts/Leg.par");
    model_->monitor()->inject("Application.DoIdle", tessarix::com::refusal(2));
    se_->Close(path("parts/Leg.par"));
    EXPECT_EQ(model_->monitor()->calls("Application.DoIdle"), 3);
    // The retry itself: rejections then an answer; another error at once; a lasting rejection.
    int calls = 0;
    std::vector<double> pauses;
    double now = 0;
    const retry::Sleep sleep = [&](double seconds) { pauses.push_back(seconds); };
    const retry::Clock clock = [&] { return now++; };
    EXPECT_EQ(retry::RPC_E_CALL_REJECTED, -2147418111);
    const auto rejectTwice = [&] {
        if (++calls <= 2) throw tessarix::com::ComError(tessarix::com::RPC_E_CALL_REJECTED);
        return 7;
    };
    EXPECT_EQ(retry::callWhileRejected(rejectTwice, 10.0, 0.2, sleep, clock), 7);
    EXPECT_EQ(pauses, (std::vector<double>{0.2, 0.2}));
    calls = 0;
    EXPECT_THROW(retry::callWhileRejected([&]() -> int { ++calls; throw tessarix::com::ComError(tessarix::com::E_FAIL); }, 10.0, 0.2, sleep, clock),
                 tessarix::com::ComError);
    EXPECT_EQ(calls, 1);
    // A lasting rejection: the tenth attempt's own error, after nine pauses, and nothing logged.
    calls = 0;
    now = 0;
    pauses.clear();
    LogLines log;
    try {
        retry::callWhileRejected(
            [&]() -> int {
                ++calls;
                throw tessarix::com::ComError(tessarix::com::RPC_E_CALL_REJECTED, "attempt " + std::to_string(calls));
            },
            10.0, 0.2, sleep, clock);
        ADD_FAILURE() << "a lasting rejection must fail";
    } catch (const tessarix::com::ComError& e) {
        EXPECT_EQ(static_cast<std::int32_t>(e.hresult()), static_cast<std::int32_t>(tessarix::com::RPC_E_CALL_REJECTED));
        EXPECT_NE(std::string(e.what()).find("attempt 10"), std::string::npos) << e.what();
    }
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(pauses.size(), 9u);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    // A time-out of 0: the first rejection, without a pause.
    calls = 0;
    pauses.clear();
    EXPECT_THROW(retry::callWhileRejected([&]() -> int { ++calls; throw tessarix::com::ComError(tessarix::com::RPC_E_CALL_REJECTED); }, 0.0, 0.2,
                                          sleep, clock),
                 tessarix::com::ComError);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(DocumentsTest, SaveAndSaveAsNeverOverwriteSilently) {
    open("parts/Leg.par");
    se_->SetPropertyValues(Value::object({{"Finish", "blue"}}));
    se_->Save();
    EXPECT_EQ(savedProperty("parts/Leg.par", "Custom", "Finish"), "blue");
    // Onto another existing file: refused, both files as they were.
    EXPECT_THROW(se_->SaveAS(path("parts/Pin.psm")), tessarix::CadError);
    EXPECT_EQ(saved("parts/Pin.psm")["kind"], "sheetmetal");
    EXPECT_THROW(se_->SaveAS(""), tessarix::CadError);
    se_->SaveAS(path("copies/Leg2.par"), true);
    EXPECT_TRUE(fs::exists(path("copies/Leg2.par")));
    EXPECT_EQ(activePath(), path("parts/Leg.par"));
    se_->SaveAS(path("moved/Leg3.par"));
    EXPECT_EQ(activePath(), path("moved/Leg3.par"));
    open("unsaved/Part1.par");
    EXPECT_THROW(se_->Save(), tessarix::CadError);
    EXPECT_EQ(se_->GetRealFileName(), "");
    // Onto the document's own file, read-only on disk: made writable, write access asked of
    // Solid Edge, and saved in place.
    open("ro/Frozen.asm");
    se_->SetPropertyValues(Value::object({{"Finish", "own"}}));
    se_->SaveAS(path("ro/Frozen.asm"));
    EXPECT_NE(fs::status(path("ro/Frozen.asm")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(savedProperty("ro/Frozen.asm", "Custom", "Finish"), "own");
}

TEST_F(DocumentsTest, ImportAddsOnlyAcceptedOccurrencesAndDropsTheLastRelationBesideOthers) {
    EXPECT_TRUE(se_->Import(path("weld/Frame.pwd")));
    const auto top = model_->store().find(path("top.asm"));
    ASSERT_GT(top->occurrences.size(), 1u);
    EXPECT_EQ(top->occurrences.back().attributes.value("relations", 0), 1) << "the last of its two relations deleted";
    // Into an assembly without occurrences: the new one, alone, keeps its relations.
    open("empty/Empty.asm");
    EXPECT_TRUE(se_->Import(path("parts/Leg.par")));
    const auto empty = model_->store().find(path("empty/Empty.asm"));
    ASSERT_EQ(empty->occurrences.size(), 1u);
    EXPECT_EQ(empty->occurrences.back().attributes.value("relations", 0), 2);
    open("top.asm");
    EXPECT_FALSE(se_->Import(path("drawings/Notes.dft")));
    EXPECT_FALSE(se_->Import(path("parts/Nowhere.par")));
    open("parts/Leg.par");
    EXPECT_FALSE(se_->Import(path("parts/Pin.psm")));
}

TEST_F(DocumentsTest, SettingsNameSolidEdgesExtensionsEachObjectItsOwnAndImportIgnoresTheirCase) {
    kestro_cad_solidedge::IntegrationSetting first;
    kestro_cad_solidedge::IntegrationSetting second;
    using Extensions = std::vector<std::string>;
    EXPECT_EQ(first.PARTEXTENSIONS, (Extensions{".par", ".psm", ".pwd"}));
    EXPECT_EQ(first.ASSYEXTENSIONS, (Extensions{".asm"}));
    EXPECT_EQ(first.DRAWINGEXTENSIONS, (Extensions{".dft"}));
    EXPECT_EQ(first.OPENINGEXTENSIONS, (Extensions{".psm", ".pwd"}));
    EXPECT_EQ(first.DEFAULT_PDF_PRINTER, "");
    EXPECT_EQ(first.ENCODING, std::optional<std::string>("utf-8"));
    EXPECT_TRUE(first.AUTOASSIGNDOCNAME);
    first.PARTEXTENSIONS.push_back(".xyz");
    EXPECT_EQ(second.PARTEXTENSIONS.size(), 3u);

    open("top.asm");
    fs::copy_file(path("parts/Leg.par"), path("parts/Copy.PAR"));
    fs::copy_file(path("parts/Leg.par"), path("parts/Copy.DFT"));
    EXPECT_TRUE(se_->_checkimport(se_->_activeDocument(), path("parts/Copy.PAR")));
    EXPECT_FALSE(se_->_checkimport(se_->_activeDocument(), path("parts/Copy.DFT")));
}

TEST_F(DocumentsTest, PdfOfSameNamedDocumentsOfTwoFoldersAndNoSaveInPlace) {
    const fs::path temp = fs::path(root_) / "temp";
    fs::create_directories(temp);
    struct TempVariable {
        explicit TempVariable(const fs::path& folder) { ::setenv("TEMP", folder.c_str(), 1); }
        ~TempVariable() { ::unsetenv("TEMP"); }
    } variable(temp);
    const std::string a = se_->printPDFFromPath(path("a/Bolt.par")).get<std::string>();
    const std::string b = se_->printPDFFromPath(path("b/Bolt.par")).get<std::string>();
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).filename(), "Bolt__par.pdf");
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    EXPECT_EQ(activePath(), path("top.asm"));
    // Printing a checked-in (read-only) file leaves it read-only and unsaved.
    const auto before = fs::last_write_time(path("ro/Frozen.asm"));
    EXPECT_TRUE(se_->printPDFFromPath(path("ro/Frozen.asm")).is_string());
    EXPECT_EQ(fs::status(path("ro/Frozen.asm")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(fs::last_write_time(path("ro/Frozen.asm")), before);
    EXPECT_EQ(se_->printPDFFromPath(path("parts/Nowhere.par")), false);

    // A document Solid Edge refuses to activate is not printed at all: the active one is not
    // printed in its place.
    fs::remove_all(temp);
    fs::create_directories(temp);
    model_->monitor()->inject("Document.Activate", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, -1, {}});
    for (const char* file : {"parts/Pin.psm", "a/Bolt.par"}) {
        try {
            se_->printPDFFromPath(path(file));
            ADD_FAILURE() << file << " printed";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), "Solid Edge refused to activate '" + path(file) + "', so no PDF of it was printed");
        }
        EXPECT_EQ(activePath(), path("top.asm"));
    }
    for (const auto& entry : fs::recursive_directory_iterator(temp)) EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

TEST_F(DocumentsTest, PrintoutsGoOnlyIntoTheUsersPrivateFolder) {
    cad_testing::expectPrintoutsOnlyInThePrivateFolder(path("tmp"), [&] {
        const Value pdf = se_->printPDFFromPath(path("a/Bolt.par"));
        return pdf.is_string() ? pdf.get<std::string>() : std::string();
    });
}

TEST_F(DocumentsTest, PreviewOfTheActiveDocumentLeavesNoRawImage) {
    const Value preview = se_->SavePreview(Value());
    ASSERT_TRUE(preview.is_string());
    EXPECT_TRUE(fs::exists(preview.get<std::string>()));
    EXPECT_EQ(fs::path(preview.get<std::string>()).filename(), "top.png");
    EXPECT_FALSE(fs::exists(fs::path(preview.get<std::string>()).parent_path() / "top__cad.png"));
    EXPECT_TRUE(se_->SavePreview(path("parts/Leg.par")).is_null());  // a file needs high-quality previews
    // With high-quality previews a file is opened for its preview, and closed again even when
    // its image cannot be made.
    se_->HQPreview = true;
    model_->monitor()->inject("View.SaveAsImage", tessarix::com::Fault{tessarix::com::E_FAIL});
    {
        LogLines log;
        EXPECT_EQ(se_->SavePreview(path("weld/Frame.pwd")), "");
        EXPECT_TRUE(log.contains("SavePreview : Generic Error"));
        EXPECT_TRUE(log.contains("SavePreview : Closing obj ("));
    }
    EXPECT_FALSE(isOpen("weld/Frame.pwd"));
    EXPECT_EQ(activePath(), path("top.asm"));
}

TEST_F(DocumentsTest, WritableAfterCheckOutAndReadOnlyReported) {
    open("ro/Frozen.asm");
    EXPECT_EQ(se_->SetWritableByPaths(Value::array({path("ro/Frozen.asm")})), Value::array({path("ro/Frozen.asm")}));
    fs::permissions(path("ro/Frozen.asm"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(se_->SetWritableByPaths(Value::array({path("RO/frozen.asm")})), Value::array());
    se_->Save();
    EXPECT_TRUE(fs::exists(path("ro/Frozen.asm")));
}

TEST_F(DocumentsTest, AReadOnlyDocumentWhoseFileIsGoneIsReportedWithoutAskingForWriteAccess) {
    // Solid Edge would grant write access to a document whose file went away; the user must
    // hear of it rather than take it for writable.
    open("ro/Frozen.asm");
    fs::remove(path("ro/Frozen.asm"));
    EXPECT_EQ(se_->SetWritableByPaths(Value::array({path("ro/Frozen.asm")})), Value::array({path("ro/Frozen.asm")}));
    EXPECT_TRUE(tessarix::access::flag(se_->_activeDocument(), "ReadOnly"));
}

// A sub-assembly opened read-only (its file checked in) is saved under a new name as Solid Edge
// saves one: the new file is written and the document, now that file's, is saved there again
// with write access. A Save As that wrote nothing changes neither the document nor the assembly
// that uses it.
TEST_F(DocumentsTest, AReadOnlyDocumentSavedUnderANewNameIsThatFilesAndWritable) {
    fs::permissions(path("sub/Sub.asm"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    open("sub/Sub.asm");
    const CadObject sub = se_->_activeDocument();
    ASSERT_TRUE(tessarix::access::flag(sub, "ReadOnly"));
    const auto top = model_->store().find(path("top.asm"));
    ASSERT_TRUE(top);
    const auto uses = [&](const std::string& relative) {
        return std::any_of(top->occurrences.begin(), top->occurrences.end(),
                           [&](const auto& occurrence) { return occurrence.document == path(relative); });
    };
    ASSERT_TRUE(uses("sub/Sub.asm"));

    fs::create_directories(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(invoke(sub, "SaveAs", {Variant(path("locked/Sub-2.asm"))}), std::exception);
    EXPECT_FALSE(fs::exists(path("locked/Sub-2.asm")));
    EXPECT_EQ(tessarix::access::text(sub, "FullName"), path("sub/Sub.asm"));
    EXPECT_TRUE(tessarix::access::flag(sub, "ReadOnly"));
    EXPECT_TRUE(uses("sub/Sub.asm")) << "the assembly follows no save that failed";
    EXPECT_FALSE(uses("locked/Sub-2.asm"));

    invoke(sub, "SaveAs", {Variant(path("clone/Sub-2.asm"))});
    EXPECT_EQ(tessarix::access::text(sub, "FullName"), path("clone/Sub-2.asm"));
    EXPECT_FALSE(tessarix::access::flag(sub, "ReadOnly"));
    EXPECT_TRUE(uses("clone/Sub-2.asm"));
    se_->SetPropertyValues(Value::object({{"Finish", "cloned"}}));
    EXPECT_NO_THROW(invoke(sub, "Save"));
    EXPECT_EQ(savedProperty("clone/Sub-2.asm", "Custom", "Finish"), "cloned");
    EXPECT_EQ(savedProperty("sub/Sub.asm", "Custom", "Finish"), "<absent>") << "the checked-in file as it was";
}

TEST_F(DocumentsTest, SaveAsByPathAndRepointedDraft) {
    ASSERT_TRUE(se_->SaveAsByPath(path("parts/Leg.par"), path("clone/Leg-2.par")));
    EXPECT_TRUE(fs::exists(path("clone/Leg-2.par")));
    // The open assemblies that use the part follow it to its new name, changes not saved yet (the
    // save that brings an assembly's files into the work space relies on it).
    for (const char* assembly : {"top.asm", "sub/Sub.asm"}) {
        const auto open = model_->store().find(path(assembly));
        ASSERT_TRUE(open) << assembly;
        for (const auto& occurrence : open->occurrences)
            EXPECT_NE(occurrence.document, path("parts/Leg.par")) << assembly << " still uses the old file";
        EXPECT_TRUE(open->dirty) << assembly;
    }
    EXPECT_THROW(se_->SaveAsByPath(path("parts/Pin.psm"), path("clone/Leg-2.par")), tessarix::CadError);
    EXPECT_EQ(activePath(), path("top.asm"));
    ASSERT_TRUE(se_->ReplaceReferenceByPath(path("drawings/Frame.dft"), path("parts/Leg.par"), path("clone/Leg-2.par")));
    const Value draft = saved("drawings/Frame.dft");
    EXPECT_EQ(draft["data"]["sheets"][0]["views"][1]["model"], path("clone/Leg-2.par"));
    EXPECT_FALSE(isOpen("drawings/Frame.dft"));
    EXPECT_EQ(activePath(), path("top.asm"));
    EXPECT_THROW(se_->ReplaceReferenceByPath(path("drawings/Frame.dft"), path("parts/Pin.psm"), path("clone/Leg-2.par")),
                 tessarix::CadError);
    EXPECT_THROW(se_->ReplaceReferenceByPath(path("parts/Leg.par"), path("parts/Pin.psm"), path("clone/Leg-2.par")),
                 tessarix::NotImplementedError);
}

TEST_F(DocumentsTest, KindsNamesSelectionAndParameters) {
    struct Case {
        const char* file;
        bool model;
        const char* extension;
        const char* active;
        const char* kind;
    };
    const Case cases[] = {{"top.asm", true, ".asm", ".asm", "3DA"},          {"parts/Leg.par", true, ".par", ".par", "3DP"},
                          {"parts/Pin.psm", true, ".psm", ".par", "3DP"},    {"weld/Frame.pwd", false, ".pwd", ".par", ""},
                          {"drawings/Frame.dft", false, ".dft", ".dft", "2DLY"}, {"drawings/Notes.dft", false, ".dft", ".par", "2D"}};
    for (const auto& c : cases) {
        open(c.file);
        EXPECT_EQ(se_->IsModel(), c.model) << c.file;
        EXPECT_EQ(se_->getFileExtension(), c.extension) << c.file;
        EXPECT_EQ(se_->getActiveExtention(), c.active) << c.file;
        EXPECT_EQ(se_->_getDocType(se_->_activeDocument()), c.kind) << c.file;
        // Given no document, the kind tests that take the active one answer for it; the draft
        // test takes none, and asking it of nothing fails.
        if (std::string(c.kind) == "2D" || std::string(c.kind).empty())
            EXPECT_ANY_THROW(se_->_getDocType(nullptr)) << c.file;
        else
            EXPECT_EQ(se_->_getDocType(nullptr), c.kind) << c.file;
    }
    open("drawings/Frame.dft");
    EXPECT_EQ(normalized(se_->ModelFromLayout()), Value::array({"<root>/top.asm", "<root>/parts/Leg.par"}));
    open("top.asm");
    EXPECT_EQ(se_->getSelectedFiles(), Value::array({path("sub/Sub.asm")}));
    EXPECT_EQ(se_->GetNewFileName(""), "Void.asm");
    EXPECT_EQ(se_->_getVersion(), 220);
}

TEST_F(DocumentsTest, ALayoutsModelsAreReadThroughEachViewsModelLink) {
    open("drawings/Frame.dft");
    const auto draft = model_->store().find(path("drawings/Frame.dft"));
    ASSERT_TRUE(draft);
    struct Case {
        const char* what;
        Value sheets;
        Value models;  // or the error text
        int unlinked;  // views whose link cannot be read
    };
    const std::vector<Case> cases = {
        {"one model shown twice, a view without a link",
         Value::parse(R"([{"name": "Sheet1", "views": [{"name": "Front", "model": "top.asm"}, {"name": "Sketch"}]},
                          {"name": "Sheet2", "views": [{"model": "parts/Leg.par"}, {"model": "top.asm"}]}])"),
         Value::array({"<root>/top.asm", "<root>/parts/Leg.par"}), 1},
        {"no view with a link", Value::parse(R"([{"views": [{"name": "Sketch"}, {"name": "Notes"}]}])"), Value::array(), 2},
        {"a model never saved", Value::parse(R"([{"views": [{"model": "top.asm"}, {"model": "unsaved/Part1.par"}]}])"),
         "('ModelFromLayout ', 'Save the reference model before to proceed.')", 0},
    };
    for (const auto& c : cases) {
        draft->data["sheets"] = c.sheets;
        const LogLines log;
        if (c.models.is_string()) {
            try {
                se_->ModelFromLayout();
                ADD_FAILURE() << c.what << ": no error";
            } catch (const tessarix::CadError& e) {
                EXPECT_EQ(e.what(), c.models.get<std::string>()) << c.what;
            }
        } else {
            EXPECT_EQ(normalized(se_->call("ModelFromLayout").value()), c.models) << c.what;
            EXPECT_EQ(normalized(se_->call("_getModelDocNameFromViews").value()), c.models) << c.what;
            Value shown = Value::array();
            for (const auto& node : se_->active3dFromLayout()) {
                EXPECT_EQ(node[0][3], "") << c.what;
                EXPECT_EQ(node[1], Value::array()) << c.what;
                shown.push_back(node[0][5]);
            }
            EXPECT_EQ(normalized(shown), c.models) << c.what << ": one node per model, in the order the views show them";
        }
        EXPECT_EQ(log.count("WARNING|Cannot find model from view "), c.unlinked * (c.models.is_string() ? 1 : 3)) << c.what;
        EXPECT_EQ(log.contains("WARNING|Cannot find model from view 'Sketch': "), c.unlinked > 0) << c.what << ": named by the view";
    }
}

TEST_F(DocumentsTest, AViewWhoseUpdateFailsIsLoggedWithTheErrorsOwnTextAndStillCounts) {
    open("drawings/Frame.dft");
    model_->monitor()->inject("DrawingView.Update", tessarix::com::Fault{tessarix::com::E_FAIL});
    const LogLines log;
    EXPECT_TRUE(se_->IsLayout());
    EXPECT_EQ(log.count("ERROR|"), 1) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("ERROR|(-2147467259, 'Unspecified error', None, None)")) << testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace solidedge_testing

namespace solidedge_testing {
namespace {

TEST_F(DocumentsTest, PreviewsOfSameNamedDocumentsOfTwoFoldersDoNotOverwriteEachOther) {
    const CadObject a = se_->GetOpenedFile(path("a/Bolt.par"));
    const CadObject b = se_->GetOpenedFile(path("b/Bolt.par"));
    const Value first = se_->SavePreview(Value(), a);
    const Value second = se_->SavePreview(Value(), b);
    ASSERT_TRUE(first.is_string() && second.is_string());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first.get<std::string>()) && fs::exists(second.get<std::string>()));
    EXPECT_EQ(se_->SavePreview(Value(), a), first) << "the same document keeps its preview's name";
}

// Deleting an occurrence forgets its object and what hangs below it, and nothing of an
// occurrence whose name merely starts with the same text: "Leg.par:10" is still answered as the
// object the client holds after "Leg.par:1" is deleted.
TEST_F(DocumentsTest, DeletingAnOccurrenceKeepsTheObjectsOfOthersOfALongerName) {
    addOccurrence("top.asm", "Leg.par:10", "parts/Leg.par");
    const auto occurrences = object(object(model_->launch(), "ActiveDocument"), "Occurrences");
    const auto ten = invoke(occurrences, "Item", {Variant("Leg.par:10")}).toDispatch();
    ASSERT_TRUE(ten);
    invoke(invoke(occurrences, "Item", {Variant("Leg.par:1")}).toDispatch(), "Delete");
    EXPECT_TRUE(tessarix::com::sameObject(ten, invoke(occurrences, "Item", {Variant("Leg.par:10")}).toDispatch()));
    EXPECT_THROW(invoke(occurrences, "Item", {Variant("Leg.par:1")}), tessarix::com::ComError);
}

// What a check-in asks before it takes a file from disk: whether Solid Edge holds it open (in a
// window or as a component of the active assembly) and with changes not saved, asked by name as
// the check-in asks. The cases run in order on one session, each after the change it names; a
// state Solid Edge will not tell is never taken for a clean one.
TEST_F(DocumentsTest, OpenStatesTellTheDocumentsHeldWithChangesNotSaved) {
    const auto leg = [&] {
        for (const auto& occurrence : se_->_getChildComponent())
            if (tessarix::access::text(occurrence, "OccurrenceFileName") == path("parts/Leg.par"))
                return object(occurrence, "OccurrenceDocument");
        return CadObject();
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
        {"the open assembly, unchanged", [] {}, "top.asm", true, false},
        {"a file Solid Edge does not hold", [] {}, "drawings/Notes.dft", false, false},
        {"the assembly a part was placed in", [&] { ASSERT_TRUE(se_->Import(path("a/Bolt.par"))); }, "top.asm", true, true},
        {"a component whose property was written",
         [&] { invoke(invoke(object(leg(), "Properties"), "Item", {Variant("Custom")}).toDispatch(), "Add", {Variant("Walk"), Variant("yes")}); },
         "parts/Leg.par", true, true},
        {"the assembly saved since", [&] { invoke(se_->_activeDocument(), "Save"); }, "top.asm", true, false},
        {"the assembly whose state Solid Edge will not tell", [&] { model_->monitor()->inject("Document.Dirty", refused); },
         "top.asm", true, true},
    };
    for (const auto& c : cases) {
        c.change();
        const std::string file = path(c.file);
        const Value states = se_->call("GetOpenStatesByPaths", {tessarix::Any(Value::array({file}))}).value();
        EXPECT_EQ(states, (Value{{file, {{"open", c.open}, {"modified", c.modified}}}})) << c.what;
    }
}

}  // namespace
}  // namespace solidedge_testing
