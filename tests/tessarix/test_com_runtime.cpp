// ProgID resolution, the running-object table and object creation, answered by the
// registry of simulated programs.
#include <gtest/gtest.h>

#include "test_com_support.h"

#include "tessarix/com/simulated.h"

using namespace tessarix::com;

namespace {

// The result of parse is dereferenced unchecked, so the text must be in the full braced form; the
// ComGuid test lists shapes that give no value.
const Guid kCadClass = *Guid::parse("{6A3C0F1E-2B4D-4E5F-8A9B-0C1D2E3F4A5B}");
const Guid kOldClass = *Guid::parse("{11111111-2222-3333-4444-555555555555}");

using com_test::hresultOf;

// Each test gets its own registry with two classes in it. The member order matters: sim must exist
// before scope installs it, and scope, destroyed first, puts the previous runtime back while sim
// is still alive.
struct ComRuntime : ::testing::Test {
    std::shared_ptr<SimulatedRuntime> sim = std::make_shared<SimulatedRuntime>();
    ScopedRuntime scope{sim};
    // One count for both programs, so the number in a Name tells the order of starts across
    // classes: two cad starts make the next old one "old 3".
    int started = 0;

    DispatchPtr start(const std::string& name) {
        ++started;
        auto app = std::make_shared<SimObject>("Application");
        app->value("Name", name + " " + std::to_string(started));
        return app;
    }

    void SetUp() override {
        sim->registerClass({"FakeCad.Application", kCadClass, CLSCTX_LOCAL_SERVER, true,
                            [this] { return start("cad"); }});
        // An old program whose server is 32-bit only.
        sim->registerClass({"OldCad.Application", kOldClass, CLSCTX_LOCAL_SERVER, false,
                            [this] { return start("old"); }});
    }
};

}  // namespace

TEST(ComGuid, ReadsAndWritesTheRegistryForm) {
    const auto id = Guid::parse("{6a3c0f1e-2b4d-4e5f-8a9b-0c1d2e3f4a5b}");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->toString(), "{6A3C0F1E-2B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    EXPECT_EQ(*id, kCadClass);
    // In turn: no braces, one digit short, an underscore for the last hyphen, a letter that is not
    // hexadecimal, and no text at all.
    for (const char* bad : {"6A3C0F1E-2B4D-4E5F-8A9B-0C1D2E3F4A5B", "{6A3C0F1E-2B4D-4E5F-8A9B-0C1D2E3F4A5}",
                            "{6A3C0F1E-2B4D-4E5F-8A9B_0C1D2E3F4A5B}", "{6A3C0F1E-2B4D-4E5F-8A9B-0C1D2E3F4A5G}", ""}) {
        EXPECT_FALSE(Guid::parse(bad).has_value()) << bad;
    }
}

TEST_F(ComRuntime, ProgIdsResolveToClassIdentifiers) {
    EXPECT_EQ(runtime().kind(), "simulated");
    EXPECT_EQ(clsidFromProgId("FakeCad.Application"), kCadClass);
    EXPECT_EQ(clsidFromProgId("fakecad.application"), kCadClass);
    // Class identifier text is taken where a ProgID is expected, so callers can pass either.
    EXPECT_EQ(clsidFromProgId(kCadClass.toString()), kCadClass);
    EXPECT_TRUE(isInstalled("FakeCad.Application"));
    EXPECT_FALSE(isInstalled("Inventor.Application"));
    EXPECT_EQ(hresultOf([] { clsidFromProgId("Inventor.Application"); }), CO_E_CLASSSTRING);
    sim->unregisterClass("FakeCad.Application");
    EXPECT_FALSE(isInstalled("FakeCad.Application"));
}

TEST_F(ComRuntime, AttachesToTheRunningInstanceOnly) {
    EXPECT_EQ(hresultOf([] { getActiveObject("FakeCad.Application"); }), MK_E_UNAVAILABLE);
    EXPECT_EQ(hresultOf([] { getActiveObject("Nothing.Application"); }), CO_E_CLASSSTRING);
    // Made directly by the fixture and not through the runtime, so it leaves the creation counts
    // at zero for the check below.
    auto running = start("cad");
    const auto cookie = sim->registerActiveObject(kCadClass, running);
    EXPECT_TRUE(sameObject(getActiveObject("FakeCad.Application"), running));
    EXPECT_TRUE(sameObject(getActiveObject(kCadClass.toString()), running));
    // With a program running, dispatch by name attaches and starts nothing, in any context.
    EXPECT_TRUE(sameObject(dispatchByName("FakeCad.Application", CLSCTX_LOCAL_SERVER | CLSCTX_ACTIVATE_64_BIT_SERVER),
                           running));
    EXPECT_EQ(sim->creationAttempts("FakeCad.Application"), 0);
    sim->revokeActiveObject(cookie);
    // The class is still registered after the revoke, so the error is the one for a program not
    // running, not the one for an unknown name.
    EXPECT_EQ(hresultOf([] { getActiveObject("FakeCad.Application"); }), MK_E_UNAVAILABLE);
}

TEST_F(ComRuntime, CreatesInTheClassContextAsked) {
    const ClassContext local64 = CLSCTX_LOCAL_SERVER | CLSCTX_ACTIVATE_64_BIT_SERVER;
    // Nothing running: dispatch by name starts the program.
    auto first = dispatchByName("FakeCad.Application", local64);
    EXPECT_EQ(first->get("Name").toString(), "cad 1");
    // Creation always starts a new instance, running or not.
    sim->registerActiveObject(kCadClass, first);
    auto second = createObject("FakeCad.Application", local64);
    EXPECT_FALSE(sameObject(first, second));
    // The start through dispatchByName counts as a creation just like the one through
    // createObject.
    EXPECT_EQ(sim->creations("FakeCad.Application"), 2);

    // A 32-bit server cannot answer a 64-bit request; the plain server context can.
    EXPECT_EQ(hresultOf([&] { createObject("OldCad.Application", local64); }), REGDB_E_CLASSNOTREG);
    // Number 3 also shows that the refused 64-bit request never ran the factory: cad took 1 and 2,
    // and a start there would have made this "old 4".
    EXPECT_EQ(createObject("OldCad.Application", CLSCTX_SERVER)->get("Name").toString(), "old 3");
    // Attempts include the refused request, creations only the one that gave an object, hence 2
    // against 1.
    EXPECT_EQ(sim->creationAttempts(kOldClass.toString()), 2);
    EXPECT_EQ(sim->creations(kOldClass.toString()), 1);

    // Only in-process servers asked for: a local server is not one.
    EXPECT_EQ(hresultOf([] { createObject("FakeCad.Application", CLSCTX_INPROC_SERVER); }), REGDB_E_CLASSNOTREG);
    // A class identifier nobody registered, and a server that does not start.
    EXPECT_EQ(hresultOf([] { createObject("{00000000-0000-0000-0000-000000000001}"); }), REGDB_E_CLASSNOTREG);
    // The empty factory stands for the server that fails to start. The 64-bit flag is true and the
    // context fits, so the request gets as far as starting it. The class identifier is shared with
    // OldCad, whose counts are therefore checked before this registration.
    sim->registerClass({"Broken.Application", kOldClass, CLSCTX_LOCAL_SERVER, true, {}});
    EXPECT_EQ(hresultOf([] { createObject("Broken.Application"); }), CO_E_SERVER_EXEC_FAILURE);
}

TEST_F(ComRuntime, InitialisationIsCountedAndScopedRuntimesRestore) {
    CoInitialize();
    CoInitialize();
    EXPECT_EQ(sim->initializations(), 2);
    {
        // The inner registry starts empty and replaces the outer one instead of adding to it, so
        // FakeCad is unknown until nested goes out of scope.
        auto inner = std::make_shared<SimulatedRuntime>();
        ScopedRuntime nested(inner);
        EXPECT_FALSE(isInstalled("FakeCad.Application"));
    }
    EXPECT_TRUE(isInstalled("FakeCad.Application"));
}
