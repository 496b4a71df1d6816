/*
 * Sets up log files, writes messages and renders errors as HTML, then compares the resulting text
 * with exact strings or patterns. The set-up tests change the process-wide root logger, so they
 * hold a guard that puts its handlers and level back, and they write into temporary folders. Log
 * text is read from the file on disk or from a captured log. The traceback tests build error
 * chains in C++ or run short Python code, and helpers supply the expected markup. The opening
 * tests put in a shell that records its calls and fails a set number of times, so no real program
 * is started.
 */
#include <gtest/gtest.h>

#include <regex>

#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/filesystem/traced_error.h"
#include "python/errors.h"
#include "python/host.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
namespace logging = common::logging;
using kestrova::testing::CapturedLog;
using kestrova::testing::readFile;
using kestrova::testing::ScopedTestFolders;
using kestrova::testing::writeFile;

namespace {

// Keeps the root logger as it was around a test that adds file handlers.
class RootLoggerGuard {
public:
    // The copied list shares ownership of the handlers, so they stay alive while a test has them
    // detached from the logger.
    RootLoggerGuard() : handlers_(logging::root().handlers()), level_(logging::root().level()) {}
    // Everything attached at the end of the scope goes first, the test's own file handlers
    // included; adding the saved ones afterwards restores them in their saved order.
    ~RootLoggerGuard() {
        auto& root = logging::root();
        for (const auto& h : root.handlers()) root.removeHandler(h);
        for (const auto& h : handlers_) root.addHandler(h);
        root.setLevel(level_);
    }

private:
    std::vector<std::shared_ptr<logging::Handler>> handlers_;
    int level_;
};

// A final newline makes no extra entry: "a\nb\n" gives two lines, and an empty file gives none.
// Blank lines in between are counted.
std::vector<std::string> fileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Milliseconds follow a comma here, as in 2024-01-31 08:05:09,042. The stamps of logMessage
// differ: a point and six digits, or no fraction.
const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})";

}  // namespace

TEST(SetupLogFile, FirstLineInTheCommonFormatInTheTemporaryFolder) {
    ScopedTestFolders env;
    RootLoggerGuard guard;
    // No folder is given, so the file has to land in the temporary folder of the test environment.
    // The last argument asks for an emptied file.
    logging::Logger& root = kf::setupLogFile("larkspan.log", "", "", logging::DEBUG, "", true);
    EXPECT_EQ(&root, &logging::root());
    EXPECT_EQ(root.level(), logging::DEBUG);
    const fs::path path = env.tmp() / "larkspan.log";
    EXPECT_EQ(logging::rootLogFile(), path.string());
    const auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), 1u);
    // With an empty label the bracket starts at the colon. INFO is padded to eight characters and
    // the function name to sixteen. The path's dots are escaped before it joins the pattern, so
    // "larkspan.log" matches a real dot and not just any character.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[:INFO    \])" + kTime +
                                                      R"( \[setupLogFile    \] Logging initializated in ')" +
                                                      std::regex_replace(path.string(), std::regex(R"([.])"), R"(\.)") +
                                                      "'")))
        << lines[0];
}

TEST(SetupLogFile, ResetEmptiesAndAppendKeeps) {
    ScopedTestFolders env;
    const fs::path path = env.tmp() / "run.log";
    writeFile(path, "earlier line\n");
    {
        // The inner scope ends the guard before the file is read, so the first run's file handler
        // is off the root logger when the second set-up starts.
        RootLoggerGuard guard;
        kf::setupLogFile("run.log");
    }
    // The line written beforehand and the set-up's own first record make two.
    EXPECT_EQ(fileLines(path).size(), 2u);
    EXPECT_EQ(fileLines(path)[0], "earlier line");
    {
        RootLoggerGuard guard;
        // Same file, now with the reset argument: both earlier lines must go, leaving the new
        // set-up record alone.
        kf::setupLogFile("run.log", "", "", logging::DEBUG, "", true);
    }
    ASSERT_EQ(fileLines(path).size(), 1u);
    EXPECT_NE(fileLines(path)[0].find("Logging initializated"), std::string::npos);
}

TEST(SetupLogFile, LabelFormatFolderAndTwoHandlers) {
    ScopedTestFolders env;
    const fs::path folder = env.root() / "logs";
    fs::create_directory(folder);
    {
        RootLoggerGuard guard;
        kf::setupLogFile("a.log", folder.string(), "Fennix", logging::INFO);
        EXPECT_EQ(logging::root().level(), logging::INFO);
        // An explicit format replaces the common one, and the label has no place in it: the
        // records below read "WARNING twice" with no bracket.
        kf::setupLogFile("b.log", folder.string(), "ignored", logging::DEBUG, "%(levelname)s %(message)s");
        kf::setupLogFile("b.log", folder.string(), "", logging::DEBUG, "%(levelname)s %(message)s");
        LK_WARNING("twice");
    }
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // "begins with" check.
    EXPECT_EQ(fileLines(folder / "a.log")[0].rfind("[Fennix:INFO    ]", 0), 0u);
    // Five lines: the second set-up's record once through one handler, the third set-up's record
    // through two handlers, and the warning through the same two, so 1 + 2 + 2.
    const auto b = fileLines(folder / "b.log");
    // Two handlers on one file: every record after the second set-up stands there twice.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[3], "WARNING twice");
    EXPECT_EQ(b[4], "WARNING twice");
    // An absolute file name ignores the folder.
    {
        RootLoggerGuard guard;
        // The folder "/nowhere" is not created by the test; if it were used for the path, the
        // set-up would fail as it does for a missing folder.
        kf::setupLogFile((folder / "c.log").string(), "/nowhere");
    }
    EXPECT_TRUE(fs::exists(folder / "c.log"));
}

TEST(SetupLogFile, MissingFolderFailsAfterTheLevelIsSet) {
    ScopedTestFolders env;
    RootLoggerGuard guard;
    // Starting at ERROR makes the INFO found after the throw proof that the failed call set it.
    logging::root().setLevel(logging::ERROR);
    const size_t handlers = logging::root().handlers().size();
    EXPECT_THROW(kf::setupLogFile("x.log", (env.root() / "missing").string(), "", logging::INFO), std::system_error);
    EXPECT_EQ(logging::root().level(), logging::INFO);
    // The handler is attached only once the file could be opened, so a failed set-up leaves the
    // handler list as long as it was.
    EXPECT_EQ(logging::root().handlers().size(), handlers);
}

TEST(LogMessage, LevelByNameTimeAndCallerName) {
    struct Case {
        const char* msgType;
        const char* level;
    };
    // Names match in any mix of upper and lower case. A name outside the five levels falls back to
    // DEBUG, which includes "fatal" and the empty string.
    const Case cases[] = {{"DEBUG", "DEBUG"},       {"info", "INFO"},        {"warning", "WARNING"},
                          {"Error", "ERROR"},       {"CRITICAL", "CRITICAL"}, {"critical", "CRITICAL"},
                          {"fatal", "DEBUG"},       {"", "DEBUG"},           {"anything", "DEBUG"}};
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})?)");
    for (const auto& c : cases) {
        // A new capture for each case keeps the count at one line per message.
        CapturedLog log;
        kf::logMessage(c.msgType, "the text", "caller");
        ASSERT_EQ(log.lines().size(), 1u) << c.msgType;
        const std::string line = log.lines()[0];
        std::smatch m;
        // The group takes what stands between the function name and "[caller]", which is the time
        // stamp with no space after it. It is checked on its own below, so a wrong stamp and a
        // wrong message fail separately.
        ASSERT_TRUE(std::regex_match(line, m, std::regex(std::string(c.level) + R"(\|logMessage\|(.*)\[caller\] the text)")))
            << line;
        EXPECT_TRUE(std::regex_match(m[1].str(), stamp)) << m[1];
    }
    CapturedLog log;
    // Without a caller name the brackets stay, empty. The record still names logMessage as its
    // function, because the short helpers pass through it.
    kf::logWarning("w");
    kf::logError("e", "f");
    kf::logInfo("i", "g");
    kf::logDebug("d", "h");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(^WARNING\|logMessage\|.*\[\] w$)"))) << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(^ERROR\|.*\[f\] e$)")));
    EXPECT_TRUE(std::regex_search(lines[2], std::regex(R"(^INFO\|.*\[g\] i$)")));
    EXPECT_TRUE(std::regex_search(lines[3], std::regex(R"(^DEBUG\|.*\[h\] d$)")));
}

TEST(LogMessage, TimestampLeavesOutAZeroFraction) {
    for (int i = 0; i < 20; ++i) {
        const std::string t = kf::logTimestamp();
        ASSERT_TRUE(std::regex_match(t, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})?)"))) << t;
        // Date and time to the second take 19 characters, so a longer stamp has its point at index
        // 19 and the six digits from index 20. A fraction of zero must be left out altogether.
        if (t.size() > 19) {
            EXPECT_NE(t.substr(20), "000000");
        }
    }
}

namespace {

// Indentation inside the markup, 12 spaces for a frame and 15 for an error. The tests compare
// whole strings, so these widths are part of the expected output.
const std::string kFramePad(12, ' ');
const std::string kErrorPad(15, ' ');

// Frames and message go in as given: a caller passes line breaks already turned into <br>, and an
// empty string for an error without frames. The space after the first <br> belongs to the format.
std::string errorBlock(const std::string& frames, const std::string& type, const std::string& message) {
    return "\n" + kErrorPad + "<hr>\n" + kErrorPad + "<b>'error_lines'</b>: " + frames + "<br> \n" + kErrorPad +
           "<b>'type'       </b>: " + type + "<br>\n" + kErrorPad + "<b>'message'    </b>: " + message + "<br>";
}

// The test below compares this source line word for word with the line found for the frame, so it
// must stay on one line and change together with that string.
[[noreturn]] void failDeep() { throw kf::FileUtilsError("deep failure"); }

}  // namespace

TEST(HtmlTraceback, AnErrorWithoutFramesIsOneBlockWithLineBreaks) {
    const std::runtime_error error("first\nsecond\nthird");
    EXPECT_EQ(kf::html_traceback(error), errorBlock("", "runtime_error", "first<br>second<br>third"));
}

TEST(HtmlTraceback, TheChainStandsOldestFirst) {
    std::exception_ptr caught;
    try {
        try {
            throw std::invalid_argument("bad value");
        } catch (...) {
            // Nesting stores the exception being handled at this moment, so the throw has to stand
            // inside the catch block.
            std::throw_with_nested(std::runtime_error("while saving"));
        }
    } catch (...) {
        caught = std::current_exception();
    }
    // The blocks follow each other with nothing in between. The nested throw has a library-made
    // type derived from runtime_error, yet the block must say "runtime_error".
    EXPECT_EQ(kf::html_traceback(caught),
              errorBlock("", "invalid_argument", "bad value") + errorBlock("", "runtime_error", "while saving"));
}

TEST(HtmlTraceback, OurErrorsShowWhereTheyWereRaised) {
    try {
        failDeep();
    } catch (const kf::FileUtilsError& e) {
        const auto frames = e.frames();
        ASSERT_FALSE(frames.empty());
        // Frames run from the outermost call to the innermost, so the last one is the place of the
        // throw.
        const auto& raise = frames.back();
        EXPECT_NE(raise.filename.find("logs_test.cpp"), std::string::npos);
        EXPECT_NE(raise.name.find("failDeep"), std::string::npos);
        EXPECT_GT(raise.lineno, 0);
        EXPECT_EQ(raise.line, "[[noreturn]] void failDeep() { throw kf::FileUtilsError(\"deep failure\"); }");
        // The calls that led there stand before it, this test among them; the capture itself
        // and the error's constructors do not.
        bool caller = false;
        for (const auto& frame : frames) {
            EXPECT_EQ(frame.name.find("captureStack"), std::string::npos);
            EXPECT_EQ(frame.name.find("FileUtilsError::FileUtilsError"), std::string::npos);
            EXPECT_EQ(frame.name.find("TracedError::TracedError"), std::string::npos);
        }
        // The last frame is left out, since the test must appear as a caller and not as the place
        // of the throw. GoogleTest builds the class name from the test's name, so renaming the
        // test means changing this string too.
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            if (frames[i].name.find("OurErrorsShowWhereTheyWereRaised") != std::string::npos) caller = true;
        }
        EXPECT_TRUE(caller);
        const std::string html = kf::html_traceback(e);
        EXPECT_NE(html.find("<b>'method'  </b>: " + raise.name + "<br>"), std::string::npos);
        EXPECT_NE(html.find("<b>'lineno'  </b>: " + std::to_string(raise.lineno) + "<br>"), std::string::npos);
        EXPECT_NE(html.find("<b>'type'       </b>: FileUtilsError<br>"), std::string::npos);
        EXPECT_EQ(kf::exceptionRepr(e), "FileUtilsError('deep failure')");
    }
}

TEST(HtmlTraceback, PythonErrorsShowTheirPythonFrames) {
    // Each frame holds file, function, line and code. The traceback text in the third argument
    // does not appear in the HTML.
    const python::PythonError error("ZeroDivisionError", "division by zero", "Traceback ...",
                                    {{"mapping.py", "<module>", 3, "to_erp(doc, 1)"}, {"mapping.py", "to_erp", 2, "return 1 / 0"}});
    const std::string frame1 = "\n" + kFramePad + "<hr>\n" + kFramePad + "<b>'filename'</b>: mapping.py<br> \n" +
                               kFramePad + "<b>'method'  </b>: <module><br>\n" + kFramePad +
                               "<b>'lineno'  </b>: 3<br>\n" + kFramePad + "<b>'code'    </b>: to_erp(doc, 1)<br>\n" +
                               kFramePad;
    const std::string frame2 = "\n" + kFramePad + "<hr>\n" + kFramePad + "<b>'filename'</b>: mapping.py<br> \n" +
                               kFramePad + "<b>'method'  </b>: to_erp<br>\n" + kFramePad +
                               "<b>'lineno'  </b>: 2<br>\n" + kFramePad + "<b>'code'    </b>: return 1 / 0<br>\n" +
                               kFramePad;
    // The frame list opens with a line break and has one more between frames, in the order given.
    EXPECT_EQ(kf::html_traceback(error),
              errorBlock("\n" + frame1 + "\n" + frame2, "ZeroDivisionError", "division by zero"));
    EXPECT_EQ(kf::exceptionRepr(error), "ZeroDivisionError('division by zero')");
}

namespace {

// Returns a copy of the error the code raises. Code that raises nothing marks the test as failed
// but lets it run on with a placeholder error; an ASSERT macro cannot be used here, as it returns
// no value.
python::PythonError pythonErrorOf(const std::string& code) {
    try {
        python::exec(code);
    } catch (const python::PythonError& error) {
        return error;
    }
    ADD_FAILURE() << "no error from " << code;
    return python::PythonError("none", "", "", {});
}

}  // namespace

TEST(HtmlTraceback, QuotedFormOfPythonErrorsIsBuiltFromTheirArguments) {
    struct Case {
        const char* raise;
        const char* quoted;
    };
    // Python keeps the file name of a failed open outside the error's arguments, so the quoted
    // form has the number and the text alone. SystemExit arrives as an ordinary error and does not
    // end the test program.
    const Case cases[] = {
        {"raise KeyError('missing')", "KeyError('missing')"},
        {"raise SystemExit(3)", "SystemExit(3)"},
        {"open('/nonexistent-folder-of-the-test/x')", "FileNotFoundError(2, 'No such file or directory')"},
        {"raise ValueError()", "ValueError()"},
        {"raise ValueError('a', 2)", "ValueError('a', 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(kf::exceptionRepr(pythonErrorOf(c.raise)), c.quoted) << c.raise;
    // The text stays the message alone.
    EXPECT_EQ(kf::exceptionText(pythonErrorOf("raise KeyError('missing')")), "'missing'");
}

TEST(HtmlTraceback, PythonErrorChainsAreShownOldestFirst) {
    // Two kinds of link in one chain: the OSError is raised while the KeyError is handled, which
    // makes it an implicit context, and "from e" makes the OSError an explicit cause.
    const python::PythonError error = pythonErrorOf(
        "def first():\n    raise KeyError('first key')\n"
        "def second():\n    try:\n        first()\n    except KeyError:\n        raise OSError('while handling')\n"
        "try:\n    second()\nexcept OSError as e:\n    raise ValueError('last') from e\n");
    const std::string html = kf::html_traceback(error);
    const size_t key = html.find("KeyError");
    const size_t os = html.find("OSError");
    const size_t value = html.find("ValueError");
    ASSERT_NE(key, std::string::npos) << html;
    ASSERT_NE(os, std::string::npos) << html;
    ASSERT_NE(value, std::string::npos) << html;
    EXPECT_LT(key, os);
    EXPECT_LT(os, value);
    // The frame of the oldest error shows that earlier errors bring their own frames, not just
    // their type and message.
    EXPECT_NE(html.find("<b>'method'  </b>: first<br>"), std::string::npos) << html;
    // A context suppressed with "from None" is not shown.
    const python::PythonError suppressed =
        pythonErrorOf("try:\n    raise KeyError('hidden')\nexcept KeyError:\n    raise ValueError('shown') from None\n");
    EXPECT_EQ(kf::html_traceback(suppressed).find("KeyError"), std::string::npos);
}

namespace {

// Both methods count on one list: a call is recorded first and then compared with the limit. With
// failures = 1 the first call sees size 1 and throws, the second sees size 2 and succeeds.
class FakeShell : public kf::PlatformShell {
public:
    explicit FakeShell(int failures) : failures_(failures) {}
    void openWithDefaultProgram(const std::string& path) override {
        opened.push_back(path);
        if (static_cast<int>(opened.size()) <= failures_) throw std::runtime_error("no handler");
    }
    void showFolder(const std::string& folder) override {
        opened.push_back(folder);
        if (static_cast<int>(opened.size()) <= failures_) throw std::runtime_error("explorer ended with status 2");
    }
    std::vector<std::string> opened;

private:
    int failures_;
};

}  // namespace

TEST(OpenByDefaultEditor, TriesTwiceAndLogsEachFailure) {
    struct Case {
        int failures;
        bool result;
        std::vector<std::string> lines;  // level|function|text after the time
    };
    // The first failure is a warning and leads to a second try, which logs the path. A second
    // failure adds an error and the result false; there is no third try.
    const std::vector<Case> cases = {
        {0, true, {}},
        {1, true,
         {"WARNING|[openByDefaultEditor] EX runtime_error('no handler')", "DEBUG|[openCommon] [openCommon] toOpen: \"/d/a b.pdf\""}},
        {2, false,
         {"WARNING|[openByDefaultEditor] EX runtime_error('no handler')", "DEBUG|[openCommon] [openCommon] toOpen: \"/d/a b.pdf\"",
          "ERROR|[openByDefaultEditor] error during opening file with default editor runtime_error('no handler')"}},
    };
    for (const auto& c : cases) {
        auto shell = std::make_shared<FakeShell>(c.failures);
        kf::PlatformShell::Override override(shell);
        CapturedLog log("%(levelname)s|%(message)s");
        EXPECT_EQ(kf::openByDefaultEditor("/d/a b.pdf"), c.result);
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // Drop the time stamp between the level and the bracket.
            const std::string line = std::regex_replace(lines[i], std::regex(R"(\|[^\[]*\[)"), "|[");
            EXPECT_EQ(line, c.lines[i]);
        }
    }
    auto shell = std::make_shared<FakeShell>(0);
    kf::PlatformShell::Override override(shell);
    CapturedLog log;
    // An empty path is turned down before the shell is reached, and without a log line.
    EXPECT_FALSE(kf::openByDefaultEditor(""));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(shell->opened.empty());
}

TEST(SetupLogging, BasicSetUpOnlyWithoutHandlers) {
    ScopedTestFolders env;
    RootLoggerGuard guard;
    // The basic set-up does nothing when the root logger has a handler, so those of the test
    // program must go first.
    for (const auto& h : logging::root().handlers()) logging::root().removeHandler(h);
    const fs::path path = env.tmp() / "basic.log";
    kf::setupLogging(path.string(), logging::ERROR);
    // The root level is DEBUG although ERROR was passed, and the INFO record below reaches the
    // file.
    EXPECT_EQ(logging::root().level(), logging::DEBUG);
    LK_INFO("hello");
    EXPECT_EQ(readFile(path), "INFO:root:hello\n");
    // The handler from the first call is still attached, so this call must not even create its
    // file.
    kf::setupLogging((env.tmp() / "other.log").string());
    EXPECT_FALSE(fs::exists(env.tmp() / "other.log"));
}

TEST(OpenFolder, ShowsTheFolderOfAFileAndLogsFailures) {
    kestrova::testing::TempDir dir;
    writeFile(dir / "a.pdf", "");
    auto shell = std::make_shared<FakeShell>(0);
    kf::PlatformShell::Override override(shell);
    kf::openFolder((dir / "a.pdf").string());
    kf::openFolder(dir.path().string());
    kf::openFolder((dir / "missing").string());
    // A file leads to its parent folder and a folder to itself; the missing path opens nothing.
    // Three calls therefore leave two entries.
    EXPECT_EQ(shell->opened, (std::vector<std::string>{dir.path().string(), dir.path().string()}));

    auto failing = std::make_shared<FakeShell>(1);
    kf::PlatformShell::Override failingOverride(failing);
    CapturedLog log("%(levelname)s|%(message)s");
    // The shell's exception ends in openFolder: its message becomes one ERROR record without time
    // stamp or caller.
    EXPECT_NO_THROW(kf::openFolder(dir.path().string()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR|explorer ended with status 2"});
}
