/*
 * Builds an ErpConfig from a parsed mapping and prints one as text. The ERP name is checked first,
 * then the credentials are filled entry by entry, then the options are taken over. The first wrong
 * entry throws, so no half-filled configuration reaches the caller. A credentials or options
 * section that is null counts as absent and leaves the defaults.
 */
#include "vuvidevur/core/config.h"

#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace r = repr_detail;

ErpConfig ErpConfig::from_dict(const common::Value& data) {
    // contains has to come before the indexing, because reading a missing key from a constant
    // value is not defined. Missing, null and "" end here; a value such as 5 goes on to the type
    // error below.
    if (!data.is_object() || !data.contains("erp") || data["erp"].is_null() ||
        (data["erp"].is_string() && data["erp"].get_ref<const std::string&>().empty()))
        throw ValueError("The ERP configuration names no 'erp'");
    if (!data["erp"].is_string()) throw TypeError("The ERP configuration's 'erp' is not a text");

    Credentials credentials;
    if (data.contains("credentials") && !data["credentials"].is_null()) {
        const common::Value& given = data["credentials"];
        if (!given.is_object()) throw TypeError("The ERP credentials are not a mapping");
        for (const auto& [key, value] : given.items()) {
            // Run only by the branches that want a text. Called up front, it would refuse the
            // "options" mapping and would report an unknown key with a number in it as a wrong
            // type instead of as unknown.
            auto text = [&]() -> std::string {
                if (!value.is_string()) throw TypeError("The credential " + r::text(key) + " is not a text");
                return value.get<std::string>();
            };
            if (key == "host")
                credentials.host = text();
            else if (key == "user")
                credentials.user = text();
            else if (key == "password")
                credentials.password = text();
            else if (key == "database")
                credentials.database = text();
            else if (key == "options") {
                if (!value.is_object()) throw TypeError("The credential 'options' is not a mapping");
                credentials.options = value;
            } else
                throw TypeError("Credentials has no field " + r::text(key));
        }
    }
    BackendOptions options;
    if (data.contains("options") && !data["options"].is_null()) options = BackendOptions(data["options"]);
    return ErpConfig{data["erp"].get<std::string>(), std::move(credentials), std::move(options)};
}

std::string ErpConfig::repr() const {
    return r::record("ErpConfig", {{"erp", r::text(erp)},
                                   {"credentials", credentials.repr()},
                                   {"options", r::value(options.values())}});
}

}  // namespace vuvidevur::core
