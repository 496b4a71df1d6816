/*
 * Sets up and takes down what the application tests run in: one Qt application for the process, a
 * temporary home for each test, recording prompts, and a Larkspan over an in-memory ERP. The ERP
 * reaches the application's connector through a static slot, which has to be filled before the
 * application is made. Teardown undoes the process-wide settings while the objects behind them
 * still exist.
 */
#include "app_support.h"

#include <QApplication>

#include <filesystem>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"

namespace app_testing {

namespace fs = std::filesystem;

// Returned by reference so that a test can replace the ERP. The slot holds one ERP at a time, and
// the connector takes whichever is there when it is made.
std::shared_ptr<vuvidevur::backends::fake::FakeBackend>& TestLarkspan::nextFake() {
    static std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake;
    return fake;
}

std::shared_ptr<kestro_plm_core::client::FormConnector> TestLarkspan::interface_connector_class(QWidget* parent,
                                                                                                const Value& context) {
    return std::make_shared<FakeSessionConnector>(nextFake(), parent, context);
}

void AppTest::SetUp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kestro_app_larkspan_tests";
        static char* argv[] = {name, nullptr};
        // Made once and kept to the end of the process. Qt refers to argc and argv for as long as
        // the application lives, so they are static as well.
        static QApplication* made = new QApplication(argc, argv);
        (void)made;
    }
    home = std::make_unique<TempDir>();
    for (const char* sub : {"home", "data", "config", "tmp"}) fs::create_directories(home->path() / sub);
    env.push_back(std::make_unique<ScopedEnv>("HOME", (home->path() / "home").string()));
    env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (home->path() / "data").string()));
    env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home->path() / "config").string()));
    env.push_back(std::make_unique<ScopedEnv>("TMPDIR", (home->path() / "tmp").string()));
    prompts = std::make_shared<RecordingPrompts>();
    kestro_plm_core::client::setPrompts(prompts);
}

void AppTest::TearDown() {
    static kestro_plm_core::testing::TestApplication plain("Larkspan", "fake");
    // The configuration must let go of the test's application before the next line destroys it;
    // the plain one is static and outlives the test.
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().setApplication(&plain);
    app.reset();
    kestro_plm_core::client::setPrompts(nullptr);
    env.clear();
    home.reset();
}

TestLarkspan& AppTest::makeApp(const Value& fakeOptions) {
    fake = std::make_shared<vuvidevur::backends::fake::FakeBackend>(vuvidevur::core::BackendOptions(fakeOptions));
    // Must come before makeCore, or a connector made there would get the previous test's ERP.
    TestLarkspan::nextFake() = fake;
    app = kestro_plm_core::client::makeCore<TestLarkspan>();
    kestro_plm_core::cad::GLOBAL_CONFIGURATION().set_user_data_dir((home->path() / "data" / "Larkspan").string());
    return *app;
}

kestro_app_larkspan::ApplicationClass AppTest::testClass(const Value& fakeOptions) {
    fake = std::make_shared<vuvidevur::backends::fake::FakeBackend>(vuvidevur::core::BackendOptions(fakeOptions));
    // The factory keeps its own share of the ERP and puts it in the slot at every call, so
    // applications made later by the same class work on the same data.
    auto shared = fake;
    return {"Larkspan", "2026.1.25", [shared] {
                TestLarkspan::nextFake() = shared;
                return std::unique_ptr<kestro_app_larkspan::Larkspan>(
                    kestro_plm_core::client::makeCore<TestLarkspan>().release());
            }};
}

FakeSessionConnector& AppTest::connector() {
    // Needs an application made by makeApp; a connector of another type makes the cast throw
    // std::bad_cast.
    return dynamic_cast<FakeSessionConnector&>(*app->_odoo_interface_connector);
}

}  // namespace app_testing
