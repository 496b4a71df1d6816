// The form view on a generated arch: N fields in groups of ten, each with three modifier
// expressions (3N in all), rendered, loaded with a record, changed one field at a time, and
// filled with defaults. Run side by side with N = 20 and N = 200 (ten times the work): render,
// load, a change and the defaults should grow ten times, not a hundred. The counters give the
// time per modifier evaluation and the expressions parsed during the timed loop (0: a change
// never parses again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "tabulo/objects/field_template.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/views/form_obj.h"

namespace {

QApplication& formBenchApp() {
    static int argc = 1;
    static char name[] = "tabulo_form_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A form arch of `n` fields (char and integer, alternating) with three expressions each.
std::shared_ptr<tabulo::views::ViewOdooObj> formBenchView(int n) {
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "bench.model";
    view->useHeader = false;
    std::string arch = "<form><sheet><field name=\"state\"/>";
    view->odooFieldsNameTypeRel["state"] = {{"type", "char"}, {"string", "State"}};
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0) arch += (i ? "</group>" : "") + std::string("<group string=\"Group ") + std::to_string(i / 10) + "\">";
        const std::string name = "f" + std::to_string(i);
        const std::string other = "f" + std::to_string((i + 1) % n);
        const bool isInt = i % 2 == 1;
        view->odooFieldsNameTypeRel[name] = {{"type", isInt ? "integer" : "char"}, {"string", "Field " + std::to_string(i)}};
        arch += "<field name=\"" + name + "\" invisible=\"state == 'hidden' and " + other + "\" readonly=\"state not in ('draft', 'open') or " +
                other + " == 'locked'\" required=\"state == 'open' and not " + name + "\"/>";
    }
    arch += "</group></sheet></form>";
    view->odooArch = arch;
    return view;
}

common::Value formBenchRecord(int n, const char* state) {
    common::Value record = {{"id", 1}, {"state", state}};
    for (int i = 0; i < n; ++i) {
        const std::string name = "f" + std::to_string(i);
        if (i % 2) record[name] = i;
        else record[name] = "value " + std::to_string(i);
    }
    return record;
}

// What a load does once the record is read: the values with the onchange held back, then one
// modifier pass.
void formBenchFill(tabulo::views::TemplateFormView& form, const common::Value& record) {
    form.skipOnChange = true;
    form.formVals = record;
    for (const auto& [name, value] : record.items())
        if (name != "id") form.setValueField(name, value);
    form.skipOnChange = false;
    form._setFieldModifiers();
}

void BM_FormRender(benchmark::State& state) {
    formBenchApp();
    const auto view = formBenchView(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<tabulo::views::TemplateFormView> form(tabulo::views::TemplateFormView::create(view));
        benchmark::DoNotOptimize(form.get());
    }
}

void BM_FormLoadRecord(benchmark::State& state) {
    formBenchApp();
    const int n = int(state.range(0));
    std::unique_ptr<tabulo::views::TemplateFormView> form(tabulo::views::TemplateFormView::create(formBenchView(n)));
    const common::Value records[] = {formBenchRecord(n, "draft"), formBenchRecord(n, "open")};
    int k = 0;
    for (auto _ : state) formBenchFill(*form, records[k++ % 2]);
}

void BM_FormFieldChange(benchmark::State& state) {
    formBenchApp();
    const int n = int(state.range(0));
    std::unique_ptr<tabulo::views::TemplateFormView> form(tabulo::views::TemplateFormView::create(formBenchView(n)));
    formBenchFill(*form, formBenchRecord(n, "draft"));
    const char* states[] = {"open", "draft", "hidden", "done"};
    int k = 0;
    const size_t parsedBefore = tabulo::utils_odoo_conn::restrictedEvalParseCount();
    for (auto _ : state) {
        // The change of one field and the modifier pass the change handler runs after it.
        form->skipOnChange = true;
        form->setValueField("state", states[k++ % 4]);
        form->skipOnChange = false;
        form->_setFieldModifiers();
    }
    const double evaluations = 3.0 * n;
    state.counters["expressions"] = evaluations;
    state.counters["per_evaluation"] =
        benchmark::Counter(double(state.iterations()) * evaluations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["parsed_during_changes"] = double(tabulo::utils_odoo_conn::restrictedEvalParseCount() - parsedBefore);
}

void BM_FormDefaults(benchmark::State& state) {
    formBenchApp();
    const int n = int(state.range(0));
    std::unique_ptr<tabulo::views::TemplateFormView> form(tabulo::views::TemplateFormView::create(formBenchView(n)));
    common::Value defaults = formBenchRecord(n, "draft");
    defaults.erase("id");
    for (auto _ : state) {
        // setDefaults after the server's answer: every value, the hook per field, one pass.
        form->skipOnChange = true;
        for (const auto& [name, value] : defaults.items()) form->setValueField(name, value);
        for (const auto& [name, value] : defaults.items()) form->_valueChangedExt(QString::fromStdString(name));
        form->_setFieldModifiers();
        form->skipOnChange = false;
    }
}

BENCHMARK(BM_FormRender)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormLoadRecord)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormFieldChange)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormDefaults)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
