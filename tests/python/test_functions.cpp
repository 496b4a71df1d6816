// Code compiled from text: calls, extra globals, and exceptions brought to C++ with their
// traceback.
#include <gtest/gtest.h>

#include "error_of.h"
#include "python/pybind.h"

#include <pybind11/eval.h>

using common::Value;
namespace py = pybind11;

namespace {

constexpr const char* kNested =
    "def inner(x):\n"
    "    return x / 0\n"
    "\n"
    "def middle(x):\n"
    "    return inner(x) + 1\n"
    "\n"
    "def compute(x):\n"
    "    return middle(x)\n";

}  // namespace

TEST(Functions, CompiledFunctionTakesAndReturnsValues) {
    // The third argument is the file name that tracebacks show, and the keys of the fourth become
    // globals of the compiled text. That is how factor resolves to 2 without being a parameter,
    // and 1.25 * 2 gives the 2.5 expected below.
    const python::Function f = python::compileFunction(
        "def to_erp(value, props):\n"
        "    return {'code': value.upper(), 'weight': props['w'] * factor, 'none': None}\n",
        "to_erp", "<to_erp:Code>", Value::parse(R"({"factor": 2})"));
    EXPECT_EQ(f.name(), "to_erp");
    // Arguments are positional, in the order of the def. The returned dict comes back as a Value,
    // with Python's None as JSON null.
    EXPECT_EQ(f({"ab-1", Value::parse(R"({"w": 1.25})")}), Value::parse(R"({"code": "AB-1", "weight": 2.5, "none": null})"));
    // Python looks a global up at each call, so the new factor applies without compiling again: 1
    // * 4 = 4.
    f.setGlobal("factor", 4);
    EXPECT_EQ(f({"x", Value::parse(R"({"w": 1})")})["weight"], 4);
    // Each compiled function has its own namespace.
    const python::Function g = python::compileFunction("def g():\n    return 'factor' in globals()\n", "g");
    EXPECT_EQ(g(), false);
}

TEST(Functions, ExceptionInANestedCallReachesCxxWithItsFrames) {
    const python::Function compute = python::compileFunction(kNested, "compute", "<mapping:Weight>");
    // The argument does not matter to the failure: x / 0 raises for 7 as for any other int.
    const auto e = errorOf([&] { compute({7}); });
    EXPECT_EQ(e.type(), "ZeroDivisionError");
    EXPECT_EQ(e.message(), "division by zero");
    EXPECT_STREQ(e.what(), "ZeroDivisionError: division by zero");
    // An assertion that ends the test, because the loop and frames()[2] below index the vector and
    // would read past its end if a frame were missing.
    ASSERT_EQ(e.frames().size(), 3u);
    // Frames run from the outermost call to the one that raised, the order in which Python prints
    // a traceback.
    const std::vector<std::pair<std::string, int>> expected = {{"compute", 8}, {"middle", 5}, {"inner", 2}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e.frames()[i].filename, "<mapping:Weight>");
        EXPECT_EQ(e.frames()[i].name, expected[i].first);
        EXPECT_EQ(e.frames()[i].lineno, expected[i].second);
    }
    // A frame's line comes without its indentation, although the source has four spaces before the
    // return.
    EXPECT_EQ(e.frames()[2].line, "return x / 0");
    // No file named <mapping:Weight> exists to read from, so the quoted source lines must come
    // from the text given to compileFunction. The markers under each line are those of Python
    // 3.11: carets under the call in progress, and ~~^~~ under a division with the caret at its
    // operator.
    EXPECT_EQ(e.traceback(),
              "Traceback (most recent call last):\n"
              "  File \"<mapping:Weight>\", line 8, in compute\n"
              "    return middle(x)\n"
              "           ^^^^^^^^^\n"
              "  File \"<mapping:Weight>\", line 5, in middle\n"
              "    return inner(x) + 1\n"
              "           ^^^^^^^^\n"
              "  File \"<mapping:Weight>\", line 2, in inner\n"
              "    return x / 0\n"
              "           ~~^~~\n"
              "ZeroDivisionError: division by zero\n");
}

TEST(Functions, FailuresWhileCompilingNameTheirKindAndPlace) {
    struct Case {
        std::string source;
        std::string type;
        int lastLine;  // line of the last frame; 0: no frame
    };
    // Every case asks for a function named f. The first two fail while the text is parsed, the
    // third while its top-level statements run, and the others need no faulty line at all. The NUL
    // is appended to a std::string because inside the literal it would end the conversion from
    // const char* early.
    const std::vector<Case> cases = {
        {"def f(x):\n    return x +\n", "SyntaxError", 2},
        {"def f(x):\nreturn x\n", "IndentationError", 2},
        {"limit = 1 / 0\ndef f():\n    pass\n", "ZeroDivisionError", 1},
        {"def g():\n    pass\n", "NameError", 0},      // the function asked for is not there
        {"f = 3\n", "TypeError", 0},                   // it is there but cannot be called
        {std::string("def f():\n    pass\n") + '\0', "ValueError", 0},  // a NUL byte in the text
    };
    for (const auto& c : cases) {
        const auto e = errorOf([&] { python::compileFunction(c.source, "f", "<event:before_save>"); });
        EXPECT_EQ(e.type(), c.type) << c.source;
        // Holds for the cases without frames too: there is text to show even when no line can be
        // named.
        EXPECT_FALSE(e.traceback().empty()) << c.source;
        // For the cases with a place, the frames must not be empty before back() is called on
        // them. For the two parse errors the last frame is the faulty place in the text, since no
        // code had run yet.
        if (c.lastLine) {
            ASSERT_FALSE(e.frames().empty()) << c.source;
            EXPECT_EQ(e.frames().back().filename, "<event:before_save>") << c.source;
            EXPECT_EQ(e.frames().back().lineno, c.lastLine) << c.source;
        }
    }
    // The place is told in two ways. str() of a SyntaxError appends the file and line to the
    // message, while a traceback gives them in a File line of their own and ends with the bare
    // message.
    const auto syntax = errorOf([] { python::compileFunction("def f(x):\n    return x +\n", "f", "<l>"); });
    EXPECT_EQ(syntax.message(), "invalid syntax (<l>, line 2)");
    EXPECT_EQ(syntax.frames().back().line, "return x +");
    EXPECT_NE(syntax.traceback().find("SyntaxError: invalid syntax"), std::string::npos);
}

TEST(Functions, SystemExitInUserCodeDoesNotEndTheProcess) {
    // sys.exit raises SystemExit, which derives from BaseException and not from Exception, so user
    // code with an except Exception lets it through. Python's own error printing would end the
    // process on it; here it has to arrive as an ordinary C++ exception, its message being the
    // exit code as text.
    const python::Function f = python::compileFunction("import sys\ndef f():\n    sys.exit(3)\n", "f");
    const auto e = errorOf([&] { f(); });
    EXPECT_EQ(e.type(), "SystemExit");
    EXPECT_EQ(e.message(), "3");
    EXPECT_EQ(f.name(), "f");  // still here
}

TEST(Functions, ExecAndEvaluateShareANamespace) {
    python::Namespace ns;
    ns.set("items", Value::parse("[3, 1, 2]"));
    // The namespace is passed by pointer, and the names assigned by the text stay in it for the
    // calls below: ordered becomes [1, 2, 3] and label "1, 2, 3".
    python::exec("ordered = sorted(items)\nlabel = ', '.join(map(str, ordered))", &ns);
    EXPECT_EQ(ns.get("ordered"), Value::parse("[1, 2, 3]"));
    EXPECT_EQ(python::evaluate("label + '!'", &ns), "1, 2, 3!");
    EXPECT_TRUE(ns.contains("label"));
    ns.remove("label");
    EXPECT_FALSE(ns.contains("label"));
    // Reading a name that is not there throws, as Python does for an unknown variable, instead of
    // giving a null value.
    EXPECT_EQ(errorOf([&] { ns.get("label"); }).type(), "NameError");
    // The quotes belong to the message: str() of a KeyError is the repr of its key.
    EXPECT_EQ(errorOf([&] { python::evaluate("{}['missing']", &ns); }).message(), "'missing'");
    // Without a namespace: the __main__ module's.
    python::exec("shared_value = 41");
    // Both calls meet in __main__, which lives as long as the interpreter, so shared_value also
    // stays visible to whatever runs there later in the same process.
    EXPECT_EQ(python::evaluate("shared_value + 1"), 42);
}

TEST(Functions, BoundCxxCodeIsReachableAsAModuleAndItsErrorsKeepTheirType) {
    // pybind11 objects are created, copied and dropped directly in this test, which needs the GIL
    // throughout. Declared first, the guard is destroyed last, after erp, extra and result have
    // released their references.
    python::GilGuard gil;
    py::module_ erp = python::defineModule("larkspan_test_erp", [](py::module_& m) {
        m.def("lookup", [](const std::string& code) -> std::string {
            if (code.empty()) {
                // Has to reach Python as a real KeyError, or the except clause in the text below
                // would not catch it. str(e) then gives the message in quotes, hence "missing 'no
                // code'".
                throw python::PythonError("KeyError", "no code", "", {});
            }
            return code + "-1";
        });
        // Calls Python back from C++ (the GIL is taken again further down the stack).
        m.def("twice", [](const py::function& fn, int x) {
            // Compiles and calls Python while already inside a call from Python, so the stack goes
            // Python, C++, Python. For the lambda v + 1 and x = 2 the sum is 3 + 20 = 23.
            const python::Function again = python::compileFunction("def k(v):\n    return v * 10\n", "k");
            return fn(x).cast<int>() + again({x}).get<int>();
        });
    });
    py::dict extra;
    // Passed as an extra global, the module is usable as erp without an import. The text imports
    // it by its registered name as well, and the last item of its result checks that both are the
    // same object.
    extra["erp"] = erp;
    const python::Function f = python::compileFunction(
        "import larkspan_test_erp\n"
        "def f(code):\n"
        "    try:\n"
        "        found = erp.lookup(code)\n"
        "    except KeyError as e:\n"
        "        found = 'missing ' + str(e)\n"
        "    return [found, erp.twice(lambda v: v + 1, 2), larkspan_test_erp is erp]\n",
        "f", "<f>", extra);
    EXPECT_EQ(f({"A"}), Value::parse(R"(["A-1", 23, true])"));
    EXPECT_EQ(f({""})[0], "missing 'no code'");

    // With erp set to None, the lookup raises AttributeError. The text catches KeyError only, so
    // the error leaves f and reaches C++.
    python::setGlobal(f, "erp", py::none());
    EXPECT_EQ(errorOf([&] { f({"A"}); }).type(), "AttributeError");
    // callObjects takes and returns Python objects without a detour through Value. The tuple in
    // the repr shows it: a JSON array has no tuple type and would come back as a list.
    const py::object result = python::callObjects(
        python::compileFunction("def h(a, b):\n    return (b, a)\n", "h"), py::make_tuple(1, py::str("x")));
    EXPECT_EQ(py::repr(result).cast<std::string>(), "('x', 1)");
}

TEST(Functions, AnErrorRaisedOutsidePythonCodeReadsAsTracebackWritesIt) {
    // Errors that went through no Python code (raised from C++, as a failed import is) are
    // described without the traceback module; each must read as traceback writes it, the
    // chained, annotated and syntax errors included.
    python::Namespace ns;
    // The helpers build exceptions and return them without raising. The cause and context are
    // therefore set by hand: a raise statement would fill them in but also record Python frames,
    // and this test is about errors that have none.
    python::exec("class Unprintable(Exception):\n"
                 "    def __str__(self):\n"
                 "        raise ValueError('no text')\n"
                 "class Local(Exception):\n"
                 "    pass\n"
                 "Local.__module__ = 'larkspan.custom'\n"
                 "class Nameless(Exception):\n"
                 "    pass\n"
                 "Nameless.__module__ = None\n"
                 "def caused():\n"
                 "    e = RuntimeError('outer')\n"
                 "    e.__cause__ = KeyError('inner')\n"
                 "    return e\n"
                 "def hidden_context():\n"
                 "    e = RuntimeError('outer')\n"
                 "    e.__context__ = KeyError('inner')\n"
                 "    e.__suppress_context__ = True\n"
                 "    return e\n"
                 "def shown_context():\n"
                 "    e = RuntimeError('outer')\n"
                 "    e.__context__ = KeyError('inner')\n"
                 "    return e\n"
                 "def noted():\n"
                 "    e = ValueError('bad')\n"
                 "    e.add_note('first note')\n"
                 "    e.add_note('second\\nnote')\n"
                 "    return e\n",
                 &ns);
    // Each entry is a Python expression that yields an exception object. ValueError('') and
    // ValueError() both have an empty text, for which traceback writes the type without a colon.
    // add_note and ExceptionGroup need Python 3.11.
    const char* cases[] = {
        "ModuleNotFoundError(\"No module named 'fennix_custom_settings'\")",
        "ValueError('')",
        "ValueError()",
        "KeyError('code')",
        "OSError(2, 'No such file or directory', 'a.txt')",
        "Unprintable('x')",
        "Local('in a module of its own')",
        "Nameless('no module name')",
        "caused()",
        "hidden_context()",
        "shown_context()",
        "noted()",
        "SyntaxError('invalid syntax', ('a.py', 3, 5, 'x = = 1\\n'))",
        "ExceptionGroup('two', [ValueError('a'), KeyError('b')])",
    };
    for (const char* expression : cases) {
        python::GilGuard gil;
        // Evaluated in a dict made from ns, so the classes and functions defined above can be
        // found by name.
        const py::object error = py::eval(expression, python::dict(ns));
        // Python's own traceback module supplies the expected text, so nothing here has to be
        // updated when its wording changes between versions. format_exception returns a list of
        // strings, joined into one.
        const std::string expected =
            py::str("").attr("join")(py::module_::import("traceback").attr("format_exception")(error)).cast<std::string>();
        // Sets the error indicator straight from C++, so no Python frame is involved. It must be
        // set before error_already_set is constructed, which takes the pending error over.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        py::error_already_set raised;
        const python::PythonError described = python::toPythonError(raised);
        EXPECT_EQ(described.traceback(), expected) << expression;
        // The type is the bare class name. For Local the traceback has larkspan.custom.Local, but
        // type() is just Local.
        EXPECT_EQ(described.type(), py::type::handle_of(error).attr("__name__").cast<std::string>()) << expression;
        // Only a syntax error names a place: the one its text was read from.
        EXPECT_EQ(described.frames().empty(), std::string_view(expression).rfind("SyntaxError", 0) != 0) << expression;
    }
}
