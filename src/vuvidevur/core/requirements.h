#pragma once
// What an application (the host) asks of every ERP backend beyond the contract: facets it
// cannot do without, and named interfaces (lists of operation names) of the backend class and
// of the backend's user-interface class. A backend lacking any of it fails validation.
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vuvidevur::core {

// Interface name -> operation names, both in the order given (duplicates kept).
using Interfaces = std::vector<std::pair<std::string, std::vector<std::string>>>;

class HostRequirements {
public:
    // The host must be named (it may be the empty text).
    explicit HostRequirements(std::string host, std::set<std::string> facets = {},
                              Interfaces interfaces = {}, Interfaces ui_interfaces = {});

    const std::string& host() const { return host_; }
    const std::set<std::string>& facets() const { return facets_; }
    const Interfaces& interfaces() const { return interfaces_; }
    const Interfaces& ui_interfaces() const { return ui_interfaces_; }

    // Both hosts' requirements in a new value; neither changes. Host "p+q" with "q" stays
    // "p+q", with "r" becomes "p+q+r".
    HostRequirements merged(const HostRequirements& other) const;

    friend bool operator==(const HostRequirements&, const HostRequirements&) = default;

private:
    std::string host_;
    std::set<std::string> facets_;
    Interfaces interfaces_;
    Interfaces ui_interfaces_;
};

// Two interface maps joined: the first's interfaces in order, then each of the second's,
// whose names not already held are appended behind (compared with those held before).
Interfaces _merge_interfaces(const Interfaces& first, const Interfaces& second);

// Nothing asked: the validation's default and the registry's requirements until the first
// `require`.
const HostRequirements& NONE();

}  // namespace vuvidevur::core
