#include "vuvidevur/core/requirements.h"

#include <algorithm>

namespace vuvidevur::core {

HostRequirements::HostRequirements(std::string host, std::set<std::string> facets, Interfaces interfaces,
                                   Interfaces ui_interfaces)
    : host_(std::move(host)),
      facets_(std::move(facets)),
      interfaces_(std::move(interfaces)),
      ui_interfaces_(std::move(ui_interfaces)) {}

Interfaces _merge_interfaces(const Interfaces& first, const Interfaces& second) {
    Interfaces out = first;
    for (const auto& [name, operations] : second) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        if (it == out.end()) {
            out.emplace_back(name, std::vector<std::string>{});
            it = std::prev(out.end());
        }
        const std::vector<std::string> held = it->second;  // compare with what was held before
        for (const auto& op : operations)
            if (std::find(held.begin(), held.end(), op) == held.end()) it->second.push_back(op);
    }
    return out;
}

HostRequirements HostRequirements::merged(const HostRequirements& other) const {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = host_.find('+', start);
        parts.push_back(host_.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    const bool known = std::find(parts.begin(), parts.end(), other.host_) != parts.end();
    std::set<std::string> facets = facets_;
    facets.insert(other.facets_.begin(), other.facets_.end());
    return HostRequirements(known ? host_ : host_ + "+" + other.host_, std::move(facets),
                            _merge_interfaces(interfaces_, other.interfaces_),
                            _merge_interfaces(ui_interfaces_, other.ui_interfaces_));
}

const HostRequirements& NONE() {
    static const HostRequirements none{""};
    return none;
}

}  // namespace vuvidevur::core
