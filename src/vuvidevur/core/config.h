#pragma once
// ErpConfig: the ERP configuration of one client (which ERP, how to log in, backend options).
#include <string>

#include "common/value.h"
#include "vuvidevur/core/options.h"
#include "vuvidevur/core/types.h"

namespace vuvidevur::core {

struct ErpConfig {
    std::string erp;
    Credentials credentials;
    BackendOptions options;

    // From {"erp": ..., "credentials": {...}, "options": {...}}. ValueError "The ERP
    // configuration names no 'erp'" without a usable "erp"; TypeError for credentials that are
    // no mapping or name no field of Credentials, or options that are no mapping. The options
    // are copied; other entries are ignored.
    static ErpConfig from_dict(const common::Value& data);

    std::string repr() const;
    friend bool operator==(const ErpConfig&, const ErpConfig&) = default;
};

}  // namespace vuvidevur::core
