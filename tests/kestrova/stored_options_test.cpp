/*
 * Checks the per-user options file and the per-user Python module against a real embedded
 * interpreter and real files. Each test first makes a ScopedTestFolders, so that the user's folder
 * resolves inside a temporary home, and then calls the library with a user, a database and a
 * module name. Options tests write through setOptions or plant a pickle at the same path, then
 * read it back. Module tests write a .py file there, load it and query its CUSTOMIZATION table.
 * Failures to load or look up a module mostly appear as one logged warning and an empty result,
 * while refused options and SystemExit come out as exceptions.
 */
#include <gtest/gtest.h>

#include "kestrova/filesystem/detail/python_import.h"
#include "kestrova/filesystem/stored_options.h"
#include "kestrova/filesystem/traced_error.h"
#include "python/host.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using common::Value;
using kestrova::testing::CapturedLog;
using kestrova::testing::modeOf;
using kestrova::testing::readFile;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::writeFile;

namespace {

// Runs during static initialization, before a test can capture the log, so the interpreter's own
// start lines cannot upset the exact line counts below. The comma expression gives the void call a
// value to initialize with.
const bool pythonStarted = (kestrova::testing::startPython(), true);

// The path follows from HOME alone, since the test environment sets no XDG_DATA_HOME by default.
// The database comes before the user here, the reverse of the argument order of getOptions.
fs::path userFolder(const ScopedTestFolders& env) { return env.home() / ".local/share/db1/mario"; }

fs::path fixture(const std::string& name) { return fs::path(LARKSPAN_FIXTURES_DIR) / "kestrova" / name; }

}  // namespace

TEST(StoredOptions, RoundTripAndEmptyWhenMissing) {
    ScopedTestFolders env;
    Value first = kf::getOptions("mario", "db1", "Base");
    EXPECT_EQ(first, Value::object());
    // Changing a returned value must not show up in the next read: a missing file gives a fresh
    // empty object each time.
    first["changed"] = 1;
    EXPECT_EQ(kf::getOptions("mario", "db1", "Base"), Value::object());

    // One value of every JSON kind, with nesting and non-ASCII text in both a key and a value.
    const Value stored = Value::parse(R"({"units": "mm", "count": 3, "ratio": 0.5, "on": true, "none": null,
                                          "list": [1, "two", [3]], "nested": {"é": "ü"}})");
    EXPECT_TRUE(kf::setOptions("mario", "db1", "Base", stored));
    EXPECT_EQ(kf::getOptions("mario", "db1", "Base"), stored);
    // The mask 077 keeps the bits of group and others: a folder of mode 0700 gives 0, one of 0750
    // would give 050 and fail.
    EXPECT_EQ(modeOf(userFolder(env)) & 077, 0u);

    // A second store replaces the first instead of merging with it, and the top level may be a
    // list.
    kf::setOptions("mario", "db1", "Base", Value::array({1, 2}));
    EXPECT_EQ(kf::getOptions("mario", "db1", "Base"), Value::array({1, 2}));
    // Options belong to one user: luigi has stored none, so mario's are not seen.
    EXPECT_EQ(kf::getOptions("luigi", "db1", "Base"), Value::object());
}

TEST(StoredOptions, PlainDataOnly) {
    ScopedTestFolders env;
    // Storing once makes the user's folder and the options file, which the fixtures then
    // overwrite.
    kf::setOptions("mario", "db1", "Base", Value::object());
    fs::copy_file(fixture("options_plain.pickle"), userFolder(env) / "options", fs::copy_options::overwrite_existing);
    const Value plain = kf::getOptions("mario", "db1", "Base");
    EXPECT_EQ(plain["size"], Value::array({1, 2.5}));
    EXPECT_EQ(plain["tags"], Value::array({"b"}));
    EXPECT_EQ(plain["raw"], Value::binary({0x00, 0xff}));
    EXPECT_EQ(plain["nested"], Value::parse(R"({"list": [1, [2, 3]]})"));

    // A file that would run code when read is refused before anything is built from it.
    fs::copy_file(fixture("options_code.pickle"), userFolder(env) / "options", fs::copy_options::overwrite_existing);
    const fs::path cwd = fs::current_path();
    // Code in the fixture that wrote to a relative path would leave its file in the temporary
    // root, where the check below looks for it.
    fs::current_path(env.root());
    try {
        kf::getOptions("mario", "db1", "Base");
        ADD_FAILURE() << "no error";
    } catch (const python::PythonError& e) {
        EXPECT_EQ(e.type(), "UnpicklingError");
        EXPECT_EQ(e.message(), "global 'posix.system' is forbidden");
    }
    EXPECT_FALSE(fs::exists(env.root() / "pickle-ran-code"));
    // Must come before env is destroyed, or the process would be left in a deleted working
    // directory.
    fs::current_path(cwd);
}

TEST(StoredOptions, SharedReferencesAreCopiedWithinABound) {
    ScopedTestFolders env;
    kf::setOptions("mario", "db1", "Base", Value::object());
    const fs::path file = userFolder(env) / "options";
    // The build code must leave its result in a Python variable named value. The path is passed as
    // a JSON string, whose quoting and escapes also serve as a Python string literal.
    auto storePickleOf = [&](const std::string& build) {
        python::exec("import pickle\n" + build + "\nopen(" + Value(file.string()).dump() +
                     ", 'wb').write(pickle.dumps(value, 4))\n");
    };
    // A value referred to from two places reads back at both.
    storePickleOf("shared = [1, 2]\nvalue = {'a': shared, 'b': shared}");
    // Pickle writes the shared list once and refers back to it; the value read has two separate
    // copies.
    EXPECT_EQ(kf::getOptions("mario", "db1", "Base"), Value::parse(R"({"a": [1, 2], "b": [1, 2]})"));
    // A few hundred bytes whose copies would number 2 ** 60: refused at once.
    storePickleOf("value = []\nfor _ in range(60):\n    value = [value, value]");
    // Each round wraps the same list twice, so n rounds expand to 2 ** (n + 1) - 1 lists while the
    // file grows by a few bytes. 16 rounds give 131071 lists, 17 give 262143, already past the
    // limit of 200000.
    EXPECT_LT(fs::file_size(file), 400u);
    try {
        kf::getOptions("mario", "db1", "Base");
        ADD_FAILURE() << "no error";
    } catch (const python::PythonError& e) {
        EXPECT_EQ(e.type(), "UnpicklingError");
        EXPECT_EQ(e.message(), "the stored options expand to more than 200000 values");
    }
}

TEST(StoredOptions, NotReadFromPlacesOthersCanWrite) {
    ScopedTestFolders env;
    kf::setOptions("mario", "db1", "Base", Value::object({{"a", 1}}));
    const fs::path file = userFolder(env) / "options";
    // Only the mode changes. The content stays readable and valid, so the error can come from
    // nothing but the permission check.
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_THROW(kf::getOptions("mario", "db1", "Base"), kf::FileUtilsError);
    fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);
    // The file itself is private again here. A writable folder is enough to refuse it, since
    // whoever can write there can swap the file.
    fs::permissions(userFolder(env), fs::perms::group_write, fs::perm_options::add);
    EXPECT_THROW(kf::getOptions("mario", "db1", "Base"), kf::FileUtilsError);
    fs::permissions(userFolder(env), fs::perms::group_write, fs::perm_options::remove);
    // With both bits removed the same options come back, so the refusals neither deleted nor
    // altered the file.
    EXPECT_EQ(kf::getOptions("mario", "db1", "Base"), Value::object({{"a", 1}}));
}

TEST(CustomProcedure, LoadsReloadsAndWarns) {
    ScopedTestFolders env;
    {
        CapturedLog log("%(levelname)s|%(funcName)s|%(message)s");
        // A module that cannot be found gives an empty Module, which tests as false, and a warning
        // instead of an exception.
        EXPECT_FALSE(kf::getCustomModule("mario", "db1", "Base", "CustomProcedureA"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("WARNING|logMessage|"), std::string::npos);
        EXPECT_NE(log.lines()[0].find("[getCustomModule] Cannot load CustomProcedure due to error "
                                      "ModuleNotFoundError(\"No module named 'CustomProcedureA'\")"),
                  std::string::npos)
            << log.lines()[0];
    }
    const fs::path file = userFolder(env) / "CustomProcedureA.py";
    // The name old is there only for the reload below, whose new text leaves it out.
    writeFile(file, "CUSTOMIZATION = {'Larkspan': {'OPTIONS': {'pdf': True}, 'HOOK': [1, 2]}}\nold = 1\n");
    python::Module first = kf::getCustomModule("mario", "db1", "Base", "CustomProcedureA");
    ASSERT_TRUE(first);
    EXPECT_EQ(kf::getCustomModuleOptions(first, "Larkspan"), Value::object({{"pdf", true}}));
    EXPECT_EQ(kf::getCustomModuleHook(first, "Larkspan"), Value::array({1, 2}));

    writeFile(file, "CUSTOMIZATION = {'Larkspan': {'OPTIONS': {'pdf': False}}}\n");
    python::Module second = kf::getCustomModule("mario", "db1", "Base", "CustomProcedureA");
    EXPECT_EQ(kf::getCustomModuleOptions(second, "Larkspan"), Value::object({{"pdf", false}}));
    // Run again in the same module object: a name the file no longer defines keeps its value.
    EXPECT_EQ(second.attribute("old"), 1);
    // Both handles refer to one Python module object, so the handle from the first load sees the
    // reloaded value too.
    EXPECT_EQ(first.attribute("CUSTOMIZATION")["Larkspan"]["OPTIONS"]["pdf"], false);

    const auto path = kf::detail::modulePath();
    // Each of the three loads above adds the user's folder to the module search path, the failed
    // first one included; repeats are not folded together.
    EXPECT_EQ(std::count(path.begin(), path.end(), userFolder(env).string()), 3);
}

TEST(CustomProcedure, LookupsWarnOnlyWhenTheWayIsBroken) {
    ScopedTestFolders env;
    fs::create_directories(userFolder(env));
    // Larkspan has a hook but no OPTIONS, and Broken is a list where a dict is expected.
    writeFile(userFolder(env) / "CustomProcedureB.py",
              "CUSTOMIZATION = {'Larkspan': {'HOOK': {}}, 'Broken': ['not', 'a', 'dict']}\n");
    writeFile(userFolder(env) / "NoCustomization.py", "x = 1\n");
    const python::Module module = kf::getCustomModule("mario", "db1", "Base", "CustomProcedureB");
    const python::Module bare = kf::getCustomModule("mario", "db1", "Base", "NoCustomization");
    ASSERT_TRUE(module);
    ASSERT_TRUE(bare);
    {
        CapturedLog log("%(message)s");
        // An unknown app and a known one with nothing to give are ordinary cases: the result is
        // empty and nothing is logged.
        EXPECT_EQ(kf::getCustomModuleMapping(module, "Other"), Value::object());
        EXPECT_EQ(kf::getCustomModuleMapping(module, "Larkspan"), Value::object());
        EXPECT_TRUE(log.lines().empty());
    }

    struct Case {
        const python::Module* module;
        const char* app;
        const char* warning;
    };
    // An empty Module acts as Python's None, as the first expected warning shows.
    const python::Module none;
    const Case cases[] = {
        {&none, "Larkspan",
         "[getCustomModuleOptions] Cannot load options from custom procedure due to error "
         "AttributeError(\"'NoneType' object has no attribute 'CUSTOMIZATION'\")"},
        {&bare, "Larkspan",
         "[getCustomModuleOptions] Cannot load options from custom procedure due to error "
         "AttributeError(\"module 'NoCustomization' has no attribute 'CUSTOMIZATION'\")"},
        {&module, "Broken",
         "[getCustomModuleOptions] Cannot load options from custom procedure due to error "
         "AttributeError(\"'list' object has no attribute 'get'\")"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one line holds per case and not for
        // the sum.
        CapturedLog log("%(message)s");
        EXPECT_EQ(kf::getCustomModuleOptions(*c.module, c.app), Value::object());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.warning), std::string::npos) << log.lines()[0];
    }
}

TEST(CustomProcedure, CodeOthersCanChangeIsNotRun) {
    ScopedTestFolders env;
    fs::create_directories(userFolder(env));
    const fs::path marker = env.root() / "ran";
    const fs::path file = userFolder(env) / "CustomProcedureC.py";
    // Creating the marker is all this module does when run, so the marker's presence tells whether
    // its code was executed.
    writeFile(file, "open(" + python::Value(marker.string()).dump() + ", 'w').close()\n");
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    CapturedLog log("%(message)s");
    EXPECT_FALSE(kf::getCustomModule("mario", "db1", "Base", "CustomProcedureC"));
    // The empty result alone would not prove this: a module could be run first and rejected
    // afterwards.
    EXPECT_FALSE(fs::exists(marker));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("ImportError('The module file " + file.string() +
                                  " or its folder can be changed by other users: it is not loaded')"),
              std::string::npos)
        << log.lines()[0];
    fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);
    // The refusal is not remembered once the mode is put right. This load also shows that the
    // module does create the marker, which gives the earlier absence its meaning.
    EXPECT_TRUE(kf::getCustomModule("mario", "db1", "Base", "CustomProcedureC"));
    EXPECT_TRUE(fs::exists(marker));
}

TEST(CustomProcedure, RequestToEndTheProcessReachesTheCaller) {
    ScopedTestFolders env;
    fs::create_directories(userFolder(env));
    // In Python SystemExit derives from BaseException and not from Exception. It is not turned
    // into a warning like the other load errors, so a module can still ask the process to end.
    writeFile(userFolder(env) / "CustomProcedureX.py", "raise SystemExit(3)\n");
    CapturedLog log("%(message)s");
    try {
        kf::getCustomModule("mario", "db1", "Base", "CustomProcedureX");
        ADD_FAILURE() << "no error";
    } catch (const python::PythonError& error) {
        EXPECT_EQ(error.type(), "SystemExit");
        // The exit code survives the passage from Python to C++ as the exception's argument.
        EXPECT_EQ(kf::exceptionRepr(error), "SystemExit(3)");
    }
    EXPECT_TRUE(log.lines().empty());
}
