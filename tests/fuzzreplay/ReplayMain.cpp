// Feeds files to a fuzz target's entry function once each, the way libFuzzer's
// "-runs=0 FOLDER" does, without libFuzzer: every file of every folder named on the
// command line (a missing folder is skipped), in name order. A finding aborts, naming
// the input; the run fails when no input was found at all.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    // Made absolute before the target may change the current folder.
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path place = fs::absolute(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(place, error)) {
            inputs.push_back(place);
        } else if (fs::is_directory(place, error)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(place))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        }
    }

    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "replaying %s\n", input.string().c_str());
        std::ifstream in(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        // A copy of exactly the input's size, so reads past its end are caught; like
        // libFuzzer, never a null pointer, not even for an empty input.
        static uint8_t none = 0;
        LLVMFuzzerTestOneInput(data.empty() ? &none : data.data(), data.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
