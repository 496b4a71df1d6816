/*
 * Checks where resources below a `src` folder are found and how image names are matched inside
 * them. The lookup tries the machine-wide data folder, then a project marked by `.pydevproject`,
 * then climbs from a given path, and finally fails naming a place beside the executable.
 * `getImage` builds on that lookup and leaves the process in the images folder, so its tests hold
 * a `KeepWorkingFolder`. Each test builds its own tree, and the depth limits are tested on both
 * sides of the boundary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/resources.h"
#include "kestrova/filesystem/traced_error.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::CapturedLog;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

namespace {

// Restores the working folder a test changes.
struct KeepWorkingFolder {
    // Read at construction, so the object has to exist before the first `getImage` call.
    fs::path cwd = fs::current_path();
    // Declared after `ScopedTestFolders` in the tests, it is destroyed first and leaves the images
    // folder before that object cleans up.
    ~KeepWorkingFolder() { fs::current_path(cwd); }
};

// Only composes the path and creates nothing: two levels below `base` give `base/l0/l1`.
fs::path nested(const fs::path& base, int levels) {
    fs::path p = base;
    for (int i = 0; i < levels; ++i) p /= "l" + std::to_string(i);
    return p;
}

}  // namespace

TEST(SrcPath, MachineWideDataFolderComesFirst) {
    ScopedTestFolders env;
    const fs::path site = env.root() / "site-data";
    // Only the site folder is made here, so the `App` level checked below must come from the
    // lookup.
    fs::create_directories(site);
    // With nothing there the search goes on; the data folder's last level is made on the way.
    EXPECT_THROW(kf::getSrcPath("App", "Maker", "no-such-resource"), kf::FileUtilsError);
    EXPECT_TRUE(fs::is_directory(site / "App"));
    fs::create_directories(site / "App/src/images");
    EXPECT_EQ(kf::getImageDirectory("App", "Maker"), (site / "App/src/images").string());
    // No `icons` folder was created: the path is answered without asking whether it exists.
    EXPECT_EQ(kf::iconsDirectory("App", "Maker"), (site / "App/src/images/icons").string());
    // The icon name is appended to the text after a backslash on every platform, not joined as a
    // path, and the file need not exist.
    EXPECT_EQ(kf::getDialogIcon("App", "Maker"), (site / "App/src/images").string() + "\\dialog-icon.jpg");
    // Any entry counts at this place, even a file.
    fs::create_directories(site / "Other/src");
    writeFile(site / "Other/src/exe", "");
    EXPECT_EQ(kf::getProgramsPath("Other", "Maker", ""), (site / "Other/src/exe").string());
}

TEST(SrcPath, DeveloperProjectThenClimbThenFailure) {
    ScopedTestFolders env;
    const fs::path project = env.root() / "workspace/project";
    fs::create_directories(project / "src/images");
    fs::create_directories(project / "pkg/sub");
    writeFile(project / ".pydevproject", "");
    // `module.cpp` is never written; the search only needs the folders above it, here `sub`, `pkg`
    // and then the marked project.
    EXPECT_EQ(kf::getImageDirectory("App", "Maker", (project / "pkg/sub/module.cpp").string()),
              (project / "src/images").string());

    // No project marker: the developer step warns, then the climb from the given path finds it.
    const fs::path tree = env.root() / "tree";
    fs::create_directories(tree / "src/icons-set");
    fs::create_directories(tree / "a/b/c");
    // Created after the first lookup, so the text holds only the messages of the next one.
    CapturedLog log("%(levelname)s|%(message)s");
    const std::string from = (tree / "a/b/c/module.cpp").string();
    EXPECT_EQ(kf::getSrcPath("App", "Maker", "icons-set", from), (tree / "src/icons-set").string());
    const std::string text = log.text();
    EXPECT_NE(text.find("WARNING|No debug dir src/icons-set found"), std::string::npos) << text;
    EXPECT_NE(text.find("DEBUG|Found " + (tree / "src/icons-set").string() + " climbing from " + from), std::string::npos);
    // The machine-wide candidate is logged even though nothing is there.
    EXPECT_NE(text.find("DEBUG|Looking for image appdata '" + (env.root() / "site-data/App/src/icons-set").string() + "'"),
              std::string::npos);
    EXPECT_NE(text.find("INFO|"), std::string::npos);
    EXPECT_NE(text.find("[] IMAGE_PATH "), std::string::npos);

    const std::string executableCandidate =
        (fs::path(kf::executablePath()).parent_path() / "src" / "no-such-resource").string();
    // Caught by hand to check the type as well as the text, which names the last candidate tried.
    try {
        kf::getSrcPath("App", "Maker", "no-such-resource", from);
        FAIL() << "found something";
    } catch (const kf::FileUtilsError& e) {
        EXPECT_EQ(std::string(e.what()), "No icon dir " + executableCandidate + " found");
    }
}

TEST(SrcPath, ClimbsAtMostTwentyFolders) {
    TempDir dir;
    fs::create_directories(dir / "src/images");
    // The starting folder counts as the first of the twenty. From 19 levels down, the twentieth
    // folder is `dir` itself; from 20 levels down it would be the twenty-first.
    const fs::path start19 = nested(dir.path(), 19);
    const fs::path start20 = nested(dir.path(), 20);
    fs::create_directories(start20);
    EXPECT_EQ(kf::getSrcBeside(start19.string(), "images"), (dir / "src/images").string());
    EXPECT_EQ(kf::getSrcBeside(start20.string(), "images"), "");
    writeFile(start19 / "file.txt", "");
    // A file as starting point is replaced by its folder, otherwise this start would be one level
    // too deep.
    EXPECT_EQ(kf::getSrcBeside((start19 / "file.txt").string(), "images"), (dir / "src/images").string());
    // The root is its own parent, so the climb has to end without ever running out of parents.
    EXPECT_EQ(kf::getSrcBeside("/", "no-such-resource"), "");
}

TEST(SrcPath, ProjectMarkerSearchStartsAtTheParent) {
    TempDir dir;
    writeFile(dir / ".pydevproject", "");
    EXPECT_EQ(kf::getProjectDir((dir / "file.cpp").string()), dir.path().string());
    EXPECT_EQ(kf::getProjectDir(dir.path().string()), "");  // the folder itself is not examined
    // Counted in parents of the file: `l19` is the first, `l0` the twentieth and the marked folder
    // the twenty-first, the last one examined. One level more and the marker is missed.
    const fs::path deep21 = nested(dir.path(), 20) / "file.cpp";
    const fs::path deep22 = nested(dir.path(), 21) / "file.cpp";
    fs::create_directories(deep22.parent_path());
    EXPECT_EQ(kf::getProjectDir(deep21.string()), dir.path().string());
    EXPECT_EQ(kf::getProjectDir(deep22.string()), "");
    EXPECT_EQ(kf::getProjectDir("relative"), "");
    CapturedLog log("%(levelname)s|%(message)s");
    EXPECT_EQ(kf::getProjectPath((dir / "x").string()), dir.path().string());
    // The old name gives the same answer and logs this one warning, nothing else.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARNING|deprecated function getProjectPath"});
    // Four parents up: `A/B/C/D/E`, `A/B/C/D`, `A/B/C`, `A/B`. A shorter path stops at the root.
    EXPECT_EQ(kf::getEclipseWorkspace("A/B/C/D/E/f"), fs::path("A/B"));
    EXPECT_EQ(kf::getEclipseWorkspace("/a/b"), fs::path("/"));
}

TEST(GetImage, FirstMatchAndTheWorkingFolderMoves) {
    ScopedTestFolders env;
    KeepWorkingFolder keep;
    const fs::path images = env.root() / "site-data/App/src/images";
    fs::create_directories(images);
    writeFile(images / "A.png", "");
    writeFile(images / ".hidden.png", "");
    writeFile(images / "b.jpg", "");
    EXPECT_EQ(kf::getImage("App", "Maker", "A.*"), (images / "A.png").string());
    // A wildcard does not match a leading dot; the pattern must spell it out, as the next line
    // does.
    EXPECT_EQ(kf::getImage("App", "Maker", "*hidden*"), "");
    EXPECT_EQ(kf::getImage("App", "Maker", ".h*"), (images / ".hidden.png").string());
    EXPECT_EQ(kf::getImage("App", "Maker", "[ab].jpg"), (images / "b.jpg").string());
    EXPECT_EQ(kf::getImage("App", "Maker", "zzz"), "");
    // The last call found nothing, yet the working folder has still moved.
    EXPECT_EQ(fs::current_path(), images);
}

// Of several files that match, the first the file system lists is answered, not the first by name.
TEST(GetImage, TheFirstMatchIsTheFirstTheFolderLists) {
    ScopedTestFolders env;
    KeepWorkingFolder keep;
    const fs::path images = env.root() / "site-data/App/src/images";
    fs::create_directories(images);
    // Written from 115 down to 100, so that creation order and name order differ.
    for (int i = 15; i >= 0; --i) writeFile(images / ("banner_" + std::to_string(100 + i) + ".png"), "");
    writeFile(images / "logo.png", "");
    std::vector<fs::path> listed;
    for (const auto& entry : fs::directory_iterator(images))
        if (entry.path().filename().string().rfind("banner_", 0) == 0) listed.push_back(entry.path());
    // Guards the `front()` calls below against an empty list.
    ASSERT_EQ(listed.size(), 16u);
    EXPECT_EQ(kf::getImage("App", "Maker", "banner_*.png"), listed.front().string());
    // Matches 100 to 109 through the 0 and 110 to 115 through the 1, all sixteen files, so the
    // answer must be the same.
    EXPECT_EQ(kf::getImage("App", "Maker", "banner_1[01]?.png"), listed.front().string());
    // In a sorted listing both rules give the same file, so the checks above pass without telling
    // them apart.
    if (std::is_sorted(listed.begin(), listed.end()))
        GTEST_SKIP() << "this file system lists the folder in name order: the order of the listing is not shown";
}

TEST(GetImage, NamesRelativeToTheImagesFolderGoDownOneLevelAtATime) {
    ScopedTestFolders env;
    KeepWorkingFolder keep;
    const fs::path images = env.root() / "site-data/App/src/images";
    fs::create_directories(images / "nav");
    fs::create_directories(images / "themes/newstyle");
    writeFile(images / "nav/BACK_32.png", "");
    writeFile(images / "themes/newstyle/SEARCH_32.png", "");
    // This file exists, so the empty answer for `../outside.png` comes from the rule against
    // leaving the folder, not from a missing file.
    writeFile(env.root() / "site-data/App/src/outside.png", "");
    EXPECT_EQ(kf::getImage("App", "Maker", "nav/BACK_32.png"), (images / "nav/BACK_32.png").string());
    // The wildcard is applied to one folder level, then the next part of the pattern to the
    // entries inside it.
    EXPECT_EQ(kf::getImage("App", "Maker", "themes/*/SEARCH_*.png"), (images / "themes/newstyle/SEARCH_32.png").string());
    EXPECT_EQ(kf::getImage("App", "Maker", "nav\\BACK_32.png"), (images / "nav/BACK_32.png").string());
    EXPECT_EQ(kf::getImage("App", "Maker", "nav/BOM_32.png"), "");
    EXPECT_EQ(kf::getImage("App", "Maker", "../outside.png"), "");
    // The doubled slash leaves an empty level, and an empty pattern matches nothing.
    EXPECT_EQ(kf::getImage("App", "Maker", "nav//BACK_32.png"), "");
    // Stays at the images folder, although some matches lie deeper.
    EXPECT_EQ(fs::current_path(), images);
}

TEST(GetImage, PatternRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // The less obvious rows: `!` negates a set, a star may stand for nothing at the end of `a*c*`,
    // an unclosed bracket is an ordinary character, and an empty pattern matches no name.
    const Case cases[] = {
        {"banner.png", "*.png", true},  {"banner.png", "b?nner.*", true}, {"banner.png", "*.jpg", false},
        {"A_1.bmp", "A_[0-9].bmp", true}, {"A_x.bmp", "A_[!0-9].bmp", true}, {"A_1.bmp", "A_[!0-9].bmp", false},
        {"x", "", false},               {"abc", "a*c*", true},            {"[x", "[x", true},
        {".cfg", "*", false},           {".cfg", ".*", true},            {"abc", "abc", true},
    };
    for (const auto& c : cases) EXPECT_EQ(kf::matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}
