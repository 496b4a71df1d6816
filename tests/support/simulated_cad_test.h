#pragma once
// A simulated CAD for one test: a fresh folder of its own, the fixture loaded into it, the
// program installed as the running one in a simulated runtime of the test's own, and the folder
// removed after it (read-only files included).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "sim/cad/document.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tests/support/cad_test_support.h"

namespace cad_testing {

template <class Model>
class SimulatedCadTest : public ::testing::Test {
public:
    // The value of a named pair in a list of pairs; "<absent>" when missing.
    static Value pairValue(const Value& pairs, const std::string& name) { return cad_testing::pairValue(pairs, name); }

protected:
    // The CAD in a fresh folder "<folder>_<process>_<n>" under the temporary one, with the
    // fixture file loaded; not yet installed.
    void startCad(const std::string& folder, const std::string& fixtureFile) {
        namespace fs = std::filesystem;
        static int counter = 0;
        root_ = (fs::temp_directory_path() / (folder + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                    .generic_string();
        fs::remove_all(root_);
        fs::create_directories(root_);
        runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
        model_ = std::make_unique<Model>(root_);
        model_->loadFixtureFile(fixtureFile);
    }
    // The CAD registered and started as the running program.
    void installCad() { model_->install(runtime_, /*running=*/true); }
    // Ends the CAD, gives the runtime back and removes the folder.
    void stopCad() {
        namespace fs = std::filesystem;
        model_.reset();
        scoped_.reset();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Full path of a file below the folder.
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // Lets the loaded document `holder` place the file `placed` (both below the folder) as the
    // occurrence `name`, as if it had been saved so: a reference cycle when `placed` holds `holder`.
    void addOccurrence(const std::string& holder, const std::string& name, const std::string& placed) {
        const auto doc = model_->store().find(path(holder));
        if (!doc) {
            ADD_FAILURE() << holder << " is not loaded";
            return;
        }
        sim::cad::Occurrence occurrence;
        occurrence.name = name;
        occurrence.document = path(placed);
        doc->occurrences.push_back(std::move(occurrence));
    }
    // Full paths of the documents open in the CAD, in order.
    std::vector<std::string> openPaths() const {
        std::vector<std::string> out;
        for (const auto& d : model_->store().documents()) out.push_back(d->path);
        return out;
    }
    std::string activePath() const {
        const auto doc = model_->store().active();
        return doc ? doc->path : std::string();
    }
    // The saved JSON content of a file below the folder.
    Value saved(const std::string& relative) const { return readJsonFile(path(relative)); }
    // A value with the folder written as "<root>", for golden comparisons.
    Value normalized(const Value& value) const { return normalizedUnder(value, root_); }

    std::string root_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<Model> model_;
};

}  // namespace cad_testing
