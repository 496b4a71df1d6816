#pragma once
// Calls every operation of an integration's class table by name, as the CAD layer's bridge
// does, and tells which did not answer: a name the integration does not know ("has no
// attribute"), arguments its row does not take, or any other error of a call that should
// answer. A row the CAD refuses by design is listed with the error it must raise.
#include <exception>
#include <string>
#include <vector>

#include "common/value.h"
#include "tessarix/template_integration.h"

namespace cad_testing {

// One call of the walk: the row's name, the arguments it is given and, for a row that must
// fail, a part of the error's text.
struct RowCall {
    std::string name;
    std::vector<tessarix::Any> positional = {};
    common::Value named = common::Value::object();
    std::string raises = {};
};

// "name: what went wrong" for every row of `table` that did not answer as it should; the rows
// are called in the table's order, with the arguments `calls` gives for them, else with none.
inline std::vector<std::string> unansweredRows(tessarix::TemplateIntegration& integration,
                                               const std::vector<std::string>& table,
                                               const std::vector<RowCall>& calls) {
    std::vector<std::string> failures;
    for (const std::string& name : table) {
        RowCall call{name};
        for (const RowCall& c : calls) {
            if (c.name == name) call = c;
        }
        if (!integration.member(name)) {
            failures.push_back(name + ": no row of that name");
            continue;
        }
        try {
            integration.call(name, call.positional, call.named);
            if (!call.raises.empty()) failures.push_back(name + ": answered, where it must raise '" + call.raises + "'");
        } catch (const std::exception& e) {
            const std::string what = e.what();
            if (call.raises.empty() || what.find(call.raises) == std::string::npos) failures.push_back(name + ": " + what);
        }
    }
    return failures;
}

}  // namespace cad_testing
