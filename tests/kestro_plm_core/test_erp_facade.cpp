// The contract's operations called by name with plain values, as the mapping's functions
// reach them through `erp`, against the in-memory ERP.
#include <gtest/gtest.h>

#include "kestro_plm_core/cad/erp_facade.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "support.h"

namespace kestro_plm_core::cad {
namespace {

using common::Value;

TEST(ErpFacadeCalls, RecordsAndReferencesCrossAsPlainValues) {
    // The document below is checked out by "anna", who is also the connected user, so its state
    // reads as "mine" until the check-in frees it.
    auto backend = testing::connectedFake({{"languages", Value::array({Value::array({"it_IT", "Italiano"})})}});
    auto document = backend->add_document("D-7", 0, "d7.ipt", "", "draft", "anna");
    const Value ref = document.to_value();

    // Arguments go by position in an array or by name in an object, and both forms reach the same
    // operation. A revision that does not exist gives an empty array, not an error.
    Value found = callErpMethod(*backend, "find_documents", Value::array({"D-7"}));
    EXPECT_EQ(found, Value::array({ref}));
    EXPECT_EQ(callErpMethod(*backend, "find_documents", Value::array(), {{"code", "D-7"}, {"revision", 1}}),
              Value::array());
    EXPECT_EQ(callErpMethod(*backend, "check_out_state", Value::array({ref})),
              (Value{{"status", "mine"}, {"message", "Check-Out by me"}}));
    Value analysis = callErpMethod(*backend, "analyse_check_in", Value::array({ref}));
    ASSERT_EQ(analysis["models"].size(), 1u);
    EXPECT_EQ(analysis["models"][0]["ref"], ref);
    EXPECT_EQ(analysis["models"][0]["file_name"], "d7.ipt");
    EXPECT_TRUE(analysis["models"][0]["is_root"].get<bool>());
    // An item handed back as the value it was given.
    callErpMethod(*backend, "check_in", Value::array({analysis["models"]}));
    // The status turning from "mine" to "free" shows that the models, passed back as plain values,
    // were turned into items the ERP could act on.
    EXPECT_EQ(callErpMethod(*backend, "check_out_state", Value::array({ref}))["status"], "free");

    Value page = callErpMethod(*backend, "search", Value::array({"document", "D-7"}));
    EXPECT_EQ(page["total"], 1);
    EXPECT_EQ(page["rows"][0]["ref"], ref);
    EXPECT_EQ(callErpMethod(*backend, "languages"), Value::array({Value::array({"it_IT", "Italiano"})}));
    EXPECT_EQ(callErpMethod(*backend, "server_info")["user"], "anna");
    // The array is the argument list and holds one object, the product's properties.
    Value product = callErpMethod(*backend, "create_product", Value::array({{{"product_code", "P-9"}}}));
    EXPECT_EQ(product["kind"], "product");
    EXPECT_EQ(callErpMethod(*backend, "read_product", Value::array({product, "product_code"})),
              (Value{{"product_code", "P-9"}}));
}

TEST(ErpFacadeCalls, ArgumentsTheOperationCannotTakeAreRefused) {
    auto backend = testing::connectedFake();
    // In turn: a required argument missing, one too many by position, and a name the operation
    // does not have. Each is refused as an invalid argument, a different type from the backend's
    // own refusal at the end.
    EXPECT_THROW(callErpMethod(*backend, "find_documents", Value::array()), std::invalid_argument);
    EXPECT_THROW(callErpMethod(*backend, "find_documents", Value::array({"a", 0, "extra"})), std::invalid_argument);
    EXPECT_THROW(callErpMethod(*backend, "find_documents", Value::array({"a"}), {{"colour", 1}}),
                 std::invalid_argument);
    EXPECT_THROW(callErpMethod(*backend, "write_custom_settings", Value::array({"x", Value::object()})),
                 std::invalid_argument);
    // What the backend does not offer is its own failure.
    EXPECT_THROW(callErpMethod(*backend, "printouts", Value::array({Value::array()})), vuvidevur::core::ErpNotSupported);
}

TEST(ErpFacadeCalls, NativeCallsReachTheErpWithTheirOwnArguments) {
    auto backend = testing::connectedFake();
    // The mapping's code sees the facade as "erp". The facade gets a function that returns the
    // backend, not the backend itself, and the captured shared pointer keeps that backend alive as
    // long as the facade.
    auto fn = _guarded(
        compile_function("def f(value):\n    return erp.native('res.partner', 'search', [['name', '=', value]], limit=1)\n",
                         "L", std::make_shared<ErpFacade>([backend] { return backend; })),
        "L");
    try {
        fn({"Anna"});
    } catch (const MappingError&) {
        // The in-memory ERP without a native handler refuses; the call still reached it.
    }
    // The call has to be recorded even though it may have failed; the assertion also guards the
    // indexing below.
    ASSERT_EQ(backend->native_calls().size(), 1u);
    EXPECT_EQ(backend->native_calls()[0].first,
              Value::array({"res.partner", "search", Value::array({Value::array({"name", "=", "Anna"})})}));
    // Named arguments are kept apart from those given by position, so limit must not appear in the
    // first list.
    EXPECT_EQ(backend->native_calls()[0].second, (Value{{"limit", 1}}));
}

}  // namespace
}  // namespace kestro_plm_core::cad
