// The code editor's colouring of a generated function of 1,000 and 10,000 lines, beside
// pygments alone lexing the same text (line by line, as the editor does, and whole) in the
// same process: what the editor adds to the lexer, and whether ten times the lines cost ten
// times the time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

#include "kestro_app_larkspan/mapping_dialog/python_highlighter.h"
#include "python/host.h"

namespace {

QString highlightBenchSource(int lines) {
    static const char* body[] = {
        "    # convert the CAD's text to the ERP's number",
        "    text = str(orig_cad_value or '').strip()",
        "    if not text and value is None:",
        "        return {'weight': 1.5, \"unit\": 'kg', 'count': 15}",
        "    number, _, unit = text.partition(' ')",
        "    factor = {'g': 0.001, 'kg': 1}.get(unit, 1)",
        "    result = float(number.replace(',', '.')) * factor",
        "    print(\"%s -> %s\" % (text, result), f\"{unit}\")",
    };
    QString out = QStringLiteral("def weight(orig_cad_value, value=None):\n");
    for (int i = 1; i < lines; ++i) out += QString::fromLatin1(body[i % 8]) + QLatin1Char('\n');
    return out;
}

QApplication& highlightBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_app_larkspan_highlight_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A namespace holding `source` (the generated function) and whatever `code` defines: its `run`.
python::Namespace pygmentsBenchNamespace(int lines, const char* code) {
    python::start();
    python::Namespace ns;
    ns.set("source", highlightBenchSource(lines).toStdString());
    python::exec(code, &ns);
    return ns;
}

// Ours: the editor's document coloured from scratch by the highlighter.
void BM_EditorColouring(benchmark::State& state) {
    highlightBenchApp();
    const QString source = highlightBenchSource(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        document.setPlainText(source);
        kestro_app_larkspan::PythonHighlighter highlighter(&document);
        highlighter.rehighlight();  // every line coloured now, not at the next turn of the event loop
        benchmark::DoNotOptimize(document.blockCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// pygments alone, line by line through highlight() with a formatter that keeps nothing.
void BM_PygmentsPerLine(benchmark::State& state) {
    python::Namespace ns = pygmentsBenchNamespace(
        static_cast<int>(state.range(0)),
        "from pygments import highlight\n"
        "from pygments.formatter import Formatter\n"
        "from pygments.lexers import PythonLexer\n"
        "class Null(Formatter):\n"
        "    def format(self, tokensource, outfile):\n"
        "        for _ in tokensource:\n"
        "            pass\n"
        "lexer, null, lines = PythonLexer(), Null(), source.split('\\n')[:-1]\n"
        "def run():\n"
        "    for line in lines:\n"
        "        highlight(line, lexer, null)\n");
    for (auto _ : state) python::exec("run()", &ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// pygments alone over the whole text at once.
void BM_PygmentsWhole(benchmark::State& state) {
    python::Namespace ns = pygmentsBenchNamespace(
        static_cast<int>(state.range(0)),
        "from pygments.lexers import PythonLexer\n"
        "lexer = PythonLexer()\n"
        "def run():\n"
        "    for _ in lexer.get_tokens(source):\n"
        "        pass\n");
    for (auto _ : state) python::exec("run()", &ns);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_EditorColouring)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PygmentsPerLine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PygmentsWhole)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
