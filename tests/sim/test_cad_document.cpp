// The JSON form of simulated CAD documents: what is read, what is refused, what is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/cad/document.h"
#include "sim/cad/store.h"

using namespace sim::cad;

TEST(CadDocument, ReadsTheJsonFormAndWritesItBack) {
    const Value json = Value::parse(R"({
        "kind": "assembly",
        "propertySets": {"Summary": {"Title": "Frame"}, "Custom": {"Mass": 1.5, "Code": "0042"}},
        "configurations": [{"name": "Default"}, {"name": "Light", "propertySets": {"Custom": {"Finish": "raw"}}}],
        "occurrences": [{"name": "bolt:1", "document": "../parts/bolt.fprt", "suppressed": true, "qty": 2}],
        "references": ["/abs/ref.fdrw"],
        "data": {"bodies": [1, 2]}
    })");
    const Document doc = documentFromJson(json, "/work/asm/top.fasm", "/work/asm");
    EXPECT_EQ(doc.fileName(), "top.fasm");
    EXPECT_EQ(doc.activeConfiguration, "Default");  // the first one when none is named
    ASSERT_EQ(doc.occurrences.size(), 1u);
    EXPECT_EQ(doc.occurrences[0].document, "/work/parts/bolt.fprt");
    EXPECT_TRUE(doc.occurrences[0].flag("suppressed"));
    EXPECT_FALSE(doc.occurrences[0].flag("qty"));  // not a boolean
    EXPECT_EQ(doc.occurrences[0].attributes["qty"], 2);
    EXPECT_EQ(doc.dependencies(), (std::vector<std::string>{"/work/parts/bolt.fprt", "/abs/ref.fdrw"}));

    const Value written = documentToJson(doc);
    EXPECT_EQ(written["propertySets"], json["propertySets"]);  // order and values kept
    EXPECT_EQ(written["occurrences"][0]["document"], "/work/parts/bolt.fprt");
    EXPECT_EQ(written["occurrences"][0]["qty"], 2);
    EXPECT_EQ(written["data"], json["data"]);
    // What is written reads back to the same document.
    const Document again = documentFromJson(written, doc.path, "/elsewhere");
    EXPECT_EQ(documentToJson(again), written);
}

// Each document used is listed once, under its first spelling, in the order of first use: the
// occurrences' documents, then the references; letter case makes no difference.
TEST(CadDocument, ListsEachDocumentUsedOnce) {
    Document doc;
    for (const char* used : {"/w/Bolt.fprt", "/w/nut.fprt", "/w/BOLT.FPRT", "", "/w/bolt.fprt", "/w/nut.fprt", "/w/washer.fprt"})
        doc.occurrences.push_back(Occurrence{"o", used, "", Value::object()});
    doc.references = {"/w/NUT.fprt", "/w/ref.fdrw", "", "/w/Ref.fdrw", "/w/bolt.fprt2"};
    EXPECT_EQ(doc.dependencies(),
              (std::vector<std::string>{"/w/Bolt.fprt", "/w/nut.fprt", "/w/washer.fprt", "/w/ref.fdrw", "/w/bolt.fprt2"}));
    EXPECT_EQ(Document().dependencies(), std::vector<std::string>());
}

TEST(CadDocument, RefusesMalformedDocumentsWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([1])", "a document must be a JSON object"},
        {R"({"kind": 3})", "\"kind\" must be a text"},
        {R"({"propertySets": []})", "\"propertySets\" must be an object"},
        {R"({"propertySets": {"Custom": 1}})", "property set \"Custom\" must be an object"},
        {R"({"configurations": [{}]})", "a configuration needs a \"name\""},
        {R"({"occurrences": [{"name": "a:1"}]})", "an occurrence needs a \"name\" and a \"document\""},
        {R"({"references": [1]})", "a reference must be a path"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            documentFromJson(Value::parse(text), "/d/x.fprt", "/d");
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("/d/x.fprt: ") + reason) << text;
        }
    }
}

TEST(CadDocument, PathsAndPropertiesCompareWithoutLetterCase) {
    EXPECT_EQ(fullPath("a/./b/../c.fprt", "/root"), "/root/a/c.fprt");
    EXPECT_EQ(fullPath("/abs/x.fprt", "/root"), "/abs/x.fprt");
    // An absolute path is answered as it is only when it is normal already.
    const std::pair<const char*, const char*> absolute[] = {
        {"/abs//x.fprt", "/abs/x.fprt"},   {"/abs/./x.fprt", "/abs/x.fprt"}, {"/abs/sub/../x.fprt", "/abs/x.fprt"},
        {"/abs/x.fprt/.", "/abs/x.fprt/"}, {"/abs/..", "/"},                 {"/..", "/"},
        {"/abs/.x/..y", "/abs/.x/..y"},    {"/", "/"}};
    for (const auto& [path, expected] : absolute) EXPECT_EQ(fullPath(path, "/root"), expected) << path;
    EXPECT_TRUE(samePath("/Root/A.FPRT", "/root/a.fprt"));
    EXPECT_FALSE(samePath("/root/a.fprt", "/root/b.fprt"));
    PropertySet set{"Custom", {}};
    set.set("Material", "S235");
    set.set("MATERIAL", "S355");
    ASSERT_EQ(set.properties.size(), 1u);
    EXPECT_EQ(set.properties[0].name, "Material");
    EXPECT_EQ(set.find("material")->value, "S355");
    EXPECT_TRUE(set.remove("MATERIAL"));
    EXPECT_FALSE(set.remove("Material"));
}

// A fixture's documents open without their files being read back, but only while each file is
// as it was written: a file changed or damaged since is read from the disk.
TEST(CadDocument, FilesChangedSinceTheFixtureWroteThemAreReadFromTheDisk) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cad-store-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Store store(root, {{".fprt", "part"}});
    store.install(Value::parse(R"({"documents": [
        {"path": "kept.fprt", "propertySets": {"Summary": {"Title": "Kept"}}},
        {"path": "edited.fprt", "propertySets": {"Summary": {"Title": "Before"}}},
        {"path": "damaged.fprt", "propertySets": {"Summary": {"Title": "Damaged"}}}]})"));
    const auto rewrite = [&](const char* name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << text;
    };
    rewrite("edited.fprt", R"({"propertySets": {"Summary": {"Title": "Edited on the disk"}}})");
    rewrite("damaged.fprt", "{not json");

    const Document kept = store.read("kept.fprt");
    EXPECT_EQ(kept.kind, "part");
    EXPECT_EQ(kept.propertySets.at(0).find("Title")->value, "Kept");
    EXPECT_EQ(store.read("edited.fprt").propertySets.at(0).find("Title")->value, "Edited on the disk");
    EXPECT_THROW(store.read("damaged.fprt"), StoreError);
    // Read again: the same document, from its file now.
    EXPECT_EQ(documentToJson(store.read("kept.fprt")), documentToJson(kept));
    fs::remove_all(root);
}

// An assembly opens the documents it places as its fixture wrote them, unless their files
// changed since (read from the disk then) or are gone (skipped).
TEST(CadDocument, AnAssemblyOpensItsPartsAsWrittenOrAsTheDiskHasThemNow) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cad-placed-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Store store(root, {{".fprt", "part"}, {".fasm", "assembly"}});
    store.install(Value::parse(R"({"documents": [
        {"path": "top.fasm", "occurrences": [{"name": "a:1", "document": "a.fprt"}, {"name": "b:1", "document": "b.fprt"},
                                             {"name": "c:1", "document": "c.fprt"}]},
        {"path": "a.fprt", "propertySets": {"Summary": {"Title": "A"}}},
        {"path": "b.fprt", "propertySets": {"Summary": {"Title": "B"}}},
        {"path": "c.fprt", "propertySets": {"Summary": {"Title": "C"}}}]})"));
    std::ofstream(root / "b.fprt", std::ios::binary | std::ios::trunc)
        << R"({"propertySets": {"Summary": {"Title": "B edited on the disk"}}})";
    fs::remove(root / "c.fprt");
    store.open("top.fasm", true);
    ASSERT_TRUE(store.find("a.fprt"));
    EXPECT_EQ(store.find("a.fprt")->propertySets.at(0).find("Title")->value, "A");
    ASSERT_TRUE(store.find("b.fprt"));
    EXPECT_EQ(store.find("b.fprt")->propertySets.at(0).find("Title")->value, "B edited on the disk");
    EXPECT_EQ(store.find("c.fprt"), nullptr) << "a missing file is skipped";
    EXPECT_EQ(store.documents().size(), 3u);
    fs::remove_all(root);
}

// A file copied from another computer names the files it uses where they stood there: each is
// found beside it when not at its recorded place, and kept where it is when it is there.
TEST(CadDocument, AFileFromElsewhereUsesTheFilesBesideItWhereItsRecordedOnesAreMissing) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("cad-beside-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path mine = base / "mine", other = base / "other";
    fs::create_directories(mine);
    fs::create_directories(other);
    auto put = [](const fs::path& file, const std::string& json) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << json;
    };
    put(mine / "a.fprt", R"({"propertySets": {"Summary": {"Title": "A here"}}})");
    put(mine / "top.fdrw", R"({})");
    put(other / "b.fprt", R"({"propertySets": {"Summary": {"Title": "B there"}}})");
    put(mine / "b.fprt", R"({"propertySets": {"Summary": {"Title": "B here"}}})");
    const std::string gone = (base / "gone").generic_string();
    put(mine / "top.fasm", R"({"occurrences": [)"
                           R"({"name": "a:1", "document": ")" + gone + R"(/a.fprt"},)"
                           R"({"name": "b:1", "document": ")" + other.generic_string() + R"(/b.fprt"},)"
                           R"({"name": "c:1", "document": ")" + gone + R"(/c.fprt"}],)"
                           R"("references": [")" + gone + R"(/top.fdrw"]})");
    Store store(base, {{".fprt", "part"}, {".fasm", "assembly"}, {".fdrw", "drawing"}});
    const Document top = store.read((mine / "top.fasm").generic_string());
    const struct {
        std::string occurrence, document, why;
    } cases[] = {
        {"a:1", (mine / "a.fprt").generic_string(), "missing where recorded, found beside"},
        {"b:1", (other / "b.fprt").generic_string(), "at its recorded place: kept there"},
        {"c:1", gone + "/c.fprt", "nowhere: left as recorded, unresolved"},
    };
    ASSERT_EQ(top.occurrences.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(top.occurrences[i].name, cases[i].occurrence);
        EXPECT_EQ(top.occurrences[i].document, cases[i].document) << cases[i].why;
    }
    EXPECT_EQ(top.references, (std::vector<std::string>{(mine / "top.fdrw").generic_string()}));

    store.open((mine / "top.fasm").generic_string(), true);
    ASSERT_TRUE(store.find((mine / "a.fprt").generic_string()));
    EXPECT_EQ(store.find((mine / "a.fprt").generic_string())->propertySets.at(0).find("Title")->value, "A here");
    EXPECT_EQ(store.find(gone + "/c.fprt"), nullptr);
    fs::remove_all(base);
}

// A fixture installed where files are already replaces them (nothing is left beside them) and
// refuses a read-only one, as a save does.
TEST(CadDocument, InstallingOverFilesReplacesThemAndRefusesReadOnlyOnes) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cad-again-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto fixture = [](const char* title) {
        return Value::parse(std::string(R"({"documents": [{"path": "sub/p.fprt", "propertySets": {"Summary": {"Title": ")") +
                            title + R"("}}}]})");
    };
    Store(root, {{".fprt", "part"}}).install(fixture("First"));
    Store again(root, {{".fprt", "part"}});
    again.install(fixture("Second"));
    EXPECT_EQ(again.read("sub/p.fprt").propertySets.at(0).find("Title")->value, "Second");
    EXPECT_EQ(Store(root, {{".fprt", "part"}}).read("sub/p.fprt").propertySets.at(0).find("Title")->value, "Second");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "sub")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"p.fprt"});
    fs::permissions(root / "sub" / "p.fprt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(Store(root, {{".fprt", "part"}}).install(fixture("Third")), StoreError);
    EXPECT_EQ(Store(root, {{".fprt", "part"}}).read("sub/p.fprt").propertySets.at(0).find("Title")->value, "Second");
    fs::remove_all(root);
}

// A fixture of hundreds of documents, read and written by several threads at once, installs as
// one taken in order: the last document named at a path stands, on disk and in the store, and of
// two documents that are wrong or cannot be written the first one's fault is the answer.
TEST(CadDocument, ALargeFixtureInstallsAsIfWrittenInOrder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cad-large-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto part = [](const std::string& path, const std::string& title) {
        return Value{{"path", path}, {"propertySets", {{"Summary", {{"Title", title}}}}}};
    };
    const auto title = [](const Document& doc) { return doc.propertySets.at(0).find("Title")->value; };
    Value docs = Value::array();
    for (int i = 0; i < 600; ++i) docs.push_back(part("p" + std::to_string(i) + ".fprt", "part " + std::to_string(i)));
    docs.push_back(part("p7.fprt", "p7 again"));
    Store store(root, {{".fprt", "part"}});
    store.install(Value{{"documents", docs}});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
    EXPECT_EQ(files, 600u);
    EXPECT_EQ(title(store.read("p7.fprt")), "p7 again");
    EXPECT_EQ(title(Store(root, {{".fprt", "part"}}).read("p7.fprt")), "p7 again");  // the file itself
    EXPECT_EQ(title(store.read("p599.fprt")), "part 599");

    // Of two documents that are wrong, the first one's fault is the answer, and nothing is written.
    Value wrong = docs;
    for (int i = 100; i < 600; i += 7) wrong[i] = Value{{"path", "bad" + std::to_string(i) + ".fprt"}, {"configurations", 5}};
    try {
        Store(root / "wrong", {{".fprt", "part"}}).install(Value{{"documents", wrong}});
        ADD_FAILURE() << "a fixture with malformed documents was installed";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("bad100.fprt"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(root / "wrong"));

    // "blocker" is a file: nothing can be written under it.
    std::ofstream(root / "blocker") << "not a folder";
    docs[150] = part("blocker/early.fprt", "early");
    for (int i = 153; i < 600; i += 3) docs[i] = part("blocker/late" + std::to_string(i) + ".fprt", "late");
    try {
        Store(root, {{".fprt", "part"}}).install(Value{{"documents", docs}});
        ADD_FAILURE() << "a fixture that cannot be written was installed";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("early.fprt"), std::string::npos) << error.what();
    }
    fs::remove_all(root);
}

// Open documents are found by path without regard to letter case, under the path they have now.
TEST(CadDocument, OpenDocumentsAreFoundUnderThePathTheyHaveNow) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cad-find-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Store store(root, {{".fprt", "part"}, {".fasm", "assembly"}});
    store.install(Value::parse(R"({"documents": [
        {"path": "top.fasm", "occurrences": [{"name": "a:1", "document": "a.fprt"}]},
        {"path": "a.fprt"}, {"path": "b.fprt"}]})"));
    const auto top = store.open("top.fasm", true);
    const auto a = store.find("A.FPRT");  // loaded with the assembly that places it
    ASSERT_TRUE(a);
    EXPECT_EQ(store.find("b.fprt"), nullptr);
    store.saveAs(*a, "sub/renamed.fprt", /*copy=*/false);
    EXPECT_EQ(store.find("a.fprt"), nullptr);
    EXPECT_EQ(store.find("Sub/Renamed.fprt"), a);
    store.move(*top, store.resolve("moved.fasm"));
    EXPECT_EQ(store.find("moved.fasm"), top);
    EXPECT_EQ(store.find("top.fasm"), nullptr);
    store.close(a);
    EXPECT_EQ(store.find("sub/renamed.fprt"), nullptr);
    const auto b = store.open("b.fprt", false);
    EXPECT_EQ(store.find("B.fprt"), b);
    EXPECT_EQ(store.find("moved.fasm"), top);
    fs::remove_all(root);
}
