#pragma once
// Helpers shared by the ERP layer's tests.
#include <functional>
#include <string>

namespace vuvidevur_testing {

// The text of what the call raised, "(nothing raised)" when it returned.
inline std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing raised)";
}

}  // namespace vuvidevur_testing
