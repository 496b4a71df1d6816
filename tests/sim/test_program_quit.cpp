// A simulated CAD closed through its own quit routine answers no call any more, as a program
// whose process has gone: every object it handed out (the application, documents, property sets,
// occurrences, collections) fails with RPC_E_DISCONNECTED, names looked up and calls by a
// dispatch id kept from before alike; it leaves the running-object table; started again it is a
// new process whose objects answer while those of the first run still fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "sim/cad/fakecad/fakecad.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/com/runtime.h"

using common::Value;
namespace fs = std::filesystem;
namespace com = tessarix::com;

namespace {

// An object reached from the application by a walk of members ("ActiveDocument", "Item(1)",
// "GetRootComponent3(true)"), and a member of it to call.
struct Reached {
    std::string walk;
    std::string member;
};

struct QuitCase {
    std::string name;
    std::string progId;
    std::string quitMember;
    std::function<std::unique_ptr<sim::cad::Model>(const fs::path&)> make;
    std::string top, part, occurrence;  // the fixture's files and the occurrence placing the part
    std::string activeMember;           // the application's active document
    std::string pathMember;             // a document's full path
    std::vector<Reached> reached;
};

std::ostream& operator<<(std::ostream& out, const QuitCase& c) { return out << c.name; }

Value fixtureOf(const QuitCase& c) {
    return {{"documents", Value::array({Value{{"path", c.part}},
                                        Value{{"path", c.top},
                                              {"open", true},
                                              {"active", true},
                                              {"occurrences", Value::array({Value{{"name", c.occurrence}, {"document", c.part}}})}}})}};
}

// One step of a walk: a member's name and its arguments (a number or true).
com::DispatchPtr step(const com::DispatchPtr& from, const std::string& token) {
    const auto open = token.find('(');
    if (open == std::string::npos) return from->object(token);
    const std::string argument = token.substr(open + 1, token.size() - open - 2);
    const com::Variant value = argument == "true" ? com::Variant(true) : com::Variant(std::stoi(argument));
    return from->object(token.substr(0, open), {value});
}

com::DispatchPtr walk(com::DispatchPtr object, const std::string& path) {
    std::size_t at = 0;
    while (object && at < path.size()) {
        const auto dot = path.find('.', at);
        object = step(object, path.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        at = dot == std::string::npos ? path.size() : dot + 1;
    }
    return object;
}

com::HResult hresultOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const com::ComError& e) {
        return e.hresult();
    }
    return com::S_OK;
}

class ProgramQuit : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("program-quit-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(root);
        fs::create_directories(root);
        model = GetParam().make(root);
        model->loadFixture(fixtureOf(GetParam()));
        model->install(runtime, /*running=*/true);
    }
    void TearDown() override {
        model.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string full(const std::string& relative) const { return (root / relative).generic_string(); }

    fs::path root;
    std::shared_ptr<com::SimulatedRuntime> runtime = std::make_shared<com::SimulatedRuntime>();
    com::ScopedRuntime scope{runtime};
    std::unique_ptr<sim::cad::Model> model;
};

TEST_P(ProgramQuit, EveryObjectOfTheClosedProgramAnswersDisconnectedAndANewStartAnswersAnew) {
    const QuitCase& c = GetParam();
    const com::DispatchPtr app = com::getActiveObject(c.progId);
    ASSERT_TRUE(app);
    // Each object reached and answering while the program runs, with the dispatch id of its member.
    struct Held {
        std::string walk, member;
        com::DispatchPtr object;
        com::DispId id;
    };
    std::vector<Held> held;
    for (const auto& r : c.reached) {
        const com::DispatchPtr object = walk(app, r.walk);
        ASSERT_TRUE(object) << r.walk;
        ASSERT_EQ(hresultOf([&] { object->call(r.member); }), com::S_OK) << r.walk << "." << r.member;
        held.push_back({r.walk, r.member, object, object->idOfName(r.member)});
    }
    model->monitor()->resetCalls();

    app->call(c.quitMember);
    EXPECT_FALSE(model->running());
    EXPECT_EQ(hresultOf([&] { com::getActiveObject(c.progId); }), com::MK_E_UNAVAILABLE) << "out of the running-object table";
    EXPECT_EQ(hresultOf([&] { app->get(c.activeMember); }), com::RPC_E_DISCONNECTED);
    EXPECT_EQ(hresultOf([&] { app->call(c.quitMember); }), com::RPC_E_DISCONNECTED) << "a second Quit reaches nothing either";
    for (const auto& h : held) {
        EXPECT_EQ(hresultOf([&] { h.object->idOfName(h.member); }), com::RPC_E_DISCONNECTED) << h.walk << "." << h.member;
        EXPECT_EQ(hresultOf([&] { h.object->invoke(h.id, com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET, {}); }),
                  com::RPC_E_DISCONNECTED)
            << h.walk << "." << h.member << " by its id";
    }
    const auto log = model->monitor()->callLog();
    EXPECT_EQ(log.size(), 1u) << "only the Quit reached the program: " << (log.empty() ? "" : log.back());

    // Started again (a client creating it): a new process, its objects answer, the old ones not.
    const com::DispatchPtr again = com::dispatchByName(c.progId);
    ASSERT_TRUE(again);
    EXPECT_TRUE(model->running());
    EXPECT_FALSE(com::sameObject(again, app));
    EXPECT_TRUE(com::sameObject(com::getActiveObject(c.progId), again));
    EXPECT_EQ(again->object(c.activeMember)->get(c.pathMember).toString(), full(c.top));
    EXPECT_EQ(hresultOf([&] { app->get(c.activeMember); }), com::RPC_E_DISCONNECTED) << "the first run's application";
    for (const auto& h : held)
        EXPECT_EQ(hresultOf([&] { h.object->call(h.member); }), com::RPC_E_DISCONNECTED) << h.walk << " of the first run";
}

template <class T>
std::function<std::unique_ptr<sim::cad::Model>(const fs::path&)> maker() {
    return [](const fs::path& root) { return std::make_unique<T>(root); };
}

INSTANTIATE_TEST_SUITE_P(
    EachSimulatedCad, ProgramQuit,
    ::testing::Values(
        QuitCase{"inventor", "Inventor.Application", "Quit", maker<sim::cad::inventor::Inventor>(), "top.iam", "parts/p.ipt",
                 "P:1", "ActiveDocument", "FullFileName",
                 {{"", "SoftwareVersion"},
                  {"Documents", "Count"},
                  {"ActiveDocument", "FullFileName"},
                  {"ActiveDocument.PropertySets", "Count"},
                  {"ActiveDocument.PropertySets.Item(1)", "Name"},
                  {"ActiveDocument.ComponentDefinition.Occurrences", "Count"},
                  {"ActiveDocument.ComponentDefinition.Occurrences.Item(1)", "Name"}}},
        QuitCase{"solidedge", "SolidEdge.Application", "Quit", maker<sim::cad::solidedge::SolidEdge>(), "top.asm",
                 "parts/p.par", "p.par:1", "ActiveDocument", "FullName",
                 {{"", "Name"},
                  {"Documents", "Count"},
                  {"ActiveDocument", "FullName"},
                  {"ActiveDocument.Properties", "Count"},
                  {"ActiveDocument.Properties.Item(1)", "Name"},
                  {"ActiveDocument.Occurrences", "Count"},
                  {"ActiveDocument.Occurrences.Item(1)", "Name"}}},
        QuitCase{"solidworks", "SldWorks.Application", "ExitApp", maker<sim::cad::solidworks::SolidWorks>(), "top.SLDASM",
                 "parts/p.SLDPRT", "p-1", "ActiveDoc", "GetPathName",
                 {{"", "RevisionNumber"},
                  {"ActiveDoc", "GetPathName"},
                  {"ActiveDoc.ConfigurationManager", "ActiveConfiguration"},
                  {"ActiveDoc.GetActiveConfiguration.GetRootComponent3(true)", "GetPathName"}}},
        QuitCase{"fakecad", "FakeCad.Application", "Quit", maker<sim::cad::fakecad::FakeCad>(), "top.fasm", "parts/p.fprt",
                 "p:1", "ActiveDocument", "FullFileName",
                 {{"", "Caption"},
                  {"Documents", "Count"},
                  {"ActiveDocument", "FullFileName"},
                  {"ActiveDocument.PropertySets", "Count"},
                  {"ActiveDocument.Occurrences", "Count"},
                  {"ActiveDocument.Occurrences.Item(1)", "Name"}}}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

}  // namespace
