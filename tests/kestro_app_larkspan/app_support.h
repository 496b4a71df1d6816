#pragma once
// Shared by the application's tests: the user's folders in a temporary folder, the process-wide
// configuration bound to a Larkspan whose ERP is the in-memory one, a connector whose session
// is that ERP, and prompts that record what the user would see.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/support.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/session.h"

namespace app_testing {

using common::Value;
using kestro_plm_core::testing::LogCapture;
using kestro_plm_core::testing::ScopedEnv;
using kestro_plm_core::testing::TempDir;

struct Shown {
    std::string type;
    std::string header;
    std::string message;
};

class RecordingPrompts : public kestro_plm_core::client::Prompts {
public:
    void popMessage(QWidget*, const std::string& message, kestro_plm_core::client::MessageKind msg_type,
                    const std::string& header, int) override {
        shown.push_back({tabulo::utils_odoo_conn::messageKindName(msg_type), header, message});
    }
    void popError(QWidget*, const std::exception& error) override { shown.push_back({"ERROR", "", error.what()}); }
    void popWarning(QWidget*, const std::string& message, int) override { shown.push_back({"WARNING", "", message}); }
    std::vector<Shown> shown;
};

// The connector of the tests: its session is the given in-memory ERP.
class FakeSessionConnector : public kestro_app_larkspan::LarkspanInterfaceConnector {
public:
    FakeSessionConnector(std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake, QWidget* parent,
                         const Value& context)
        : LarkspanInterfaceConnector(parent, context),
          session_(std::make_unique<vuvidevur::core::ErpSession>(std::move(fake))) {}
    vuvidevur::core::ErpSession& erp_session() override { return *session_; }
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override { return session_->backend(); }
    // A test that connected the in-memory ERP itself counts as logged in.
    void loginFromStorage(bool raise_exception = false) override {
        if (backend()->is_connected()) {
            downloadCustomSettings();
            return;
        }
        LarkspanInterfaceConnector::loginFromStorage(raise_exception);
    }
    bool loginWithDial() override {
        ++dialogs;
        return false;
    }
    int dialogs = 0;

private:
    std::unique_ptr<vuvidevur::core::ErpSession> session_;
};

// Larkspan on the in-memory ERP.
class TestLarkspan : public kestro_app_larkspan::Larkspan {
public:
    std::optional<std::string> erp() const override { return "fake"; }
    std::shared_ptr<kestro_plm_core::client::FormConnector> interface_connector_class(QWidget* parent,
                                                                                      const Value& context) override;
    static std::shared_ptr<vuvidevur::backends::fake::FakeBackend>& nextFake();
};

// The user's home, data, configuration and temporary folders in a folder of the test's own,
// and the recording prompts; the configuration is bound back to a plain application after.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the application over an in-memory ERP with those options.
    TestLarkspan& makeApp(const Value& fakeOptions = Value::object());
    kestro_app_larkspan::ApplicationClass testClass(const Value& fakeOptions = Value::object());
    FakeSessionConnector& connector();

    std::unique_ptr<TempDir> home;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    std::shared_ptr<RecordingPrompts> prompts;
    std::unique_ptr<TestLarkspan> app;
    std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake;
};

}  // namespace app_testing
