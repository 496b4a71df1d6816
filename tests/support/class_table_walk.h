#pragma once
// Calls every operation of an integration's class table by name, as the CAD layer's bridge
// does, and tells which did not answer: a name the integration does not know ("has no
// attribute"), arguments its row does not take, or any other error of a call that should
// answer. A row the CAD refuses by design is listed with the error it must raise. The walk of
// ClassTableWalk also checks each member against the kind (property or routine) and the
// parameters its table gives it, and keeps every answer for the test to look at.
#include <QColor>
#include <QImage>
#include <QString>
#include <chrono>
#include <exception>
#include <filesystem>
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

// The settings object's fields as the record a caller by name hands to setSettings.
inline common::Value settingsRecord(const tessarix::TemplateIntegrationSetting& setting) {
    common::Value record = common::Value::object();
    for (const auto& [name, value] : setting.publicFields()) record[name] = value;
    return record;
}

// Gives the integration's class an operation "writeWalkImage" (base path, width, height) that
// writes a plain picture at the base path and answers its path, as a CAD's image writer does:
// what the preview writer is handed by name.
inline void addWalkImageWriter(tessarix::IntegrationClass& cls) {
    tessarix::Member writer;
    writer.name = "writeWalkImage";
    writer.params = {"basePath", "width", "height"};
    writer.routine = [](tessarix::TemplateIntegration&, const tessarix::CallArgs& a) {
        QImage image(a.v(1).get<int>(), a.v(2).get<int>(), QImage::Format_RGB32);
        image.fill(QColor(0x7c, 0x7b, 0xad));
        const std::string path = a.v(0).get<std::string>() + ".png";
        image.save(QString::fromStdString(path), "PNG");
        return tessarix::Any(common::Value(path));
    };
    cls.setMember(std::move(writer));
}

// The rows of the base class's table every integration inherits that take a settings object
// or an image writer: the integration's own settings handed back as a record, and a preview of
// `documentPath` written through "writeWalkImage" (see addWalkImageWriter).
inline std::vector<TableRow> settingsAndPreviewRows(const tessarix::TemplateIntegration& integration,
                                                    const std::string& documentPath) {
    return {
        {"setSettings", false, {"setting"}, {tessarix::Any(settingsRecord(*integration._setting))}},
        {"_writePreview", false, {"writeCadImage", "filePath"},
         {tessarix::Any(common::Value("writeWalkImage")), tessarix::Any(common::Value(documentPath))}},
    };
}

// Walks those two rows on `integration` (its class given "writeWalkImage" first): the faults
// of the walk, and one more when the preview answered is no file.
inline std::vector<std::string> walkSettingsAndPreview(tessarix::TemplateIntegration& integration,
                                                       const std::string& documentPath) {
    addWalkImageWriter(integration.cls());
    ClassTableWalk walk(integration);
    walk.callAll(settingsAndPreviewRows(integration, documentPath));
    std::vector<std::string> faults = walk.faults();
    const RowOutcome& preview = walk.outcome("_writePreview");
    if (!preview.answered) {
        faults.push_back("_writePreview: " + preview.error);
    } else if (!preview.answer.value().is_string() || !std::filesystem::is_regular_file(preview.answer.value().get<std::string>())) {
        faults.push_back("_writePreview: answered no preview file but " + preview.answer.value().dump());
    }
    if (!walk.outcome("setSettings").answered) faults.push_back("setSettings: " + walk.outcome("setSettings").error);
    return faults;
}

// The names of a table's rows, in their order.
inline std::vector<std::string> rowNames(const std::vector<TableRow>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    return names;
}

}  // namespace cad_testing
