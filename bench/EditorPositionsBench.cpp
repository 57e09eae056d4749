// Mapping editor positions between UTF-8 bytes and UTF-16 units in a 1 MB
// note with CJK text and emoji: the note pane's cached map against a bare
// scan from the start of the text for every position.
#include "text/EditorPositions.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
const std::string& OneMegabyteNote()
{
    static const std::string text = []
    {
        const char* pieces[] = {"plain words ",
                                "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC ",
                                "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ",
                                "caf\xC3\xA9 ",
                                "- item\n",
                                "\n"};
        std::string t;
        std::mt19937 random(3);
        while (t.size() < (1u << 20))
            t += pieces[random() % std::size(pieces)];
        return t;
    }();
    return text;
}

struct Queries
{
    std::vector<int64_t> bytes;
    std::vector<int64_t> units;
};

const Queries& RandomQueries()
{
    static const Queries queries = []
    {
        const std::string& text = OneMegabyteNote();
        const int64_t units = EditorPositions::CountUtf16(text.data(), text.size());
        std::mt19937 random(11);
        Queries q;
        for (int i = 0; i < 10000; ++i)
        {
            q.bytes.push_back(static_cast<int64_t>(random() % (text.size() + 1)));
            q.units.push_back(static_cast<int64_t>(random() % (units + 1)));
        }
        return q;
    }();
    return queries;
}

int64_t ScanToBytes(const std::string& text, int64_t utf16)
{
    int64_t units = 0;
    size_t i = 0;
    while (i < text.size() && units < utf16)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
        ++i;
    }
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return static_cast<int64_t>(i);
}

void MapTenThousandPositions(benchmark::State& state)
{
    EditorPositions::StringSource source(OneMegabyteNote());
    const Queries& queries = RandomQueries();
    for (auto _ : state)
    {
        // A fresh map each time: the first query counts every line once.
        EditorPositions::EditorPositionMap map(source);
        map.Reset();
        int64_t sum = 0;
        for (size_t i = 0; i < queries.bytes.size(); ++i)
            sum += map.ToUtf16(queries.bytes[i]) + map.ToBytes(queries.units[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["positions"] = static_cast<double>(2 * queries.bytes.size());
}
BENCHMARK(MapTenThousandPositions)->Name("EditorPositions1MB/ours")->Unit(benchmark::kMillisecond);

void ScanTenThousandPositions(benchmark::State& state)
{
    const std::string& text = OneMegabyteNote();
    const Queries& queries = RandomQueries();
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t i = 0; i < queries.bytes.size(); ++i)
            sum += EditorPositions::CountUtf16(text.data(), static_cast<size_t>(queries.bytes[i])) +
                   ScanToBytes(text, queries.units[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["positions"] = static_cast<double>(2 * queries.bytes.size());
}
BENCHMARK(ScanTenThousandPositions)->Name("EditorPositions1MB/baseline")->Unit(benchmark::kMillisecond);
} // namespace
