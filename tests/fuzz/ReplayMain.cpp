// Replays a harness's kept corpus without libFuzzer, so an ordinary build
// (any compiler) runs every kept input as a test: each argument is a file
// or a folder of files; "--optional FOLDER" may be missing. Fails when a
// required folder is missing or holds nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& place)
{
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(place)) {
        inputs.push_back(place);
    } else if (std::filesystem::is_directory(place)) {
        for (const auto& entry : std::filesystem::directory_iterator(place))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

void RunOne(const std::filesystem::path& input)
{
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of the exact size, so a read past the input is a read past the buffer.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    std::uint8_t* data = exact.empty() ? nullptr : exact.data();
    std::fprintf(stderr, "replay %s (%zu bytes)\n", input.c_str(), exact.size());
    LLVMFuzzerTestOneInput(data, exact.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Absolute before the harness may change the working directory.
    std::vector<std::pair<std::filesystem::path, bool>> places;
    for (int i = 1; i < argc; ++i) {
        const bool optional = std::string(argv[i]) == "--optional" && i + 1 < argc;
        if (optional)
            ++i;
        places.emplace_back(std::filesystem::absolute(argv[i]), optional);
    }
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    std::size_t count = 0;
    for (const auto& [place, optional] : places) {
        const auto inputs = InputsOf(place);
        if (inputs.empty() && !optional) {
            std::fprintf(stderr, "no inputs in %s\n", place.c_str());
            return 1;
        }
        for (const auto& input : inputs)
            RunOne(input);
        count += inputs.size();
    }
    std::printf("%zu inputs replayed\n", count);
    return 0;
}
