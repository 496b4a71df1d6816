// The mapping settings kept on the ERP: compiling their Python functions, the `erp` facade
// over the in-memory ERP, the product layer, the events, and the errors they report.
#include <gtest/gtest.h>

#include <chrono>

#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_check.h"
#include "python/errors.h"
#include "python/pybind.h"
#include "python/time_bound.h"
#include "support.h"

namespace kestro_plm_core::cad {
namespace {

using common::Value;

std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const MappingError& error) {
        return error.what();
    }
    return "(no MappingError)";
}

std::shared_ptr<ErpFacade> facadeOf(const std::shared_ptr<vuvidevur::core::ErpBackend>& backend) {
    return std::make_shared<ErpFacade>([backend] { return backend; });
}

TEST(CompileFunction, ReportsWhatMakesATextUnusable) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"x = 1\ny = 2\ndef f(value:\n    return value\n", "L: syntax error at line 3: '(' was never closed"},
        {"x = 1\n", "L: no function defined (def <name>(value): ...)"},
        {"async def f(value):\n    return value\n", "L: no function defined (def <name>(value): ...)"},
        {"class C:\n    def f(self, value):\n        return value\n", "L: no function defined (def <name>(value): ...)"},
        {"def f(value):\n    return value\nraise ValueError('bad text')\n", "L: bad text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { compile_function(c.source, "L"); }), c.message) << c.source;
    }
    EXPECT_EQ(failure([&] { compile_function(std::nullopt, "L"); }), "L: no function defined (def <name>(value): ...)");
}

// Preparing the checks ahead imports nothing and defines nothing; the checks after it find what
// they found without it.
TEST(CheckFunction, PreparingRunsNothingAndChecksFindTheSame) {
    namespace py = pybind11;
    auto seen = [] {
        python::GilGuard gil;
        std::vector<std::string> names;
        for (auto name : py::module_::import("sys").attr("modules")) names.push_back(py::str(name));
        for (auto name : py::module_::import("__main__").attr("__dict__")) names.push_back("__main__." + std::string(py::str(name)));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = seen();
    prepare_function_checks();
    prepare_function_checks();
    EXPECT_EQ(seen(), before);
    {
        python::GilGuard gil;
        EXPECT_FALSE(PyErr_Occurred());
    }
    EXPECT_EQ(failure([] { check_function("x = 1\ndef f(value:\n    return value\n", "L"); }),
              "L: syntax error at line 2: '(' was never closed");
    EXPECT_EQ(failure([] { check_function("async def f(value):\n    return value\n", "L"); }),
              "L: no function defined (def <name>(value): ...)");
    EXPECT_NO_THROW(check_function("if True:\n    pass\ndef f(value):\n    return value\n", "L"));
}

TEST(CompileFunction, FirstDefIsTheFunctionAndSeesTheOthersButNothingOfTheClient) {
    auto fn = compile_function("def first(value):\n    return helper(value) + __name__\n"
                               "def helper(value):\n    return value * 2\n",
                               "L");
    EXPECT_EQ(fn.name(), "first");
    EXPECT_EQ(fn({"ab"}), "ababserver_settings");
    auto seesErp = compile_function("def f(value):\n    return erp is None\n", "L");
    EXPECT_EQ(seesErp({1}), true);
}

// A compiled function raises the interpreter's error as it was raised; guarded, its failures
// name the label and carry the traceback.
TEST(CompileFunction, AGuardedCallNamesTheLabelAndCarriesTheTraceback) {
    auto plain = compile_function("def f(value):\n    return value / 0\n", "Weight -> weight to ERP");
    try {
        plain({3});
        FAIL() << "no error";
    } catch (const MappingError& error) {
        FAIL() << "an unguarded call names no label: " << error.what();
    } catch (const python::PythonError& error) {
        EXPECT_EQ(error.type(), "ZeroDivisionError");
        EXPECT_EQ(error.message(), "division by zero");
    }
    EXPECT_FALSE(plain.guard());
    auto fn = _guarded(plain, "Weight -> weight to ERP");
    EXPECT_EQ(fn.guard(), "Weight -> weight to ERP");
    EXPECT_EQ(fn.name(), "f");
    try {
        fn({3});
        FAIL() << "no error";
    } catch (const MappingError& error) {
        EXPECT_STREQ(error.what(), "Weight -> weight to ERP failed: division by zero");
        EXPECT_EQ(error.label(), "Weight -> weight to ERP");
        EXPECT_NE(error.traceback().find("Weight -> weight to ERP"), std::string::npos);
        EXPECT_NE(error.traceback().find("ZeroDivisionError"), std::string::npos);
    }
}

// Company code that never ends is stopped at its bound and named: a text's top-level statements
// at compilation (and not run again once stopped), a function at its first call (and broken
// from then on, so a save calling it per part does not wait the bound out again).
TEST(CompileFunction, CodeThatNeverEndsIsStoppedAndNamed) {
    const testing::CodeTimeBoundFor shortBound(std::chrono::milliseconds(100));
    const auto timed = [](const std::function<void()>& body) {
        const auto started = std::chrono::steady_clock::now();
        std::string text = failure(body);
        return std::pair{text, std::chrono::steady_clock::now() - started};
    };
    const std::string looping = "while True:\n    pass\ndef f(value):\n    return value\n";
    auto [atTop, first] = timed([&] { compile_function(looping, "event after_save"); });
    EXPECT_EQ(atTop, "event after_save: its top-level statements did not end within 0.1 s and were stopped");
    EXPECT_LT(first, std::chrono::seconds(2));
    try {
        compile_function(looping, "event after_save");
    } catch (const MappingError& error) {
        EXPECT_TRUE(error.stopped());
    }
    auto [again, second] = timed([&] { compile_function(looping, "event after_save"); });
    EXPECT_EQ(again, atTop);
    EXPECT_LT(second, std::chrono::milliseconds(150)) << "a text stopped once is not run again";

    auto fn = _guarded(compile_function("def f(value):\n    while value:\n        pass\n    return value\n", "L"),
                       "Part Number -> description_picking to ERP");
    EXPECT_EQ(fn({0}), 0) << "it ends for this value";
    auto [call, firstCall] = timed([&] { fn({1}); });
    EXPECT_EQ(call, "Part Number -> description_picking to ERP failed: it did not end within 0.1 s and was stopped");
    auto [later, laterCall] = timed([&] { fn({0}); });
    EXPECT_EQ(later, call) << "broken from then on";
    EXPECT_LT(laterCall, std::chrono::milliseconds(150));
    // The interpreter goes on: other functions run, also longer than the bound once outside it.
    EXPECT_EQ(compile_function("def g(value):\n    return value + 1\n", "L")({1}), 2);
}

// A to-ERP function answering a dict or a list, which the field's type does not take, fails
// naming the link, the function and what it must answer.
TEST(ServerMapping, AToErpAnswerTheFieldCannotTakeNamesTheFunctionAndTheType) {
    ServerMapping mapping(Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Part Number", "erp_field": "description_picking", "erp_type": "char",
         "to_erp": "def picking(value):\n    return {'text': value}\n"},
        {"cad": "Mass", "erp_field": "weight", "erp_type": "float", "to_erp": "def weight(value):\n    return [value]\n"},
        {"cad": "Color", "erp_field": "categ_id", "erp_type": "many2one", "to_erp": "def categ(value):\n    return [1, 'All']\n"}
    ]}})"),
                          nullptr, FunctionTrust::trusted());
    const ProductLayer layer = mapping.product_layer("inventor");
    EXPECT_EQ(failure([&] { layer.attributes.at("Part Number").to_erp(nullptr, "PN-1"); }),
              "Part Number -> description_picking to ERP failed: the function picking returned a dict, and "
              "description_picking (char) takes a str: return a str (or None)");
    EXPECT_EQ(failure([&] { layer.attributes.at("Mass").to_erp(nullptr, 2.5); }),
              "Mass -> weight to ERP failed: the function weight returned a list, and weight (float) takes a float: "
              "return a float (or None)");
    EXPECT_EQ(layer.attributes.at("Color").to_erp(nullptr, "red"), Value::array({1, "All"}))
        << "a relational field takes what its function answers";
}

// A value function becomes a hook of (file node, value) that hands on the value alone.
TEST(CompileFunction, AValueFunctionBecomesAHookOfTheNodeAndTheValue) {
    EXPECT_FALSE(_value_only(MappingFunction()));
    Hook hook = _value_only(compile_function("def f(value):\n    return value * 3\n", "L"));
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook(nullptr, 2), 6);
    EXPECT_EQ(hook(nullptr, "ab"), "ababab");
}

TEST(ErpFacade, AnswersOnlyTheContractsMethodsOfTheLogin) {
    EXPECT_EQ(ERP_METHODS().size(), 52u);
    auto backend = testing::connectedFake();
    auto write = _guarded(compile_function("def f(value):\n    return erp.write_custom_settings\n", "L", facadeOf(backend)), "L");
    std::string text = failure([&] { write({1}); });
    EXPECT_EQ(text.rfind("L failed: erp has no 'write_custom_settings': the ERP contract's methods are activities, "
                         "analyse_check_in, ",
                         0),
              0u)
        << text;
    auto loggedOut = compile_function("def f(value):\n    return erp.find_products(value)\n", "L",
                                      std::make_shared<ErpFacade>([] { return nullptr; }));
    EXPECT_EQ(failure([&] { loggedOut({"P"}); }), "Not logged in: erp.find_products has no ERP to ask");
    // Raised while the text itself runs, the same error is named by the text's label.
    EXPECT_EQ(failure([&] {
                  compile_function("codes = erp.find_products('P')\ndef f(value):\n    return value\n", "L",
                                   std::make_shared<ErpFacade>([] { return nullptr; }));
              }),
              "L: Not logged in: erp.find_products has no ERP to ask");
}

// A to-ERP and a to-CAD function and an event, compiled from settings text and run with
// `erp` against the in-memory ERP.
TEST(ServerMapping, FunctionsRunWithErpInScope) {
    auto backend = testing::connectedFake();
    backend->add_product("P-100", 0, "Pump");
    auto settings = Value::parse(R"({
      "version": 1,
      "mapping": {"inventor": [
        {"cad": "Part Number", "erp_field": "default_code", "erp_type": "char", "language": "", "readonly": false,
         "to_erp": "def to_erp(value):\n    found = erp.find_products(value.upper())\n    return value.upper() if found else 'NEW-' + value\n",
         "to_cad": "def to_cad(value):\n    return erp.server_info()['user'] + '/' + value\n"},
        {"cad": "Name IT", "erp_field": "name", "language": "it_IT",
         "to_erp": "def f(value):\n    return value + ' (it)'\n"}
      ]},
      "events": {"before_product_write":
        "def ev(context):\n    ref = erp.find_products(context['values']['default_code'])[0]\n    context['values'] = {'name': erp.read_product(ref, ['product_name'])['product_name'], 'seen': context['event']}\n"}
    })");
    ServerMapping mapping(settings, facadeOf(backend), FunctionTrust::trusted());
    ProductLayer layer = mapping.product_layer("inventor");
    const ProductLink& link = layer.attributes.at("Part Number");
    EXPECT_EQ(link.field, "default_code");
    EXPECT_EQ(link.value_type, ValueType::text());
    EXPECT_EQ(link.to_erp(nullptr, "p-100"), "P-100");
    EXPECT_EQ(link.to_erp(nullptr, "q-1"), "NEW-q-1");
    EXPECT_EQ(link.to_cad(nullptr, "P-100"), "anna/P-100");
    EXPECT_EQ(layer.translations.at("Name IT").language, "it_IT");
    EXPECT_EQ(layer.translations.at("Name IT").to_erp("Pompa"), "Pompa (it)");

    Value context = mapping.fire("before_product_write", {{"values", {{"default_code", "P-100"}}}, {"create", false}});
    EXPECT_EQ(context["values"], (Value{{"name", "Pump"}, {"seen", "before_product_write"}}));
    EXPECT_EQ(context["event"], "before_product_write");
    EXPECT_FALSE(context.contains("erp"));  // the facade does not cross as a value
    EXPECT_TRUE(mapping.errors().empty());
}

TEST(ServerMapping, BrokenTextsAreListedOnceAndFailWhereTheyWouldRun) {
    auto settings = Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Weight", "erp_field": "weight", "erp_type": "float", "to_erp": "x = 1\n\ndef f(value:\n"},
        {"cad": "", "erp_field": "name", "to_erp": "this is skipped"},
        {"cad": "Blank", "erp_field": "x", "to_erp": "   "}
      ]},
      "events": {"after_save": "def f(context):\n    pass\n", "on_lunch": "def f(context):\n    pass\n",
                 "before_cad_read": "   ", "not_one_either": "  "}})");
    testing::LogCapture log;
    ServerMapping mapping(settings, nullptr, FunctionTrust::trusted());
    EXPECT_EQ(mapping.errors(), (std::vector<MappingIssue>{{"on_lunch", "not an event: " + eventList()}}));
    EXPECT_EQ(log.matching("Server settings: on_lunch: not an event: before_cad_read, after_cad_read").size(), 1u);
    for (int round = 0; round < 2; ++round) {
        ProductLayer layer = mapping.product_layer("inventor");
        ASSERT_EQ(layer.attributes.size(), 2u);
        EXPECT_FALSE(layer.attributes.at("Blank").to_erp);
        const std::string expected = "Weight -> weight to ERP: syntax error at line 3: '(' was never closed";
        EXPECT_EQ(failure([&] { layer.attributes.at("Weight").to_erp(nullptr, 1.0); }), expected);
        // Each rebuild asks again; the entry is not repeated.
        EXPECT_EQ(mapping.errors().size(), 2u);
        EXPECT_EQ(mapping.errors()[1], (MappingIssue{"Weight -> weight to ERP", expected}));
    }
    // Compiled by name with its source and label alone: listed in errors, and failing where it runs.
    MappingFunction byName = mapping._compiled("def f(:\n", "by name");
    ASSERT_EQ(mapping.errors().size(), 3u);
    EXPECT_EQ(mapping.errors()[2].label, "by name");
    EXPECT_EQ(failure([&] { byName({Value(1)}); }), mapping.errors()[2].message);
    EXPECT_THROW(mapping.fire("on_lunch"), std::invalid_argument);
    // A blank text compiles nothing: the context comes back without erp and event.
    EXPECT_EQ(mapping.fire("before_cad_read", {{"cad", "inventor"}}), (Value{{"cad", "inventor"}}));
}

TEST(ServerMapping, CallerMembersAreKeptAndAFailingEventNamesItself) {
    ServerMapping mapping(Value::parse(R"({"events": {
        "after_save": "def f(context):\n    context['who'] = context['erp']\n",
        "after_cad_write": "def f(context):\n    raise RuntimeError('cannot write')\n"}})"),
                          nullptr, FunctionTrust::trusted());
    EXPECT_EQ(mapping.fire("after_save", {{"erp", "mine"}})["who"], "mine");
    EXPECT_EQ(failure([&] { mapping.fire("after_cad_write"); }), "event after_cad_write failed: cannot write");
}

TEST(ServerMapping, EmptySettingsMapNothing) {
    ServerMapping none;
    EXPECT_FALSE(none.has_mapping("inventor"));
    EXPECT_TRUE(none.errors().empty());
    EXPECT_EQ(none.fire("after_save", {{"a", 1}}), (Value{{"a", 1}}));
    ServerMapping listed(Value::parse(R"({"mapping": {"inventor": []}})"));
    EXPECT_TRUE(listed.has_mapping("inventor"));
    EXPECT_FALSE(listed.has_mapping(""));
    EXPECT_TRUE(listed.product_layer("inventor").attributes.empty());
    // An empty list of events, as an editor may write it, means no events.
    ServerMapping noEvents(Value::parse(R"({"events": [], "mapping": {"inventor": []}})"), nullptr,
                           FunctionTrust::trusted());
    EXPECT_TRUE(noEvents.errors().empty());
    EXPECT_EQ(noEvents.fire("after_save", {{"a", 1}}), (Value{{"a", 1}}));
    EXPECT_THROW(ServerMapping(Value::parse(R"({"events": ["after_save"]})")), std::invalid_argument);
}

TEST(ServerMapping, UntrustedSettingsLoadLinksWithoutFunctions) {
    auto settings = Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Part Number", "erp_field": "default_code", "erp_type": "char",
         "to_erp": "def f(value):\n    raise SystemError('ran')\n"}]},
      "events": {"after_save": "def f(context):\n    raise SystemError('ran')\n"}})");
    ServerMapping mapping(settings, nullptr, FunctionTrust{false, "not run: written by 'bob'"});
    ProductLayer layer = mapping.product_layer("inventor");
    EXPECT_EQ(layer.attributes.at("Part Number").field, "default_code");
    EXPECT_FALSE(layer.attributes.at("Part Number").to_erp);
    EXPECT_EQ(mapping.fire("after_save", {{"a", 1}}), (Value{{"a", 1}}));
    EXPECT_EQ(mapping.errors(), (std::vector<MappingIssue>{{"functions", "not run: written by 'bob'"}}));
}

TEST(ServerMapping, FunctionsRunOnlyWhenTheCallerSaysTheyAreTrusted) {
    auto settings = Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Part Number", "erp_field": "default_code", "to_erp": "def f(value):\n    return 'ran'\n"}]},
      "events": {"after_save": "def f(context):\n    context['ran'] = True\n"}})");
    ServerMapping unchecked(settings);
    EXPECT_FALSE(unchecked.functionsAllowed());
    EXPECT_FALSE(unchecked.product_layer("inventor").attributes.at("Part Number").to_erp);
    EXPECT_EQ(unchecked.fire("after_save", {{"a", 1}}), (Value{{"a", 1}}));
    ASSERT_EQ(unchecked.errors().size(), 1u);
    EXPECT_EQ(unchecked.errors()[0].label, "functions");
    // Settings without functions have nothing to refuse and report nothing.
    EXPECT_TRUE(ServerMapping(Value::parse(R"({"mapping": {"inventor": []}})")).errors().empty());

    ServerMapping trusted(settings, nullptr, FunctionTrust::trusted());
    EXPECT_EQ(trusted.product_layer("inventor").attributes.at("Part Number").to_erp(nullptr, "x"), "ran");
    EXPECT_EQ(trusted.fire("after_save")["ran"], true);
}

}  // namespace
}  // namespace kestro_plm_core::cad
