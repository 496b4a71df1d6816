#pragma once
// The walk over an integration's class table: every member the table lists is called by name
// through the integration's dispatch, as the CAD layer's bridge calls it, with the arguments
// the test gives it. What comes back is said per member: an answer, or the text of the error
// it raised. A member the dispatch does not know, a property called as a routine (or the
// reverse), and an "has no attribute" error from inside a member are faults of the table.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/operation.h"
#include "tessarix/template_integration.h"

namespace cad_testing {

// One member of a class table as the walk calls it: its name, whether the table makes it a
// read-only property, the parameters the table lists (names, in order; a table that names
// the members alone lists none) and the arguments the walk gives it.
struct TableRow {
    std::string name;
    bool property = false;
    std::vector<std::string> params = {};
    std::vector<tessarix::Any> args = {};
    bool listsParams = true;
};

// What one member did: its answer, or the text of the error it raised.
struct RowOutcome {
    bool answered = false;
    tessarix::Any answer;
    std::string error;
};

class ClassTableWalk {
public:
    explicit ClassTableWalk(tessarix::TemplateIntegration& integration) : integration_(integration) {}

    // Calls the row; a fault of the table is recorded against it.
    const RowOutcome& call(const TableRow& row) {
        RowOutcome& outcome = outcomes_[row.name];
        const tessarix::Member* member = integration_.member(row.name);
        if (!member) {
            faults_.push_back(row.name + ": the dispatch has no member of that name");
            return outcome;
        }
        const bool isProperty = member->kind != tessarix::MemberKind::Routine;
        if (isProperty != row.property) {
            faults_.push_back(row.name + (row.property ? ": a routine where the table says property"
                                                       : ": a property where the table says routine"));
        }
        std::vector<std::string> params;
        for (const auto& param : member->params) params.push_back(param.name);
        if (!isProperty && row.listsParams && params != row.params) {
            std::string listed;
            for (const auto& name : params) listed += (listed.empty() ? "" : ", ") + name;
            faults_.push_back(row.name + ": takes (" + listed + "), not the parameters the table lists");
        }
        try {
            outcome.answer = integration_.call(row.name, row.args);
            outcome.answered = true;
        } catch (const tessarix::AttributeError& error) {
            outcome.error = error.what();
            faults_.push_back(row.name + ": " + outcome.error);
        } catch (const tessarix::TypeError& error) {
            // Arguments the member's parameters do not take are a fault of the table's row.
            outcome.error = error.what();
            faults_.push_back(row.name + ": " + outcome.error);
        } catch (const std::exception& error) {
            outcome.error = error.what();
            if (outcome.error.find("has no attribute") != std::string::npos) faults_.push_back(row.name + ": " + outcome.error);
        }
        return outcome;
    }

    void callAll(const std::vector<TableRow>& rows) {
        for (const auto& row : rows) call(row);
    }

    // The faults met so far, one line each.
    const std::vector<std::string>& faults() const { return faults_; }
    // The members that raised, with the text of their error.
    std::map<std::string, std::string> raised() const {
        std::map<std::string, std::string> out;
        for (const auto& [name, outcome] : outcomes_) {
            if (!outcome.answered) out[name] = outcome.error;
        }
        return out;
    }
    const RowOutcome& outcome(const std::string& name) const { return outcomes_.at(name); }

private:
    tessarix::TemplateIntegration& integration_;
    std::map<std::string, RowOutcome> outcomes_;
    std::vector<std::string> faults_;
};

// The time given a CAD to come up after a dispatch, set for the life of the object (a walk
// attaches to the CAD already running), then put back.
class ScopedDispatchWait {
public:
    explicit ScopedDispatchWait(std::chrono::milliseconds wait) : previous_(tessarix::utils::dispatchWait()) {
        tessarix::utils::setDispatchWait(wait);
    }
    ~ScopedDispatchWait() { tessarix::utils::setDispatchWait(previous_); }
    ScopedDispatchWait(const ScopedDispatchWait&) = delete;
    ScopedDispatchWait& operator=(const ScopedDispatchWait&) = delete;

private:
    std::chrono::milliseconds previous_;
};

// The names of a table's rows, in their order.
inline std::vector<std::string> rowNames(const std::vector<TableRow>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    return names;
}

}  // namespace cad_testing
