// The objects a simulated program answers while they are held: the same object again under its
// key while it is held, a new one once it is not, whatever the making of an object holds, sweeps
// or forgets meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/cad/model.h"

namespace {

using sim::cad::Model;
using tessarix::com::SimObject;

class Probe : public Model {
public:
    explicit Probe(const std::filesystem::path& root) : Model(sim::cad::ProgramInfo{"Probe.Application", {}, "Probe"}, root, {}) {}
    using Model::forget;
    using Model::held;
    std::shared_ptr<SimObject> make() const { return newObject("Thing"); }

protected:
    std::shared_ptr<SimObject> makeApplication() override { return newObject("Application"); }
};

TEST(SimHeldObjects, AnObjectIsAnsweredAgainWhileHeldWhateverItsMakingHeldOrDropped) {
    const auto root = std::filesystem::temp_directory_path() / ("held_probe_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    Probe probe(root);
    const auto plain = [&] { return probe.make(); };

    const auto first = probe.held("doc:1/a", plain);
    EXPECT_EQ(probe.held("doc:1/a", plain), first);
    std::weak_ptr<SimObject> gone = probe.held("doc:1/b", plain);  // not held: made anew next time
    EXPECT_TRUE(gone.expired());

    // Made again where a dead one stood, while its making holds thousands of others and lets go
    // of most, so that the places of the dead are swept away meanwhile.
    std::vector<std::shared_ptr<SimObject>> kept;
    const auto again = probe.held("doc:1/b", [&] {
        for (int i = 0; i < 5000; ++i) {
            auto one = probe.held("doc:2/x" + std::to_string(i), plain);
            if (i % 10 == 0) kept.push_back(one);
        }
        return probe.make();
    });
    EXPECT_EQ(probe.held("doc:1/b", plain), again);
    EXPECT_EQ(probe.held("doc:1/a", plain), first);
    EXPECT_EQ(probe.held("doc:2/x4990", plain), kept.back());

    // Made anew while its making forgets the document it belongs under.
    const auto third = probe.held("doc:3/c", [&] {
        probe.forget("doc:1");
        return probe.make();
    });
    EXPECT_EQ(probe.held("doc:3/c", plain), third);
    EXPECT_NE(probe.held("doc:1/a", plain), first) << "forgotten: answered anew";
    const auto fresh = probe.held("doc:1/a", plain);
    EXPECT_EQ(probe.held("doc:1/a", plain), fresh);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace
