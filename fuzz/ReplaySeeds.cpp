// Replays a fuzz target's seed corpus without libFuzzer: each file named on the command
// line, or found below a folder named there, is fed once to LLVMFuzzerTestOneInput. A crash,
// a sanitizer report or a hang fails the run; that is the whole test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool feed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no seeds given\n");
        return 1;
    }
    // A fixed order, so a failing seed is found again at the same place.
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const auto& file : files) {
        std::printf("seed %s\n", file.filename().c_str());
        std::fflush(stdout);
        if (!feed(file)) ++failed;
    }
    std::printf("%zu passed, %d failed\n", files.size() - static_cast<size_t>(failed), failed);
    return failed == 0 ? 0 : 1;
}
