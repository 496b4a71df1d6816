// The test server's costs against the times real Odoo 18 and 19 took (../shared/odoo1x/10_load),
// with the costs sim/odoo/README.md gives for them (create_cost 6 ms, retry_cost 45 ms,
// picture_cost 22 ms), so that the tests and benchmarks of the save that turn them on wait as a
// real server makes them wait:
//   import    1,033 new products with a barcode each, once with one row holding the barcode of
//             another product (the batch fails and Odoo tries the rows one by one), once clean:
//             goal, the refused one takes 7.6 to 9.9 times as long (Odoo 18: 48.7 s against
//             6.4 s; Odoo 19: 47.8 s against 4.8 s);
//   pictures  one picture written to 100 templates in one call, and to 100 in ten calls of ten:
//             goal, 21 to 24 ms a picture either way (write_template_images_sizes.json).
// Each goal is printed MET or MISSED; the exit code is 1 when one is missed. It runs about a
// minute, most of it the server's waiting.
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "../support/verdicts.h"
#include "odoo_wire.h"
#include "rpc_test_server.h"

namespace {

using common::Value;
using tabulo::rpc::testing::OdooWire;
using tabulo::rpc::testing::RpcTestServer;

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Value result(const Value& answer) {
    if (!answer.contains("result")) throw std::runtime_error(answer.dump().substr(0, 2000));
    return answer["result"];
}

}  // namespace

int main() {
    RpcTestServer server(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json");
    server.configure({{"fields", {{"product.product", {{"barcode", {{"type", "char"}, {"string", "Barcode"}}}}}}}});
    OdooWire wire(server);
    // A call as the administrator, given the time the slowest takes (a real server's).
    const auto call = [&](const std::string& model, const std::string& method, const Value& args, const Value& context) {
        const Value body{{"jsonrpc", "2.0"},
                         {"method", "call"},
                         {"params",
                          {{"service", "object"},
                           {"method", "execute_kw"},
                           {"args", Value::array({"plm", 2, "admin", model, method, args, Value{{"context", context}}})}}},
                         {"id", 1}};
        return result(Value::parse(wire.post("/jsonrpc", body.dump(), "application/json", 180).body));
    };
    const Value context{{"lang", "en_US"}, {"tz", "UTC"}, {"allowed_company_ids", Value::array({1})}};
    Value importing = context;
    importing.update({{"mode", "update"}, {"noupdate", true}, {"active_test", false}});
    const std::string picture(3660, 'Q');
    call("product.product", "create",
         Value::array({Value::array({Value{{"name", "Shop item"}, {"default_code", "SHOP-1"}, {"barcode", "4006381333931"}}})}),
         context);

    server.configure({{"create_cost", 0.006}, {"retry_cost", 0.045}, {"picture_cost", 0.022}});
    const auto rows = [&](bool clash) {
        Value data = Value::array();
        for (int i = 1; i <= 1033; ++i) {
            const std::string code = "BIG-" + std::to_string(i);
            data.push_back(Value::array({"__import__.larkspan_product__" + code + "__0", code, "Big load part " + code,
                                         i == 1 ? picture : std::string(),
                                         clash && i == 4 ? std::string("4006381333931") : std::to_string(200000000000LL + i)}));
        }
        return Value::array({Value::array({"id", "default_code", "name", "image_1920", "barcode"}), data});
    };
    Value refusedAnswer, cleanAnswer;
    const double refused = secondsOf([&] { refusedAnswer = call("product.product", "load", rows(true), importing); });
    const double clean = secondsOf([&] { cleanAnswer = call("product.product", "load", rows(false), importing); });
    const bool answered = refusedAnswer["ids"] == false && cleanAnswer["ids"].is_array() && cleanAnswer["ids"].size() == 1033;
    const double ratio = refused / clean;
    std::printf("import of 1,033 rows: one refused %.1f s, clean %.1f s, %.1f times as long (goal 7.6 to 9.9, as answered: %s) %s\n",
                refused, clean, ratio, answered ? "yes" : "no", larkspan_bench::verdict(answered && ratio >= 7.6 && ratio <= 9.9));

    Value vals = Value::array();
    for (int i = 1; i <= 200; ++i) vals.push_back(Value{{"name", "Picture part " + std::to_string(i)}});
    const Value products = call("product.product", "create", Value::array({vals}), context);
    Value templates = Value::array();
    for (const Value& row : call("product.product", "read", Value::array({products, Value::array({"product_tmpl_id"})}), context))
        templates.push_back(row["product_tmpl_id"][0]);
    const auto write = [&](std::size_t from, std::size_t count) {
        Value ids = Value::array();
        for (std::size_t i = from; i < from + count; ++i) ids.push_back(templates[i]);
        call("product.template", "write", Value::array({ids, Value{{"image_1920", picture}}}), context);
    };
    const double once = secondsOf([&] { write(0, 100); }) / 100;
    const double tens = secondsOf([&] {
                            for (std::size_t piece = 0; piece < 10; ++piece) write(100 + piece * 10, 10);
                        }) / 100;
    for (const auto& [what, each] : {std::pair{"one write to 100 templates", once}, std::pair{"ten writes of 10", tens}})
        std::printf("pictures, %s: %.1f ms a picture (goal 21 to 24) %s\n", what, each * 1000,
                    larkspan_bench::verdict(each >= 0.021 && each <= 0.024));
    return larkspan_bench::exitCode();
}
