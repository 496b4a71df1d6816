/*
 * Checks where the library places its folders and how it guards them: base directories taken from
 * environment variables, the per-user and machine-wide trees below them, temporary folders, and
 * the helpers that create, unlock, refuse or remove paths. Most tests run under ScopedTestFolders
 * or TempDir, so the expected paths hang from a root made for the test. Permission checks mask the
 * mode: & 077 finds any right given to others, & 022 only the right to write. Helpers differ in
 * how they meet trouble, as some repair or ignore it while others throw and leave the path as it
 * was, and the tests fix which does what.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/platform_folders.h"
#include "kestrova/filesystem/traced_error.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::environment;
using kestrova::testing::modeOf;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

TEST(XdgFolders, FollowTheBaseDirectoryRules) {
    struct Case {
        // Handed to XdgFolders through environment(), so no case has to alter the variables of the
        // process.
        std::map<std::string, std::string> env;
        const char* userData;
        const char* siteData;
        const char* siteConfig;
        const char* userConfig;
        const char* temp;
    };
    // From a list the first usable entry wins: /s1:/s2 gives /s1, while rel:/s2 skips the relative
    // entry and gives /s2. Without a usable value the user folders fall back to places below HOME,
    // and the temporary folder to /tmp. Only the configuration folders get a version level.
    const Case cases[] = {
        {{{"HOME", "/h"}}, "/h/.local/share/App", "/usr/local/share/App", "/etc/xdg/App/1.0", "/h/.config/App/1.0",
         "/tmp"},
        {{{"HOME", "/h"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_DATA_DIRS", "/s1:/s2"},
          {"XDG_CONFIG_DIRS", "/c1:/c2"},
          {"XDG_CONFIG_HOME", "/uc"},
          {"TMPDIR", "/t"}},
         "/d/App", "/s1/App", "/c1/App/1.0", "/uc/App/1.0", "/t"},
        // Empty and relative values are ignored, as the rules ask.
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}, {"XDG_DATA_DIRS", "rel:/s2"}, {"XDG_CONFIG_DIRS", ""}, {"TMPDIR", ""}},
         "/h/.local/share/App", "/s2/App", "/etc/xdg/App/1.0", "/h/.config/App/1.0", "/tmp"},
    };
    for (const auto& c : cases) {
        kf::XdgFolders folders(environment(c.env));
        // The second argument, Maker, does not show up in any of the expected paths.
        EXPECT_EQ(folders.userDataDir("App", "Maker").string(), c.userData);
        EXPECT_EQ(folders.siteDataDir("App", "Maker").string(), c.siteData);
        EXPECT_EQ(folders.siteConfigDir("App", "Maker", "1.0").string(), c.siteConfig);
        EXPECT_EQ(folders.userConfigDir("App", "Maker", "1.0").string(), c.userConfig);
        EXPECT_EQ(folders.tempDir().string(), c.temp);
    }
    kf::XdgFolders folders(environment({{"HOME", "/h"}}));
    // An empty version drops that level altogether and leaves no trailing separator.
    EXPECT_EQ(folders.siteConfigDir("App", "Maker", "").string(), "/etc/xdg/App");
}

TEST(DataFolders, MakeOnlyTheLastLevelAndNeverFail) {
    ScopedTestFolders env;
    // ~/.local/share is missing: nothing is made and the path is answered all the same.
    const std::string user = kf::getUserDataDir("Larkspan", "Kestrova");
    EXPECT_EQ(user, (env.home() / ".local/share/Larkspan").string());
    EXPECT_FALSE(fs::exists(env.home() / ".local"));
    fs::create_directories(env.home() / ".local/share");
    // The parent exists now, so the same call makes the last level and answers the same path as
    // before.
    EXPECT_EQ(kf::getUserDataDir("Larkspan", "Kestrova"), user);
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_EQ(kf::getUserDataDir("Larkspan", "Kestrova"), user);  // exists already: no error

    const std::string site = kf::getApplicationDataDir("Larkspan", "Kestrova");
    EXPECT_EQ(site, (env.root() / "site-data/Larkspan").string());
    // The answer is only a path: callers cannot take it as proof that the folder exists.
    EXPECT_FALSE(fs::exists(site));
}

TEST(DataFolders, WorkSpaceChainIsMadeLevelByLevelForTheOwnerOnly) {
    ScopedTestFolders env;
    // The path nests in the reverse order of the first three arguments, D, then U, then A; the
    // last argument does not appear in it.
    const std::string pws = kf::getPwsFolder("A", "U", "D", "B");
    const fs::path db = env.home() / ".local/share/D";
    EXPECT_EQ(pws, (db / "U" / "A").string());
    // Nothing below the home folder was made by the test, so unlike getUserDataDir this call
    // creates missing parents too. Every level from D down is checked, because a level others can
    // write to would let them replace what lies below it.
    for (const fs::path& level : {db, db / "U", db / "U" / "A"}) {
        ASSERT_TRUE(fs::is_directory(level)) << level;
        EXPECT_EQ(modeOf(level) & 077, 0u) << level << " is open to other users";
    }
    EXPECT_EQ(kf::getUserFolder("U", "D", "B"), (db / "U").string());
}

TEST(DataFolders, NamesStayInsideTheDataFolder) {
    ScopedTestFolders env;
    const fs::path data = env.home() / ".local/share";
    // Parent steps, an absolute path, the folder itself and a backslash. a/../../y begins with a
    // plain part, so looking only at the start of a name would let it through.
    const std::string climbing[] = {"..", "../../x", "a/../../y", "/abs", ".", "a\\b"};
    for (const std::string& name : climbing) {
        SCOPED_TRACE(name);
        EXPECT_THROW(kf::getUserFolder(name, "D", "B"), kf::FileUtilsError);
        EXPECT_THROW(kf::getDbFolder(name, "B"), kf::FileUtilsError);
        EXPECT_THROW(kf::getPwsFolder(name, "U", "D", "B"), kf::FileUtilsError);
    }
    // The refusal has to come before anything is created. Seen from .local/share, ../../x would
    // land in the home folder as x, and a/../../y in .local as y.
    EXPECT_FALSE(fs::exists(env.home() / "x"));
    EXPECT_FALSE(fs::exists(env.home() / ".local/y"));
    EXPECT_FALSE(fs::exists("/abs"));
    // Names that only look odd stay one level.
    EXPECT_EQ(kf::getUserFolder("anna@example.com", "db..1", "B"), (data / "db..1" / "anna@example.com").string());
}

TEST(ConfigurationFolders, MachineWideWithItsApplicationLevel) {
    ScopedTestFolders env;
    const fs::path base = env.root() / "site-config";
    // Called without arguments this uses Tarvik and 1.0, while inizializeFolders takes its
    // application from DEFAULT_APPLICATION_NAME. An empty version, as in the Larkspan call, gives
    // no version level.
    EXPECT_EQ(kf::getConfigurationsFolder(), (base / "Tarvik/1.0").string());
    EXPECT_TRUE(fs::is_directory(base / "Tarvik/1.0"));
    EXPECT_EQ(kf::getConfigurationsFolder("Larkspan", ""), (base / "Larkspan").string());
    EXPECT_EQ(kf::inizializeFolders(), (base / kf::DEFAULT_APPLICATION_NAME / "1.0").string());
    // The user variant goes below .config in the home folder instead of the machine-wide base, and
    // creates every missing level.
    EXPECT_EQ(kf::inizializeUserFolders("Larkspan", "2.0"), (env.home() / ".config/Larkspan/2.0").string());
    EXPECT_TRUE(fs::is_directory(env.home() / ".config/Larkspan/2.0"));
}

TEST(TemporaryFolders, RandomOrDatedNames) {
    ScopedTestFolders env;
    const fs::path random = kf::getCustomTmpFolder();
    EXPECT_EQ(random.parent_path(), env.tmp());
    // By default the name is five random letters, so only its form can be checked.
    EXPECT_TRUE(std::regex_match(random.filename().string(), std::regex("[A-Za-z]{5}")));
    EXPECT_TRUE(fs::is_directory(random));

    // The prefix is kept and the pattern filled in with the date, giving for example
    // job-D_2025_03_10. The second call finds that folder and returns it with its contents, which
    // kept.txt proves.
    const std::string first = kf::getCustomTmpFolder("job-", "D_%Y_%m_%d", true);
    writeFile(fs::path(first) / "kept.txt", "x");
    const std::string second = kf::getCustomTmpFolder("job-", "D_%Y_%m_%d", true);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(fs::exists(fs::path(second) / "kept.txt"));
    EXPECT_TRUE(std::regex_match(fs::path(first).filename().string(), std::regex("job-D_\\d{4}_\\d{2}_\\d{2}")));
    EXPECT_EQ(modeOf(first), 0700u);
    EXPECT_EQ(kf::getUserHomeDir(), env.home().string());

    // A dated name can be guessed: what someone left at it beforehand is not taken.
    const fs::path elsewhere = env.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(first);
    // The link leads to a folder of the same user, so the refusal must come from looking at the
    // entry itself and not at what it points to.
    fs::create_directory_symlink(elsewhere, first);
    EXPECT_THROW(kf::getCustomTmpFolder("job-", "D_%Y_%m_%d", true), kf::FileUtilsError) << "a link";
    fs::remove(first);
    fs::create_directory(first);
    // Same owner and a real folder, so the open mode is the only reason left to refuse it.
    // privateTempFolder, by contrast, closes such a folder and goes on.
    fs::permissions(first, fs::perms::all, fs::perm_options::replace);
    EXPECT_THROW(kf::getCustomTmpFolder("job-", "D_%Y_%m_%d", true), kf::FileUtilsError) << "open to others";
    // Nothing may have been written through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(PrivateTempFolder, OneOwnerOnlyFolderOfTheUsersRefusedWhenItIsNot) {
    ScopedTestFolders env;
    const fs::path dir = kf::privateTempFolder();
    // The effective user id in the name gives each user a separate folder inside a temporary
    // folder they may share.
    EXPECT_EQ(dir, env.tmp() / ("larkspan-" + std::to_string(::geteuid())));
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(kf::privateTempFolder(), dir) << "one folder for every temporary file";

    // Found open to others (an older run, a umask): closed again.
    fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
    // The result is not needed; the call matters for setting the mode back from 0777 to 0700.
    kf::privateTempFolder();
    EXPECT_EQ(modeOf(dir), 0700u);

    // Another user made it first: never used.
    if (::geteuid() == 0) {
        // Changing the owner takes root, hence the condition around this case. Any id other than
        // the caller's would do.
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        EXPECT_THROW(kf::privateTempFolder(), fs::filesystem_error);
        // Given back to root so that the cases below fail on the link or the file alone and not on
        // the owner.
        ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
    }
    // A link or a file at its name: never followed, never used.
    fs::remove(dir);
    fs::create_directory(env.root() / "elsewhere");
    fs::create_directory_symlink(env.root() / "elsewhere", dir);
    EXPECT_THROW(kf::privateTempFolder(), fs::filesystem_error);
    fs::remove(dir);
    writeFile(dir, "x");
    EXPECT_THROW(kf::privateTempFolder(), fs::filesystem_error);
}

TEST(CheckCreateDir, LeavesAnythingThereAndNeverOpensToOthers) {
    TempDir dir;
    const auto file = dir / "file";
    writeFile(file, "content");
    // Whatever sits at the path counts as present, even a plain file, so a return without error
    // does not prove that a folder is there.
    EXPECT_NO_THROW(kf::checkCreateDir(file.string()));
    EXPECT_TRUE(fs::is_regular_file(file));

    const auto made = dir / "a/b/c";
    // Asks for the widest mode and makes the missing parents a and b as well; the folder must
    // still come out without write access for group and others.
    kf::checkCreateDir(made.string(), 0777);
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(modeOf(made) & 022, 0u);

    kf::checkCreateDirPermission((dir / "private").string());
    EXPECT_EQ(modeOf(dir / "private"), 0700u);
    // Here a file stands where a parent folder is needed, so the creation fails and the error
    // reaches the caller.
    EXPECT_THROW(kf::checkCreateDir((file / "below").string()), fs::filesystem_error);
}

TEST(FullPermissions, GiveTheOwnerItsRightsAndAddNothingForOthers) {
    TempDir dir;
    const auto file = dir / "ro.ipt";
    writeFile(file, "x");
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    kf::setFolderFullPermissions(file.string());
    // 0400 becomes 0600: a file gets read and write for its owner but no execute bit.
    EXPECT_EQ(modeOf(file), 0600u);

    const auto folder = dir / "folder";
    fs::create_directory(folder);
    // Starts at 0440 and ends at 0740. The owner gets all three rights, as a folder needs the
    // execute bit to be entered, and the group keeps the read bit it had and gains nothing.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    kf::setFolderFullPermissions(folder.string());
    EXPECT_EQ(modeOf(folder), 0740u);
    EXPECT_THROW(kf::setFolderFullPermissions((dir / "missing").string()), fs::filesystem_error);
}

TEST(Remove, FilesAndFolders) {
    TempDir dir;
    EXPECT_NO_THROW(kf::removeFile((dir / "missing").string()));
    EXPECT_NO_THROW(kf::removeFolder((dir / "missing").string()));

    const auto file = dir / "ro.ipt";
    writeFile(file, "x");
    // The read-only mode must not stop the removal; on Linux the right to delete a file comes from
    // the folder that holds it.
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    kf::removeFile(file.string());
    EXPECT_FALSE(fs::exists(file));

    const auto folder = dir / "tree";
    fs::create_directories(folder / "sub");
    writeFile(folder / "sub/a.txt", "a");
    // A folder passed to removeFile is an error, so a wrong path cannot take a whole tree with it.
    EXPECT_THROW(kf::removeFile(folder.string()), fs::filesystem_error);
    // Mode 0500 has no write bit, and without it an ordinary user cannot delete sub from the
    // folder. removeFolder has to restore that right before it starts deleting.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    kf::removeFolder(folder.string());
    EXPECT_FALSE(fs::exists(folder));
}

TEST(CleanPyc, RemovesOnlyTheCompiledCompanionOfASource) {
    TempDir dir;
    writeFile(dir / "options.py", "x = 1\n");
    writeFile(dir / "options.pyc", "compiled");
    // Adding a c to notes.txt gives exactly this name, so the file survives only if cleanPyc also
    // looks at the .py ending of its argument.
    writeFile(dir / "notes.txtc", "kept");
    kf::cleanPyc((dir / "notes.txt").string());
    EXPECT_TRUE(fs::exists(dir / "notes.txtc"));
    kf::cleanPyc((dir / "options.py").string());
    EXPECT_FALSE(fs::exists(dir / "options.pyc"));
    EXPECT_TRUE(fs::exists(dir / "options.py"));
    // The compiled file is gone already, and a second call accepts that quietly.
    EXPECT_NO_THROW(kf::cleanPyc((dir / "options.py").string()));
}

TEST(StartupFolder, IsTheWorkingFolderTheProgramStartedIn) {
    const std::string before = kf::CURR_DIR();
    TempDir dir;
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    // If CURR_DIR asked for the working folder at each call, it would answer the temporary one
    // here.
    EXPECT_EQ(kf::CURR_DIR(), before);
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
    EXPECT_EQ(before, cwd.string());
}

TEST(PrivateFolders, TheProcessTemporaryFolderIsItsOwnersOnly) {
    // Runs on the temporary folder the process really uses, with no ScopedTestFolders around it,
    // because the folder is kept for the life of the process and the same one is answered at every
    // call.
    const std::string folder = kf::privateTempDir();
    EXPECT_EQ(kf::privateTempDir(), folder) << "one folder for the process";
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(kf::getTempDir()));
    EXPECT_TRUE(fs::path(folder).filename().string().starts_with("larkspan-"));
}

TEST(PrivateFolders, AFolderThatIsNotTheUsersOwnIsRefused) {
    TempDir dir;
    const fs::path made = dir.path() / "made";
    // With a mask of 0 nothing is filtered out, so 0700 has to come from the function itself.
    const mode_t mask = ::umask(0);
    kf::ensurePrivateFolder(made.string());
    ::umask(mask);
    EXPECT_EQ(modeOf(made), 0700u) << "whatever the file-creation mask";
    EXPECT_NO_THROW(kf::ensurePrivateFolder(made.string())) << "the user's own folder is taken as it is";

    fs::create_directory(dir.path() / "open");
    // 0755 gives others no write access and is refused all the same: any right for others is too
    // much.
    fs::permissions(dir.path() / "open", fs::perms(0755));
    fs::create_directory(dir.path() / "elsewhere");
    // The link's target has the right owner and mode, so the link is refused for being a link and
    // for nothing else.
    fs::permissions(dir.path() / "elsewhere", fs::perms(0700));
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link");
    writeFile(dir.path() / "file", "x");
    fs::create_directory(dir.path() / "foreign");
    // The mode is right here, which leaves the owner as the only cause for refusal. The result of
    // chown decides whether this case runs.
    fs::permissions(dir.path() / "foreign", fs::perms(0700));
    const bool foreignMade = ::chown((dir.path() / "foreign").c_str(), 4242, 4242) == 0;
    for (const char* name : {"open", "link", "file", "foreign"}) {
        if (std::string(name) == "foreign" && !foreignMade) continue;  // only root can give a folder away
        const fs::path refused = dir.path() / name;
        EXPECT_THROW(kf::ensurePrivateFolder(refused.string()), kf::FileUtilsError) << name;
    }
    // Unlike privateTempFolder, which closes an open folder again, ensurePrivateFolder leaves the
    // mode alone and throws.
    EXPECT_EQ(modeOf(dir.path() / "open"), 0755u) << "nothing is changed on a refused folder";
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_FALSE(kf::isOwnPlainFile((dir.path() / "link").string()));
    EXPECT_TRUE(kf::isOwnPlainFile((dir.path() / "file").string()));
}
