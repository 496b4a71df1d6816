// Modules loaded from files and packages given by path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "error_of.h"
#include "python/host.h"

namespace fs = std::filesystem;
using common::Value;

namespace {

// Gives each test a scratch folder of its own, named after the process and the test, so that tests
// running at the same time do not load each other's files.
class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("larkspan-python-modules-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed before TearDown may have left a folder of the same name, and its old
        // files could be imported by mistake.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed deletion without throwing, so cleaning
        // up does not fail a test that passed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path write(const fs::path& relative, const std::string& text) {
        const fs::path p = dir_ / relative;
        // Lets a relative path such as custom_pkg/helper.py create its package folder on the way.
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the caller imports the file.
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(Modules, FileLoadsUnderTheGivenNameAndAReloadReplacesIt) {
    const fs::path file = write("settings.py", "VALUE = 1\ndef double(x):\n    return 2 * x\n");
    python::Module m = python::importModuleFromFile("larkspan_custom_a", file);
    EXPECT_EQ(m.name(), "larkspan_custom_a");
    EXPECT_EQ(m.attribute("VALUE"), 1);
    EXPECT_EQ(m.call("double", {21}), 42);
    EXPECT_TRUE(m.hasAttribute("double"));
    EXPECT_FALSE(m.hasAttribute("triple"));
    // Finds the module by the name it was loaded under, without its path. The argument is a string
    // this time, so 2 * x repeats it.
    EXPECT_EQ(python::callModuleAttribute("larkspan_custom_a", "double", {"ab"}), "abab");

    // Same size, same second: the new text must still be the one that runs.
    write("settings.py", "VALUE = 2\ndef double(x):\n    return 3 * x\n");
    m = python::importModuleFromFile("larkspan_custom_a", file);
    EXPECT_EQ(m.attribute("VALUE"), 2);
    // The plain import must find the reloaded module under the name: 3 * 2 = 6, where the old text
    // would give 4.
    EXPECT_EQ(python::importModule("larkspan_custom_a").call("double", {2}), 6);
    // Python by default judges cached bytecode by the source's size and its modification time in
    // whole seconds. Both texts above have the same length, so a cache written by the first load
    // could pass for current and run the old code.
    EXPECT_FALSE(fs::exists(dir_ / "__pycache__"));
}

TEST_F(Modules, PackageFolderLoadsWithItsSubmodulesAndReloadsThem) {
    write("custom_pkg/__init__.py", "from .helper import greet\n");
    write("custom_pkg/helper.py", "def greet(n):\n    return 'hello ' + n\n");
    python::Module m = python::importModuleFromFile("larkspan_custom_pkg", dir_ / "custom_pkg");
    EXPECT_EQ(m.call("greet", {"x"}), "hello x");

    write("custom_pkg/helper.py", "def greet(name):\n    return 'good day, ' + name\n");
    // The submodule has to be loaded anew with the package. If the old helper stayed in
    // sys.modules, the import in __init__.py would pick it up and greet would still say hello.
    m = python::importModuleFromFile("larkspan_custom_pkg", dir_ / "custom_pkg");
    EXPECT_EQ(m.call("greet", {"x"}), "good day, x");
    EXPECT_EQ(python::importModule("larkspan_custom_pkg.helper").call("greet", {"y"}), "good day, y");
}

TEST_F(Modules, FailedLoadReportsThePlaceAndLeavesTheNameUnbound) {
    const fs::path good = write("good.py", "OK = True\n");
    // A successful load first, so that the failing one has a module to displace. The plain import
    // further down then shows that neither the old module nor the half-run new one is left under
    // the name.
    python::importModuleFromFile("larkspan_custom_b", good);
    const fs::path bad = write("bad.py", "import os\n\nraise RuntimeError('broken settings')\n");
    const auto e = errorOf([&] { python::importModuleFromFile("larkspan_custom_b", bad); });
    EXPECT_EQ(e.type(), "RuntimeError");
    EXPECT_EQ(e.message(), "broken settings");
    ASSERT_FALSE(e.frames().empty());
    EXPECT_EQ(e.frames().back().filename, bad.string());
    EXPECT_EQ(e.frames().back().lineno, 3);
    EXPECT_EQ(e.frames().back().line, "raise RuntimeError('broken settings')");
    EXPECT_EQ(errorOf([] { python::importModule("larkspan_custom_b"); }).type(), "ModuleNotFoundError");

    EXPECT_EQ(errorOf([&] { python::importModuleFromFile("larkspan_custom_c", dir_ / "absent.py"); }).type(),
              "FileNotFoundError");
    // The folder exists but has no __init__.py, so it is no package and is reported like the
    // absent file.
    EXPECT_EQ(errorOf([&] { python::importModuleFromFile("larkspan_custom_c", dir_); }).type(), "FileNotFoundError");
}

TEST_F(Modules, AttributesOfStandardModulesCanBeCalled) {
    EXPECT_EQ(python::callModuleAttribute("json", "dumps", {Value::parse(R"({"b": 1, "a": [true]})")}),
              R"({"b": 1, "a": [true]})");
    const python::Function dumps = python::importModule("json").function("dumps");
    // An argument list with one argument, an empty array, and not a call without arguments, which
    // dumps would reject.
    EXPECT_EQ(dumps({Value::array()}), "[]");
    EXPECT_EQ(errorOf([] { python::importModule("json").attribute("nothing_here"); }).type(), "AttributeError");
}
