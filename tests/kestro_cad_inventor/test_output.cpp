// Model states, parameters, previews, PDF printouts, the flat pattern and waiting for a busy
// Inventor.
#include <gtest/gtest.h>

#include <QImage>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "inventor_test_support.h"
#include "kestro_cad_inventor/tessarix/dxfbends.h"
#include "tessarix/dispatch.h"

using namespace inventor_testing;
using kestro_cad_inventor::InventorIntegration;
namespace fs = std::filesystem;

TEST_F(InventorTest, ModelStatesAsConfigurations) {
    EXPECT_EQ(inv_->getConfigurationNames(), Value::array({"[Primary]", "Long"}));
    EXPECT_EQ(inv_->activateConfiguration("long"), false) << "names compare exactly";
    EXPECT_EQ(inv_->activateConfiguration("Long"), true);
    EXPECT_EQ(inv_->getActiveConfiguration(), "Long");
    EXPECT_EQ(inv_->GetCurrentConfiguration(), "long");

    std::static_pointer_cast<tessarix::com::SimObject>(model_->application())->setStored("Major", 25);
    EXPECT_EQ(inv_->getConfigurationNames(), Value::array());
    EXPECT_EQ(inv_->getActiveConfiguration(), "");
    EXPECT_EQ(inv_->activateConfiguration("Long"), false);
}

namespace {
class ModelStateNames : public InventorTest {
protected:
    std::string fixtureName() const override { return "model_states.json"; }
};
}  // namespace

TEST_F(ModelStateNames, TheCurrentConfigurationIsTheStatesNameInLowerCaseAndDefaultIsNone) {
    struct Case {
        const char* state;
        const char* current;
    };
    for (const Case& c : {Case{"DEFAULT", ""}, Case{"Default", ""}, Case{"ÄUSSERE Schale", "äussere schale"}, Case{"Long", "long"}}) {
        ASSERT_EQ(inv_->activateConfiguration(c.state), true) << c.state;
        EXPECT_EQ(inv_->call("GetCurrentConfiguration").value(), c.current) << c.state;
    }
}

TEST_F(InventorTest, ParametersReadAndWrittenInTheirOwnUnit) {
    openVisible("sheet/bracket.ipt");
    const Value rows = inv_->readActiveDocumentParameters();
    ASSERT_EQ(rows.size(), 4u) << rows.dump();
    EXPECT_EQ(rows[0]["name"], "Length");
    EXPECT_NEAR(rows[0]["value"].get<double>(), 800.0, 1e-9);
    EXPECT_NEAR(rows[1]["value"].get<double>(), 90.0, 1e-9);
    EXPECT_EQ(rows[2]["value"], "A");
    EXPECT_EQ(rows[3]["name"], "Width") << "d0 is a plain dimension name and is left out";
    EXPECT_EQ(rows[3]["is_global"], false);

    // Writing back what was read changes nothing.
    Value dict = Value::object();
    for (const auto& row : rows) dict[row["name"].get<std::string>()] = row["value"];
    inv_->setActiveDocumentParameters(dict);
    const Value again = inv_->readActiveDocumentParameters();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]["value"].is_number())
            EXPECT_NEAR(again[i]["value"].get<double>(), rows[i]["value"].get<double>(), 1e-9) << rows[i]["name"];
        else
            EXPECT_EQ(again[i]["value"], rows[i]["value"]);
    }
    inv_->setActiveDocumentParameters(Value{{"Length", 25}});
    EXPECT_NEAR(inv_->readActiveDocumentParameters()[0]["value"].get<double>(), 25.0, 1e-9);
}

// The parameters written are those of the document's component definition: a drawing, which
// has none, keeps its own parameters, which only the reader falls back to.
TEST_F(InventorTest, ParametersAreWrittenThroughTheComponentDefinitionOnly) {
    openVisible("drawings/notes.idw");
    const Value rows = inv_->readActiveDocumentParameters();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["name"], "Length");
    EXPECT_NEAR(rows[0]["value"].get<double>(), 80.0, 1e-9);
    EXPECT_ANY_THROW(inv_->setActiveDocumentParameters(Value{{"Length", 25}}))
        << "a drawing has no component definition to write through";
    EXPECT_NEAR(inv_->readActiveDocumentParameters()[0]["value"].get<double>(), 80.0, 1e-9) << "the drawing's own stay";
    EXPECT_NO_THROW(inv_->setActiveDocumentParameters(Value::object())) << "nothing to write: nothing is asked";
}

TEST_F(InventorTest, PdfOfTheAskedDocumentWithoutOverwriting) {
    const Value first = inv_->printPDFFromPath(path("drawings/plate.idw"));
    const Value second = inv_->printPDFFromPath(path("other/plate.idw"));
    ASSERT_TRUE(first.is_string());
    ASSERT_TRUE(second.is_string());
    EXPECT_EQ(fs::path(first.get<std::string>()).filename(), "plate__idw.pdf");
    EXPECT_NE(first, second) << "same-named drawings of two folders print apart";
    std::ifstream in(first.get<std::string>());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find(path("drawings/plate.idw")), std::string::npos) << "the asked document is printed";
    EXPECT_EQ(model_->lastPdfOptions()["All_Color_AS_Black"], true);
    EXPECT_EQ(model_->lastPdfOptions()["Sheet_Range"], 14082);
    EXPECT_EQ(inv_->printPDFFromPath(path("drawings/none.idw")), false);
}

TEST_F(InventorTest, AFailedPrintPassesToTheCallerAndLeavesTheDocumentItOpenedOpen) {
    const auto addIns = model_->application()->get("ApplicationAddIns").toDispatch();
    auto pdfAddIn = std::static_pointer_cast<tessarix::com::SimObject>(
        addIns->call("ItemById", {tessarix::com::Variant(sim::cad::inventor::values::PDF_ADDIN)}).toDispatch());
    pdfAddIn->method("SaveCopyAs", [](const tessarix::com::Args&) -> tessarix::com::Variant {
        throw std::runtime_error("the printer is gone");
    }, 4, 4);
    const std::string drawing = path("drawings/plate.idw");
    ASSERT_FALSE(openDocument("drawings/plate.idw"));
    EXPECT_ANY_THROW(inv_->printPDFFromPath(drawing));
    const auto open = openPaths();
    EXPECT_NE(std::find(open.begin(), open.end(), drawing), open.end()) << "opened for the print, it stays open";
}

TEST_F(InventorTest, APrintByPathSearchesTheOpenDocumentsOnceAndClosesOnlyWhatItOpened) {
    // Each open document the search passes is asked its file name and its display name: a
    // print searches them once, also to close the drawing it opened, beside open files of
    // their own.
    struct Case {
        bool drawingOpen;
    };
    const std::string drawing = path("drawings/plate.idw");
    for (const Case& c : {Case{false}, Case{true}}) {
        if (c.drawingOpen) {
            ASSERT_TRUE(inv_->_open(drawing));
        }
        ASSERT_TRUE(openDocument("top.iam")) << "the frame's assembly and its parts are open";
        const auto before = openPaths();
        model_->monitor()->resetCalls();
        ASSERT_TRUE(inv_->printPDFFromPath(drawing).is_string()) << c.drawingOpen;
        const auto searched = static_cast<int>(before.size()) - (c.drawingOpen ? 1 : 0);
        EXPECT_LE(model_->monitor()->calls("Document.DisplayName"), searched) << c.drawingOpen;
        EXPECT_EQ(openPaths(), before) << c.drawingOpen << ": the drawing stays open only when it was";
    }
}

namespace {
// Makes a file one that nobody, root included, may remove (Linux's immutable flag) for the
// object's life; false when the file system or the process cannot.
class UndeletableFile {
public:
    explicit UndeletableFile(const std::string& path) : path_(path) { made_ = setFlag(true); }
    ~UndeletableFile() {
        if (made_) setFlag(false);
    }
    bool made() const { return made_; }

private:
    bool setFlag(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool made_ = false;
};
}  // namespace

TEST_F(InventorTest, AnOldPdfThatCannotBeRemovedStopsThePrintNamingTheError) {
    // The deletion's error as its kind and arguments, as the message's "Error %r" gives it.
    const std::string pdf = inv_->getPdfFileName();
    fs::create_directories(fs::path(pdf).parent_path());
    std::ofstream(pdf) << "an old printout";
    {
        const UndeletableFile held(pdf);
        if (!held.made()) {
            fs::remove(pdf);
            GTEST_SKIP() << "this file system cannot keep a file from being removed";
        }
        try {
            inv_->PrintPDF();
            ADD_FAILURE() << "the old printout could not be removed";
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "\nCAD is trying to generate PDF, file already exists and the procedure is unable to remove it.\n\n'" + pdf +
                          "'\n\nMaybe the file is in use by another process. Please close the file and save again.\n\nSaving "
                          "procedure will be stopped now.\n\nError PermissionError(1, 'Operation not permitted')");
        }
    }
    fs::remove(pdf);
}

TEST_F(InventorTest, PrintoutsGoOnlyIntoTheUsersPrivateFolder) {
    cad_testing::expectPrintoutsOnlyInThePrivateFolder(path("tmp"), [&] {
        const Value pdf = inv_->printPDFFromPath(path("drawings/plate.idw"));
        return pdf.is_string() ? pdf.get<std::string>() : std::string();
    });
}

TEST_F(InventorTest, PreviewOfTheActiveDocument) {
    const Value preview = inv_->SavePreview(Value());
    ASSERT_TRUE(preview.is_string());
    QImage image(QString::fromStdString(preview.get<std::string>()));
    EXPECT_EQ(image.width(), 400);
    EXPECT_TRUE(inv_->SavePreview(Value(path("drawings/notes.idw"))).is_null()) << "a document that is not open";
    // A document without a window is saved as a picture copy.
    const Value hidden = inv_->SavePreview(Value(), openDocument("parts/washer.ipt"));
    ASSERT_TRUE(hidden.is_string());
    EXPECT_TRUE(fs::exists(hidden.get<std::string>()));
}

TEST_F(InventorTest, FlatPatternWritesShortenedBends) {
    try {
        inv_->exportFlatPattern(path("out/top.dxf"));
        FAIL() << "an assembly has no flat pattern";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), path("top.iam") + " is not a sheet metal part");
    }
    openVisible("sheet/bracket.ipt");
    fs::create_directories(path("out"));
    EXPECT_EQ(inv_->exportFlatPattern(path("out/bracket.dxf")), path("out/bracket.dxf"));
    EXPECT_TRUE(openDocument("sheet/bracket.ipt")->get("Dirty").toBool()) << "the flat pattern was made";
    EXPECT_FALSE(fs::exists(path("out/bracket_temp.dxf")));
    std::ifstream in(path("out/bracket.dxf"), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find(" 11\r\n3.0\r\n"), std::string::npos);
    EXPECT_NE(content.find("  5\r\n30\r\n"), std::string::npos) << "the second half gets the next handle";
}

TEST_F(InventorTest, AComponentDefinitionInventorRefusesReachesTheFlatPatternsCallerAsItsError) {
    // The definition, or its type for the cast, refused: Inventor's error itself, not a
    // sentence of ours; asked again, the export goes through.
    openVisible("sheet/bracket.ipt");
    fs::create_directories(path("out"));
    for (const char* refused : {"ComponentDefinition", "ComponentDefinition.Type"}) {
        model_->monitor()->inject(refused, tessarix::com::refusal());
        EXPECT_THROW(inv_->exportFlatPattern(path("out/bracket.dxf")), tessarix::com::ComError) << refused;
        EXPECT_EQ(inv_->exportFlatPattern(path("out/bracket.dxf")), path("out/bracket.dxf")) << refused;
    }
}

TEST(DxfBends, ShortensLinesOnTheBendLayer) {
    namespace d = kestro_cad_inventor::dxfbends;
    const std::vector<std::string> file = {"  9", "$HANDSEED", "  5", "30", "  0", "LINE", "  5", "2A", "  8", "G",
                                           " 10", "0",  " 20", "0", " 11", "100", " 21", "0", "  0", "LINE", "  5", "2F",
                                           "  8", "g", " 10", "0", " 20", "0", " 11", "100", " 21", "0", "  0", "EOF"};
    const auto out = d::shorten_lines(file);
    const std::vector<std::string> expected = {"  9", "$HANDSEED", "  5", "31", "  0", "LINE", "  5", "2A", "  8", "G",
                                               " 10", "0",  " 20", "0", " 11", "3.0", " 21", "0.0", "  0", "LINE", "  5",
                                               "30", "  8", "G", " 10", "97.0", " 20", "0.0", " 11", "100", " 21", "0",
                                               "  0", "LINE", "  5", "2F", "  8", "g", " 10", "0", " 20", "0", " 11", "100",
                                               " 21", "0", "  0", "EOF"};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], expected[i]) << "line " << i;
    struct Case {
        const char* end;
        bool split;
    };
    for (const Case& c : {Case{"8", false}, Case{"8.000001", true}, Case{"0", false}, Case{"12,5", true}, Case{"x", false}}) {
        const std::vector<std::string> line = {"  0", "LINE", "  8", "G", " 10", "0", " 20", "0", " 11", c.end, " 21", "0"};
        EXPECT_EQ(d::shorten_lines(line).size() > line.size(), c.split) << c.end;
    }
    EXPECT_EQ(d::_number(1.0 / 3), "0.333333333333");
    EXPECT_EQ(d::_number(-0.25), "-0.25");
}

TEST(DxfBends, AFailedRewriteKeepsTheExportAndTheOldOutput) {
    const fs::path dir = fs::temp_directory_path() / ("dxfbends_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string temp = (dir / "part_temp.dxf").string();
    const std::string out = (dir / "part.dxf").string();
    std::ofstream(temp) << "  0\nLINE\n  8\nG\n 10\n0\n 20\n0\n 11\n50\n 21\n0\n  0\nEOF\n";
    std::ofstream(out) << "old";
    fs::permissions(out, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    EXPECT_ANY_THROW(kestro_cad_inventor::dxfbends::shorten_file(temp, out));
    EXPECT_TRUE(fs::exists(temp)) << "the export is not lost";
    std::ifstream old(out);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), {}), "old");
    fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
    kestro_cad_inventor::dxfbends::shorten_file(temp, out);
    EXPECT_FALSE(fs::exists(temp));
    fs::remove_all(dir);
}

TEST(InventorAttach, WaitsForReadinessWithATimeOut) {
    const fs::path dir = fs::temp_directory_path() / ("inventor_busy_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
    tessarix::com::ScopedRuntime scoped(runtime);
    tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
    sim::cad::inventor::Inventor model(dir);
    model.loadFixture(Value::parse(R"({"application": {"notReady": 2}, "documents": []})"));
    model.install(runtime, true);
    InventorIntegration::setReadyTimeout(std::chrono::milliseconds(500), std::chrono::milliseconds(1));
    InventorIntegration integration;
    integration.startEditor();
    EXPECT_EQ(model.monitor()->calls("Application.Ready"), 3) << "two waits, then ready";
    EXPECT_TRUE(integration._CLSID.empty());

    // An Inventor that stays busy: a clear message after the time-out.
    model.loadFixture(Value::parse(R"({"application": {"notReady": 1000000}, "documents": []})"));
    model.quit();
    model.launch();
    InventorIntegration::setReadyTimeout(std::chrono::milliseconds(20), std::chrono::milliseconds(1));
    try {
        integration.startEditor();
        FAIL() << "Inventor never got ready";
    } catch (const tessarix::CadError& e) {
        EXPECT_NE(std::string(e.what()).find("Inventor is busy"), std::string::npos);
    }
    // A call Inventor refuses while busy reaches the caller as its error.
    model.loadFixture(Value::parse(R"({"documents": []})"));
    model.quit();
    model.launch();
    integration.startEditor();
    model.monitor()->inject("ActiveEditDocument", tessarix::com::refusal());
    EXPECT_THROW(integration.IsModel(), tessarix::com::ComError);
    EXPECT_FALSE(integration.IsModel()) << "no document open";
    InventorIntegration::setReadyTimeout(std::chrono::minutes(5), std::chrono::milliseconds(1000));
    fs::remove_all(dir);
}
