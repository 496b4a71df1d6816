#pragma once
// Internal to the document model: runs a CAD operation that acts on the CAD's active document
// with the node's own file active, so that it never lands on another document. A file the
// operation had to open is closed again and the document active before is activated again.
// The active document is whatever the user last clicked: another file's values must never land on it.
#include <string>

#include "common/value.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object::own_document {

template <class F>
decltype(auto) withOwnDocumentActive(cad::CadAdapter& adapter, const std::string& fileName, F&& fn) {
    const common::Value activeValue = adapter.activeFileName();
    const std::string active = activeValue.is_string() ? activeValue.get<std::string>() : std::string();
    if (fileName.empty() || kestrova::filesystem::paths::samePath(active, fileName)) return fn();
    const bool wasOpen = adapter.isOpened(fileName);
    if (!wasOpen) adapter.open(fileName);
    auto restore = [&] {
        try {
            if (!wasOpen) adapter.close(fileName);
            if (!active.empty()) adapter.setActiveDocument(active);
        } catch (const std::exception&) {
            // The operation's own answer or failure matters more than the restore.
        }
    };
    try {
        adapter.setActiveDocument(fileName);
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            restore();
        } else {
            auto result = fn();
            restore();
            return result;
        }
    } catch (...) {
        restore();
        throw;
    }
}

}  // namespace kestro_plm_core::model_object::own_document
