// Previews, PDF printouts, macros and the open and read-only states of documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "kestrova/filesystem/platform_folders.h"
#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::com::Variant;
namespace fs = std::filesystem;

TEST_F(SolidWorksTest, PreviewsAndPdfsOfSameNamedDocumentsDoNotCollide) {
    // Previews: an image of the active document; a file not open is no preview.
    const std::string preview = sw_->SavePreview(Value());
    EXPECT_TRUE(fs::exists(preview)) << preview;
    EXPECT_EQ(sw_->SavePreview(path("parts/none.SLDPRT")), "");
    // The PDFs of a/spacer and b/spacer: the same file name, two files.
    const Value first = sw_->PrintPDF(openDocument("a/spacer.SLDPRT"));
    const Value second = sw_->PrintPDF(openDocument("b/spacer.SLDPRT"));
    ASSERT_TRUE(first.is_string() && second.is_string());
    EXPECT_EQ(fs::path(first.get<std::string>()).filename(), "spacer.pdf");
    EXPECT_EQ(fs::path(second.get<std::string>()).filename(), "spacer.pdf");
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first.get<std::string>()) && fs::exists(second.get<std::string>()));
    EXPECT_EQ(activePath(), path("top.SLDASM")) << "the document active before is active again";
    // A file not open: opened for the print, closed after.
    const auto before = openPaths();
    EXPECT_TRUE(sw_->printPDFFromPath(path("sheet/bracket.SLDPRT")).is_string());
    EXPECT_EQ(openPaths(), before);
    EXPECT_EQ(sw_->printPDFFromPath(path("parts/none.SLDPRT")), false);
}

// What SolidWorks refuses around a print reaches the caller: making the earlier document
// active again, and closing the file opened for the print; a file opened for a print that
// fails stays open.
TEST_F(SolidWorksTest, APrintSolidWorksRefusesAroundIsAnErrorAndLeavesWhatItOpened) {
    const std::string sheet = path("sheet/bracket.SLDPRT");
    ASSERT_FALSE(openDocument("sheet/bracket.SLDPRT"));
    struct Case {
        const char* label;
        const char* refused;  // the member SolidWorks refuses once
        int skip;             // its calls that pass before the refusal
        std::function<Value()> print;
        bool leftOpen;  // the sheet file open afterwards
    };
    const std::vector<Case> cases = {
        {"the earlier document made active again", "ActivateDoc3", 1, [&] { return sw_->PrintPDF(openDocument("a/spacer.SLDPRT")); }, false},
        {"the print of a file opened for it", "SaveAsSilent", 0, [&] { return sw_->printPDFFromPath(sheet); }, true},
        {"the close of a file opened for the print", "CloseDoc", 0, [&] { return sw_->printPDFFromPath(sheet); }, true},
    };
    for (const auto& c : cases) {
        model_->application()->call("CloseDoc", {Variant(sheet)});
        model_->monitor()->inject(c.refused, tessarix::com::Fault{tessarix::com::E_FAIL, {}, c.skip, 1, {}});
        EXPECT_THROW(c.print(), std::exception) << c.label;
        model_->monitor()->clearFaults();
        EXPECT_EQ(static_cast<bool>(openDocument("sheet/bracket.SLDPRT")), c.leftOpen) << c.label;
    }
    // A print that fails ends there: the document printed stays the active one.
    sw_->ActivateDocument(openDocument("top.SLDASM"));
    ASSERT_EQ(activePath(), path("top.SLDASM"));
    model_->monitor()->inject("SaveAsSilent", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, 1, {}});
    EXPECT_THROW(sw_->PrintPDF(openDocument("a/spacer.SLDPRT")), std::exception);
    model_->monitor()->clearFaults();
    EXPECT_EQ(activePath(), path("a/spacer.SLDPRT"));
}

TEST_F(SolidWorksTest, PrintoutsGoOnlyIntoTheUsersPrivateFolder) {
    cad_testing::expectPrintoutsOnlyInThePrivateFolder(path("tmp"), [&] {
        const Value pdf = sw_->printPDFFromPath(path("sheet/bracket.SLDPRT"));
        return pdf.is_string() ? pdf.get<std::string>() : std::string();
    });
}

TEST_F(SolidWorksTest, PrinterSettingsAreSetBackEvenWhenThePrintFails) {
    sw_->printer_settings = Value::parse(R"({"printout_use_printer": true, "printer_pdf_name": "PDF printer",
        "printer_specification": {"ScaleMethod": "2", "AddPrintRange": [1, 2], "bad.key": 1, "Unknown": "word"}})");
    LogLines log;
    const Value pdf = sw_->PrintPDF();
    ASSERT_TRUE(pdf.is_string());
    // The values the print settings had, and the settings asked for, in their text form.
    const CadObject spec = openDocument("top.SLDASM")->call("Extension").toDispatch()->call("GetPrintSpecification").toDispatch();
    EXPECT_TRUE(log.contains("INFO|Found key printer_settings with flag True"));
    EXPECT_TRUE(log.contains("INFO|Default Settings: {'ScaleMethod': 0, 'AddPrintRange': "));
    EXPECT_TRUE(log.contains(", settings to setup: {'ScaleMethod': '2', 'AddPrintRange': [1, 2], 'bad.key': 1, 'Unknown': 'word'}"));
    EXPECT_EQ(spec->get("ScaleMethod").toInt(), 0) << "set for the print, back after";
    model_->monitor()->inject("PrintOut4", tessarix::com::busy(1));
    EXPECT_THROW(sw_->PrintPDF(), std::exception);
    EXPECT_EQ(spec->get("ScaleMethod").toInt(), 0) << "a failed print sets the print settings back too";
}

TEST_F(SolidWorksTest, ThePreviewsRawImageIsTheExportedPngElseTheStoredBitmap) {
    const CadObject doc = openDocument("top.SLDASM");
    const auto data = [&]() -> Value& { return model_->store().find(path("top.SLDASM"))->data; };
    const std::string base = path("raw");
    // SolidWorks exports the view as a PNG where asked, at the size it chooses.
    EXPECT_EQ(sw_->writeImage(doc, base, 400, 400), base + ".png");
    EXPECT_TRUE(std::filesystem::exists(base + ".png"));
    // No PNG: the preview bitmap stored in the document, which the preview is still made from.
    data()["pngExport"] = false;
    data()["previewBitmap"] = true;
    LogLines log;
    EXPECT_EQ(sw_->writeImage(doc, base, 400, 400), base + ".bmp");
    EXPECT_TRUE(log.contains("DEBUG|Unable to save the preview as png '" + path("top.SLDASM") + "'."));
    const std::string preview = sw_->SavePreview(Value(), doc);
    EXPECT_FALSE(preview.empty());
    EXPECT_TRUE(std::filesystem::exists(preview));
    // Neither: no image, both said.
    data()["previewBitmap"] = false;
    EXPECT_EQ(sw_->writeImage(doc, base, 400, 400), "");
    EXPECT_TRUE(log.contains("ERROR|Unable To create GetPreviewBitmapFile from '" + path("top.SLDASM") + "'."));
    EXPECT_EQ(sw_->SavePreview(Value(), doc), "");
}

TEST_F(SolidWorksTest, MacrosRunOnlyFromAllowedFolders) {
    fs::create_directories(path("macros"));
    std::ofstream(path("macros/fix.swp")) << "macro";
    std::ofstream(path("parts/evil.swp")) << "macro";
    // No folder allowed yet, and a path outside the allowed folders: refused before SolidWorks runs anything.
    EXPECT_THROW(sw_->callMacro(path("macros/fix.swp"), "Module1", "main"), tessarix::CadError);
    sw_->setAttribute("macroFolders", Value::array({path("macros")}));
    EXPECT_THROW(sw_->callMacro(path("parts/evil.swp"), "Module1", "main"), tessarix::CadError);
    EXPECT_THROW(sw_->callMacro(path("macros/../parts/evil.swp"), "Module1", "main"), tessarix::CadError);
    EXPECT_TRUE(model_->macroRuns().empty());
    EXPECT_EQ(sw_->callMacro(path("macros/fix.swp"), "Module1", "main"), true);
    ASSERT_EQ(model_->macroRuns().size(), 1u);
    EXPECT_EQ(model_->macroRuns()[0].procedure, "main");
    // SolidWorks opens the file that was checked: a path through a link into the folder, with
    // "." in it, is handed over resolved (were it handed over as given, the link could be
    // pointed elsewhere between the check and the run).
    fs::create_directories(path("elsewhere"));
    fs::create_directory_symlink(path("macros"), path("elsewhere/linked"));
    EXPECT_EQ(sw_->callMacro(path("elsewhere/linked/./fix.swp"), "Module1", "main"), true);
    ASSERT_EQ(model_->macroRuns().size(), 2u);
    EXPECT_EQ(model_->macroRuns()[1].path, fs::canonical(path("macros/fix.swp")).string());
    // A run SolidWorks answers false, with the code of its failure, is answered false.
    model_->setMacroError(2);
    EXPECT_EQ(sw_->callMacro(path("macros/fix.swp"), "Module1", "main"), false);
    EXPECT_EQ(model_->macroRuns().size(), 3u);
    // A run answered true with a code is an error with the code's text.
    int code = 0;
    auto app = std::dynamic_pointer_cast<tessarix::com::SimObject>(model_->application());
    ASSERT_TRUE(app);
    app->method("RunMacro2", [&code](const tessarix::com::Args& a) {
        a.setOut(4, code);
        return Variant(true);
    }, 5, 5);
    struct Case {
        int code;
        const char* text;
    };
    for (const Case& c : {Case{2, "swRunMacroError_MacrosAreDisabled"}, Case{27, "swRunMacroError_CantSave,"}, Case{28, "swRunMacroError_OpenFileFailed"},
                          Case{99, "Unknow vba error"}}) {
        code = c.code;
        try {
            sw_->callMacro(path("macros/fix.swp"), "Module1", "main");
            ADD_FAILURE() << "code " << c.code;
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    code = 0;
    EXPECT_EQ(sw_->callMacro(path("macros/fix.swp"), "Module1", "main"), true);
    EXPECT_EQ(kestro_cad_solidworks::constant::swRunMacroError_e().at(27), "swRunMacroError_CantSave") << "the member's own name";
}

TEST_F(SolidWorksTest, MacrosRunFromTheDefaultFolderWithTheShippedSettings) {
    namespace kf = kestrova::filesystem;
    const std::string config = path("config");
    kf::PlatformFolders::Override folders(std::make_shared<kf::XdgFolders>([&](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_CONFIG_HOME") return config;
        if (name == "HOME") return root_;
        return std::nullopt;
    }));
    const std::string folder = kestro_cad_solidworks::SolidWorksIntegration::defaultMacroFolder();
    EXPECT_EQ(folder, config + "/tessarix/1.0/macros");
    fs::create_directories(folder);
    std::ofstream(folder + "/fix.swp") << "macro";
    EXPECT_EQ(sw_->callMacro(folder + "/fix.swp", "Module1", "main"), true);
    ASSERT_EQ(model_->macroRuns().size(), 1u);
    // Out of the folder by "..", through links, or into a folder whose name differs only in
    // letter case (another folder on this file system): refused before SolidWorks runs anything.
    fs::create_directories(path("outside"));
    std::ofstream(path("outside/evil.swp")) << "macro";
    fs::create_symlink(path("outside/evil.swp"), folder + "/link.swp");
    fs::create_directory_symlink(path("outside"), folder + "/linked");
    fs::create_directories(config + "/tessarix/1.0/MACROS");
    std::ofstream(config + "/tessarix/1.0/MACROS/fix.swp") << "macro";
    for (const std::string& refused : {folder + "/../../../../outside/evil.swp", folder + "/link.swp", folder + "/linked/evil.swp",
                                       config + "/tessarix/1.0/MACROS/fix.swp", config + "/tessarix/1.0/Macros/fix.swp", folder + "/none.swp",
                                       std::string()}) {
        try {
            sw_->callMacro(refused, "Module1", "main");
            ADD_FAILURE() << refused;
        } catch (const tessarix::CadError& e) {
            EXPECT_NE(std::string(e.what()).find("is not in a folder allowed for macros ('" + folder + "')"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(model_->macroRuns().size(), 1u);
    // The company's folders replace the default one.
    sw_->setAttribute("macroFolders", Value::array({path("outside")}));
    EXPECT_EQ(sw_->callMacro(path("outside/evil.swp"), "Module1", "main"), true);
    EXPECT_THROW(sw_->callMacro(folder + "/fix.swp", "Module1", "main"), tessarix::CadError);
}

TEST_F(SolidWorksTest, AnOpenStateSolidWorksWillNotTellIsNeverClean) {
    struct Case {
        std::string label;
        std::string refused;  // the member SolidWorks refuses
        Value state;
    };
    const std::vector<Case> cases = {
        {"an open document without changes", "", Value::parse(R"({"open": true, "modified": false})")},
        {"its save flag refused", "GetSaveFlag", Value::parse(R"({"open": true, "modified": true})")},
        {"the look-up refused", "GetOpenDocumentByName", Value::parse(R"({"open": false, "modified": true})")},
    };
    for (const auto& c : cases) {
        model_->monitor()->clearFaults();
        if (!c.refused.empty()) model_->monitor()->inject(c.refused, tessarix::com::refusal(-1));
        const Value states = sw_->GetOpenStatesByPaths(Value::array({path("top.SLDASM")}));
        EXPECT_EQ(states[path("top.SLDASM")], c.state) << c.label;
    }
    model_->monitor()->clearFaults();
    EXPECT_EQ(sw_->GetOpenStatesByPaths(Value::array({path("parts/none.SLDPRT")})),
              Value::parse(R"({")" + path("parts/none.SLDPRT") + R"(": {"open": false, "modified": false}})"));
}

TEST_F(SolidWorksTest, WithNoDocumentThereIsNoMadeUpAnswer) {
    model_->application()->call("CloseAllDocuments", {Variant(true)});
    // A file in the working folder named as a missing document's path is no document.
    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } workingFolder;
    fs::current_path(root_);
    std::ofstream("NOT_FOUND") << "not a document";
    EXPECT_FALSE(sw_->isFileWritable());
    EXPECT_EQ(sw_->call("isFileWritable").value(), false);
    EXPECT_EQ(fs::path(sw_->getPdfFileName()).filename(), "NOT_FOUND.pdf");
    for (const bool getTuple : {true, false}) {
        try {
            sw_->GetProperties3("", getTuple);
            ADD_FAILURE() << "no props tuple without a document";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()), "SolidWorks has no active document");
        }
        EXPECT_THROW(sw_->call("GetProperties3", {Value(""), Value(getTuple)}), tessarix::CadError);
    }
}

// SolidWorks closed after a check-out: asked to make the checked-out files writable, the
// integration says the program is gone instead of listing every file as still held read-only.
TEST_F(SolidWorksTest, AClosedSolidWorksIsToldAsGoneNotAsHoldingTheFilesReadOnly) {
    sw_->Open(path("readonly/locked.SLDPRT"));
    fs::permissions(path("readonly/locked.SLDPRT"), fs::perms::owner_write, fs::perm_options::add);
    model_->quit();
    try {
        const Value held = sw_->SetWritableByPaths(Value::array({path("readonly/locked.SLDPRT")}));
        ADD_FAILURE() << "a closed SolidWorks answered " << held.dump();
    } catch (const std::exception& e) {
        EXPECT_TRUE(tessarix::isProgramGone(e)) << e.what();
    }
}

TEST_F(SolidWorksTest, OpenStatesAndWritabilityAfterACheckOut) {
    // A read-only file opened read-only; made writable on disk, SolidWorks follows it.
    sw_->Open(path("readonly/locked.SLDPRT"));
    const CadObject locked = openDocument("readonly/locked.SLDPRT");
    ASSERT_TRUE(locked->call("IsOpenedReadOnly").toBool());
    EXPECT_EQ(sw_->SetWritableByPaths(Value::array({path("readonly/locked.SLDPRT")})), Value::array({path("readonly/locked.SLDPRT")}));
    fs::permissions(path("readonly/locked.SLDPRT"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(sw_->SetWritableByPaths(Value::array({path("readonly/locked.SLDPRT"), path("parts/none.SLDPRT")})), Value::array());
    EXPECT_FALSE(locked->call("IsOpenedReadOnly").toBool());
    LogLines log;
    EXPECT_TRUE(sw_->isFileWritable());
    EXPECT_TRUE(log.contains("DEBUG|Time Spend For function <function SolidWorksIntegration.isFileWritable> is ")) << "each call logs its time";
    sw_->GetOpenedFile(path("top.SLDASM"));
    EXPECT_TRUE(log.contains("DEBUG|Time Spend For function <function SolidWorksIntegration.GetOpenedFile> is "));
    // Selected files: each once; an empty selection entry gives "NOT_FOUND", also when it is the
    // only one, and the document's own path only when nothing is selected.
    model_->setSelection(path("top.SLDASM"), Value::parse(R"(["bolt-1", "bolt-2", "plate-1", {"nothing": true}])"));
    sw_->activateDocumentFromPath(path("top.SLDASM"));
    EXPECT_EQ(sw_->getSelectedFiles(), Value::array({path("parts/bolt.SLDPRT"), path("parts/plate.SLDPRT"), "NOT_FOUND"}));
    model_->setSelection(path("top.SLDASM"), Value::parse(R"([{"nothing": true}, {"nothing": true}])"));
    EXPECT_EQ(sw_->getSelectedFiles(), Value::array({"NOT_FOUND"}));
    model_->setSelection(path("top.SLDASM"), Value::array());
    EXPECT_EQ(sw_->getSelectedFiles(), Value::array({path("top.SLDASM")}));
}

TEST_F(SolidWorksTest, ADrawingsRowsCarryItsPreviewAndPdfOnlyWhenAsked) {
    openVisible("drawings/plate.SLDDRW");
    const auto keyed = [](const Value& row, const std::string& key) {
        for (const auto& t : row)
            if (t.is_array() && t.size() == 3 && t[0] == key) return t[1];
        return Value("<absent>");
    };
    const Value plain = sw_->read2dStructure(nullptr, false, false, false);
    EXPECT_EQ(keyed(plain[0], "PREVIEW_PATH"), "");
    EXPECT_EQ(keyed(plain[0], "PDF_PATH"), "");
    EXPECT_EQ(keyed(plain[0], "CREATE_BOM"), "<absent>");
    ASSERT_FALSE(plain[1].empty());
    EXPECT_EQ(keyed(plain[1][0][0], "PREVIEW_PATH"), "<absent>") << "a model's row has no preview unless asked";
    EXPECT_EQ(keyed(plain[1][0][0], "PDF_PATH"), "<absent>") << "no PDF of a model";

    const Value full = sw_->call("read2dStructure", {Value(), Value(true), Value(false), Value(true)}).value();
    const Value preview = keyed(full[0], "PREVIEW_PATH");
    const Value pdf = keyed(full[0], "PDF_PATH");
    ASSERT_TRUE(preview.is_string() && !preview.get<std::string>().empty()) << preview.dump();
    EXPECT_TRUE(std::filesystem::exists(preview.get<std::string>()));
    ASSERT_TRUE(pdf.is_string() && !pdf.get<std::string>().empty()) << pdf.dump();
    EXPECT_TRUE(std::filesystem::exists(pdf.get<std::string>()));
    const Value modelPreview = keyed(full[1][0][0], "PREVIEW_PATH");
    EXPECT_TRUE(modelPreview.is_string() && !modelPreview.get<std::string>().empty()) << modelPreview.dump();

    // Only the first level: the drawing's row alone.
    EXPECT_TRUE(sw_->read2dStructure(nullptr, false, true, false)[1].empty());
}
