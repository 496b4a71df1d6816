// How long each call of a save takes against the test server at what real Odoo servers cost
// (sim/odoo's create, picture and retry costs): every piece of new products, pictures and bill
// lines, a refused one included, within a quarter of the time-out. The time-outs are a minute's
// scaled down, and the servers' costs are real ones, so that a few dozen records show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../kestro_erp_odoo/odoo_fixture.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/model_support.h"
#include "tests/support/cad_test_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;

// The pieces a save sent while this lives, as its log lines tell them: what they were, how many
// records each held and how long each took.
class PieceTimes {
public:
    struct Piece {
        std::string what;  // "products", "pictures", "mrp.bom.line"
        std::size_t items;
        double seconds;
    };
    std::vector<Piece> pieces() const {
        static const std::regex products(R"(Products created: \d+ of \d+ \((\d+) in ([0-9.e-]+) s\))");
        static const std::regex pictures(R"(Picture written to (\d+) templates \(([0-9.e-]+) s\))");
        static const std::regex records(R"(([a-z.]+) records made: \d+ of \d+ \((\d+) in ([0-9.e-]+) s\))");
        std::vector<Piece> out;
        std::smatch m;
        for (const std::string& line : lines_.lines()) {
            if (std::regex_search(line, m, products))
                out.push_back({"products", std::stoul(m[1]), std::stod(m[2])});
            else if (std::regex_search(line, m, pictures))
                out.push_back({"pictures", std::stoul(m[1]), std::stod(m[2])});
            else if (std::regex_search(line, m, records))
                out.push_back({m[1], std::stoul(m[2]), std::stod(m[3])});
        }
        return out;
    }
    std::size_t count(const std::string& what) const {
        std::size_t n = 0;
        for (const Piece& piece : pieces()) n += piece.what == what;
        return n;
    }

private:
    cad_testing::LogLines lines_;
};

class UploadPieces : public odoo_testing::OdooServerTest {
protected:
    void SetUp() override { startAt(19); }
    // New products, each with one picture shared (parts without a preview of their own share the
    // placeholder's), made by key as the Upload makes them.
    static std::vector<Value> products(const std::string& tag, int count) {
        std::vector<Value> items;
        for (int i = 0; i < count; ++i)
            items.push_back({{"name", tag + " part " + std::to_string(i)},
                             {"default_code", tag + "-" + std::to_string(i)},
                             {"image_1920", "cGxhY2Vob2xkZXI="}});
        return items;
    }
    static UploadCalls::Pieces pieces(const std::vector<Value>& items) {
        UploadCalls::Pieces pieces;
        pieces.codeField = "default_code";
        pieces.revisionField = "engineering_revision";
        pieces.imageField = "image_1920";
        for (const Value& item : items) pieces.keys.push_back(Value::array({"product", item["default_code"], 0}));
        return pieces;
    }
    // Each piece within a quarter of `timeout`; none of `what` missing.
    static void withinAQuarter(const PieceTimes& times, double timeout, std::initializer_list<const char*> kinds) {
        for (const char* kind : kinds) EXPECT_GT(times.count(kind), 0u) << "no piece of " << kind;
        for (const auto& piece : times.pieces())
            EXPECT_LE(piece.seconds, timeout / 4) << "a piece of " << piece.items << " " << piece.what;
    }
};

// A save of new products, one of them refused in the first piece (Odoo's import then goes
// through the piece again row by row), at what real servers cost: every piece answers within a
// quarter of the time-out, its refusal included, the refused product is named in the server's
// words, and the others are made with their pictures.
TEST_F(UploadPieces, EveryCallTakesAQuarterOfTheTimeOutAtMostAtTheCostsOfRealServers) {
    struct Case {
        const char* name;
        int version;
        double create, retry, picture;  // the server's seconds a product, a row tried again, a picture
        int products;
    };
    const Case cases[] = {
        // 4.7 to 9.6 ms a product without its picture, a refused row ten times as long, 21 to 42 ms
        // a picture written to the templates.
        {"Odoo 19 as recorded and as it saved 1,000 parts", 19, 0.0096, 0.086, 0.042, 16},
        // 44 to 56 ms a product with its picture, against the 30 ms known of it: slower than the
        // pace the first piece is sized at; a refused row 120 ms.
        {"Odoo 18 slower than the pace known of it", 18, 0.05, 0.07, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.version);
        std::vector<Value> items = products("Q" + std::to_string(c.version), c.products);
        const std::string refused = items[1]["default_code"].get<std::string>();
        server().configure({{"create_cost", c.create},
                            {"retry_cost", c.retry},
                            {"picture_cost", c.picture},
                            {"refuse_products", {{refused, "Barcode(s) already assigned: 4006381333931"}}}});
        auto backend = login();
        constexpr double timeout = 3;  // a minute's, a twentieth
        backend->activedbConnection()->sockInstance()->timeout = timeout;
        UploadCalls calls([backend] { return backend; });
        PieceTimes times;
        const auto made = calls.createProducts(items, pieces(items));
        withinAQuarter(times, timeout, {"products"});
        if (c.version == 19) {
            EXPECT_GT(times.count("pictures"), 0u) << "Odoo 19's pictures go to the templates";
        }
        ASSERT_EQ(made.size(), items.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i == 1) {
                ASSERT_TRUE(made[i].error);
                save_form_detail::withError(made[i].error, [](const std::exception& error) {
                    EXPECT_NE(std::string(error.what()).find("Barcode(s) already assigned"), std::string::npos)
                        << error.what();
                });
                continue;
            }
            ASSERT_FALSE(made[i].error) << i;
            EXPECT_EQ(made[i].notice, "") << i;
            EXPECT_EQ(record("product.product", made[i].value.get<std::int64_t>()).value("image_1920", Value()),
                      "cGxhY2Vob2xkZXI=")
                << i;
        }
    }
}

// A server whose pace falls as the save goes on, each picture write a fifth dearer than the one
// before (real Odoo 19 wrote 34, then 39 ms a template through a save of 2,551 parts): the next
// piece shrinks by what the last one showed, and every write stays within a quarter of the
// time-out.
TEST_F(UploadPieces, APaceThatFallsMidSaveShrinksTheNextPieceEnough) {
    server().configure({{"create_cost", 0.0005}, {"picture_cost", 0.02}, {"cost_growth", 1.2}});
    auto backend = login();
    constexpr double timeout = 2;
    backend->activedbConnection()->sockInstance()->timeout = timeout;
    kestro_plm_core::testing::TempDir data;
    UploadCalls calls([backend] { return backend; });
    calls.keepPacesIn(data.path() / "upload_paces.json");
    // Measured before at these paces: the products in one piece, the pictures at 20 ms.
    std::ofstream(data.path() / "upload_paces.json")
        << Value{{calls.paceKeyOf(), {{"products", 0.0005}, {"pictures", 0.02}}}}.dump();
    std::vector<Value> items = products("F", 54);
    PieceTimes times;
    const auto made = calls.createProducts(items, pieces(items));
    for (std::size_t i = 0; i < made.size(); ++i) ASSERT_FALSE(made[i].error) << i;
    EXPECT_EQ(times.count("products"), 1u);
    EXPECT_GE(times.count("pictures"), 3u) << "the pictures in pieces that fill a fifth of the time-out";
    withinAQuarter(times, timeout, {"pictures"});
}

// A save that measured a fast server (the test server answers a thousand products in a moment)
// leaves its paces for the next: that one sends its products, their pictures and its lines in
// one piece each, where the first, to a server never measured, began at Odoo's known pace.
TEST_F(UploadPieces, TheFirstSaveAfterOneThatMeasuredAFastServerGoesInOnePieceOfEachKind) {
    auto backend = login();
    backend->activedbConnection()->sockInstance()->timeout = 60;
    kestro_plm_core::testing::TempDir data;
    const auto save = [&](const std::string& tag) {
        UploadCalls calls([backend] { return backend; });
        calls.keepPacesIn(data.path() / "upload_paces.json");
        auto times = std::make_unique<PieceTimes>();
        std::vector<Value> items = products(tag, 1000);
        const auto made = calls.createProducts(items, pieces(items));
        std::vector<Value> ids;
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_FALSE(made[i].error) << i;
            ids.push_back(made[i].value);
        }
        std::vector<Value> templates = ids;
        const auto templateOutcomes = calls.productTemplates(templates);
        std::vector<Value> bill{{{"product_id", ids[0]}, {"product_tmpl_id", templateOutcomes[0].value}}};
        const auto bills = calls.createBoms(bill, {Value::array({"bill", tag})});
        EXPECT_FALSE(bills[0].error);
        std::vector<Value> lines, keys;
        for (std::size_t i = 1; i < ids.size(); ++i) {
            lines.push_back({{"bom_id", bills[0].value}, {"product_id", ids[i]}, {"product_qty", 1.0}});
            keys.push_back(Value::array({"line", tag, static_cast<int>(i)}));
        }
        const auto made_lines = calls.createBomLines(lines, keys);
        for (const auto& line : made_lines) EXPECT_FALSE(line.error);
        return times;
    };
    const auto first = save("A");
    EXPECT_EQ(first->count("products"), 2u) << "a first piece at Odoo's known pace, then the rest";
    const auto next = save("B");
    EXPECT_EQ(next->count("products"), 1u);
    EXPECT_EQ(next->count("pictures"), 1u);
    EXPECT_EQ(next->count("mrp.bom.line"), 1u);
    withinAQuarter(*next, 60, {"products", "pictures", "mrp.bom.line"});
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
