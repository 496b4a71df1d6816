// The integration base class, its settings and the COM dispatch routines.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tessarix/com/simulated.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/template_integration.h"
#include "tessarix/utils.h"
#include "test_support.h"

using namespace tessarix;
using namespace tessarix::testing;
using common::Value;
namespace fs = std::filesystem;

namespace {

class DrawingSettings : public TemplateIntegrationSetting {
public:
    DrawingSettings() {
        PARTEXTENSIONS = {".ipt"};
        ASSYEXTENSIONS = {".iam"};
        DRAWINGEXTENSIONS = {".idw", ".dwg", ".dxf"};
        OPENINGEXTENSIONS = {".ipn"};
    }
};

std::string writeImage(const std::string& base, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    const std::string path = base + ".bmp";
    image.save(QString::fromStdString(path), "BMP");
    return path;
}

}  // namespace

TEST(Settings, TextFormAndOwnLists) {
    DrawingSettings a;
    TemplateIntegrationSetting b;
    b.PARTEXTENSIONS.push_back(".x");
    EXPECT_TRUE(TemplateIntegrationSetting().PARTEXTENSIONS.empty()) << "every object has lists of its own";
    LogCapture log;
    EXPECT_EQ(a.str(), "__str__ reassigned");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "DEBUG|str|ASSYEXTENSIONS --> ['.iam']",
                               "DEBUG|str|AUTOASSIGNDOCNAME --> True",
                               "DEBUG|str|DEFAULT_PDF_PRINTER --> ",
                               "DEBUG|str|DRAWINGEXTENSIONS --> ['.idw', '.dwg', '.dxf']",
                               "DEBUG|str|ENCODING --> utf-8",
                               "DEBUG|str|OPENINGEXTENSIONS --> ['.ipn']",
                               "DEBUG|str|PARTEXTENSIONS --> ['.ipt']",
                           }));
    // A record given by name keeps its own fields; one whose name begins with "_" has no line.
    const auto record = settingsOf(Value{{"DEFAULT_PDF_PRINTER", "PDF24"}, {"AUTOASSIGNDOCNAME", false},
                                         {"_cookie", 7}, {"ALTERNATE_CONFIGURATION", true}});
    log.clear();
    EXPECT_EQ(record->str(), "__str__ reassigned");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 7u) << "no ENCODING in the record";
    EXPECT_EQ(lines.front(), "DEBUG|str|ALTERNATE_CONFIGURATION --> True");
    EXPECT_EQ(lines[2], "DEBUG|str|AUTOASSIGNDOCNAME --> False");
    for (const auto& line : lines) EXPECT_EQ(line.find("_cookie"), std::string::npos) << line;
}

TEST(TemplateIntegration, SettingsHandOverAndEnvironmentSwitches) {
    struct Case {
        const char* color;
        const char* hq;
        bool pdfColor, hqPreview;
    };
    const std::vector<Case> cases = {{nullptr, nullptr, false, false},
                                     {"true", " \tTrue \n", true, true},
                                     {" TRUE", "yes", false, false}};
    for (const auto& c : cases) {
        ScopedEnv color("OPENCOLORPDF", c.color);
        ScopedEnv hq("OPENHQPREVIEW", c.hq);
        TemplateIntegration t;
        auto settings = std::make_shared<DrawingSettings>();
        settings->ENCODING.reset();
        settings->DEFAULT_PDF_PRINTER = "PDF24";
        settings->AUTOASSIGNDOCNAME = false;
        t.setSettings(settings);
        EXPECT_EQ(t.PdfColor, c.pdfColor) << (c.color ? c.color : "unset");
        EXPECT_EQ(t.HQPreview, c.hqPreview) << (c.hq ? c.hq : "unset");
        EXPECT_EQ(t.defaultencoding, "utf-8") << "kept without ENCODING";
        EXPECT_EQ(t.DEFAULT_PDF_PRINTER, "PDF24");
        EXPECT_FALSE(t.autoassigndocname);
    }
    TemplateIntegration t;
    EXPECT_THROW(t.getAllExtentions(), AttributeError) << "no settings yet";
    auto settings = std::make_shared<TemplateIntegrationSetting>();
    t.setSettings(settings);
    EXPECT_EQ(t.getAllExtentions().dump(), R"({"drawing":[],"assembly":[],"part":[],"open_exte":[]})");
    Value names = t.getConfigurationNames();
    names.push_back("x");
    EXPECT_TRUE(t.getConfigurationNames().empty());
    for (const char* name : {"getProperty", "read3dPart", "exportFlatPattern", "getCadStructureSelected"}) {
        try {
            t.call(name, {Any(Value("a"))});
            FAIL() << name;
        } catch (const NotImplementedError& e) {
            EXPECT_EQ(std::string(e.what()), name);
        }
    }
}

TEST(TemplateIntegration, ActiveDocumentTest) {
    auto cls = makeClass("Active");
    auto obj = cls->create();
    Any active;
    bool fail = false;
    cls->property("_activeDocument", [&](TemplateIntegration&) -> Any {
        if (fail) throw CadError("no document");
        return active;
    });
    struct Case {
        Any value;
        bool expected;
    };
    for (const Case& c : {Case{Any(), false}, Case{Any(Value(false)), false}, Case{Any(Value("")), true},
                          Case{Any(CadObject(std::make_shared<com::SimObject>("Document"))), true},
                          Case{Any(CadObject()), false}}) {
        active = c.value;
        EXPECT_EQ(obj->hasActiveDocument(), c.expected);
    }
    fail = true;
    LogCapture log;
    EXPECT_FALSE(obj->hasActiveDocument());
    EXPECT_TRUE(log.contains("WARNING|hasActiveDocument|No active document: CadError('no document')"));
    // Without _activeDocument, the file name tells.
    auto byName = makeClass("ByName");
    std::string name;
    byName->property("GetRealFileName", [&](TemplateIntegration&) { return Any(Value(name)); });
    auto other = byName->create();
    EXPECT_FALSE(other->hasActiveDocument());
    name = "C:/p/a.ipt";
    EXPECT_TRUE(other->hasActiveDocument());
}

TEST(TemplateIntegration, PreviewsOfDocumentsWithTheSameNameStayApart) {
    TemplateIntegration t;
    std::vector<std::string> asked;
    auto writer = [&](QColor color) {
        return [&, color](const std::string& base, int w, int h) {
            asked.push_back(base + " " + std::to_string(w) + "x" + std::to_string(h));
            return writeImage(base, w * 2, h, color);
        };
    };
    const std::string first = t._writePreview(writer(Qt::red), "D:\\models\\housing.old.prt");
    const std::string second = t._writePreview(writer(Qt::blue), "D:\\other\\housing.old.prt");
    const std::string third = t._writePreview(writer(Qt::green), "D:\\models\\housing.old.asm");
    EXPECT_EQ(fs::path(first).filename(), "housing.old.png");
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
    EXPECT_EQ(asked[0].substr(asked[0].size() - 24), "housing.old__cad 400x400");
    QImage a(QString::fromStdString(first)), b(QString::fromStdString(second));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(a.size(), QSize(400, 200)) << "fitted into 400 by 400, aspect kept";
    EXPECT_EQ(a.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(b.pixelColor(10, 10), QColor(Qt::blue));
    for (const auto& p : {first, second}) {
        EXPECT_FALSE(fs::exists(fs::path(p).replace_filename("housing.old__cad.bmp"))) << "the CAD's image is removed";
    }
    // No image written: the error names the document, and no preview is left.
    try {
        t._writePreview([](const std::string&, int, int) { return std::string(); }, "D:\\x\\none.prt");
        FAIL();
    } catch (const CadError& e) {
        EXPECT_EQ(std::string(e.what()), "The CAD wrote no preview image for 'D:\\\\x\\\\none.prt'");
    }
    // An image that cannot be read: the CAD's file is removed all the same.
    std::string junk;
    EXPECT_THROW(t._writePreview(
                     [&](const std::string& base, int, int) {
                         junk = base + ".png";
                         writeFile(junk, "not an image");
                         return junk;
                     },
                     "D:\\x\\junk.prt"),
                 CadError);
    EXPECT_FALSE(fs::exists(junk));
}

// By name the preview writer takes the integration's operation that makes the CAD write its
// image (alone, or with the arguments that go before the base path and size), and the
// settings hand-over takes the settings as a record of their fields.
TEST(TemplateIntegration, PreviewWriterAndSettingsHandOverByName) {
    auto cls = makeClass("Previews");
    std::vector<std::string> asked;
    cls->routine("writeImage", {"color", "base", "width", "height"}, [&](TemplateIntegration&, const CallArgs& a) {
        asked.push_back(a.v(0).get<std::string>() + " " + std::to_string(a.v(2).get<int>()) + "x" + std::to_string(a.v(3).get<int>()));
        return Any(Value(writeImage(a.v(1).get<std::string>(), a.v(2).get<int>(), a.v(3).get<int>(), QColor(QString::fromStdString(a.v(0).get<std::string>())))));
    });
    cls->routine("writeNothing", {"base", "width", "height"}, [](TemplateIntegration&, const CallArgs&) { return Any(); });
    auto t = cls->create();
    t->previewSize = {60, 40};
    const Any preview = t->call("_writePreview", {Any(Value::array({"writeImage", "red"})), Any(Value("D:\\models\\bracket.ipt"))});
    ASSERT_TRUE(preview.value().is_string());
    QImage image(QString::fromStdString(preview.value().get<std::string>()));
    EXPECT_EQ(image.size(), QSize(60, 40));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(fs::path(preview.value().get<std::string>()).filename(), "bracket.png");
    EXPECT_EQ(asked, std::vector<std::string>({"red 60x40"}));
    struct Refusal {
        Any writer;
        std::string error;
    };
    for (const auto& [writer, error] : std::vector<Refusal>{
             {Any(Value("writeNothing")), "The CAD wrote no preview image for 'D:\\\\x\\\\none.prt'"},
             {Any(Value(7)), "writeCadImage must name an operation of the integration"},
             {Any(Value("noSuchWriter")), "has no attribute 'noSuchWriter'"}}) {
        try {
            t->call("_writePreview", {writer, Any(Value("D:\\x\\none.prt"))});
            ADD_FAILURE() << error;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }

    t->call("setSettings", {Any(Value{{"DEFAULT_PDF_PRINTER", "PDF24"}, {"AUTOASSIGNDOCNAME", false}, {"ENCODING", "cp1252"},
                                      {"DRAWINGEXTENSIONS", Value::array({".idw"})}})});
    ASSERT_TRUE(t->_setting);
    EXPECT_EQ(t->DEFAULT_PDF_PRINTER, "PDF24");
    EXPECT_FALSE(t->autoassigndocname);
    EXPECT_EQ(t->defaultencoding, "cp1252");
    EXPECT_EQ(t->_setting->DRAWINGEXTENSIONS, std::vector<std::string>({".idw"}));
    EXPECT_THROW(t->call("setSettings", {Any(Value{{"DEFAULT_PDF_PRINTER", ""}})}), AttributeError);
    try {
        t->call("setSettings", {Any(Value())});
        ADD_FAILURE() << "no settings were taken";
    } catch (const AttributeError& e) {
        EXPECT_EQ(std::string(e.what()), "'NoneType' object has no attribute 'AUTOASSIGNDOCNAME'");
        EXPECT_FALSE(t->_setting) << "the settings are handed over before they are read";
    }
}

TEST(TemplateIntegration, DrawingsBesideAModel) {
    TempDir dir;
    auto cls = makeClass("Drawings");
    std::vector<std::string> log;
    auto doc = std::make_shared<com::SimObject>("Document");
    doc->value("Visible", true);
    std::set<std::string> open = {dir.file("bracket.ipt"), dir.file("bracket.dxf")};
    cls->routine("_checkifopened", {"path"}, [&](TemplateIntegration&, const CallArgs& a) -> Any {
        const std::string p = a.v(0).get<std::string>();
        log.push_back("open? " + fs::path(p).filename().string());
        return open.count(p) ? Any(CadObject(doc)) : Any(Value(false));
    });
    cls->routine("_openHidden", {"path"}, [&](TemplateIntegration&, const CallArgs& a) {
        log.push_back("hidden " + fs::path(a.v(0).get<std::string>()).filename().string());
        return Any(CadObject(doc));
    });
    cls->routine("read2dStructure", {"activeDocument", "previewFromCAD", "onlyFirstLevel", "getPdf2D"},
                 [&](TemplateIntegration&, const CallArgs& a) {
                     log.push_back("read pdf=" + a.v(3).dump());
                     return Any(Value::array({Value::object({{"n", log.size()}}), Value::array()}));
                 });
    cls->routine("Close", {"path"}, [&](TemplateIntegration&, const CallArgs& a) {
        log.push_back("close " + fs::path(a.v(0).get<std::string>()).filename().string());
        return Any();
    });
    cls->routine("activateDocumentFromPath", {"path"}, [&](TemplateIntegration&, const CallArgs& a) {
        log.push_back("activate " + fs::path(a.v(0).get<std::string>()).filename().string());
        return Any();
    });
    cls->routine("printPDFFromPath", {"path"}, [&](TemplateIntegration&, const CallArgs& a) {
        return Any(Value(a.v(0).get<std::string>() + ".pdf"));
    });
    auto t = cls->create();
    t->setSettings(std::make_shared<DrawingSettings>());
    const std::string model = dir.file("bracket.ipt");
    EXPECT_TRUE(t->getRelated2D(model).empty());
    EXPECT_EQ(t->getFirst2dDocument(model), "");
    EXPECT_EQ(t->generateLinkedPdf(model), "");
    EXPECT_EQ(log, (std::vector<std::string>{"open? bracket.ipt"})) << "nothing activated without drawings";
    writeFile(dir.file("bracket.dxf"), "");
    writeFile(dir.file("bracket.idw"), "");
    log.clear();
    const Value found = t->getRelated2D(model, true);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"open? bracket.ipt", "open? bracket.idw", "hidden bracket.idw",
                                             "read pdf=true", "close bracket.idw", "open? bracket.dxf",
                                             "read pdf=true", "activate bracket.ipt"}));
    EXPECT_EQ(t->getFirst2dDocument(model), dir.file("bracket.idw"));
    EXPECT_EQ(t->generateLinkedPdf(model), dir.file("bracket.idw") + ".pdf");
}

TEST(TemplateIntegration, ConvertedCopies) {
    struct Saving : TemplateIntegration {
        std::vector<std::string> saved;
        void cadSaveAs(const std::string& path) override {
            saved.push_back(path);
            if (path.find(".step") != std::string::npos) writeFile(path, "step");
        }
    } t;
    const Value conversion = Value::parse(R"({"3D": [".PDF", ".step", ".igs"], "2D": [".pdf"]})");
    const Value rows = t.getConvertedFile(conversion, "3D", "C:/m/bracket.prt", Value::parse(R"({"code": "0042"})"));
    ASSERT_EQ(rows.size(), 1u) << "no PDF of a model; the .igs copy that was not written is left out";
    EXPECT_EQ(t.saved.size(), 2u);
    const std::string copy = rows[0][0][1][1];
    EXPECT_TRUE(std::regex_match(fs::path(copy).filename().string(), std::regex("bracket_[a-z]{6}_\\.step")));
    EXPECT_EQ(rows[0][0][0], Value::parse(R"(["code", "0042", ""])"));
    EXPECT_EQ(rows[0][0].size(), 5u);
    EXPECT_EQ(rows[0][0][4], Value::parse(R"(["DOC_TYPE", "", ""])"));
    EXPECT_EQ(rows[0][1], Value::array());
    fs::remove(copy);
    EXPECT_TRUE(t.getConvertedFile(conversion, "part", "C:/m/x.prt", Value::object()).empty());
    TemplateIntegration none;
    EXPECT_THROW(none.getConvertedFile(conversion, "2D", "C:/m/x.dft", Value::object()), AttributeError);
}

namespace {

// Registers a program whose instances are plain application objects; answers its record.
com::SimulatedRuntime::ClassInfo registerProgram(com::SimulatedRuntime& runtime, const char* progId, const char* clsid) {
    com::SimulatedRuntime::ClassInfo info;
    info.progId = progId;
    info.clsid = *com::Guid::parse(clsid);
    info.factory = [] { return std::make_shared<com::SimObject>("Application"); };
    runtime.registerClass(info);
    return info;
}

}  // namespace

TEST(Dispatch, ThePauseAfterAttachingIsPaidOncePerRunningProgram) {
    auto runtime = std::make_shared<com::SimulatedRuntime>();
    com::ScopedRuntime scoped(runtime);
    const auto info = registerProgram(*runtime, "Paused.Application", "{21111111-2222-3333-4444-555555555555}");
    auto first = std::make_shared<com::SimObject>("Application");
    const auto cookie = runtime->registerActiveObject(info.clsid, first);
    utils::setDispatchWait(std::chrono::milliseconds(50));
    LogCapture log;
    std::vector<bool> waited;
    const auto dispatch = [&](const CadObject& expected) {
        const auto before = utils::dispatchWaited();
        EXPECT_EQ(utils::dispatchObject("Paused.Application"), expected);
        waited.push_back(utils::dispatchWaited() > before);
    };
    for (int save = 0; save < 3; ++save) dispatch(first);
    // The program ends and another one starts: that one gets its pause.
    runtime->revokeActiveObject(cookie);
    auto second = std::make_shared<com::SimObject>("Application");
    runtime->registerActiveObject(info.clsid, second);
    dispatch(second);
    dispatch(second);
    EXPECT_EQ(waited, (std::vector<bool>{true, false, false, true, false}))
        << "three saves against one running program wait once, the program started next once more";
    // The dispatch logs its three lines of the attach and nothing of the wait.
    EXPECT_EQ(log.matching("Dispatch object Paused.Application").size(), 5u);
    EXPECT_EQ(log.matching("Paused.Application:").size(), 0u) << log.matching("Paused.Application:").front();
    utils::setDispatchWait(std::chrono::milliseconds(0));
}

// Attaching ahead starts a running program's time to come up without waiting; the dispatch
// that follows waits only for what is left of it. A program that
// does not run is not started ahead: its dispatch starts it and waits the whole pause.
TEST(Dispatch, AttachingAheadLetsTheProgramComeUpMeanwhile) {
    using Clock = std::chrono::steady_clock;
    auto runtime = std::make_shared<com::SimulatedRuntime>();
    com::ScopedRuntime scoped(runtime);
    const auto info = registerProgram(*runtime, "Ahead.Application", "{31111111-2222-3333-4444-555555555555}");
    const auto pause = std::chrono::milliseconds(400);
    utils::setDispatchWait(pause);

    // Not running: nothing is started, and the dispatch pays the whole pause.
    EXPECT_FALSE(utils::attachAhead("Ahead.Application"));
    EXPECT_EQ(runtime->creations("Ahead.Application"), 0);
    EXPECT_FALSE(utils::attachAhead("Unknown.Application"));
    auto started = Clock::now();
    EXPECT_TRUE(utils::dispatchObject("Ahead.Application"));
    EXPECT_GE(Clock::now() - started, pause);
    EXPECT_EQ(runtime->creations("Ahead.Application"), 1);

    // Another program now runs under the name: attached ahead, its dispatch waits out the rest
    // of its pause from the attach, not a pause of its own after it.
    auto running = std::make_shared<com::SimObject>("Application");
    const auto cookie = runtime->registerActiveObject(info.clsid, running);
    started = Clock::now();
    EXPECT_TRUE(utils::attachAhead("Ahead.Application"));
    auto before = utils::dispatchWaited();
    EXPECT_EQ(utils::dispatchObject("Ahead.Application"), running);
    EXPECT_GE(Clock::now() - started, pause) << "no call reaches the program before its pause has passed";
    EXPECT_GT(utils::dispatchWaited(), before);

    // Attached ahead and left alone for longer than the pause: the dispatch does not wait.
    auto later = std::make_shared<com::SimObject>("Application");
    runtime->revokeActiveObject(cookie);
    runtime->registerActiveObject(info.clsid, later);
    EXPECT_TRUE(utils::attachAhead("Ahead.Application"));
    std::this_thread::sleep_for(pause + std::chrono::milliseconds(100));
    started = Clock::now();
    before = utils::dispatchWaited();
    EXPECT_EQ(utils::dispatchObject("Ahead.Application"), later);
    EXPECT_LT(Clock::now() - started, pause) << "its time to come up passed while the caller went on";
    EXPECT_EQ(utils::dispatchObject("Ahead.Application"), later);
    EXPECT_EQ(utils::dispatchWaited(), before) << "nothing was waited for";
    EXPECT_EQ(runtime->creations("Ahead.Application"), 1) << "attached, never started again";
    utils::setDispatchWait(std::chrono::milliseconds(0));
}

TEST(Dispatch, AttachesToTheRunningProgramOrStartsIt) {
    auto runtime = std::make_shared<com::SimulatedRuntime>();
    com::ScopedRuntime scoped(runtime);
    auto running = std::make_shared<com::SimObject>("Application");
    const auto info = registerProgram(*runtime, "Demo.Application", "{11111111-2222-3333-4444-555555555555}");
    LogCapture log;
    const CadObject started = utils::dispatchObject("Demo.Application");
    EXPECT_EQ(runtime->creations("Demo.Application"), 1);
    runtime->registerActiveObject(info.clsid, running);
    EXPECT_EQ(utils::dispatchObject("Demo.Application", true), running);
    EXPECT_EQ(runtime->creations("Demo.Application"), 1) << "attached, not started again";
    EXPECT_FALSE(log.contains("Unable do dispatch"));
    // dispatchEx always starts a new one.
    EXPECT_NE(utils::dispatchExObject("Demo.Application"), running);
    EXPECT_EQ(runtime->creations("Demo.Application"), 2);
    // Not registered: one warning, then the second attempt's error.
    log.clear();
    EXPECT_THROW(utils::dispatchObject("Missing.Application"), com::ComError);
    EXPECT_EQ(log.matching("WARNING|dispatchObject|Unable do dispatch 64 bit Missing.Application try with 32 bit ").size(), 1u);
    EXPECT_EQ(utils::dispatchWait().count(), 0) << "the tests run without the pause";
}

// A worker thread that attaches to a CAD has COM initialised on that thread first, whichever
// road it takes: without it every later call of the thread fails with CO_E_NOTINITIALIZED.
TEST(Dispatch, EveryRoadInitialisesComOnTheCallingThread) {
    const std::vector<std::pair<std::string, std::function<void()>>> roads = {
        {"dispatchObject", [] { utils::dispatchObject("Worker.Application"); }},
        {"dispatchExObject", [] { utils::dispatchExObject("Worker.Application"); }},
        {"attachAhead", [] { utils::attachAhead("Worker.Application"); }},
    };
    for (const auto& [road, call] : roads) {
        auto runtime = std::make_shared<com::SimulatedRuntime>();
        com::ScopedRuntime scoped(runtime);
        const auto info = registerProgram(*runtime, "Worker.Application", "{11111111-2222-3333-4444-666666666666}");
        std::thread::id worker;
        std::thread thread([&] {
            worker = std::this_thread::get_id();
            call();
        });
        thread.join();
        EXPECT_TRUE(runtime->initializedOn(worker)) << road;
        EXPECT_FALSE(runtime->initializedOn(std::this_thread::get_id())) << road << ": only the thread that asked";
    }
}

// Every operation the base class declares is called by name as the bridge calls it, and
// answers as its C++ member does: a default, the not-implemented error with its text, or the
// look-up failure of an operation only an integration supplies.
TEST(TemplateIntegration, EveryOperationOfTheClassTableAnswersByName) {
    TempDir dir;
    const std::string model = dir.file("bracket.ipt");
    writeFile(model, "model");
    auto integration = TemplateIntegration::templateClass().create();
    integration->setSettings(std::make_shared<DrawingSettings>());
    enum Outcome { Answers, NotImplemented, NeedsTheIntegration };
    struct Row {
        std::vector<Any> arguments;
        Outcome outcome;
        Value answer;  // what it answers, or the text of its error
    };
    const Value extensions = integration->getAllExtentions();
    const std::map<std::string, Row> rows{
        {"getAllExtentions", {{}, Answers, extensions}},
        {"generateLinkedPdf", {{Value(model)}, Answers, ""}},
        {"getProperty", {{Value("Part Number")}, NotImplemented, "getProperty"}},
        {"setPropertyValue", {{Value(1), Value("Mass")}, NotImplemented, "setPropertyValue"}},
        {"getCadStructureSelected", {{}, NotImplemented, "getCadStructureSelected"}},
        {"renameSelectedComponent", {{Value("P-1_0")}, NotImplemented, "renameSelectedComponent"}},
        {"bulkGetPropertyValue", {{Value(1)}, NotImplemented, "bulkGetPropertyValue"}},
        {"bulkSetPropertyValue", {{}, NotImplemented, "bulkSetPropertyValue"}},
        {"read3dPart", {{}, NotImplemented, "read3dPart"}},
        {"read3dAssembly", {{Value(model)}, NotImplemented, "read3dAssembly"}},
        {"exportFlatPattern", {{Value("flat.dxf")}, NotImplemented, "exportFlatPattern"}},
        {"getConfigurationNames", {{}, Answers, Value::array()}},
        {"getActiveConfiguration", {{}, Answers, ""}},
        {"activateConfiguration", {{Value("Default")}, NotImplemented, "activateConfiguration"}},
        {"getProcessId", {{}, Answers, 0}},
        {"quitApplication", {{}, NotImplemented, "quitApplication"}},
        {"hasActiveDocument", {{}, Answers, false}},
        {"mappingPropertyNames", {{}, Answers, nullptr}},
        {"readActiveDocumentParameters",
         {{}, NotImplemented, "Reading the parameters is not supported for this CAD"}},
        {"readActiveConfigurationProperties", {{}, NeedsTheIntegration, "GetProperties3"}},
        {"readActiveDocumentCustomProperties", {{}, NeedsTheIntegration, "GetProperties3"}},
        {"savePlmConfiguration",
         {{Value::array()}, NotImplemented, "Saving a configuration to the PLM is not supported for this CAD"}},
        {"_writePreview", {{Value("writeImage"), Value(model)}, NeedsTheIntegration, "writeImage"}},
        {"setSettings", {{Value{{"DEFAULT_PDF_PRINTER", ""}, {"AUTOASSIGNDOCNAME", true}}}, Answers, nullptr}},
        {"_checkifexecutable", {{}, Answers, integration->_checkifexecutable()}},
        {"getRelated2D", {{Value(model)}, NeedsTheIntegration, "_checkifopened"}},
        {"getFirst2dDocument", {{Value(model)}, Answers, ""}},
        {"getConvertedFile", {{Value::object(), Value("3DP"), Value(model)}, Answers, Value::array()}},
        {"startEditor", {{}, NotImplemented, "startEditor"}},
    };
    const std::vector<std::string> names = TemplateIntegration::templateClass().ownNames();
    EXPECT_EQ(names.size(), rows.size());
    for (const std::string& name : names) {
        auto row = rows.find(name);
        if (row == rows.end()) {
            ADD_FAILURE() << name << " has a row in the class table and none here";
            continue;
        }
        const Row& expected = row->second;
        try {
            const Any answer = integration->call(name, expected.arguments);
            EXPECT_EQ(expected.outcome, Answers) << name << " answered " << answer.value().dump();
            EXPECT_EQ(answer.value(), expected.answer) << name;
        } catch (const NotImplementedError& error) {
            EXPECT_EQ(expected.outcome, NotImplemented) << name << ": " << error.what();
            EXPECT_EQ(error.what(), expected.answer.get<std::string>()) << name;
        } catch (const AttributeError& error) {
            EXPECT_EQ(expected.outcome, NeedsTheIntegration) << name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(expected.answer.get<std::string>()), std::string::npos)
                << name << ": " << error.what();
        }
    }
}
