// The simulated CADs running for a whole process (RunningCads): a fixture that is not one fails
// at once, the programs come up on a thread of their own, a call made at once waits for them and
// answers as if they had started before it, and a file that cannot be written is the error every
// call then fails with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/value.h"
#include "sim/cad/running.h"
#include "sim/cad/store.h"
#include "tessarix/com/runtime.h"

using common::Value;
namespace fs = std::filesystem;
namespace com = tessarix::com;

namespace {

// A top assembly placing `parts` parts, each a file of its own.
Value assembly(int parts) {
    Value top = {{"path", "top.iam"}, {"open", true}, {"active", true}, {"occurrences", Value::array()}};
    Value documents = Value::array();
    for (int i = 0; i < parts; ++i) {
        const std::string file = "parts/p" + std::to_string(i) + ".ipt";
        top["occurrences"].push_back({{"name", "P" + std::to_string(i) + ":1"}, {"document", file}});
        documents.push_back({{"path", file}, {"propertySets", {{"Design Tracking Properties", {{"Part Number", "P" + std::to_string(i)}}}}}});
    }
    documents.push_back(std::move(top));
    return {{"documents", std::move(documents)}};
}

class RunningCadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("running-cads-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(folder / "top.iam", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder, ec);
    }
    void writeFixture(const Value& fixture) const { std::ofstream(folder / "assembly.json") << fixture.dump(); }

    fs::path folder;
};

TEST_F(RunningCadsTest, ACallMadeAtOnceFindsTheProgramUpWithItsDocumentsOpenAndWritten) {
    // Large enough that starting takes far longer than the call made right after.
    const int parts = 600;
    writeFixture(assembly(parts));
    sim::cad::RunningCads cads({{"inventor", folder}});
    const com::DispatchPtr app = com::getActiveObject("Inventor.Application");
    EXPECT_EQ(app->object("Documents")->get("Count").toInt(), parts + 1);
    EXPECT_EQ(app->object("ActiveDocument")->get("FullFileName").toString(), (folder / "top.iam").generic_string());
    EXPECT_TRUE(fs::is_regular_file(folder / "parts" / ("p" + std::to_string(parts - 1) + ".ipt")));
    ASSERT_NE(cads.program("inventor"), nullptr);
    EXPECT_EQ(cads.program("inventor")->launches(), 1);
    EXPECT_EQ(cads.program("solidworks"), nullptr);
}

TEST_F(RunningCadsTest, AFixtureThatIsNotOneFailsAtOnceWithoutWritingOrRegisteringAnything) {
    const struct {
        const char* what;
        std::string fixture;  // empty: no fixture file
        std::string error;
    } cases[] = {
        {"no fixture", "", "cannot read the CAD fixture"},
        {"a document without a path", R"({"documents": [{"path": "a.ipt"}, {"kind": "part"}]})", "needs a \"path\""},
        {"an occurrence without a document", R"({"documents": [{"path": "a.ipt"}, {"path": "top.iam", "occurrences": [{"name": "a:1"}]}]})",
         "needs a \"name\" and a \"document\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "assembly.json");
        if (!c.fixture.empty()) std::ofstream(folder / "assembly.json") << c.fixture;
        try {
            sim::cad::RunningCads cads({{"inventor", folder}});
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(folder / "a.ipt"));
        EXPECT_FALSE(com::isInstalled("Inventor.Application"));
    }
}

TEST_F(RunningCadsTest, FilesAlreadyThereAreReplacedAndNewOnesMadeEachWithItsDocument) {
    writeFixture(assembly(3));
    // One part left by an earlier session, writable: written over, as the new ones are written.
    fs::create_directories(folder / "parts");
    std::ofstream(folder / "parts" / "p1.ipt") << "left by an earlier session";
    sim::cad::RunningCads cads({{"inventor", folder}});
    ASSERT_EQ(com::getActiveObject("Inventor.Application")->object("Documents")->get("Count").toInt(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const fs::path file = folder / "parts" / ("p" + std::to_string(i) + ".ipt");
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Value written = Value::parse(text, nullptr, false);
        ASSERT_TRUE(written.is_object()) << text;
        EXPECT_NE(text.find("\"P" + std::to_string(i) + "\""), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
    }
}

TEST_F(RunningCadsTest, AFileThatCannotBeWrittenIsTheErrorOfEveryCallAndNoProgramIsLeft) {
    writeFixture(assembly(3));
    // Left read-only by an earlier session: the program refuses to overwrite it.
    std::ofstream(folder / "top.iam") << "{}";
    fs::permissions(folder / "top.iam", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    sim::cad::RunningCads cads({{"inventor", folder}});
    const std::string expected = "The file is read-only: " + (folder / "top.iam").generic_string();
    for (int call = 0; call < 2; ++call) {
        try {
            com::getActiveObject("Inventor.Application");
            ADD_FAILURE() << "no error";
        } catch (const sim::cad::StoreError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_EQ(cads.program("inventor"), nullptr);
}

}  // namespace
