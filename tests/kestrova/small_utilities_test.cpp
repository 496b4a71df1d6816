// The progress reporter, the multicast event and the ERP's date formats.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "kestrova/odoo/utils.h"
#include "kestrova/progress/progress.h"
#include "kestrova/pyutils/events.h"
#include "support.h"

namespace kestrova {
namespace {

using kestrova::testing::CapturedLog;

// ---- progress --------------------------------------------------------------------------------

struct Step {
    std::string message;
    std::optional<long long> current, total;
    // Memberwise equality lets one EXPECT_EQ compare whole lists of steps, so order, number of
    // calls and absent counts are checked together. An absent count is nullopt, which is not equal
    // to 0.
    bool operator==(const Step&) const = default;
};

TEST(ProgressReporter, TheCallbackFormPassesStepsAndClosesThroughTheBase) {
    std::vector<Step> steps;
    int closed = 0;
    progress::CallbackReporter callback(
        [&](const std::string& m, std::optional<long long> c, std::optional<long long> t) { steps.push_back({m, c, t}); },
        [&] { ++closed; });
    // The calls go through a reference to the base, so the test passes only if step and done reach
    // the derived class virtually.
    progress::ProgressReporter& reporter = callback;
    reporter.step("Reading bracket.ipt");
    reporter.step("Reading asm.iam", 2, 7);
    reporter.done();
    // Closing is not latched: the second done runs the closer again, hence closed is 2.
    reporter.done();
    EXPECT_EQ(steps, (std::vector<Step>{{"Reading bracket.ipt", std::nullopt, std::nullopt}, {"Reading asm.iam", 2, 7}}));
    EXPECT_EQ(closed, 2);

    // The null reporter takes anything and does nothing.
    progress::ProgressReporter none;
    none.step("x", 1, 2);
    none.done();
}

TEST(ProgressReporter, FailuresOfTheSinkAndCloserAreLoggedNeverRaised) {
    CapturedLog log("%(levelname)s|%(message)s");
    int calls = 0;
    progress::CallbackReporter failing([&](const std::string&, auto, auto) {
        // Counted before the throw, so the later total of 2 shows that the first failure did not
        // stop the sink from being called for the second step.
        ++calls;
        throw std::runtime_error("window gone");
    }, [] { throw std::logic_error("closed twice"); });
    failing.step("a");
    failing.step("b");
    failing.done();
    // A null sink is still called, and the empty std::function throws bad_function_call, which
    // gives the fourth warning. An absent closer is passed over instead.
    progress::CallbackReporter noSink(nullptr);
    noSink.step("c");
    noSink.done();  // no closer: nothing, not even a line
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING|Progress reporter failed: runtime_error('window gone')",
                                                     "WARNING|Progress reporter failed: runtime_error('window gone')",
                                                     "WARNING|Progress reporter close failed: logic_error('closed twice')",
                                                     "WARNING|Progress reporter failed: bad_function_call('bad_function_call')"}));
}

// ---- events ----------------------------------------------------------------------------------

struct Listener {
    std::vector<std::string> seen;
    void onOpen(const std::string& path, int page, bool readOnly) {
        seen.push_back(path + ":" + std::to_string(page) + ":" + (readOnly ? "ro" : "rw"));
    }
};

// A free function has no object to record into, so its calls go into this shared list.
std::vector<std::string> freeSeen;
void freeHandler(const std::string& path, int, bool) { freeSeen.push_back(path); }

TEST(OpenEvent, HandlersAreHeldOnceByTheirKeyAndAllAreCalled) {
    using Event = pyutils::OpenEvent<const std::string&, int, bool>;
    Event event;
    event.fire("nobody", 0, false);  // no handlers: nothing happens
    Listener a, b;
    Event& same = (event += Event::handler(&a, &Listener::onOpen));
    EXPECT_EQ(&same, &event);
    // The same object with the same member makes an equal key, so adding it again leaves the count
    // at 1.
    event += Event::handler(&a, &Listener::onOpen);
    EXPECT_EQ(event.getHandlerCount(), 1);
    event.handle(Event::handler(&b, &Listener::onOpen));  // the same member of another object
    event += Event::handler(&freeHandler);
    event += Event::handler(&freeHandler);
    // Five additions leave three handlers: the member on a, the member on b, and the free
    // function.
    EXPECT_EQ(event.size(), 3);

    // The list outlives a single run of the test, so entries from an earlier run are dropped
    // before firing.
    freeSeen.clear();
    event("bracket.ipt", 2, true);
    EXPECT_EQ(a.seen, std::vector<std::string>{"bracket.ipt:2:ro"});
    EXPECT_EQ(b.seen, std::vector<std::string>{"bracket.ipt:2:ro"});
    EXPECT_EQ(freeSeen, std::vector<std::string>{"bracket.ipt"});

    // The handler passed here is newly built; it is found by its key, not by being the same
    // instance that was added.
    event -= Event::handler(&a, &Listener::onOpen);
    EXPECT_EQ(event.getHandlerCount(), 2);
    try {
        event.unhandle(Event::handler(&a, &Listener::onOpen));
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Handler is not handling this event.");
    }
    // The refused removal changed nothing: b and the free function are still held.
    EXPECT_EQ(event.getHandlerCount(), 2);
}

TEST(OpenEvent, AFailingHandlerEndsTheFiringAndStaysRegistered) {
    pyutils::OpenEvent<int> event;
    int token = 0;
    event += pyutils::OpenEvent<int>::handler(&token, [](int) { throw std::runtime_error("handler broke"); });
    // Unlike the progress reporter, the event does not swallow or log what a handler throws: it
    // reaches whoever fired.
    EXPECT_THROW(event.fire(1), std::runtime_error);
    EXPECT_EQ(event.getHandlerCount(), 1);
}

// ---- date formats ----------------------------------------------------------------------------

TEST(ErpDateFormats, FormatAndParseGiveEachOtherBack) {
    EXPECT_EQ(odoo::DEFAULT_SERVER_DATETIME_FORMAT, "%Y-%m-%d %H:%M:%S");
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 prints as 03. The single-digit values
    // also check the zero padding.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    char text[64];
    std::strftime(text, sizeof text, odoo::DEFAULT_SERVER_DATETIME_FORMAT.c_str(), &when);
    EXPECT_STREQ(text, "2026-03-05 14:07:09");
    std::strftime(text, sizeof text, odoo::DEFAULT_SERVER_DATE_FORMAT.c_str(), &when);
    EXPECT_STREQ(text, "2026-03-05");
    std::strftime(text, sizeof text, odoo::DEFAULT_SERVER_TIME_FORMAT.c_str(), &when);
    EXPECT_STREQ(text, "14:07:09");
    std::tm back{};
    ASSERT_NE(strptime("2026-03-05 14:07:09", odoo::DEFAULT_SERVER_DATETIME_FORMAT.c_str(), &back), nullptr);
    // timegm reads both as UTC, so the machine's time zone plays no part. It also ignores the
    // weekday and day of the year, which strptime fills in and the hand-made value leaves at zero.
    EXPECT_EQ(timegm(&back), timegm(&when));
}

}  // namespace
}  // namespace kestrova
