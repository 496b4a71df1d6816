// Host requirements and their merging.
#include <gtest/gtest.h>

#include "vuvidevur/core/requirements.h"

namespace core = vuvidevur::core;
using core::HostRequirements;

// The merged host is built from the two strings as they stand, so the order of the operands
// matters.
TEST(HostRequirements, HostsMergeOnce) {
    struct Case {
        const char* first;
        const char* second;
        const char* merged;
    };
    // The second host is looked for whole among the '+'-separated parts of the first and appended
    // when it is not there. "q" is a part of "p+q", so nothing is added, but "p+q" is no single
    // part of "p+q", so it is repeated. An empty host is appended too and leaves a bare '+'.
    const Case cases[] = {
        {"cad", "cad", "cad"}, {"p+q", "q", "p+q"},   {"p+q", "r", "p+q+r"}, {"p", "q+r", "p+q+r"},
        {"p+q", "p+q", "p+q+p+q"}, {"p", "", "p+"}, {"", "p", "+p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " with " + c.second);
        EXPECT_EQ(HostRequirements(c.first).merged(HostRequirements(c.second)).host(), c.merged);
    }
    EXPECT_EQ(core::NONE().merged(HostRequirements("p")).host(), "+p");
    EXPECT_EQ(core::NONE().host(), "");
}

TEST(HostRequirements, InterfacesAndFacetsMergeInOrder) {
    const HostRequirements a("a", {"s", "t"}, {{"client", {"x", "y"}}});
    const HostRequirements b("b", {"t", "u"}, {{"client", {"y", "z"}}, {"u", {"w"}}}, {{"ui", {"show"}}});
    const HostRequirements merged = a.merged(b);
    EXPECT_EQ(merged.facets(), (std::set<std::string>{"s", "t", "u"}));
    EXPECT_EQ(merged.interfaces(), (core::Interfaces{{"client", {"x", "y", "z"}}, {"u", {"w"}}}));
    EXPECT_EQ(merged.ui_interfaces(), (core::Interfaces{{"ui", {"show"}}}));
    EXPECT_EQ(a.interfaces(), (core::Interfaces{{"client", {"x", "y"}}}));
    // Values of the second list are checked against the first list only, so its own duplicate "y"
    // survives.
    EXPECT_EQ(core::_merge_interfaces({{"i", {"x"}}}, {{"i", {"y", "y"}}}), (core::Interfaces{{"i", {"x", "y", "y"}}}));
}
