// The engine's translation: gettext catalogues read whole, the catalogue looked up by language
// (with and without territory), and the untranslated texts while none is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/paths.h"
#include "model_support.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;

// A little-endian ".mo" file of the pairs (original, translation), sorted as msgfmt sorts them.
std::string moFile(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Appends a value as four bytes, low byte first, whatever the byte order of the machine: 28
    // becomes 1C 00 00 00.
    auto word = [](std::string& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::uint32_t count = static_cast<std::uint32_t>(pairs.size());
    // The header is seven words, so the originals' table starts at byte 28. A table entry is a
    // length and an offset, 8 bytes together: with one pair the translations' table starts at 36
    // and the strings at 44.
    const std::uint32_t originals = 28, translations = originals + 8 * count;
    std::uint32_t at = translations + 8 * count;
    std::string header, tables, strings;
    word(header, 0x950412de);
    word(header, 0);
    word(header, count);
    word(header, originals);
    word(header, translations);
    // A hash table of size zero at offset zero means there is none, so a reader has to rely on the
    // sorted order of the originals.
    word(header, 0);
    word(header, 0);
    std::string originalTable, translationTable;
    for (const auto& [original, translated] : pairs) {
        // The length leaves out the closing NUL, but the next offset counts it. For "Save
        // cancelled" alone the entry is 14 and 44, and its translation starts at 44 + 15 = 59.
        word(originalTable, static_cast<std::uint32_t>(original.size()));
        word(originalTable, at + static_cast<std::uint32_t>(strings.size()));
        strings += original + '\0';
    }
    // Runs in the same order as the first pass, so entry i of both tables belongs to one pair.
    for (const auto& [original, translated] : pairs) {
        word(translationTable, static_cast<std::uint32_t>(translated.size()));
        word(translationTable, at + static_cast<std::uint32_t>(strings.size()));
        strings += translated + '\0';
    }
    return header + originalTable + translationTable + strings;
}

TEST(EngineTranslation, ACatalogueTranslatesWhatItHasAndLeavesTheRest) {
    TempDir dir;
    const fs::path file = dir.path() / "it" / "LC_MESSAGES" / "Larkspan.mo";
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the catalogue is whole on disk
    // before it is looked up.
    std::ofstream(file, std::ios::binary) << moFile({{"Save cancelled", "Salvataggio annullato"}});
    // The language with its territory falls back on the language alone.
    const std::string found = client::findCatalogue(dir.str(), "Larkspan", "it_IT");
    EXPECT_EQ(found, file.string());
    EXPECT_THROW(client::findCatalogue(dir.str(), "Larkspan", "de_DE"), std::runtime_error);

    LogCapture log(common::logging::INFO);
    // Has to run before setCatalogue: with no catalogue in force the text comes back unchanged and
    // one line is logged.
    EXPECT_EQ(client::_("Save cancelled"), "Save cancelled");
    EXPECT_EQ(log.matching("unable to translate Save cancelled").size(), 1u);
    client::setCatalogue(client::Catalogue::load(found));
    EXPECT_EQ(client::_("Save cancelled"), "Salvataggio annullato");
    EXPECT_EQ(client::_("Check-In cancelled."), "Check-In cancelled.");
    EXPECT_EQ(log.matching("unable to translate").size(), 1u) << "with a catalogue nothing is logged per text";
    // The catalogue in force outlives the test body, so it is taken out again for the tests that
    // expect untranslated texts.
    client::setCatalogue(nullptr);
}

TEST(EngineTranslation, ABrokenCatalogueIsRefusedWithItsName) {
    TempDir dir;
    const fs::path file = dir.path() / "bad.mo";
    std::ofstream(file, std::ios::binary) << "not a catalogue";
    try {
        client::Catalogue::load(file.string());
        // Reached only when load returns normally; without it an accepted bad file would pass the
        // test.
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Bad catalogue " + file.string() + ": bad magic number");
    }
}

TEST(EngineTranslation, PlaceholdersAreFilledInTurnWithQuotedValuesForR) {
    EXPECT_EQ(client::fillText("Document %r is %s", {"a.ipt", "open"}), "Document 'a.ipt' is open");
    // When the values run out, the placeholders left over stay as written instead of failing.
    EXPECT_EQ(client::fillText("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(client::fillText("100%% %s", {"x"}), "100%% x");
}

// What a document node tells the user of a file it cannot save goes through the catalogue in
// force, as the engine's own texts do.
TEST(EngineTranslation, TheDocumentNodesReasonsAreTranslated) {
    GlobalConfiguration configuration;
    TempDir dir;
    const fs::path file = dir.path() / "nodes.mo";
    // The keys hold the bare "%s", so a text is looked up before its path is filled in. The pairs
    // stand in byte order, as moFile writes them unsorted: "folder that" comes before "folder
    // this".
    std::ofstream(file, std::ios::binary) << moFile({
        {"A local component is saved with the file that holds it: save that file.", "Componente locale"},
        {"The file is in a folder that cannot be written: save it under a folder of yours first.\n%s",
         "Cartella di sola lettura: %s"},
        {"The file is in a folder this program cannot reach: save it under a folder of yours first.\n%s",
         "Cartella irraggiungibile: %s"},
        {"This component has no file of its own to save.", "Componente senza file"},
    });
    // This folder exists and is later made read-only, while "gone" is never created: that
    // difference separates the reason for an unwritable folder from the one for an unreachable
    // folder.
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    const std::string inLocked = (locked / "bolt.fprt").string();
    const std::string nowhere = (dir.path() / "gone" / "bolt.fprt").string();
    auto adapter = std::make_shared<ScriptedAdapter>(Value());
    auto node = [&](const std::string& path, bool local, bool abstract) {
        auto made = std::make_unique<model_object::FileModelObject>();
        made->setAbstract(abstract);
        made->setTemplateCadExtention(adapter, propsTuple(Value::object(), Value::object(), "", Value::array(), path,
                                                          "local-1", local));
        return made;
    };
    struct Case {
        std::string label;
        // A function and not a ready text, because the reason has to be asked for after the folder
        // is locked and the catalogue installed, both of which happen below the table.
        std::function<std::string()> said;
        std::string translated;
    };
    const auto local = node("C:/w/top.fasm", true, false);
    const auto abstract = node("", false, true);
    const auto lockedFile = node(inLocked, false, false);
    const auto lostFile = node(nowhere, false, false);
    const std::vector<Case> cases = {
        {"a local component", [&] { return local->canBeSaved().second; }, "Componente locale"},
        {"an abstract component", [&] { return abstract->canBeSaved().second; }, "Componente senza file"},
        {"a folder that cannot be written", [&] { return lockedFile->folderNotWritableReason(); },
         "Cartella di sola lettura: " + inLocked},
        {"a folder out of reach", [&] { return lostFile->folderNotWritableReason(); },
         "Cartella irraggiungibile: " + nowhere},
    };
    kestrova::filesystem::paths::setWritable(locked.string(), false);
    client::setCatalogue(client::Catalogue::load(file.string()));
    LogCapture log;
    for (const auto& c : cases) EXPECT_EQ(c.said(), c.translated) << c.label;
    client::setCatalogue(nullptr);
    kestrova::filesystem::paths::setWritable(locked.string(), true);
    EXPECT_TRUE(log.matching("Not implemented").empty()) << "no line of a translation that is not there";
}

}  // namespace
}  // namespace kestro_plm_core::testing
