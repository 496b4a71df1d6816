// Runs a fuzz target once over each input it is given, without libFuzzer: the files named, and
// the files of the folders named (in name order), after the target's own setting up when it has
// one (LLVMFuzzerInitialize). A target that finds a fault ends the process
// as it does under the fuzzer (a trap, an abort, an exception that escapes); otherwise the
// driver says how many inputs ran and exits 0. An input that cannot be read, or no input at
// all, is a failure: a seed folder that went missing is not a pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// A target that needs to set itself up first (an application object) defines it, as for the fuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

bool runOne(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of its own, exactly the input's size, as the fuzzer hands it.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named(argv[i]);
        std::error_code ec;
        if (fs::is_directory(named, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(named))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(named);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs to run\n", argc > 0 ? argv[0] : "fuzz target");
        return 1;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for (const auto& input : inputs)
        if (!runOne(input)) return 1;
    std::printf("%s: %zu inputs ran\n", fs::path(argc > 0 ? argv[0] : "").filename().string().c_str(), inputs.size());
    return 0;
}
