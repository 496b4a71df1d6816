// The check-in planning rules: freshness at the tolerance, the lists of a plan, CAD changes,
// documents changed without a check-out, choices and the models held before a drawing.
#include <gtest/gtest.h>

#include <fstream>

#include "kestro_plm_core/check_in_rules.h"
#include "support.h"

namespace kestro_plm_core::check_in_rules {
namespace {

using common::Value;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds small analyses in memory, runs the planning functions on them and compares the lists that
// come back, order included. item() stamps ERP_DATE on a document unless told otherwise, and the
// fake file clocks answer that date shifted by seconds or an hour. plan_check_in turns an analysis
// into named lists of rows; mark_cad_changes then moves rows inside that plan, so the plan must
// exist first. File times, write permission and CAD state are passed in as lambdas or values, so
// the rules run without an ERP or a CAD.
const DateTime ERP_DATE = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 12h;

// The static counter gives each document its own ErpRef key. Its value depends on the items made
// earlier in the same run, so tests should compare file names, not keys.
CheckInItem item(const std::string& name, std::optional<DateTime> erp = ERP_DATE, std::string type = "") {
    static int key = 0;
    CheckInItem made{vuvidevur::core::ErpRef("fake", "document", ++key)};
    made.file_name = name;
    made.erp_write_date = erp;
    made.document_type = std::move(type);
    return made;
}

std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->file_name());
    return out;
}

// The edge belongs to the tolerance: a file exactly 10000 ms newer or older is still updated,
// while 10500 ms tips it to the CAD or the ERP side.
TEST(CheckInRules, FreshnessIsDecidedStrictlyOutsideTheErpsTolerance) {
    struct Case {
        std::chrono::milliseconds fileMinusErp;
        const char* freshness;
    };
    const Case cases[] = {{0ms, UPDATED},     {10000ms, UPDATED},    {10500ms, NEWER_CAD},
                          {-10000ms, UPDATED}, {-10500ms, NEWER_ERP}};
    for (const auto& c : cases) {
        // Each case needs a new row, because compare_with_erp writes its result into the row it is
        // given.
        CheckInRow row(item("a.ipt"), "pws");
        EXPECT_EQ(compare_with_erp(row, ERP_DATE + c.fileMinusErp).freshness, c.freshness) << c.fileMinusErp.count();
    }
    // Without an ERP date there is nothing to compare with, so a file dated an hour later still
    // counts as updated; its own time is recorded all the same.
    CheckInRow noErpDate(item("a.ipt", std::nullopt), "pws");
    compare_with_erp(noErpDate, ERP_DATE + 1h);
    EXPECT_EQ(noErpDate.freshness, UPDATED);
    EXPECT_EQ(noErpDate.local_write_date, ERP_DATE + 1h);
    CheckInRow noFile(item("a.ipt"), "pws");
    EXPECT_EQ(compare_with_erp(noFile, std::nullopt).freshness, UPDATED);
    EXPECT_EQ(noFile.repr(), "CheckInRow('a.ipt', updated)");
}

TEST(CheckInRules, PlanAsksAboutFilesTheErpWasNotToldAbout) {
    CheckInAnalysis analysis;
    analysis.drawings = {item("d.idw")};
    CheckInItem flagged = item("flagged.ipt");
    flagged.must_update_from_cad = true;
    analysis.models = {item("new_cad.ipt"), item("new_erp.ipt"), flagged};
    analysis.info = {item("i2.ipt"), item("i1.ipt")};
    // Answers by a piece of the path. Eleven seconds lies just past the tolerance, so new_cad.ipt
    // is newer here, new_erp.ipt is newer in the ERP, and the others match.
    auto fileTime = [](const std::string& path) -> std::optional<DateTime> {
        if (path.find("new_cad") != std::string::npos) return ERP_DATE + 11s;
        if (path.find("new_erp") != std::string::npos) return ERP_DATE - 11s;
        return ERP_DATE;
    };
    CheckInPlan plan = plan_check_in(analysis, "pws", fileTime);
    EXPECT_EQ(plan.keys(), (std::vector<std::string>{"to_ask", "to_check_in", "info", "save_and_check_in", "discard"}));
    EXPECT_EQ(names(plan["to_ask"]), (std::vector<std::string>{"new_cad.ipt", "flagged.ipt"}));
    EXPECT_EQ(names(plan["to_check_in"]), (std::vector<std::string>{"d.idw", "new_erp.ipt"}));
    EXPECT_EQ(names(plan["info"]), (std::vector<std::string>{"i2.ipt", "i1.ipt"}));
    // The clock would have answered ERP_DATE for this path, so the empty time shows that info rows
    // are not compared with their files.
    EXPECT_EQ(plan["info"][0]->local_write_date, std::nullopt);
    EXPECT_TRUE(plan["save_and_check_in"].empty());
    EXPECT_EQ(plan["to_check_in"][0]->local_path, (fs::path("pws") / "d.idw").string());
}

// Within the tolerance the time cannot tell a save made here a few seconds after the ERP's from
// the ERP's own: what else knows the file changed decides, and only for a file called
// "updated" (an older file here stays the ERP's to keep).
TEST(CheckInRules, AFileKnownChangedWithinTheToleranceIsAskedAbout) {
    struct Case {
        std::chrono::seconds fileMinusErp;
        bool changed;
        const char* freshness;
        const char* list;
    };
    // The change flag lifts a file from updated to newer in CAD: at 3 s, 0 s and -3 s it leads to
    // to_ask, but at -11 s the ERP's newer date outweighs it. At 11 s the time is enough without
    // the flag.
    const Case cases[] = {{3s, true, NEWER_CAD, "to_ask"},      {3s, false, UPDATED, "to_check_in"},
                          {0s, true, NEWER_CAD, "to_ask"},      {-3s, true, NEWER_CAD, "to_ask"},
                          {-11s, true, NEWER_ERP, "to_check_in"}, {11s, false, NEWER_CAD, "to_ask"}};
    for (const auto& c : cases) {
        CheckInAnalysis analysis;
        analysis.models = {item("a.ipt")};
        const auto at = [&](const std::string&) -> std::optional<DateTime> { return ERP_DATE + c.fileMinusErp; };
        CheckInPlan plan = plan_check_in(analysis, "pws", at, [&](const CheckInRow& row) {
            EXPECT_EQ(row.local_path, (fs::path("pws") / "a.ipt").string());
            return c.changed;
        });
        ASSERT_EQ(plan[c.list].size(), 1u) << c.fileMinusErp.count() << " " << c.changed;
        EXPECT_EQ(plan[c.list][0]->freshness, c.freshness) << c.fileMinusErp.count() << " " << c.changed;
    }
    // No date from the ERP: the time says nothing, the change still counts.
    CheckInAnalysis undated;
    undated.models = {item("a.ipt", std::nullopt), item("b.ipt", std::nullopt)};
    CheckInPlan plan = plan_check_in(undated, "pws", [](const std::string&) { return ERP_DATE; },
                                     [](const CheckInRow& row) { return row.file_name() == "b.ipt"; });
    EXPECT_EQ(names(plan["to_ask"]), std::vector<std::string>{"b.ipt"});
    EXPECT_EQ(names(plan["to_check_in"]), std::vector<std::string>{"a.ipt"});
}

// The names mix Windows and POSIX forms. On Linux std::filesystem takes a backslash or a drive
// letter as ordinary characters, so the refusal cannot rest on the host's path parsing.
TEST(CheckInRules, FileNameFromTheErpMustBeAPlainName) {
    for (const char* name : {"..\\evil.ipt", "sub/part.ipt", "C:\\parts\\p.ipt", "/etc/passwd", "..", "C:p.ipt"}) {
        CheckInAnalysis analysis;
        analysis.models = {item(name)};
        try {
            plan_check_in(analysis, "pws", [](const std::string&) { return std::nullopt; });
            ADD_FAILURE() << "accepted " << name;
        } catch (const UnsafeFileName& error) {
            EXPECT_NE(std::string(error.what()).find("not a plain file name"), std::string::npos);
        }
    }
}

TEST(CheckInRules, UnsavedCadChangesMoveRowsToTheQuestions) {
    CheckInAnalysis analysis;
    analysis.drawings = {item("Draw.idw")};
    analysis.models = {item("Part.ipt"), item("Other.ipt"), item("Asked.ipt")};
    analysis.models[2].must_update_from_cad = true;
    auto sameTime = [](const std::string&) -> std::optional<DateTime> { return ERP_DATE; };
    const std::string pws = "C:\\Work\\PWS";
    CheckInPlan plan = plan_check_in(analysis, pws, sameTime);
    // The keys spell the paths differently from the plan, with other case, doubled slashes and a
    // detour through sub, yet they must find their rows. pathKey reduces the first one to
    // c:\work\pws\part.ipt.
    Value states = {{"c:/work/pws//part.IPT", {{"open", true}, {"modified", true}}},
                    {"C:\\Work\\PWS\\.\\sub\\..\\Asked.ipt", {{"open", true}, {"modified", true}}},
                    {"C:\\Work\\PWS\\Draw.idw", {{"open", true}, {"modified", false}}}};
    mark_cad_changes(plan, states);
    // Part.ipt is moved behind the row already waiting. Draw.idw is open but unmodified and
    // Other.ipt has no state, so both stay where they were.
    EXPECT_EQ(names(plan["to_ask"]), (std::vector<std::string>{"Asked.ipt", "Part.ipt"}));
    EXPECT_EQ(names(plan["to_check_in"]), (std::vector<std::string>{"Draw.idw", "Other.ipt"}));
    EXPECT_TRUE(plan["to_ask"][0]->cad_modified);
    EXPECT_TRUE(plan["to_ask"][1]->cad_modified);
    EXPECT_FALSE(plan["to_check_in"][0]->cad_modified);

    // A null state clears the marks but does not undo the move: Part.ipt stays among the
    // questions.
    mark_cad_changes(plan, nullptr);
    EXPECT_EQ(names(plan["to_ask"]), (std::vector<std::string>{"Asked.ipt", "Part.ipt"}));
    for (const auto& row : plan["to_ask"]) EXPECT_FALSE(row->cad_modified);
}

TEST(CheckInRules, PathKeysFollowTheWindowsRules) {
    struct Case {
        const char* path;
        const char* key;
    };
    // In the first case slashes become backslashes, the doubled one collapses, the dot folder
    // drops out and letters go to lower case. In the last, the second ".." cancels a, while the
    // leading one has nothing to cancel.
    const Case cases[] = {{"C:/Work//PWS/./Part.IPT", "c:\\work\\pws\\part.ipt"},
                          {"C:\\Work\\sub\\..\\Part.ipt", "c:\\work\\part.ipt"},
                          // ".." at a root stays there: the drive, a share, the top folder.
                          {"C:\\..\\Work\\Part.ipt", "c:\\work\\part.ipt"},
                          {"\\\\srv\\share\\..\\Work\\Part.ipt", "\\\\srv\\share\\work\\part.ipt"},
                          {"/../work/part.ipt", "\\work\\part.ipt"},
                          // A relative path keeps what it cannot cancel.
                          {"../a/../b.ipt", "..\\b.ipt"}};
    for (const auto& c : cases) EXPECT_EQ(pathKey(c.path), c.key) << c.path;
}

// Only changed.ipt is listed. older.ipt exists but is not writable, predates the ERP and has no
// CAD state, so it has no reason to name. missing.ipt has no file on disk and a state without
// "open"; its modified flag alone does not list it.
TEST(CheckInRules, ChangesWithoutCheckOutNameTheirReasonsInOrder) {
    testing::TempDir pws;
    for (const char* name : {"changed.ipt", "older.ipt"}) std::ofstream(pws.path() / name) << "x";
    CheckInAnalysis analysis;
    analysis.info = {item("missing.ipt"), item("changed.ipt"), item("older.ipt")};
    auto fileTime = [](const std::string& path) -> std::optional<DateTime> {
        return path.find("changed") != std::string::npos ? ERP_DATE + 1h : ERP_DATE - 1h;
    };
    auto writable = [](const std::string& path) { return path.find("changed") != std::string::npos; };
    Value states = {{(pws.path() / "missing.ipt").string(), {{"modified", true}}},
                    {(pws.path() / "changed.ipt").string(), {{"open", true}, {"modified", true}}}};
    auto changed = changed_without_check_out(analysis, pws.str(), fileTime, writable, states);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].first, "changed.ipt");
    EXPECT_EQ(changed[0].second, (std::vector<std::string>{WRITABLE, CAD_MODIFIED, SAVED_AFTER_ERP}));
}

TEST(CheckInRules, DefaultAndChosenChoices) {
    auto rowWith = [](std::vector<std::pair<std::string, std::string>> options) {
        CheckInItem made = item("a.ipt");
        for (auto& [choice, label] : options) made.options.insert_or_assign(choice, label);
        return CheckInRow(made, "pws");
    };
    EXPECT_EQ(default_choice(rowWith({{"save_and_check_in", "Save"}, {"keep_and_go", "Keep"}, {"discard", "Drop"}})), "Save");
    EXPECT_EQ(default_choice(rowWith({{"keep_and_go", "Keep"}, {"discard", "Drop"}})), "Drop");
    EXPECT_EQ(default_choice(rowWith({{"keep_and_go", "Keep"}})), "Keep");
    EXPECT_EQ(default_choice(rowWith({})), "");
    // This line and the next hold the same options in a different order and give different
    // results, so the options must keep their insertion order. Sorted by key, the two calls would
    // be identical and could not give both "" and "Keep".
    EXPECT_EQ(default_choice(rowWith({{"keep_and_go", "Keep"}, {"save_and_check_in", ""}, {"discard", "Drop"}})), "");
    EXPECT_EQ(default_choice(rowWith({{"save_and_check_in", ""}, {"keep_and_go", "Keep"}, {"discard", "Drop"}})), "Keep");
    // When two choices share a label, the one entered first is returned; a label that no option
    // carries gives an empty string.
    CheckInRow shared = rowWith({{"keep_and_go", "Same"}, {"discard", "Same"}});
    EXPECT_EQ(chosen(shared, "Same"), "keep_and_go");
    EXPECT_EQ(chosen(shared, "Other"), "");
}

TEST(CheckInRules, ModelsAreHeldBeforeADrawingRoot) {
    CheckInAnalysis analysis;
    analysis.models = {item("m1.ipt"), item("m2.ipt")};
    struct Case {
        std::string type;
        bool inInfo;
        std::size_t held;
    };
    // Of these types, 2D and PR hold both models back, and the spelling is case-sensitive: 2d
    // holds none. The PR case also shows that a root is found in info.
    for (const Case& c : {Case{"2D", false, 2}, Case{"PR", true, 2}, Case{"3DA", false, 0}, Case{"2d", false, 0}}) {
        // Works on a copy, as roots added by earlier cases would otherwise pile up in the shared
        // analysis.
        CheckInAnalysis a = analysis;
        CheckInItem root = item("root.idw", ERP_DATE, c.type);
        root.is_root = true;
        (c.inInfo ? a.info : a.drawings).push_back(root);
        auto [found, held] = models_to_check_in_first(a);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->file_name, "root.idw");
        EXPECT_EQ(held.size(), c.held) << c.type;
    }
    auto [none, held] = models_to_check_in_first(analysis);
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace kestro_plm_core::check_in_rules
