// The mapping's events around the Upload's writes (functions in Python that see the live
// nodes and the structure and change what is written), the CAD write, the Update from the
// ERP and Update CAD.
#include <gtest/gtest.h>
#include <pybind11/eval.h>

#include <QTextDocument>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/support.h"
#include "kestrova/filesystem/paths.h"
#include "python/pybind.h"
#include "save_form_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;
namespace cad = kestro_plm_core::cad;

// A customer layer whose hooks record their calls.
class HookCustomer : public cad::CustomerLayer {
public:
    // Offers a single member, update_to_cad, and isCallable follows the same test, so the form
    // sees a hook it can call and no other customization.
    bool hasMember(const std::string& name) const override { return name == "update_to_cad"; }
    bool isCallable(const std::string& name) const override { return hasMember(name); }
    Value callMember(const std::string& name, const std::vector<Value>& args, const Value&) override {
        // Each call is kept as the name, a space and the arguments dumped as a JSON array, for
        // example update_to_cad ["LarkspanSaveDialog"]. The keyword arguments are not recorded.
        calls.push_back(name + " " + Value(args).dump());
        return nullptr;
    }
    // In call order, and not cleared between calls, so comparing the whole vector also checks how
    // often the hook ran.
    std::vector<std::string> calls;
};

// A customer layer that lists the product name as the field to update.
class UpdateListCustomer : public cad::CustomerLayer {
public:
    // The member exists but isCallable answers false, so it stands for a plain list in the
    // customer's configuration rather than a function. callMember answers that list whatever name
    // or arguments it is given.
    bool hasMember(const std::string& name) const override { return name == "update_product_on_save"; }
    bool isCallable(const std::string&) const override { return false; }
    Value callMember(const std::string&, const std::vector<Value>&, const Value&) override {
        return Value::array({"product_name"});
    }
};

// Reads the file as it is on disk, not the node in memory. A file that cannot be opened gives an
// empty string, so a check that some text is absent holds for it as well.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The links of the mapping kept on the ERP for FakeCad: code, revision and name.
Value fakecadLinks() {
    // The order of the links matters to callers: AFailingToErpFunctionStopsTheUploadNamingItsFile
    // puts its function on index 2, which has to stay the product name.
    Value links = Value::array();
    for (const auto& [cadName, field] : std::vector<std::pair<std::string, std::string>>{
             {"odoo_product_code", "product_code"}, {"odoo_product_revision", "product_revision"},
             {"odoo_product_name", "product_name"}})
        links.push_back(Value{{"cad", cadName}, {"erp_field", field}, {"erp_type", "char"}});
    return links;
}

// The fixture adds event functions and a view of the ERP's log to SaveFormTest. Uploads run
// through actions; what they did is then read from erp->log, prompts->shown and view->events.
class Events : public SaveFormTest {
protected:
    // The customer layer sits in the global configuration, which outlives the fixture. It is taken
    // out before the base class tears down, so a hook set by one test is not called in the next.
    void TearDown() override {
        cad::GLOBAL_CONFIGURATION().setCustom(nullptr);
        SaveFormTest::TearDown();
    }
    // Builds a mapping that holds event functions and nothing else. A test that needs links
    // between CAD properties and ERP fields calls setMapping with its own value instead.
    void events(const Value& functions) { setMapping(Value{{"version", 1}, {"events", functions}}); }
    // Answers the log entries that begin with the prefix, in the order they were logged. A
    // trailing space in the prefix matters: "create_bom " leaves out the "create_bom_line ..."
    // entries.
    std::vector<std::string> writes(const std::string& prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match at the start alone, so this is a
        // starts-with test that does not scan the rest of the entry.
        for (const auto& entry : erp->log)
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
        return out;
    }
};

TEST_F(Events, PythonFunctionsChangeWhatIsWrittenAndAddErrors) {
    open(uploadFixture());
    // The functions change the write in two ways: the product and line functions alter the dict in
    // ctx['values'], while before_bom_write puts a new dict in its place. The conditions narrow
    // each change, to new products in the Default configuration and to lines whose parent is
    // P-SUB.
    events(Value{
        {"before_product_write",
         "def f(ctx):\n"
         "    if ctx['create'] and ctx['configuration'] == 'Default':\n"
         "        ctx['values']['product_name'] = ctx['file'].getCompCode() + '!'\n"},
        {"before_bom_line_write",
         "def f(ctx):\n"
         "    if ctx['parent'].innerFileNode.getCompCode() == 'P-SUB':\n"
         "        ctx['values']['product_qty'] = 7\n"},
        {"before_bom_write", "def f(ctx):\n    ctx['values'] = dict(ctx['values'], note=ctx['relation'].configuration)\n"},
        {"after_save",
         "def f(ctx):\n"
         "    ctx['errors'].append('checked %d products' % len(ctx['structure'].productRelations()))\n"}});
    // The upload still answers true although after_save appends to ctx['errors']: such an entry is
    // shown to the user but does not turn the upload into a failure.
    ASSERT_TRUE(actions->create_from_odoo());
    const Value* nut = erp->product_record(erp->productId("P-NUT"));
    ASSERT_NE(nut, nullptr);
    // The fixture names this part "Nut"; the function replaced that with its code and an
    // exclamation mark, giving "P-NUT!".
    EXPECT_EQ(nut->value("product_name", Value()), Value("P-NUT!"));
    EXPECT_EQ(writes("create_bom_line P-SUB"),
              (std::vector<std::string>{"create_bom_line P-SUB > P-PLATE x7", "create_bom_line P-SUB > P-NUT x7"}));
    // The line under P-TOP keeps its quantity of 1, which shows that ctx['parent'] is the parent
    // of the line being written and not the root of the structure.
    EXPECT_EQ(writes("create_bom_line P-TOP > P-SUB"), (std::vector<std::string>{"create_bom_line P-TOP > P-SUB x1"}));
    ASSERT_EQ(prompts->shown.size(), 1u);
    // The six products are P-TOP, P-SUB, P-PLATE, P-NUT and the bolt's two configurations M6 and
    // M8, so productRelations counts configurations and not files. The comparison is exact, markup
    // included.
    EXPECT_EQ(prompts->shown[0].message, "<span style='background:#e8edfc'>checked 6 products</span><br>");
}

// The after event of a new product is handed the values the product was created with, as the
// before event left them.
TEST_F(Events, TheAfterWriteOfANewProductSeesTheValuesItWasCreatedWith) {
    open(uploadFixture());
    // The functions pass data to each other through a list in builtins, which Python code in the
    // whole process shares. after_save pops the list, so nothing is left behind for a later upload
    // or test.
    events(Value{{"before_product_write",
                  "def f(ctx):\n"
                  "    ctx['values']['product_name'] = ctx['values']['product_name'] + '!'\n"},
                 {"after_product_write",
                  "def f(ctx):\n"
                  "    import builtins\n"
                  "    seen = builtins.__dict__.setdefault('lk_after_writes', [])\n"
                  "    seen.append('%s %s %s' % (ctx['values']['product_name'], ctx['create'], ctx['product_id'] > 0))\n"},
                 {"after_save",
                  "def f(ctx):\n"
                  "    import builtins\n"
                  "    ctx['errors'].extend(sorted(builtins.__dict__.pop('lk_after_writes', [])))\n"}});
    ASSERT_TRUE(actions->create_from_odoo());
    const Value* nut = erp->product_record(erp->productId("P-NUT"));
    ASSERT_NE(nut, nullptr);
    EXPECT_EQ(nut->value("product_name", Value()), Value("Nut!"));
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string& body = prompts->shown[0].message;
    // Each line reads name, create flag, and whether the product id is above zero. "Nut! True
    // True" therefore means the after event saw the changed name, a creation and an id the ERP had
    // already given.
    for (const char* line : {"Bolt M6! True True", "Bolt M8! True True", "Nut! True True", "Plate! True True",
                             "Sub! True True", "Top! True True"})
        EXPECT_NE(body.find(line), std::string::npos) << line << " in " << body;
}

// Each event's function is handed its whole context, whichever events have functions.
TEST_F(Events, EachFunctionIsHandedItsWholeContext) {
    open(uploadFixture());
    // The keys of each context are sorted and joined by spaces, the form that '
    // '.join(sorted(ctx)) gives in the functions below. A key added to an event has to be put in
    // at its alphabetical place.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"before_cad_write", "erp event structure"},
        {"after_cad_write", "erp event not_written structure"},
        {"before_product_write", "configuration create erp event file values"},
        {"after_product_write", "configuration create erp event file product_id values"},
        {"before_bom_write", "configuration erp event file relation values"},
        {"after_bom_write", "bom_id configuration erp event file relation values"},
        {"before_bom_line_write", "erp event file parent relation values"},
        {"after_bom_line_write", "bom_line_id erp event file parent relation values"},
        {"after_save", "erp errors event structure"}};
    Value functions = Value::object();
    for (const auto& [event, keys] : expected) {
        // An event that fires many times adds the same text to its set once. If two firings had
        // different keys, the set would hold two texts, joined by ' | ' in the report, and the
        // comparison would fail.
        std::string body = "def f(ctx):\n"
                           "    import builtins\n"
                           "    seen = builtins.__dict__.setdefault('lk_contexts', {})\n"
                           "    seen.setdefault('" + event + "', set()).add(' '.join(sorted(ctx)))\n";
        // The report is added after the common body, so after_save has recorded its own keys
        // before it pops the collection and writes one error for each event.
        if (event == "after_save")
            body += "    for name, keys in sorted(builtins.__dict__.pop('lk_contexts').items()):\n"
                    "        ctx['errors'].append(name + ': ' + ' | '.join(sorted(keys)))\n";
        functions[event] = body;
    }
    events(functions);
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string& body = prompts->shown[0].message;
    // The '>' and '<' around the text are the edges of the markup each error is wrapped in. With
    // them a missing or an extra key at either end of the list fails the check, which a bare
    // search would let through.
    for (const auto& [event, keys] : expected)
        EXPECT_NE(body.find(">" + event + ": " + keys + "<"), std::string::npos) << event << " in " << body;
    // The name is checked when the event is fired, so a misspelt event in the code fails loudly
    // instead of passing as an event without a function.
    EXPECT_THROW(SaveFormEvent("before_lunch").value("values", Value::object()).fire(), std::invalid_argument);
}

// The write events fire in the order of the writes: each level's product, its bill, then each
// child's product and line; a product met again is not written again.
TEST_F(Events, TheWriteEventsFollowEachLevelsProductWithItsBill) {
    open(uploadFixture());
    // One text serves all six events and tells them apart by ctx['event']: 'before_bom_line_write'
    // becomes '+bom_line' and 'after_bom_line_write' becomes '-bom_line'. 'line' has to be tested
    // before 'bom', since a line event contains both words.
    const std::string record =
        "def f(ctx):\n"
        "    import builtins\n"
        "    seen = builtins.__dict__.setdefault('lk_writes', [])\n"
        "    e = ctx['event'].replace('before_', '+').replace('after_', '-').replace('_write', '')\n"
        "    if 'line' in e:\n"
        "        seen.append(e + ' ' + ctx['parent'].innerFileNode.getCompCode() + '>' + ctx['file'].getCompCode()"
        " + '/' + ctx['relation'].configuration)\n"
        "    elif 'bom' in e:\n"
        "        seen.append(e + ' ' + ctx['file'].getCompCode())\n"
        "    else:\n"
        "        seen.append(e + ' ' + ctx['file'].getCompCode() + '/' + ctx['configuration'])\n";
    Value functions = Value::object();
    for (const char* event : {"before_product_write", "after_product_write", "before_bom_write", "after_bom_write",
                              "before_bom_line_write", "after_bom_line_write"})
        functions[event] = record;
    // Popping the list hands over the entries of this upload and makes the next one start a new
    // list, which the second upload below relies on.
    functions["after_save"] = "def f(ctx):\n    import builtins\n    ctx['errors'].extend(builtins.__dict__.pop('lk_writes'))\n";
    events(functions);
    ASSERT_TRUE(actions->create_from_odoo());
    // What after_save adds to ctx['errors'] arrives in not_saved_parts, one element for each entry
    // and in the same order, so the sequence can be compared without taking the message apart.
    std::vector<std::string> seen(actions->not_saved_parts().begin(), actions->not_saved_parts().end());
    // getCompCode names the file's active configuration's code (the bolt's is M6's).
    const auto product = [](const std::string& code, const char* configuration = "Default") {
        // A write gives two entries in a row, such as "+product P-TOP/Default" and "-product
        // P-TOP/Default". Since they are expected side by side, no other write may start between
        // an event and its after event.
        return std::vector<std::string>{"+product " + code + "/" + configuration, "-product " + code + "/" + configuration};
    };
    const auto pair = [](const std::string& what) { return std::vector<std::string>{"+" + what, "-" + what}; };
    std::vector<std::string> expected;
    // P-PLATE shows the rule for repeats: its product is written under P-TOP, and under P-SUB just
    // its line follows. P-SUB's own product is written as a child of P-TOP, so its level later
    // starts with the bill.
    for (const auto& step : {product("P-TOP"), pair("bom P-TOP"), product("P-SUB"), pair("bom_line P-TOP>P-SUB/Default"),
                             product("P-BOLT-M6", "M6"), pair("bom_line P-TOP>P-BOLT-M6/M6"), product("P-BOLT-M6", "M8"),
                             pair("bom_line P-TOP>P-BOLT-M6/M8"), product("P-PLATE"), pair("bom_line P-TOP>P-PLATE/Default"),
                             pair("bom P-SUB"), pair("bom_line P-SUB>P-PLATE/Default"), product("P-NUT"),
                             pair("bom_line P-SUB>P-NUT/Default")})
        expected.insert(expected.end(), step.begin(), step.end());
    EXPECT_EQ(seen, expected);

    // With fields to update, a product is written again each time the walk meets it: the plate
    // under TOP, under SUB and as its own level.
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<UpdateListCustomer>(), "fakecadplm");
    // The products exist by now, so this upload goes through them as updates, and the listed field
    // product_name is what makes them worth writing.
    ASSERT_TRUE(actions->create_from_odoo());
    // The list holds the latest upload alone: the single "+product P-TOP/Default" expected below
    // would be two if the entries of the first upload were still there.
    const auto& again = actions->not_saved_parts();
    const auto writes = [&again](const char* what) { return std::count(again.begin(), again.end(), std::string(what)); };
    EXPECT_EQ(writes("+product P-PLATE/Default"), 3);
    // The nut is met under P-SUB and as its own level, hence 2. P-TOP has no parent, so it is met
    // once.
    EXPECT_EQ(writes("+product P-NUT/Default"), 2);
    EXPECT_EQ(writes("+product P-TOP/Default"), 1);
    // The outcome counts distinct products, not write events: the plate's three writes add one to
    // the total.
    EXPECT_EQ(actions->outcome().updated, 6) << "each product counted once";
}

TEST_F(Events, FiringAnswersTheValuesAsTheFunctionLeftThem) {
    open(uploadFixture());
    // The first function adds to the values, and the second removes them altogether, which leaves
    // the firing nothing to answer and makes it fail.
    events(Value{{"before_bom_write", "def f(ctx):\n    ctx['values']['code'] = ctx['event']\n"},
                 {"before_bom_line_write", "def f(ctx):\n    del ctx['values']\n"}});
    const Value given{{"product_id", 5}};
    struct Case {
        const char* event;
        Value answer;  // none: the firing fails
    };
    const std::vector<Case> cases{
        {"before_bom_write", Value{{"product_id", 5}, {"code", "before_bom_write"}}},
        {"after_bom_write", given},  // no function: handed back as given
        {"before_bom_line_write", nullptr},
        {"before_lunch", nullptr},
    };
    for (const auto& c : cases) {
        // An unknown name such as before_lunch is accepted here and when the value is set; the
        // exception comes from firing. That is why these two lines can stand outside the try.
        SaveFormEvent fired(c.event);
        fired.value("values", given);
        if (!c.answer.is_null()) {
            EXPECT_EQ(SaveFormActions::_fire(fired), c.answer) << c.event;
            continue;
        }
        try {
            SaveFormActions::_fire(fired);
            // Reached when the firing returned although it had to throw. Without it, a case that
            // wrongly succeeds would pass unnoticed.
            ADD_FAILURE() << c.event << " answered";
        } catch (const std::exception& error) {
            // The text of a Python KeyError is the key in quotes, so a function that deleted
            // ctx['values'] is reported as 'values' with nothing around it.
            const std::string text = error.what();
            EXPECT_TRUE(text == "'values'" || text == "not an event: 'before_lunch'") << c.event << ": " << text;
        }
    }
}

TEST_F(Events, AHookFiresAnEventByNameAndGetsItsContextBack) {
    open(uploadFixture());
    events(Value{{"before_bom_write", "def f(ctx):\n    ctx['values']['code'] = ctx['event']\n"}});
    {
        // The guard is declared before the dict, so the dict is destroyed while the interpreter
        // lock is still held. The block closes before update_to_cad is called, and the lock is
        // taken anew for the checks.
        python::GilGuard gil;
        pybind11::dict scope;
        // The hook reaches _fire through the form's class, so it needs no instance. It gets the
        // whole context as a dict, not just the values as in C++. pybind11 turns
        // std::invalid_argument into ValueError, which the except clause catches.
        pybind11::exec(R"(
class Customer:
    def update_to_cad(self, form):
        fire = type(form)._fire
        self.changed = fire('before_bom_write', values={'product_id': 5})['values']
        self.untouched = sorted(fire('after_bom_write', values={'product_id': 5}))
        try:
            fire('before_lunch', values={})
        except ValueError as error:
            self.refused = str(error)
)",
                       scope);
        cad::GLOBAL_CONFIGURATION().setCustom(cad::pythonLayer(scope["Customer"]()), "fakecadplm");
    }
    actions->update_to_cad();
    python::GilGuard gil;
    // The layer hands back the Python instance it wraps, the same one whose attributes the hook
    // set, so they can be read here.
    pybind11::object customer = cad::layerObject(*cad::GLOBAL_CONFIGURATION()._configTCustom());
    // refused is the last attribute the hook sets, so its presence proves the earlier calls did
    // not raise. It is asserted because reading a missing attribute would throw.
    ASSERT_TRUE(pybind11::hasattr(customer, "refused")) << "the hook ran to its end";
    EXPECT_EQ(python::fromPython(customer.attr("changed")), (Value{{"product_id", 5}, {"code", "before_bom_write"}}));
    EXPECT_EQ(python::fromPython(customer.attr("untouched")), Value::array({"values"}))
        << "no function: the context comes back as given";
    EXPECT_EQ(customer.attr("refused").cast<std::string>(), "not an event: 'before_lunch'");
}

TEST_F(Events, AFailingFunctionFailsItsWriteOnly) {
    open(uploadFixture());
    // The two failures fall on either side of a write: the nut's comes before its product is
    // created, while the bill's comes once the bill is there. 'no True' also shows that bom_id was
    // already a real id.
    events(Value{{"before_product_write",
                  "def f(ctx):\n"
                  "    if ctx['file'].getCompCode() == 'P-NUT':\n"
                  "        del ctx['values']\n"},
                 {"after_bom_write", "def f(ctx):\n    raise RuntimeError('no ' + str(ctx['bom_id'] > 0))\n"}});
    // Failures of single parts are gathered into one message and the upload goes on to the other
    // parts, so the answer is still true.
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(writes("create_product P-NUT").empty());
    // The two bills are those of P-TOP and P-SUB: the failure after the first did not keep the
    // second from being made.
    EXPECT_EQ(writes("create_bom ").size(), 2u) << "the BOMs were made before their after event failed";
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string& body = prompts->shown[0].message;
    EXPECT_NE(body.find("'values'"), std::string::npos) << body;
    EXPECT_NE(body.find("no True"), std::string::npos) << body;
    EXPECT_NE(body.find("unable to save bom between "), std::string::npos) << body;
}

TEST_F(Events, TheCadWriteRunsFirstBetweenItsEvents) {
    open(uploadFixture());
    // These are values waiting to be written into the CAD files, one on a file that can be written
    // and one on a file made read-only below. The upload has to write the first and count the
    // second as not written.
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_name", "Nut written"}});
    node("plate.fprt").setOdooProps(Value::object(), Value{{"product_name", "Plate kept"}});
    kestrova::filesystem::paths::setWritable(node("plate.fprt").fileName(), false);
    // before_cad_write walks from the structure to a live node, so it would raise if the structure
    // were not ready at that point. after_cad_write puts the length of not_written into its error,
    // where the plate alone is expected.
    events(Value{{"before_cad_write", "def f(ctx):\n    ctx['structure'].root.innerFileNode.getCompCode()\n"},
                 {"after_cad_write",
                  "def f(ctx):\n"
                  "    raise ValueError('%d not written' % len(ctx['not_written']))\n"}});
    // An error in after_cad_write stops the whole upload, unlike one in a product or bill event.
    // The check does not end the test, so the plate is made writable again on the next line even
    // when it fails.
    EXPECT_FALSE(actions->create_from_odoo());
    kestrova::filesystem::paths::setWritable(node("plate.fprt").fileName(), true);
    EXPECT_NE(fileText(path("nut.fprt")).find("Nut written"), std::string::npos) << "written before the failure";
    EXPECT_EQ(fileText(path("plate.fprt")).find("Plate kept"), std::string::npos) << "a read-only file is left alone";
    EXPECT_TRUE(erp->log.empty()) << "the ERP part does not start";
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(prompts->shown[0].message.find("1 not written"), std::string::npos) << prompts->shown[0].message;
    // The bar: the nut's configuration written, then hidden.
    auto& e = view->events;
    ASSERT_NE(std::find(e.begin(), e.end(), "start 1 Writing into the CAD 1"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "step 1/1 Writing into the CAD"), e.end());
    EXPECT_EQ(e.back(), "hide");
}

TEST_F(Events, AChangeOfTheEventFunctionsIsToldOnce) {
    open(uploadFixture());
    events(Value{{"after_save", "def f(ctx):\n    pass\n"}});
    // This upload sets the functions the next ones are compared with; what it shows is cleared and
    // not checked.
    ASSERT_TRUE(actions->create_from_odoo());
    prompts->shown.clear();
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << "the same functions";
    // This function does the same as the one before but its text differs, so the comparison is by
    // source text and not by behaviour.
    events(Value{{"after_save", "def f(ctx):\n    return None\n"}});
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "Mapping events changed");
    EXPECT_NE(prompts->shown[0].message.find("after_save"), std::string::npos);
    // The upload that told the change also remembered the new text, so a further upload with the
    // same functions shows nothing.
    prompts->shown.clear();
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty());
    // Logged in to another server, whose mapping has functions of its own: its first upload is
    // no change, nor is the first server's again with the functions it had.
    view->url = "https://other.example.com";
    events(Value{{"after_save", "def f(ctx):\n    return 2\n"}});
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << "another ERP's mapping told as a change";
    view->url.clear();
    // This is the text the first server was last seen with. It passes without a notice because the
    // functions are remembered for each server's URL; a single memory would still hold the other
    // server's 'return 2'.
    events(Value{{"after_save", "def f(ctx):\n    return None\n"}});
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << "the first ERP's functions as they were";
    // Written by someone who may not write the company settings: told as changed, and as not run.
    namespace cad = kestro_plm_core::cad;
    // The mapping is built by hand to give it a FunctionTrust of false with a reason. The
    // function's text is new as well, so one message has to carry both the change and the reason
    // the functions do not run.
    cad::GLOBAL_CONFIGURATION().setServerMapping(std::make_shared<cad::ServerMapping>(
        Value{{"version", 1}, {"events", {{"after_save", "def f(ctx):\n    return 3\n"}}}}, nullptr,
        cad::FunctionTrust{false, "The functions of the mapping settings settings were not run: they were last "
                                  "written by 'bob', who may not write the company settings."}));
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message,
              "The event functions of the mapping kept on the ERP changed since the last upload: after_save. They do "
              "not run with this upload.<br>The functions of the mapping settings settings were not run: they were last "
              "written by &#x27;bob&#x27;, who may not write the company settings.");
    // Read as markup by the window's label, which shows a body without a tag as it is: the
    // escaped quotes would be drawn as "&#x27;".
    EXPECT_TRUE(Qt::mightBeRichText(QString::fromStdString(prompts->shown[0].message)));
}

// An event whose function could not be loaded (its top-level statements raised, or ran past
// their bound and were stopped) does not run: the notice of the changed events says so of it, with
// why, and says the others run.
TEST_F(Events, AChangedEventWhoseFunctionDidNotLoadIsNotSaidToRun) {
    open(uploadFixture());
    // Lowers the time limit for loading a function while this test runs, so the endless loop below
    // ends quickly. The "0.2 s" in the expected message is this value.
    const kestro_plm_core::testing::CodeTimeBoundFor shortBound(std::chrono::milliseconds(200));
    // The first upload makes these texts the known ones, so each case below is told as a change
    // against them or against the case before it.
    events(Value{{"before_bom_write", "def f(ctx):\n    pass\n"}, {"after_save", "def f(ctx):\n    pass\n"}});
    ASSERT_TRUE(actions->create_from_odoo());
    const std::string mend =
        "Where it would run, the Upload fails with that error, until the function is mended in the Mapping "
        "(\"Options\" in your CAD, then \"Mapping...\").";
    struct Case {
        const char* what;
        Value functions;
        std::string said;
    };
    // The order of the cases matters. before_bom_write has the same text in both, so the second
    // case changes after_save alone, and the message says "It does not run" instead of naming the
    // events that do. The first case also checks that <model> is escaped.
    const std::vector<Case> cases{
        {"a top level that raises, beside a function that runs",
         Value{{"before_bom_write", "def f(ctx):\n    return None\n"},
               {"after_save", "raise ValueError('no <model>')\ndef f(ctx):\n    pass\n"}},
         "The event functions of the mapping kept on the ERP changed since the last upload: before_bom_write, "
         "after_save. The new functions run with this upload, but for after_save, which does not:<br>event after_save: "
         "no &lt;model&gt;<br>" + mend},
        {"a top level stopped at its bound, alone",
         Value{{"before_bom_write", "def f(ctx):\n    return None\n"},
               {"after_save", "while True:\n    pass\ndef f(ctx):\n    pass\n"}},
         "The event functions of the mapping kept on the ERP changed since the last upload: after_save. It does not "
         "run with this upload:<br>event after_save: its top-level statements did not end within 0.2 s and were "
         "stopped<br>" + mend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events(c.functions);
        prompts->shown.clear();
        // The answer is not checked, as the upload may fail where the broken function would run
        // and show further messages. The notice of the change has to be the first one shown.
        actions->create_from_odoo();
        ASSERT_FALSE(prompts->shown.empty());
        EXPECT_EQ(prompts->shown[0].header, "Mapping events changed");
        EXPECT_EQ(prompts->shown[0].message, c.said);
    }
}

// A to-ERP function of the company's mapping that fails on one part stops the Upload before
// anything is written; its message names the function and the file whose value it failed on.
TEST_F(Events, AFailingToErpFunctionStopsTheUploadNamingItsFile) {
    open(uploadFixture());
    Value links = fakecadLinks();
    // The function raises for the value 'Nut' and hands other names back unchanged, so exactly one
    // file can be to blame.
    links[2]["to_erp"] = "def name(v):\n    if v == 'Nut':\n        raise ValueError('no nuts')\n    return v\n";
    setMapping(Value{{"version", 1}, {"mapping", {{"fakecadplm", links}}}});
    // The active CAD is named before the settings are refreshed, so the refresh works for
    // fakecadplm, the key the links are stored under.
    cad::GLOBAL_CONFIGURATION().activeCadName = "fakecadplm";
    cad::GLOBAL_CONFIGURATION().update_all_settings();
    EXPECT_FALSE(actions->create_from_odoo());
    // front() is evaluated only when the check fails, and then the log has at least one entry.
    EXPECT_TRUE(erp->log.empty()) << erp->log.front();
    EXPECT_EQ(prompts->texts(kestro_plm_core::client::MSG_ERROR),
              (std::vector<std::string>{"nut.fprt: odoo_product_name -> product_name to ERP failed: no nuts"}));
}

TEST_F(Events, UpdateFromTheErpShowsItsFailureOnce) {
    open(uploadFixture());
    view->failLookup = "the ERP is down";
    EXPECT_FALSE(actions->update_from_odoo());
    // One RPC error and one message in all: the failed lookup is shown through that single path
    // and not repeated by the Update itself.
    EXPECT_EQ(prompts->rpcErrors, 1);
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(view->openResets, 0);
    EXPECT_EQ(view->events.back(), "hide");
    // The open nodes opened again once the tree is back: a failed lookup does not close the tree.
    EXPECT_EQ(std::count(view->events.begin(), view->events.end(), "restore"), 1);

    // The Upload stops there with no second message, having written nothing.
    prompts->shown.clear();
    // The answer is true even though the lookup failed and nothing was written, whereas
    // update_from_odoo answers false for the same failure. The return value alone therefore does
    // not tell whether anything reached the ERP.
    EXPECT_TRUE(actions->create_from_odoo());
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_TRUE(erp->log.empty());
}

// A failed Update or Update CAD is the user's message, once; the log gets no line of its own.
TEST_F(Events, AFailedUpdateOrUpdateCadIsShownAndNotLogged) {
    open(uploadFixture());
    struct BrokenHook : HookCustomer {
        Value callMember(const std::string& name, const std::vector<Value>& args, const Value& kwargs) override {
            // The call is recorded first and then fails, so the hook stands for one that was
            // reached and broke, not one that was missing.
            HookCustomer::callMember(name, args, kwargs);
            throw std::runtime_error("the hook broke");
        }
    };
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"update from the ERP",
         [&] {
             view->failLookup = "the ERP is down";
             EXPECT_FALSE(actions->update_from_odoo());
         }},
        {"update CAD's hook",
         [&] {
             cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<BrokenHook>(), "fakecadplm");
             actions->update_to_cad();
         }},
    };
    for (const auto& [what, run] : cases) {
        prompts->shown.clear();
        // Made anew for each case, so the lines checked are those of this run alone.
        kestro_plm_core::testing::LogCapture log;
        run();
        EXPECT_EQ(prompts->shown.size(), 1u) << what;
        EXPECT_TRUE(log.lines().empty()) << what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

TEST_F(Events, UpdateCadFollowsTheHookThenTheMapping) {
    open(uploadFixture());
    // Neither: only the message.
    actions->update_to_cad();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message,
              "Function not implemented customize it by adding the update_to_cad to your configuration");
    // Beside the words of the function, what Update CAD needs in the user's.
    EXPECT_EQ(prompts->shown[0].header,
              "Update CAD is not set up: an administrator links this CAD's properties to Odoo's fields in the Mapping "
              "(\"Options\" in your CAD, then \"Mapping...\"), then Update CAD writes Odoo's values into the files.");
    // With neither a hook nor links, updateCadWrites answers false, and no lookup was made on the
    // way to the message.
    EXPECT_FALSE(actions->updateCadWrites());
    EXPECT_EQ(view->lookups, 0);

    // A hook and a mapping: only the hook.
    auto hook = std::make_shared<HookCustomer>();
    cad::GLOBAL_CONFIGURATION().setCustom(hook, "fakecadplm");
    setMapping(Value{{"version", 1}, {"mapping", {{"fakecadplm", fakecadLinks()}}}});
    EXPECT_TRUE(actions->updateCadWrites());
    actions->update_to_cad();
    // The comparison covers the whole list: the hook ran once, with one argument, recorded here as
    // the text LarkspanSaveDialog.
    EXPECT_EQ(hook->calls, (std::vector<std::string>{"update_to_cad [\"LarkspanSaveDialog\"]"}));
    // The mapping's way would begin with a lookup in the ERP, so a count of 0 shows that the hook
    // replaced it and did not run before it.
    EXPECT_EQ(view->lookups, 0);
}

TEST_F(Events, UpdateCadWritesTheErpValuesIntoTheFiles) {
    open(uploadFixture());
    setMapping(Value{{"version", 1}, {"mapping", {{"fakecadplm", fakecadLinks()}}}});
    cad::GLOBAL_CONFIGURATION().activeCadName = "fakecadplm";
    cad::GLOBAL_CONFIGURATION().update_all_settings();
    // Of the fixture's parts, these two alone are put in the ERP. The nut can be written; the M8
    // configuration belongs to the bolt's file, which is made read-only next.
    erp->add_product("P-NUT", 0, "Nut from the ERP");
    erp->add_product("P-BOLT-M8", 0, "Bolt M8 from the ERP");
    kestrova::filesystem::paths::setWritable(path("bolt.fprt"), false);
    actions->update_to_cad();
    kestrova::filesystem::paths::setWritable(path("bolt.fprt"), true);
    // One lookup serves all the parts, rather than one for each file or configuration.
    EXPECT_EQ(view->lookups, 1);
    EXPECT_NE(fileText(path("nut.fprt")).find("Nut from the ERP"), std::string::npos);
    EXPECT_EQ(fileText(path("plate.fprt")).find("from the ERP"), std::string::npos) << "not in the ERP: left alone";
    // The read-only bolt is listed as not written, with its configuration.
    ASSERT_EQ(prompts->shown.size(), 1u) << prompts->shown[0].message;
    EXPECT_EQ(prompts->shown[0].header, "Not written into the CAD");
    EXPECT_NE(prompts->shown[0].message.find(", configuration M8"), std::string::npos) << prompts->shown[0].message;
    EXPECT_EQ(view->openResets, 0);
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
