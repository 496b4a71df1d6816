#pragma once
// What the simulated CADs' tests share: a capture of the log, the value of a named pair, a
// record's warnings, the placements of a 3D assembly, values with their test folder written as
// "<root>", JSON files read back, golden files, and the rule that printouts stay in the private
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/logging.h"
#include "common/value.h"

namespace cad_testing {

using common::Value;

// Records of the root logger at DEBUG and above while the object lives ("LEVEL|message").
class LogLines {
public:
    LogLines() : handler_(std::make_shared<common::logging::MemoryHandler>()) {
        handler_->setFormatter(common::logging::Formatter("%(levelname)s|%(message)s"));
        previousLevel_ = common::logging::root().level();
        common::logging::root().setLevel(common::logging::DEBUG);
        common::logging::root().addHandler(handler_);
    }
    ~LogLines() {
        common::logging::root().removeHandler(handler_);
        common::logging::root().setLevel(previousLevel_);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : handler_->lines()) n += line.find(text) != std::string::npos;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // The records so far, in their order.
    std::vector<std::string> lines() const { return handler_->lines(); }

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
    int previousLevel_;
};

// The value of a named pair in a list of pairs; "<absent>" when missing.
inline Value pairValue(const Value& pairs, const std::string& name) {
    for (const auto& p : pairs) {
        if (p[0] == name) return p[1];
    }
    return "<absent>";
}

// Whether one of a record's warnings begins with `prefix`.
inline bool warned(const Value& record, const std::string& prefix) {
    const Value& warnings = record["warnings"];
    return std::any_of(warnings.begin(), warnings.end(), [&](const Value& w) { return w.get<std::string>().rfind(prefix, 0) == 0; });
}

// That an assembly record left out the leaf at `leftOut` and places every other leaf by
// finite numbers (a NaN or an infinity would stand as null).
inline void expectLeftOutAndFinite(const Value& assembly, const Value& leftOut) {
    for (const auto& leaf : assembly["leaves"]) {
        EXPECT_NE(leaf["path"], leftOut);
        for (const auto& cell : leaf["matrix"]) EXPECT_TRUE(cell.is_number() && std::isfinite(cell.get<double>())) << leaf.dump();
    }
}

// The value with every occurrence of `root` in its texts and keys written as "<root>".
inline Value normalizedUnder(const Value& value, const std::string& root) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (auto pos = text.find(root); pos != std::string::npos; pos = text.find(root)) text.replace(pos, root.size(), "<root>");
        return text;
    }
    if (value.is_array()) {
        Value out = Value::array();
        for (const auto& v : value) out.push_back(normalizedUnder(v, root));
        return out;
    }
    if (value.is_object()) {
        Value out = Value::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[normalizedUnder(Value(it.key()), root).get<std::string>()] = normalizedUnder(it.value(), root);
        return out;
    }
    return value;
}

// A JSON file read back whole.
inline Value readJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Value::parse(buffer.str());
}

// Compares `actual` with the golden file of that name in `folder`; LARKSPAN_UPDATE_GOLDEN=1
// writes it instead.
inline void expectGoldenIn(const std::string& folder, const std::string& name, const Value& actual) {
    namespace fs = std::filesystem;
    const std::string file = folder + "/" + name + ".json";
    const char* update = std::getenv("LARKSPAN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << actual.dump(1) << "\n";
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << file << " (LARKSPAN_UPDATE_GOLDEN=1 writes it)";
    std::stringstream buffer;
    buffer << in.rdbuf();
    EXPECT_EQ(Value::parse(buffer.str()), actual) << "golden " << name << " differs";
}

// An environment variable set for the life of the object, then put back as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Printouts go into a folder of the document's own inside the user's private temporary
// folder, and a folder found at that name that is not the user's own and closed to others is
// never used. `print` prints one document and answers the printout's path (throwing, or
// answering an empty path, when it makes none); `temporary` is a fresh folder that stands for
// the system's temporary folder.
inline void expectPrintoutsOnlyInThePrivateFolder(const std::string& temporary, const std::function<std::string()>& print) {
    namespace fs = std::filesystem;
    fs::create_directories(temporary);
    const ScopedVariable tmpdir("TMPDIR", temporary), temp("TEMP", temporary), tmp("TMP", temporary);
    const fs::path privateFolder = fs::path(temporary) / ("larkspan-" + std::to_string(::geteuid()));
    const fs::path first = print();
    ASSERT_EQ(first.parent_path().parent_path(), privateFolder) << first;
    ASSERT_TRUE(fs::is_regular_file(first));
    const fs::path folder = first.parent_path();
    const fs::path elsewhere = fs::path(temporary) / "elsewhere";
    fs::create_directories(elsewhere);

    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Case> cases = {
        {"a link to another folder", [&] { fs::create_directory_symlink(elsewhere, folder); }},
        {"a folder open to everyone", [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
         }},
        {"a file", [&] { std::ofstream(folder) << "x"; }},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's folder", [&] {
                             fs::create_directory(folder, privateFolder);
                             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
                         }});
    }
    for (const auto& c : cases) {
        fs::remove_all(folder);
        c.plant();
        std::string answer;
        try {
            answer = print();
        } catch (const std::exception&) {
        }
        EXPECT_TRUE(answer.empty()) << c.what << ": " << answer;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        if (fs::is_directory(fs::symlink_status(folder))) {
            EXPECT_TRUE(fs::is_empty(folder)) << c.what;
        }
    }
    fs::remove_all(folder);

    // The private folder itself made first by another user: not used either.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(privateFolder.c_str(), 65534, 65534), 0);
        std::string answer;
        try {
            answer = print();
        } catch (const std::exception&) {
        }
        EXPECT_TRUE(answer.empty()) << "another user's private folder: " << answer;
        EXPECT_FALSE(fs::exists(folder));
        ASSERT_EQ(::chown(privateFolder.c_str(), 0, 0), 0);
    }
}

}  // namespace cad_testing
