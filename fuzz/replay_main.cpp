// Runs files through a fuzz harness without libFuzzer: each argument is a file, or a folder
// whose files are run in name order. Used by CTest in the ordinary build to replay the seed
// corpora and the inputs kept under fuzz/regressions/.
//
//     fuzz_<name> [--reach] FILE|DIR...
//
// With --reach the run also fails unless at least one input reached the reader the harness
// names with fuzz::Reached (fuzz/fuzz.h); each input that did is listed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"

// An allocation larger than this is a finding, as libFuzzer's -malloc_limit_mb makes it; the
// environment's ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=512:allocator_may_return_null=0";
}

static bool Replay(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A block of exactly the input's size, so that a read past its end is seen.
    std::vector<uint8_t> input(bytes.size());
    std::copy(bytes.begin(), bytes.end(), input.begin());
    static uint8_t empty;
    LLVMFuzzerTestOneInput(input.empty() ? &empty : input.data(), input.size());
    return true;
}

int main(int argc, char** argv)
{
    bool reach = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--reach")) {
            reach = true;
            continue;
        }
        std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(path);
        }
    }

    int count = 0, reached = 0;
    for (const auto& file : files) {
        const long before = fuzz::ReachedCount();
        if (!Replay(file))
            return 1;
        count++;
        if (fuzz::ReachedCount() > before) {
            reached++;
            if (reach)
                fprintf(stderr, "reach: %s reaches %s\n", file.filename().c_str(), fuzz::ReachedReader());
        }
    }
    // Standard output may belong to the engine's console: the counts go to the error stream.
    fprintf(stderr, "replayed %d inputs\n", count);
    if (count == 0)
        return 1;
    if (reach) {
        if (reached == 0) {
            fprintf(stderr, "reach: none of the %d inputs reaches the reader: the harness calls fuzz::Reached(\"<reader>\") "
                            "where an input has got there (fuzz/fuzz.h)\n", count);
            return 1;
        }
        fprintf(stderr, "reach: %d of %d inputs reach %s\n", reached, count, fuzz::ReachedReader());
    }
    return 0;
}
