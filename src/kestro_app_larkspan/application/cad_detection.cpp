/*
 * Both checks resolve the ProgID through the COM runtime and turn a ComError into an answer
 * instead of passing it on.
 */
#include "kestro_app_larkspan/application/cad_detection.h"

#include "tessarix/com/errors.h"
#include "tessarix/com/runtime.h"

namespace kestro_app_larkspan {

bool is_registered(const std::string& progid) {
    try {
        return tessarix::com::runtime().classIdOf(progid).has_value();
    } catch (const tessarix::com::ComError&) {
        return false;
    }
}

bool isCadReachable(const std::string& progid) {
    std::optional<tessarix::com::Guid> clsid;
    try {
        clsid = tessarix::com::runtime().classIdOf(progid);
    } catch (const tessarix::com::ComError&) {
        // The same failed lookup makes is_registered answer false; here false needs a resolved
        // class whose active object cannot be fetched.
        return true;
    }
    if (!clsid) return true;
    try {
        tessarix::com::runtime().activeObject(*clsid);  // released at once
    } catch (const tessarix::com::ComError&) {
        return false;
    }
    return true;
}

}  // namespace kestro_app_larkspan
