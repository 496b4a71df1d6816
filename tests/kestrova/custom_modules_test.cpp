/*
 * Loads Python modules from an application's configuration folder through an embedded interpreter,
 * and tests the options object built on them. The interpreter is shared by the whole process, so a
 * module once imported stays there for later tests; for that reason module names are not reused
 * between tests. ScopedTestFolders supplies a root whose site-config tree holds the sources, which
 * have to be written before the load that should see them. Refusals and failed imports are read
 * from CapturedLog, since a load reports them as log records and an empty result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kestrova/filesystem/folders.h"
#include "python/host.h"

#include "kestrova/filesystem/custom_modules.h"
#include "kestrova/filesystem/detail/python_import.h"
#include "kestrova/filesystem/traced_error.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using common::Value;
using kestrova::testing::CapturedLog;
using kestrova::testing::readFile;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::writeFile;

namespace {

// Initialising this constant calls startPython for its effect; the comma expression then yields
// true. It happens with the file's other globals, ahead of the test bodies, so they can import
// modules or call python::exec straight away.
const bool pythonStarted = (kestrova::testing::startPython(), true);

// The version level is fixed at 1.0, which matches loads that name that version and loads that
// leave it out. The path is only worked out here; nothing is created.
fs::path configFolder(const ScopedTestFolders& env, const std::string& app) {
    return env.root() / "site-config" / app / "1.0";
}

}  // namespace

TEST(LoadCustomModule, MissingModuleIsOneErrorRecord) {
    ScopedTestFolders env;
    CapturedLog log("%(levelname)s|%(message)s");
    // A failed import comes back as a value that tests false, not as an exception, so the log is
    // the only place that tells why.
    EXPECT_FALSE(kf::loadCustomModule("optionsA", "Larkspan", "1.0"));
    const fs::path folder = configFolder(env, "Larkspan");
    // The test does not make this folder itself: the load creates it even though it then finds no
    // module there.
    EXPECT_TRUE(fs::is_directory(folder));
    // ASSERT stops the test here when there is no record, because the next check indexes the first
    // line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "ERROR|Unable to load the module optionsA from folder " + folder.string() + " No module named 'optionsA'");
}

TEST(LoadCustomModule, ImportedOnceAndSharedWithTheFolderAddedOnce) {
    ScopedTestFolders env;
    const fs::path folder = configFolder(env, "LarkspanB");
    fs::create_directories(folder);
    // Names with one underscore, two underscores and none: only the last kind is listed by
    // getAllVariableName, while getProperty still reaches _hidden when asked for it by name.
    writeFile(folder / "optionsB.py", "_hidden = 1\n__dunder = 2\nalpha = 'a'\nbeta = [1, 2]\n");
    kf::CustomOptions first("optionsB", "LarkspanB");
    // Same module and application as first, so both objects work on one Python module and a value
    // set through either is seen by the other.
    kf::CustomOptions second("optionsB", "LarkspanB");
    ASSERT_TRUE(first.loaded());
    EXPECT_EQ(first.getAllVariableName(), (std::vector<std::string>{"alpha", "beta"}));
    first.setProperty("alpha", "changed");
    EXPECT_EQ(second.getProperty("alpha"), "changed");
    // A module imported already is not read again from its file.
    writeFile(folder / "optionsB.py", "alpha = 'file'\n");
    EXPECT_EQ(kf::loadCustomModule("optionsB", "LarkspanB").attribute("alpha"), "changed");
    EXPECT_EQ(second.getProperty("_hidden"), 1);
    const auto path = kf::detail::modulePath();
    // Three loads have run by now, two through CustomOptions and one direct. If each added its
    // folder, the import path would hold it three times and keep growing.
    EXPECT_EQ(std::count(path.begin(), path.end(), folder.string()), 1);
    EXPECT_EQ(first.getAllVariable(), Value::parse(R"({"alpha": "changed", "beta": [1, 2]})"));
}

TEST(LoadCustomModule, DottedNamesAndCodeOthersCanChange) {
    ScopedTestFolders env;
    const fs::path folder = configFolder(env, "LarkspanC");
    fs::create_directories(folder / "pkgC");
    writeFile(folder / "pkgC/__init__.py", "");
    writeFile(folder / "pkgC/settings.py", "value = 42\n");
    // The dot stands for a folder level: pkgC.settings is read from pkgC/settings.py inside the
    // configuration folder.
    EXPECT_EQ(kf::loadCustomModule("pkgC.settings", "LarkspanC").attribute("value"), 42);

    const fs::path marker = env.root() / "ran";
    // Running this module would create the marker file, so its absence shows that the refusal came
    // before any line ran. dump() puts the path in quotes and escapes it, which gives a literal
    // Python can read.
    writeFile(folder / "unsafeC.py", "open(" + Value(marker.string()).dump() + ", 'w').close()\n");
    fs::permissions(folder / "unsafeC.py", fs::perms::group_write, fs::perm_options::add);
    CapturedLog log("%(levelname)s|%(message)s");
    EXPECT_FALSE(kf::loadCustomModule("unsafeC", "LarkspanC"));
    EXPECT_FALSE(fs::exists(marker));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("can be changed by other users"), std::string::npos);
}

TEST(CustomOptions, DefaultsAndWarningsWhenNotLoaded) {
    ScopedTestFolders env;
    CapturedLog log("%(levelname)s|%(message)s");
    // With no application given the default is used, and the path expected below shows its folder
    // and the 1.0 version level. No optionsD.py exists yet, so the object starts out unloaded.
    kf::CustomOptions options("optionsD");
    const fs::path expected = configFolder(env, "VuVidevur") / "optionsD.py";
    EXPECT_EQ(options.getStoragePathFile(), expected.string());
    EXPECT_FALSE(options.loaded());
    EXPECT_EQ(options.getProperty("size", 5), 5);
    EXPECT_EQ(options.getProperty("size"), nullptr);
    const auto lines = log.lines();
    // One record from the failed load, then one for each getProperty call.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "WARNING|Key size not found in the configuration default value 5 is used ");
    EXPECT_EQ(lines[2], "WARNING|Key size not found in the configuration default value None is used ");
    // Reading falls back to a default, but setting or listing needs a module to work on and throws
    // without one.
    EXPECT_THROW(options.setProperty("size", 1), kf::FileUtilsError);
    EXPECT_THROW(options.getAllVariableName(), kf::FileUtilsError);
    // The file appears after the object was built, so the object stays unloaded. The dump has to
    // throw before it opens the file for writing, or the text in it would be lost.
    writeFile(expected, "keep = 1\n");
    EXPECT_THROW(options.dumpToFile(), kf::FileUtilsError);
    EXPECT_EQ(readFile(expected), "keep = 1\n");
}

TEST(CustomOptions, DumpWritesWhatLoadsBack) {
    ScopedTestFolders env;
    const fs::path folder = configFolder(env, "LarkspanE");
    fs::create_directories(folder);
    // Mixes values that can be written as Python literals, a string and a dict holding a tuple,
    // with two that cannot, an imported module and a function.
    writeFile(folder / "optionsE.py", "import os\nunits = 'mm'\nsizes = {'A4': (210, 297)}\ndef helper():\n    pass\n");
    kf::CustomOptions options("optionsE", "LarkspanE");
    {
        CapturedLog log("%(levelname)s|%(message)s");
        EXPECT_EQ(options.getProperty("units"), "mm");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO|Get property units"});
    }
    options.setProperty("units", "in");
    // A name the module does not have yet is added at its end, so count comes last in the dump,
    // while units keeps its place and only changes its value.
    options.setProperty("count", 3);
    options.dumpToFile();
    EXPECT_EQ(readFile(folder / "optionsE.py"),
              "# os is not plain data and is not written\n"
              "units = 'in'\n"
              "sizes = {'A4': (210, 297)}\n"
              "# helper is not plain data and is not written\n"
              "count = 3\n");
}

namespace {

// Compiles a module's source to bytecode as an earlier run of Python would have.
void compileToBytecode(const fs::path& source, const std::string& target = "") {
    // Without a target py_compile writes to __pycache__ beside the source; cfile names another
    // place. doraise turns a compile error into an exception instead of a printed message.
    python::exec("import py_compile\npy_compile.compile(" + Value(source.string()).dump() +
                 (target.empty() ? std::string() : ", cfile=" + Value(target).dump()) + ", doraise=True)\n");
}

}  // namespace

TEST(LoadCustomModule, HelperModulesItImportsPassTheSameCheck) {
    ScopedTestFolders env;
    const fs::path folder = configFolder(env, "LarkspanH");
    fs::create_directories(folder);
    const fs::path marker = env.root() / "helper ran";
    // mainH.py passes the check by itself. The refusal has to come from its import statement, when
    // helperH.py with its group write bit is reached.
    writeFile(folder / "mainH.py", "import helperH\nvalue = helperH.value\n");
    writeFile(folder / "helperH.py", "open(" + Value(marker.string()).dump() + ", 'w').close()\nvalue = 7\n");
    fs::permissions(folder / "helperH.py", fs::perms::group_write, fs::perm_options::add);
    {
        CapturedLog log("%(levelname)s|%(message)s");
        EXPECT_FALSE(kf::loadCustomModule("mainH", "LarkspanH"));
        EXPECT_FALSE(fs::exists(marker));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("The module file " + (folder / "helperH.py").string() +
                                      " or its folder can be changed by other users"),
                  std::string::npos)
            << log.lines()[0];
    }
    fs::permissions(folder / "helperH.py", fs::perms::group_write, fs::perm_options::remove);
    // The same names are loaded again after the failure, so the first attempt must leave no
    // half-imported mainH or helperH behind in the interpreter.
    EXPECT_EQ(kf::loadCustomModule("mainH", "LarkspanH").attribute("value"), 7);
    // Nothing is compiled into the folder.
    EXPECT_FALSE(fs::exists(folder / "__pycache__"));
}

TEST(LoadCustomModule, BytecodeIsNeverTakenFromTheFolder) {
    ScopedTestFolders env;
    const fs::path folder = configFolder(env, "LarkspanI");
    fs::create_directories(folder);
    // An edit within the same second that keeps the size: the cached bytecode still matches
    // the file's time and size, and would run the old text.
    const fs::path source = folder / "editedI.py";
    writeFile(source, "value = 1\n");
    compileToBytecode(source);
    // Proves that cached bytecode is really there; without it the load below would read the source
    // anyway and show nothing.
    ASSERT_TRUE(fs::exists(folder / "__pycache__"));
    const auto stamp = fs::last_write_time(source);
    // Both texts are 10 bytes long and the old time is put back afterwards, so a load that took
    // the cached code would answer 1, not 2.
    writeFile(source, "value = 2\n");
    fs::last_write_time(source, stamp);
    EXPECT_EQ(kf::loadCustomModule("editedI", "LarkspanI").attribute("value"), 2);

    // Compiled code alone, without its source, is not run.
    writeFile(folder / "sourceI.py", "value = 3\n");
    // A .pyc beside the sources, under its own module name, is something Python's usual import
    // accepts without any source.
    compileToBytecode(folder / "sourceI.py", (folder / "compiledI.pyc").string());
    CapturedLog log("%(levelname)s|%(message)s");
    EXPECT_FALSE(kf::loadCustomModule("compiledI", "LarkspanI"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("is compiled code: only source files are loaded"), std::string::npos)
        << log.lines()[0];
}

TEST(LoadCustomModule, FreshInstallUnderAGroupWritableUmaskPassesThePrivacyCheck) {
    ScopedTestFolders env;
    // A mask of 002 lets the group write bit through, so a folder made with default rights would
    // be 0775. The mask belongs to the process and is put back right after the two calls.
    const mode_t saved = ::umask(002);
    const fs::path folder = kf::inizializeFolders("LarkspanU", "1.0");
    const fs::path user = kf::getUserFolder("anna", "dbU", "Base");
    ::umask(saved);
    // Walks from the version folder up to the test root, so the levels made on the way are checked
    // too. 077 covers all bits of group and others.
    for (fs::path level = folder; level != env.root(); level = level.parent_path()) {
        EXPECT_EQ(kestrova::testing::modeOf(level) & 077, 0u) << level;
    }
    for (fs::path level = user; level != env.home(); level = level.parent_path()) {
        EXPECT_EQ(kestrova::testing::modeOf(level) & 077, 0u) << level;
    }
    writeFile(folder / "optionsU.py", "units = 'mm'\n");
    fs::permissions(folder / "optionsU.py", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read, fs::perm_options::replace);
    // The loose mask is in force again while the dump rewrites the file: the new file must not
    // pick up a group write bit, or the next load would refuse it.
    const mode_t again = ::umask(002);
    kf::CustomOptions options("optionsU", "LarkspanU");
    ASSERT_TRUE(options.loaded());
    options.setProperty("units", "in");
    options.dumpToFile();
    ::umask(again);
    EXPECT_EQ(kestrova::testing::modeOf(folder / "optionsU.py") & 022, 0u);
    EXPECT_FALSE(fs::exists(folder / "__pycache__"));
}
