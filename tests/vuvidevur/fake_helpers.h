/*
 * Gives tests of the in-memory backend a scratch folder, whole-file reading, a short login and
 * access to integer keys. TempDir owns its folder for the length of its scope, so paths returned
 * by write are usable only while that object lives.
 */
#pragma once
// Helpers of the in-memory backend's tests.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "helpers.h"
#include "vuvidevur/backends/fake/backend.h"

namespace fake_testing {

namespace core = vuvidevur::core;
using vuvidevur::backends::fake::FakeBackend;
using common::Value;

// A folder of its own under the temporary folder, removed again at the end.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("vuvidevur-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    // Owner rights are added back first, since a folder without them could not be emptied. Both
    // calls report into an error code because an exception must not leave a destructor.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of this statement, so the content is written out
        // before the path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using vuvidevur_testing::error_of;

inline void login(FakeBackend& backend, const std::string& user = "anna") {
    backend.connect(core::Credentials{"", user});
}

inline std::int64_t key(const core::ErpRef& ref) { return ref.key().get<std::int64_t>(); }

}  // namespace fake_testing
