// The window-free part of bringing a 1 MB note's spelling marks up to date
// in the note pane: turning the check's byte ranges into UTF-16 ranges (a
// misspelling every few words), against a bare loop that only counts the
// UTF-16 units of the whole text.
#include "spelling/SpellingMarks.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
struct Note
{
    std::string text;
    std::vector<MarkdownSpelling::Range> ranges;
};

const Note& OneMegabyteNote()
{
    static const Note note = []
    {
        const char* pieces[] = {
            "plain ", "words ", "\xE4\xB8\xAD\xE6\x96\x87 ", "\xF0\x9F\x98\x80 ", "caf\xC3\xA9 ",
            "tpyo ",  "\n"};
        Note n;
        std::mt19937 random(5);
        while (n.text.size() < (1u << 20))
        {
            const char* piece = pieces[random() % std::size(pieces)];
            if (piece[0] == 't')
                n.ranges.push_back({static_cast<int32_t>(n.text.size()), 4});
            n.text += piece;
        }
        return n;
    }();
    return note;
}

void BM_MarksToUtf16(benchmark::State& state)
{
    const Note& note = OneMegabyteNote();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownSpelling::ToUtf16Ranges(note.text, note.ranges));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * note.text.size()));
    state.counters["marks"] = static_cast<double>(note.ranges.size());
}
BENCHMARK(BM_MarksToUtf16)->Name("SpellingMarks1MB/ours")->Unit(benchmark::kMicrosecond);

void BM_CountUtf16Units(benchmark::State& state)
{
    const Note& note = OneMegabyteNote();
    for (auto _ : state)
    {
        int64_t units = 0;
        for (const char byte : note.text)
        {
            const auto c = static_cast<unsigned char>(byte);
            if ((c & 0xC0) != 0x80)
                units += c >= 0xF0 ? 2 : 1;
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * note.text.size()));
}
BENCHMARK(BM_CountUtf16Units)->Name("SpellingMarks1MB/baseline")->Unit(benchmark::kMicrosecond);
} // namespace
