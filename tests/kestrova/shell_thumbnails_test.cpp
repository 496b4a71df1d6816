// The Windows road of thumbnails through a recording stand-in of the Windows calls: the order of
// the calls, the COM rule (what is set up is undone, a multithreaded thread is left alone), the
// bitmap's pixels whichever way its rows are stored, the handler's registry places in the
// shell's order, and every failure on the way, with the one INFO line and the combined error.
#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "kestrova/filesystem/shell_thumbnails.h"
#include "kestrova/filesystem/thumbnails.h"
#include "support.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using filesystem::ShellError;
using filesystem::ShellThumbnailApi;

// The detour through 32 bits keeps the sign. Where `long` has 64 bits, 0x80010106 would otherwise
// be the positive 2147549446 instead of -2147417850, and failure codes are recognised by being
// negative.
constexpr long RPC_E_CHANGED_MODE = static_cast<long>(static_cast<std::int32_t>(0x80010106));
constexpr long E_PENDING = static_cast<long>(static_cast<std::int32_t>(0x8000000A));
constexpr long E_FAIL = static_cast<long>(static_cast<std::int32_t>(0x80004005));

// Answers as Windows would, as configured, and writes down each call.
class RecordingShell : public ShellThumbnailApi {
public:
    // Filled in call order and compared by position or from the end, so a test that makes several
    // runs clears it in between.
    std::vector<std::string> calls;
    long coInit = 0;
    bool shellItemFails = false;
    bool getImageFails = false;
    BitmapSize bitmap{3, -2};  // top-down by default
    bool getObjectFails = false;
    int dibLinesShort = 0;  // lines GetDIBits leaves out
    // Default values by key. The lookup is exact, so upper and lower case matter here, unlike in
    // the Windows registry.
    std::map<std::string, std::string> registry;
    bool createFails = false;
    // What `GetLocation` returns; the tests set a negative code to see which ones are taken as
    // failure.
    long location = 0;
    // `Opaque` writes alpha 0 in every pixel, as drawing that ignores the alpha channel leaves it;
    // `Coloured` writes 128.
    enum Pixels { Coloured, Opaque } pixels = Coloured;

    long CoInitializeEx(unsigned mode) override {
        calls.push_back("CoInitializeEx(" + std::to_string(mode) + ")");
        return coInit;
    }
    void CoUninitialize() override { calls.push_back("CoUninitialize"); }
    Handle SHCreateItemFromParsingName(const std::string& path) override {
        calls.push_back("SHCreateItemFromParsingName(" + path + ")");
        // Thrown before a handle exists, so the caller has nothing to release for this step.
        if (shellItemFails) throw ShellError("OSError", "SHCreateItemFromParsingName failed (0x80070002)", 0x80070002);
        // Each kind of object gets its own number, 11 for the factory, 21 and 61 for bitmaps, 31
        // for the screen, so the log shows which one was released.
        return 11;
    }
    Handle GetImage(Handle factory, int cx, int cy, int flags) override {
        calls.push_back("GetImage(" + std::to_string(factory) + "," + std::to_string(cx) + "," + std::to_string(cy) +
                        "," + std::to_string(flags) + ")");
        // Here the factory already exists, so the caller still owes its release after the error.
        if (getImageFails) throw ShellError("COMError", "IShellItemImageFactory::GetImage failed (0x80004005)", E_FAIL);
        return 21;
    }
    void Release(Handle unknown) override { calls.push_back("Release(" + std::to_string(unknown) + ")"); }
    int GetObjectW(Handle bitmapHandle, BitmapSize& out) override {
        calls.push_back("GetObjectW(" + std::to_string(bitmapHandle) + ")");
        // Zero is the failure answer, and `out` stays as it was.
        if (getObjectFails) return 0;
        out = bitmap;
        return 32;
    }
    Handle GetDC() override {
        calls.push_back("GetDC");
        return 31;
    }
    // `out` must hold `width * lines * 4` bytes, in the order blue, green, red, alpha.
    int GetDIBits(Handle dc, Handle bitmapHandle, unsigned first, unsigned lines, unsigned char* out, std::int32_t width,
                  std::int32_t height) override {
        calls.push_back("GetDIBits(" + std::to_string(dc) + "," + std::to_string(bitmapHandle) + "," +
                        std::to_string(first) + "," + std::to_string(lines) + "," + std::to_string(width) + "," +
                        std::to_string(height) + ")");
        // Each pixel tells its place: blue the column, green the row from the top, red 200.
        for (unsigned y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x) {
                // The cast makes the whole product a `size_t`. In a bitmap 3 wide, column 2 of row
                // 1 starts at byte (1 * 3 + 2) * 4 = 20.
                unsigned char* p = out + (static_cast<std::size_t>(y) * width + x) * 4;
                // The casts wrap for wide bitmaps: column 26 gives 260, stored as 4. The tests
                // with 300 columns look only at sizes and calls.
                p[0] = static_cast<unsigned char>(10 * x), p[1] = static_cast<unsigned char>(100 + y), p[2] = 200;
                p[3] = pixels == Opaque ? 0 : 128;
            }
        // All rows are filled even when the count is short, so only the returned number reveals
        // the failure.
        return static_cast<int>(lines) - dibLinesShort;
    }
    void ReleaseDC(Handle dc) override { calls.push_back("ReleaseDC(" + std::to_string(dc) + ")"); }
    void DeleteObject(Handle object) override { calls.push_back("DeleteObject(" + std::to_string(object) + ")"); }
    std::optional<std::string> classesRootDefault(const std::string& key) override {
        calls.push_back("registry(" + key + ")");
        const auto it = registry.find(key);
        // A missing key differs from a key with an empty value, and the handler search meets both.
        if (it == registry.end()) return std::nullopt;
        return it->second;
    }
    Handle CoCreateInstance(const std::string& clsid) override {
        calls.push_back("CoCreateInstance(" + clsid + ")");
        if (createFails) throw ShellError("COMError", "CoCreateInstance failed (0x80040154)", 0x80040154);
        return 41;
    }
    void Load(Handle persistFile, const std::string& path, unsigned mode) override {
        calls.push_back("Load(" + std::to_string(persistFile) + "," + path + "," + std::to_string(mode) + ")");
    }
    Handle QueryExtractImage(Handle persistFile) override {
        calls.push_back("QueryExtractImage(" + std::to_string(persistFile) + ")");
        return 51;
    }
    // Returns its code instead of throwing, which leaves the judgement to the caller.
    long GetLocation(Handle extractImage, int cx, int cy, unsigned depth, unsigned flags) override {
        calls.push_back("GetLocation(" + std::to_string(extractImage) + "," + std::to_string(cx) + "," +
                        std::to_string(cy) + "," + std::to_string(depth) + "," + std::to_string(flags) + ")");
        return location;
    }
    Handle Extract(Handle extractImage) override {
        calls.push_back("Extract(" + std::to_string(extractImage) + ")");
        return 61;
    }
};

class WindowsRoad : public ::testing::Test {
protected:
    // Installs the recorder for the whole process and maps `.par` to its ProgID. No handler is
    // registered, so a test that wants one adds it.
    void SetUp() override {
        shell = std::make_shared<RecordingShell>();
        filesystem::setShellThumbnailApi(shell);
        source = (dir / "bracket.par").string();
        target = (dir / "bracket.png").string();
        writeFile(source, "part");
        shell->registry[".par"] = "SolidEdge.PartDocument";
    }
    // Null takes the recorder out again. This also runs after a fatal failure, so later tests do
    // not meet it.
    void TearDown() override { filesystem::setShellThumbnailApi(nullptr); }
    // For `.par` this gives `.par\ShellEx\` followed by the interface id.
    std::string handlerKey(const std::string& key) const { return key + "\\ShellEx\\" + filesystem::_IID_IEXTRACTIMAGE; }
    // The calls after the first `skip`.
    std::vector<std::string> callsFrom(std::size_t skip) const {
        // The clamp makes a log shorter than `skip` an empty result, which fails the comparison
        // instead of forming an iterator past the end.
        return {shell->calls.begin() + static_cast<long>(std::min(skip, shell->calls.size())), shell->calls.end()};
    }

    TempDir dir;
    std::shared_ptr<RecordingShell> shell;
    std::string source;
    std::string target;
};

TEST_F(WindowsRoad, TheShellsThumbnailIsWrittenAsAPngInTheCallOrder) {
    // An installed api is enough to take this road, on other platforms too.
    EXPECT_TRUE(filesystem::windowsThumbnailRoad());
    // The answer is the bitmap's own size, not the 256 that was asked for.
    EXPECT_EQ(filesystem::extractThumbnail(source, target, 256, false), filesystem::ImageSize(3, 2));
    // Everything is given back in the reverse order of its acquisition: screen, bitmap, factory,
    // COM.
    const std::vector<std::string> expected{
        "CoInitializeEx(2)", "SHCreateItemFromParsingName(" + source + ")", "GetImage(11,256,256,9)", "GetObjectW(21)",
        "GetDC", "GetDIBits(31,21,0,2,3,-2)", "ReleaseDC(31)", "DeleteObject(21)", "Release(11)", "CoUninitialize"};
    EXPECT_EQ(shell->calls, expected);
    QImage image(QString::fromStdString(target));
    ASSERT_EQ(image.size(), QSize(3, 2));
    // Column 2 and row 1 give blue 10 * 2 = 20 and green 100 + 1 = 101. Swapped channels, flipped
    // rows or colours multiplied by alpha would each show here.
    EXPECT_EQ(image.pixel(2, 1), qRgba(200, 101, 20, 128)) << "rows from the top, colours as drawn";
}

TEST_F(WindowsRoad, ComIsUndoneOnlyWhereThisCallSetItUp) {
    struct Case {
        const char* what;
        long coInit;
        int uninitialised;
    };
    // S_FALSE is a success too and needs its own undo. With RPC_E_CHANGED_MODE nothing was set up,
    // so an undo would take away an initialisation that belongs to someone else.
    for (const Case& c : {Case{"S_OK", 0, 1}, Case{"S_FALSE: the thread's own apartment", 1, 1},
                          Case{"RPC_E_CHANGED_MODE: a multithreaded thread", RPC_E_CHANGED_MODE, 0}}) {
        // Both outcomes run for each code, because the cleanup must be the same when `GetImage`
        // throws.
        for (bool fails : {false, true}) {
            shell->calls.clear();
            shell->coInit = c.coInit;
            shell->getImageFails = fails;
            const std::string error = errorOf([&] { filesystem::_windowsThumbnail(source, target, 96); });
            // `errorOf` gives "no error" when nothing was thrown, so the two sides agree only if
            // the call failed exactly when it was told to.
            EXPECT_EQ(error == "no error", !fails) << c.what << ": " << error;
            EXPECT_EQ(std::count(shell->calls.begin(), shell->calls.end(), "CoUninitialize"), c.uninitialised) << c.what;
            EXPECT_EQ(shell->calls.back(), c.uninitialised ? "CoUninitialize" : "Release(11)")
                << c.what << ": the factory is released before COM is undone";
        }
    }
}

TEST_F(WindowsRoad, BottomUpAndTopDownBitmapsGiveRowsFromTheTop) {
    // A positive height means that the rows are stored from the bottom up, a negative one from the
    // top down.
    for (std::int32_t height : {2, -2}) {
        shell->calls.clear();
        // Wider than the 256 requested, to show that the picture keeps its size.
        shell->bitmap = {300, height};
        EXPECT_EQ(filesystem::_windowsThumbnail(source, target, 256), std::make_pair(300u, 2u)) << "not scaled";
        // Entry 5 follows the COM setup, the item, `GetImage`, `GetObjectW` and `GetDC`. The
        // height passed is -2 in both rounds, which asks for the rows from the top.
        EXPECT_EQ(shell->calls[5], "GetDIBits(31,21,0,2,300,-2)") << height;
    }
}

TEST_F(WindowsRoad, BitmapFailuresDeleteTheBitmapAndReleaseTheScreen) {
    shell->getObjectFails = true;
    EXPECT_EQ(errorOf([&] { filesystem::_windowsThumbnail(source, target, 256); }),
              "GetObject failed on the thumbnail of " + source);
    // Skips the COM setup, the item and `GetImage`. The size is unknown, so the screen is never
    // fetched and there is no `ReleaseDC`.
    EXPECT_EQ(callsFrom(3), (std::vector<std::string>{"GetObjectW(21)", "DeleteObject(21)", "Release(11)", "CoUninitialize"}));
    shell->getObjectFails = false;
    shell->dibLinesShort = 1;
    // Without this the skip count below would start in the first attempt's calls.
    shell->calls.clear();
    EXPECT_EQ(errorOf([&] { filesystem::_windowsThumbnail(source, target, 256); }),
              "GetDIBits read 1 of 2 lines of the thumbnail of " + source);
    // Skips everything up to and including `GetDIBits`; from there the screen has to be given back
    // as well.
    EXPECT_EQ(callsFrom(6), (std::vector<std::string>{"ReleaseDC(31)", "DeleteObject(21)", "Release(11)", "CoUninitialize"}));
    EXPECT_FALSE(fs::exists(target)) << "nothing is written before the pixels are read";
}

TEST_F(WindowsRoad, TheHandlerIsFoundInTheShellsOrder) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> registry;
        std::optional<std::string> expected;
    };
    const std::string ext = handlerKey(".par"), prog = handlerKey("SolidEdge.PartDocument"),
                      system = handlerKey("SystemFileAssociations\\.par");
    // Each row replaces the whole registry, including the entry from `SetUp`. In the second row
    // the extension's key exists with an empty value, which counts as no handler, and the ProgID
    // then wins over the system association.
    const std::vector<Case> cases{
        {"the extension's own", {{".par", "SolidEdge.PartDocument"}, {ext, "{E1}"}, {prog, "{P1}"}}, "{E1}"},
        {"then the ProgID's", {{".par", "SolidEdge.PartDocument"}, {ext, ""}, {prog, "{P1}"}, {system, "{S1}"}}, "{P1}"},
        {"then the system association", {{system, "{S1}"}}, "{S1}"},
        {"none", {{".par", "SolidEdge.PartDocument"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        shell->registry = c.registry;
        // The upper-case extension is found under `.par`, so it is lowered before the lookup.
        EXPECT_EQ(filesystem::_extractImageHandler((dir / "x").parent_path().string() + "/Bracket.PAR"), c.expected) << c.what;
    }
    shell->calls.clear();
    EXPECT_EQ(filesystem::_extractImageHandler((dir / "x").parent_path().string() + "/Makefile"), std::nullopt);
    // A name that only begins with a dot has no extension.
    EXPECT_EQ(filesystem::_extractImageHandler((dir / "x").parent_path().string() + "/.profile"), std::nullopt);
    EXPECT_TRUE(shell->calls.empty()) << "no extension: the registry is not read";
}

TEST_F(WindowsRoad, WithoutAShellThumbnailTheHandlersImageIsTaken) {
    CapturedLog log("%(levelname)s|%(message)s");
    shell->getImageFails = true;
    shell->registry[handlerKey(".par")] = "{C1}";
    // Negative like a failure, but the image may still be extracted, so `Extract` must follow.
    shell->location = E_PENDING;  // taken as success
    shell->pixels = RecordingShell::Opaque;
    EXPECT_EQ(filesystem::extractThumbnail(source, target, 128, false), filesystem::ImageSize(3, 2));
    // The second attempt sets up and undoes COM for itself. The bitmap goes first, then the two
    // interfaces, newest first.
    const std::vector<std::string> handler{"CoInitializeEx(2)",
                                           "CoCreateInstance({C1})",
                                           "Load(41," + fs::absolute(source).string() + ",0)",
                                           "QueryExtractImage(41)",
                                           "GetLocation(51,128,128,32,68)",
                                           "Extract(51)",
                                           "GetObjectW(61)",
                                           "GetDC",
                                           "GetDIBits(31,61,0,2,3,-2)",
                                           "ReleaseDC(31)",
                                           "DeleteObject(61)",
                                           "Release(51)",
                                           "Release(41)",
                                           "CoUninitialize"};
    // A reference, so it also shows the calls recorded after the `clear()` further down.
    const auto& calls = shell->calls;
    // Keeps the subtraction below from reaching before the start of the log.
    ASSERT_GE(calls.size(), handler.size());
    // Only the tail is compared, because the failed shell attempt has left its calls in front.
    EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<long>(handler.size()), calls.end()), handler);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO|No shell thumbnail for " + source +
                                                    ", trying its IExtractImage handler: COMError('IShellItemImageFactory::"
                                                    "GetImage failed (0x80004005)')"});
    // The recorder wrote alpha 0 everywhere, which would make the picture invisible if it were
    // kept.
    EXPECT_EQ(qAlpha(QImage(QString::fromStdString(target)).pixel(0, 0)), 255) << "an image drawn with alpha 0 is opaque";

    shell->location = E_FAIL;
    shell->calls.clear();
    EXPECT_NE(errorOf([&] { filesystem::_extractImageThumbnail(source, target, 128); }), "no error");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Extract(51)"), 0) << "a failed GetLocation stops before Extract";
    // The failure still passes through the whole cleanup, down to undoing COM.
    EXPECT_EQ(calls.back(), "CoUninitialize");
}

TEST_F(WindowsRoad, BothFailingGiveOneInfoLineAndOneErrorWithBothReasons) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string handlerReason;
    };
    // The order matters: both rows use the same recorder, and what a row arranges stays. The first
    // needs a registry without a handler, which the second then adds.
    const std::vector<Case> cases{
        {"no handler registered", [] {}, "OSError('No IExtractImage handler registered for %s')"},
        {"the handler cannot be made", [this] {
             shell->registry[handlerKey(".par")] = "{C1}";
             shell->createFails = true;
         }, "COMError('CoCreateInstance failed (0x80040154)')"},
    };
    for (const auto& c : cases) {
        CapturedLog log("%(levelname)s|%(message)s");
        shell->shellItemFails = true;
        c.arrange();
        // Put there afresh for each row, so that its absence at the end proves a removal.
        writeFile(target, "an older picture");
        std::string reason = c.handlerReason;
        // The placeholder stands for the source path; the second reason has none and stays as it
        // is.
        if (const auto at = reason.find("%s"); at != std::string::npos) reason.replace(at, 2, source);
        EXPECT_EQ(errorOf([&] { filesystem::extractThumbnail(source, target); }),
                  "No thumbnail for " + source + ": shell OSError('SHCreateItemFromParsingName failed (0x80070002)'), "
                  "IExtractImage " + reason)
            << c.what;
        // The one line comes from the failed shell attempt; the handler's reason appears in the
        // error alone.
        EXPECT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_FALSE(fs::exists(target)) << c.what << ": an older picture is not left behind";
    }
}

// Uses no fixture, so no recorder is installed.
TEST(WindowsRoadHere, WithoutWindowsTheRoadIsNotTaken) {
    filesystem::setShellThumbnailApi(nullptr);
#ifndef _WIN32
    EXPECT_FALSE(filesystem::windowsThumbnailRoad());
    // Asking for the api directly raises an error instead of returning null.
    EXPECT_EQ(errorOf([] { filesystem::_shellThumbnailApi(); }), "The Windows shell is not available here");
#endif
}

}  // namespace
}  // namespace kestrova::testing
