// Spell-checking a 1 MB note against bare hunspell calls on the same words,
// and the spelling mask of a paragraph of 16,000 bare addresses against one
// of 8,000.
#include "markdown/MarkdownSpellMask.h"
#include "platform/HunspellDictionaries.h"
#include "spelling/MarkdownSpelling.h"

#include <benchmark/benchmark.h>
#include <hunspell/hunspell.hxx>
#include <sstream>

namespace
{
// Built on the first call and then shared, so the checker and bare hunspell work on the same text.
const std::string& OneMegabyteNote()
{
    static const std::string text = []
    {
        const char* words[] = {"the",  "quick", "brown", "fox",     "jumps", "over",   "lazy", "dog",
                               "note", "wrng",  "today", "meeting", "about", "budget", "teh",  "plan"};
        std::string t;
        size_t i = 0;
        // Stops at the first length of 1,048,576 bytes or more, so the text may run over by a few
        // characters.
        while (t.size() < (1u << 20))
        {
            t += words[i % 16];
            // i counts the words so far, and after each twelfth comes a full stop and a new line.
            // The list has 16 words, so the line ends move through it: they follow meeting, dog,
            // fox and plan, then meeting again.
            t += (++i % 12 == 0) ? ".\n" : " ";
        }
        return t;
    }();
    return text;
}

void BM_CheckNote(benchmark::State& state)
{
    const std::vector<std::wstring> tags = {L"en-US"};
    std::atomic<bool> cancel{false};
    // One check of a short text before the loop, so that the costs of a first call do not land in
    // the timed iterations.
    MarkdownSpelling::CheckPrepared("warm up", tags, cancel);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownSpelling::CheckPrepared(OneMegabyteNote(), tags, cancel));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OneMegabyteNote().size()));
}
BENCHMARK(BM_CheckNote)->Name("SpellCheck1MB/ours")->Unit(benchmark::kMillisecond);

void BM_BareHunspell(benchmark::State& state)
{
    auto dictionary = HunspellDictionaries::Get("en-US");
    if (!dictionary)
    {
        state.SkipWithError("no en-US dictionary");
        return;
    }
    for (auto _ : state)
    {
        std::istringstream in(OneMegabyteNote());
        std::string word;
        size_t wrong = 0;
        // Splits at white space alone, so the last word of a line goes to hunspell with its full
        // stop attached.
        while (in >> word)
            wrong += dictionary->engine->spell(word) ? 0 : 1;
        benchmark::DoNotOptimize(wrong);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OneMegabyteNote().size()));
}
BENCHMARK(BM_BareHunspell)->Name("SpellCheck1MB/baseline")->Unit(benchmark::kMillisecond);

// The text is built before the loop, so the timing covers the mask alone. Each turn adds one
// address with a scheme and one starting with www, and the number i makes every pair different.
void MaskBareAddresses(benchmark::State& state, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "see https://example.com/page/" + std::to_string(i) + " and www.example.org/" +
                std::to_string(i) + " ";
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownHtml::MakeSpellCheckMask(text));
}
void BM_MaskBareAddresses16000(benchmark::State& state)
{
    MaskBareAddresses(state, 16000);
}
void BM_MaskBareAddresses8000(benchmark::State& state)
{
    MaskBareAddresses(state, 8000);
}
// Linear work: twice the addresses take about twice as long.
BENCHMARK(BM_MaskBareAddresses16000)
    ->Name("SpellMaskAddresses16000vs8000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskBareAddresses8000)
    ->Name("SpellMaskAddresses16000vs8000/baseline")
    ->Unit(benchmark::kMillisecond);
} // namespace
