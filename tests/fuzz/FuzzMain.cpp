// A driver for fuzz targets when libFuzzer is not used: runs every seed file,
// then a bounded count of mutated seeds drawn with a fixed seed, so that a run
// is the same on every machine.
//   quillmark_fuzz_<target> [--iterations N] [--seed S] <seed files or folders>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Bytes& data, std::mt19937_64& random)
{
    static const uint8_t kInteresting[] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0x20, 0x40};
    const auto below = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(random() % n); };
    const int steps = 1 + static_cast<int>(below(8));
    for (int s = 0; s < steps; ++s)
    {
        if (data.empty())
        {
            data.push_back(static_cast<uint8_t>(random()));
            continue;
        }
        // Most of a database's meaning sits in its first pages: aim there half the time.
        const size_t span = below(2) == 0 ? std::min<size_t>(data.size(), 4096) : data.size();
        const size_t at = below(span);
        switch (below(7))
        {
        case 0:
            data[at] ^= static_cast<uint8_t>(1u << below(8));
            break;
        case 1:
            data[at] = static_cast<uint8_t>(random());
            break;
        case 2:
            data[at] = kInteresting[below(sizeof kInteresting)];
            break;
        case 3: // a big-endian 16- or 32-bit field set to an extreme
            for (size_t k = 0, n = below(2) ? 2 : 4; k < n && at + k < data.size(); ++k)
                data[at + k] = below(2) ? 0xff : 0x00;
            break;
        case 4: // a block copied over another place
        {
            const size_t length = 1 + below(std::min<size_t>(64, data.size()));
            const size_t from = below(data.size() - std::min(length, data.size()) + 1);
            for (size_t k = 0; k < length && at + k < data.size() && from + k < data.size(); ++k)
                data[at + k] = data[from + k];
            break;
        }
        case 5: // cut
            data.resize(at + 1);
            break;
        default: // grow by a repeated tail
            data.insert(data.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
            break;
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    uint64_t iterations = 1000;
    uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc)
            iterations = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::filesystem::is_directory(arg))
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                seeds.push_back(ReadFile(file));
        }
        else
            seeds.push_back(ReadFile(arg));
    }
    if (seeds.empty())
    {
        std::fprintf(stderr, "no seed files\n");
        return 2;
    }
    for (const Bytes& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937_64 random(seed);
    for (uint64_t n = 0; n < iterations; ++n)
    {
        Bytes data = seeds[random() % seeds.size()];
        Mutate(data, random);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("%zu seeds, %llu mutated inputs\n", seeds.size(),
                static_cast<unsigned long long>(iterations));
    return 0;
}
