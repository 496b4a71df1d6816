// The bridge's file update run: saves documents under new paths (or renames them), points
// the references between them at the new paths, writes their properties and saves them.
#include "common/logging.h"
#include "common/pycompat.h"
#include "tessarix/bridge/tessarix_com.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace tessarix::bridge {

namespace pyc = common::pycompat;
using common::Value;

namespace {

Any text(const std::string& s) { return Any(Value(s)); }

}  // namespace

std::string TessarixCom::checkWriteFileProperties(const std::string& params) {
    return logEval([&] {
        if (!_integrationObject) throw CadError("No integration is attached to the bridge: setEditor comes first");
        const Value decoded = utils::tessarix_jload(params);
        if (!decoded.is_array() || decoded.size() < 2)
            throw ValueError("the file update needs the file lists and the CAD property names");
        const Value& lists = decoded[0];
        if (!lists.is_array() || lists.size() != 2)
            throw ValueError("the file update needs exactly two lists: the models and the drawings");
        Value toUpdate3D = lists[0];
        const Value toUpdate2D = lists[1];
        if (!toUpdate3D.is_array() || !toUpdate2D.is_array())
            throw ValueError("the file update needs exactly two lists: the models and the drawings");
        std::reverse(toUpdate3D.begin(), toUpdate3D.end());
        auto run = [&](const Value& maps) {
            for (const auto& map : maps) {
                for (auto it = map.begin(); it != map.end(); ++it) {
                    auto [newPath, props] = commonUpdate(it.value(), it.key());
                    fixActiveCompReferences(toUpdate3D, newPath, it.key());
                    _integrationObject->call("SetPropertyValues", {Any(props)});
                    printFileUpdate(newPath, props);
                    _integrationObject->call("Save");
                }
            }
        };
        run(toUpdate3D);
        run(toUpdate2D);
        return "true";
    });
}

std::pair<std::string, Value> TessarixCom::commonUpdate(const Value& fileDict, const std::string& oldFilePath) {
    const std::string newPath = fileDict.at("new_file_path").get<std::string>();
    LK_DEBUG("Working on file " + pyc::repr(oldFilePath) + " and new path " + pyc::repr(newPath));
    const Value props = fileDict.contains("file_props") ? fileDict["file_props"] : Value();
    const Value operation = fileDict.contains("file_operation") ? fileDict["file_operation"] : Value();
    auto& integration = *_integrationObject;
    if (operation == "rename_and_update") {
        integration.call("renameActiveFile", {text(newPath)});
    } else {
        const Any document = integration.call("GetOpenedFile", {text(oldFilePath)});
        if (document.truthy()) {
            integration.call("ActivateDocument", {document});
        } else {
            integration.call("Open", {text(oldFilePath)});
        }
        _checkSetStatus(newPath, true);
        Value named = Value::object();
        named["saveAsCopy"] = true;
        integration.call("SaveAS", {text(newPath)}, named);
        integration.call("openActivateComponentFromFile", {text(newPath)});
    }
    return {newPath, props};
}

void TessarixCom::fixActiveCompReferences(const Value& toUpdate3D, const std::string& /*new_file_path*/,
                                          const std::string& oldFilePath) {
    auto& integration = *_integrationObject;
    const Any previous = integration.call("GetCurrentFileName");
    integration.call("openActivateComponentFromFile", {text(oldFilePath)});
    const Value referenced = integration.call("GetAllReferenced").value();
    const Value own = integration.call("GetCurrentFileName").value();
    if (referenced.is_array()) {
        for (const auto& ref : referenced) {
            if (ref == own) continue;
            const std::string path = ref.is_string() ? ref.get<std::string>() : pyc::str(ref);
            bool found = false;
            for (const auto& map : toUpdate3D) {
                auto entry = map.find(path);
                if (entry == map.end()) continue;
                found = true;
                const Value newPath = (*entry)["new_file_path"];
                if (newPath == Value(path)) {
                    LK_DEBUG("Reference not changed for path " + pyc::repr(path) + " because was the same target.");
                } else {
                    Value named = Value::object();
                    named["oldModelPath"] = path;
                    named["newModelPath"] = newPath;
                    named["activeDocPath"] = Value();
                    integration.call("replaceReferenceModel", {}, named);
                    LK_DEBUG("Fixed reference of " + pyc::repr(path) + " to new_file_path " + pyc::repr(newPath));
                }
            }
            if (!found) LK_WARNING("Unable to fix reference for file " + pyc::repr(path));
        }
    }
    integration.call("openActivateComponentFromFile", {previous});
}

void TessarixCom::printFileUpdate(const std::string& fPath, const Value& props) {
    std::string msg = "File " + pyc::repr(fPath) + " update with:\n";
    if (props.is_object()) {
        for (auto it = props.begin(); it != props.end(); ++it)
            msg += pyc::repr(Value(it.key())) + " : " + pyc::repr(it.value()) + "\n";
    }
    utils::printAndLog(msg);
}

}  // namespace tessarix::bridge
