#include "tabulo/utils_odoo_conn/constants.h"

#include <utility>

#include "tabulo/theme/theme.h"

namespace tabulo::utils_odoo_conn::constants {

namespace {

const std::vector<std::pair<std::string, std::string>>& table() {
#define TABULO_THEMED_ENTRY(name, tmpl) {#name, tmpl},
    static const std::vector<std::pair<std::string, std::string>> t = {
        TABULO_THEMED_CONSTANTS(TABULO_THEMED_ENTRY)};
#undef TABULO_THEMED_ENTRY
    return t;
}

}  // namespace

std::string themed(std::string_view name) {
    for (const auto& [k, tmpl] : table())
        if (k == name) return theme::style(tmpl);
    throw AttributeError("module 'Tabulo.utils_odoo_conn.constants' has no attribute '" +
                         std::string(name) + "'");
}

const std::vector<std::string>& themedNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [k, _] : table()) n.push_back(k);
        return n;
    }();
    return names;
}

#define TABULO_DEFINE_THEMED(name, tmpl) \
    std::string name() { return theme::style(tmpl); }
TABULO_THEMED_CONSTANTS(TABULO_DEFINE_THEMED)
#undef TABULO_DEFINE_THEMED

}  // namespace tabulo::utils_odoo_conn::constants
