#pragma once
// The shots of the screenshot program: a name (the PNG file's) and a function that builds the
// widget to render. A shot answers its widget (the program owns and deletes it), or null to
// skip; it may throw to report that it could not be made.
//
//   LARK_SCREENSHOT("tabulo_char_field") { return new QLineEdit("text"); }
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace screenshots {

struct Shot {
    std::string name;
    std::function<QWidget*()> render;
};

inline std::vector<Shot>& registry() {
    static std::vector<Shot> shots;
    return shots;
}

struct Registrar {
    Registrar(std::string name, std::function<QWidget*()> render) {
        registry().push_back({std::move(name), std::move(render)});
    }
};

}  // namespace screenshots

#define LARK_SCREENSHOT_CONCAT2(a, b) a##b
#define LARK_SCREENSHOT_CONCAT(a, b) LARK_SCREENSHOT_CONCAT2(a, b)
// Each shot's names are numbered by __COUNTER__, unique in a unity batch of several shot files.
#define LARK_SCREENSHOT(name) LARK_SCREENSHOT_NUMBERED(name, __COUNTER__)
#define LARK_SCREENSHOT_NUMBERED(name, number)                                                         \
    static QWidget* LARK_SCREENSHOT_CONCAT(larkShot_, number)();                                        \
    static const ::screenshots::Registrar LARK_SCREENSHOT_CONCAT(larkShotRegistrar_, number)(            \
        name, &LARK_SCREENSHOT_CONCAT(larkShot_, number));                                              \
    static QWidget* LARK_SCREENSHOT_CONCAT(larkShot_, number)()
