// The enumerations of a simulated program's type library file: handed over in the file's
// order, the walk ending at the first value no enumeration constant can hold, and files that
// are no library (or no file, or one without end) refused before anything is handed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "test_com_support.h"
#include "tessarix/com/typelib.h"

using namespace tessarix::com;
namespace fs = std::filesystem;

namespace {

using Members = std::vector<std::pair<std::string, std::int64_t>>;

// Members and failure are not alternatives: a walk that stops partway leaves the members handed
// over before the stop next to the error that ended it, and the cases check both.
struct Walked {
    Members members;
    std::optional<HResult> failure;
    std::string text;
};

// The callback appends to the result while the walk is still running, and the ComError is caught
// here instead of being passed on, so what was collected before the throw survives. An exception
// of another type is not caught and fails the test.
Walked walk(const std::string& file) {
    Walked out;
    try {
        walkTypeLibraryEnumerations(file, [&](const std::string& name, std::int64_t value) { out.members.emplace_back(name, value); });
    } catch (const ComError& e) {
        out.failure = e.hresult();
        out.text = e.what();
    }
    return out;
}

class TypeLibraryFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path so that tests of this fixture running at the same
        // time in separate processes do not delete each other's files.
        folder_ = fs::temp_directory_path() / ("typelib_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // The cases of one test reuse this path, so truncation has to drop the previous text. The
    // temporary stream is destroyed at the end of its statement, which flushes and closes the file
    // before the path is returned for reading.
    std::string write(const std::string& text) {
        const fs::path file = folder_ / "constant.tlb";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file.string();
    }
    fs::path folder_;
};

// The code for refusing a file as a whole, as opposed to the DISP_E codes that a single unusable
// value gives.
constexpr HResult CANT_LOAD = hresultFromBits(0x80029C4Au);

}  // namespace

TEST_F(TypeLibraryFile, MembersComeInTheFilesOrderUntilTheFirstThatNoConstantCanHold) {
    struct Case {
        const char* what;
        std::string text;
        Members members;
        std::optional<HResult> failure;
    };
    // Expected members are the prefix read before the failure; no failure means the walk reached
    // the end. In the first case B precedes A and igZ precedes igA, so sorted keys would be
    // noticed, and igZ appears in both enumerations and is handed over twice.
    const std::vector<Case> cases = {
        {"every enumeration in order, other descriptions passed over",
         R"({"coclasses": {"Application": {"members": [1, 2.5, null, "x"]}},
             "enumerations": {"B": {"igZ": 3, "igA": -2147483648}, "A": {"igQueryAll": 1, "igZ": 9223372036854775807}},
             "version": 1})",
         {{"igZ", 3}, {"igA", -2147483648LL}, {"igQueryAll", 1}, {"igZ", 9223372036854775807LL}},
         std::nullopt},
        {"no enumerations", R"({"coclasses": {}})", {}, std::nullopt},
        {"2^64 - 1 does not wrap to -1", R"({"enumerations": {"A": {"igOne": 1, "igAll": 18446744073709551615, "igTwo": 2}}})",
         {{"igOne", 1}}, DISP_E_OVERFLOW},
        {"2^63, one past the largest", R"({"enumerations": {"A": {"igBig": 9223372036854775808}}})", {}, DISP_E_OVERFLOW},
        {"2^64 and more", R"({"enumerations": {"A": {"igOne": 1, "igHuge": 18446744073709551616}}})", {{"igOne", 1}},
         DISP_E_TYPEMISMATCH},
        {"a fraction", R"({"enumerations": {"A": {"igOne": 1, "igHalf": 0.5}}})", {{"igOne", 1}}, DISP_E_TYPEMISMATCH},
        {"a text", R"({"enumerations": {"A": {"igOne": "1"}}})", {}, DISP_E_TYPEMISMATCH},
        {"an object", R"({"enumerations": {"A": {"igOne": 1, "igTwo": {"value": 2}, "igThree": 3}}})", {{"igOne", 1}},
         DISP_E_TYPEMISMATCH},
        {"an enumeration that is no object", R"({"enumerations": {"A": {"igOne": 1}, "B": [2], "C": {"igThree": 3}}})",
         {{"igOne", 1}}, TYPE_E_ELEMENTNOTFOUND},
        {"enumerations that are no object", R"({"enumerations": [{"A": {"igOne": 1}}]})", {}, CANT_LOAD},
        {"not an object", R"([{"enumerations": {}}])", {}, CANT_LOAD},
        {"cut short: nothing is handed over", R"({"enumerations": {"A": {"igOne": 1, "igTwo": 2)", {}, CANT_LOAD},
        {"empty", "", {}, CANT_LOAD},
    };
    for (const auto& c : cases) {
        const Walked w = walk(write(c.text));
        EXPECT_EQ(w.members, c.members) << c.what;
        EXPECT_EQ(w.failure, c.failure) << c.what << ": " << w.text;
    }
}

TEST_F(TypeLibraryFile, WhatIsNoLibraryFileIsRefusedWithoutReadingItWhole) {
    // A device that never ends, a folder, nothing at all, and a file past the size bound.
    const fs::path big = folder_ / "big.tlb";
    {
        // The inner scope closes the stream before the file is resized; text still in its buffer
        // might otherwise be written after the resize.
        std::ofstream out(big, std::ios::binary);
        out << R"({"enumerations": {"A": {"igOne": 1}}, "padding": ")";
    }
    // Growing the file fills it with zero bytes up to 16777217, one more than 16 MiB. The
    // enumeration at its start is complete, so a reader that handed over members as it went would
    // show igOne.
    fs::resize_file(big, (16u << 20) + 1);
    for (const std::string& file : {std::string("/dev/zero"), folder_.string(), (folder_ / "missing.tlb").string(), big.string()}) {
        const Walked w = walk(file);
        EXPECT_TRUE(w.members.empty()) << file;
        EXPECT_EQ(w.failure, CANT_LOAD) << file << ": " << w.text;
        EXPECT_NE(w.text.find(file), std::string::npos) << "the refusal names the file: " << w.text;
    }
    // The zero padding inside the unclosed text is no valid JSON either and could be refused with
    // the same code, so only the message tells that the size was the reason.
    EXPECT_NE(walk(big.string()).text.find("larger than 16 MiB"), std::string::npos);
}
