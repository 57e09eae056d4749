// Mapping editor positions between UTF-8 bytes and UTF-16 units in a 1 MB
// note with CJK text and emoji: the note pane's cached map against a bare
// scan from the nearest of marks noted every kilobyte in one pass.
#include "text/EditorPositions.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace
{
// Built once from a fixed seed, so both benchmarks map the same text. The pieces mix characters of
// one, two, three and four bytes, and whole pieces are added until the text reaches 1 MiB, so it
// never ends inside a character.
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

// Ten thousand offsets of each kind, from 0 up to and including the end of the text. They are not
// aligned to characters: a byte offset may fall inside a sequence and a unit offset between the
// two halves of a surrogate pair.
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

// The bare floor: one pass over the text that notes the UTF-16 count at a
// character boundary every kStep bytes, then each position scans from the
// nearest such mark before it.
class MarkedScan
{
public:
    static constexpr size_t kStep = 1024;

    explicit MarkedScan(const std::string& text) : m_text(text)
    {
        int64_t units = 0;
        size_t next = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto c = static_cast<unsigned char>(text[i]);
            const bool lead = (c & 0xC0) != 0x80;
            // A mark is set at a lead byte and before that character is counted, so `units` is
            // exactly the number of units in front of it. If 1024 bytes on is a continuation byte,
            // the mark waits for the next lead byte.
            if (lead && i >= next)
            {
                m_bytes.push_back(i);
                m_units.push_back(units);
                next = i + kStep;
            }
            // One unit per character, and one more for a four-byte one, which needs a surrogate
            // pair: C3 A9 adds 1, F0 9F 98 80 adds 2. Continuation bytes add nothing.
            units += lead + (c >= 0xF0);
        }
        // Both lookups step back one from upper_bound, so there has to be at least one mark even
        // for an empty text.
        if (m_bytes.empty())
        {
            m_bytes.push_back(0);
            m_units.push_back(0);
        }
    }

    // Binary search finds the last mark at or before the byte, and the scan counts on from there.
    // An offset inside a character counts that character in full: byte 1 of an emoji at the start
    // gives 2. An offset past the end gives the total.
    int64_t ToUtf16(int64_t byte) const
    {
        const size_t mark =
            static_cast<size_t>(std::upper_bound(m_bytes.begin(), m_bytes.end(), static_cast<size_t>(byte)) -
                                m_bytes.begin() - 1);
        int64_t units = m_units[mark];
        for (size_t i = m_bytes[mark]; i < static_cast<size_t>(byte) && i < m_text.size(); ++i)
        {
            const auto c = static_cast<unsigned char>(m_text[i]);
            units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
        }
        return units;
    }

    // The reverse search, over the unit counts. A target between the halves of a surrogate pair
    // ends up behind the whole character: for an emoji at the start, unit 1 gives byte 4.
    int64_t ToBytes(int64_t utf16) const
    {
        const size_t mark = static_cast<size_t>(std::upper_bound(m_units.begin(), m_units.end(), utf16) -
                                                m_units.begin() - 1);
        int64_t units = m_units[mark];
        size_t i = m_bytes[mark];
        while (i < m_text.size() && units < utf16)
        {
            const auto c = static_cast<unsigned char>(m_text[i]);
            units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
            ++i;
        }
        // The loop above stops just after the lead byte that reached the target, so the rest of
        // that character is stepped over: for C3 A9 and unit 1, from byte 1 to byte 2.
        while (i < m_text.size() && (static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80)
            ++i;
        return static_cast<int64_t>(i);
    }

private:
    // Held by reference, so the text must outlive the scan.
    const std::string& m_text;
    // Parallel and ascending: m_units[k] is the number of UTF-16 units before byte m_bytes[k].
    std::vector<size_t> m_bytes;
    std::vector<int64_t> m_units;
};

void MapTenThousandPositions(benchmark::State& state)
{
    EditorPositions::StringSource source(OneMegabyteNote());
    const Queries& queries = RandomQueries();
    for (auto _ : state)
    {
        // A fresh map each time: the first query counts every line once.
        EditorPositions::EditorPositionMap map(source);
        map.Reset();
        // The results are summed and handed to DoNotOptimize, so the compiler cannot drop the
        // lookups.
        int64_t sum = 0;
        for (size_t i = 0; i < queries.bytes.size(); ++i)
            sum += map.ToUtf16(queries.bytes[i]) + map.ToBytes(queries.units[i]);
        benchmark::DoNotOptimize(sum);
    }
    // Each query index asks for one mapping in each direction, hence 20,000 positions per
    // iteration.
    state.counters["positions"] = static_cast<double>(2 * queries.bytes.size());
}
BENCHMARK(MapTenThousandPositions)->Name("EditorPositions1MB/ours")->Unit(benchmark::kMillisecond);

void ScanTenThousandPositions(benchmark::State& state)
{
    const std::string& text = OneMegabyteNote();
    const Queries& queries = RandomQueries();
    for (auto _ : state)
    {
        // Marked afresh each time, as the map counts afresh.
        const MarkedScan scan(text);
        int64_t sum = 0;
        for (size_t i = 0; i < queries.bytes.size(); ++i)
            sum += scan.ToUtf16(queries.bytes[i]) + scan.ToBytes(queries.units[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["positions"] = static_cast<double>(2 * queries.bytes.size());
}
BENCHMARK(ScanTenThousandPositions)->Name("EditorPositions1MB/baseline")->Unit(benchmark::kMillisecond);
} // namespace
