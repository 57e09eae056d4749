// Rendering a large note against md4c's own md_html on the same text, and
// hostile inputs at twice the size against once (one table of them): bare addresses, file-link
// candidates, pasted HTML with many "&" and "|", a replacement record of
// empty lines.
#include "BenchSupport.h"
#include "common/FileIdentity.h"
#include "markdown/HtmlToMarkdown.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownUtf8.h"
#include "store/DatabaseLeftovers.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <md4c-html.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/init.h>

namespace
{
void EnsureWx()
{
    static wxInitializer init;
}

std::string MakeNote(size_t bytes)
{
    static const char* const blocks[] = {
        "# Heading with *emphasis*\n\n",
        "A paragraph of ordinary words with **strong text**, `inline code`, a "
        "[link](https://example.org/a?b=1) "
        "and a bare https://example.com/path address, plus some more words to fill the line.\n"
        "It goes on over a second line with \\_escapes\\_ and &amp; entities.\n\n",
        "- first item\n- second item with *emphasis*\n  - nested item\n- third item\n\n",
        "1. one\n2. two\n3. three\n\n",
        "> A quoted paragraph that also has words in it.\n\n",
        "```cpp\nint main()\n{\n    return 0;\n}\n```\n\n",
        "| a | b | c |\n| --- | :---: | ---: |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n",
        "Mixed \xC3\xA9t\xC3\xA9 text \xF0\x9F\x98\x80 with C:\\path\\file.txt and qm://Some/Note links.\n\n",
    };
    std::string text;
    text.reserve(bytes + 512);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += blocks[i % (sizeof blocks / sizeof blocks[0])];
    return text;
}

void Collect(const MD_CHAR* text, MD_SIZE size, void* user)
{
    static_cast<std::string*>(user)->append(text, size);
}

void RenderAgainstMd4c(benchmark::State& state)
{
    EnsureWx();
    const std::string utf8 = MakeNote(static_cast<size_t>(state.range(0)) * 1024 * 1024);
    const wxString note = wxString::FromUTF8(utf8.data(), utf8.size());
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, wxColour(0x17, 0x48, 0x89),
                                            wxColour(0x80, 0, 0)};
    const MarkdownHtml::RenderOptions options;
    double ours = 0, baseline = 0, widened = 0;
    // The preview renders into the storage of the page before, as here.
    wxString html;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        MarkdownHtml::RenderPage(note, colours, html, nullptr, nullptr, &options);
        benchmark::DoNotOptimize(html);
        auto t1 = std::chrono::steady_clock::now();
        std::string out;
        out.reserve(utf8.size() * 2);
        md_html(utf8.data(), static_cast<MD_SIZE>(utf8.size()), Collect, &out, 0x164, 0);
        benchmark::DoNotOptimize(out);
        auto t2 = std::chrono::steady_clock::now();
        // The preview needs the page as a wxString: md_html's output widened.
        wxString wide;
        MarkdownUtf8::ToWx(out, wide);
        benchmark::DoNotOptimize(wide);
        auto t3 = std::chrono::steady_clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        ours += a;
        baseline += b;
        widened += std::chrono::duration<double>(t3 - t1).count();
        state.SetIterationTime(a);
    }
    state.counters["md_html_ms"] = benchmark::Counter(baseline * 1000 / state.iterations());
    state.counters["ratio_to_md_html"] = benchmark::Counter(baseline > 0 ? ours / baseline : 0);
    state.counters["ratio_to_md_html_as_wxString"] = benchmark::Counter(widened > 0 ? ours / widened : 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
// Several renderings of each size: the steady state of rendering again on
// every keystroke, not only the first run's fresh pages.
BENCHMARK(RenderAgainstMd4c)
    ->Name("MarkdownRenderPage_vs_md_html")
    ->Arg(1)
    ->Arg(10)
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PlainTextAgainstMd4c(benchmark::State& state)
{
    EnsureWx();
    const std::string utf8 = MakeNote(static_cast<size_t>(state.range(0)) * 1024 * 1024);
    const wxString note = wxString::FromUTF8(utf8.data(), utf8.size());
    double ours = 0, baseline = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MarkdownHtml::ToPlainText(note));
        auto t1 = std::chrono::steady_clock::now();
        std::string out;
        md_html(utf8.data(), static_cast<MD_SIZE>(utf8.size()), Collect, &out, 0x164, 0);
        benchmark::DoNotOptimize(out);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        baseline += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio_to_md_html"] = benchmark::Counter(baseline > 0 ? ours / baseline : 0);
}
BENCHMARK(PlainTextAgainstMd4c)
    ->Name("MarkdownToPlainText_vs_md_html")
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One paragraph of bare addresses, each followed by a word.
void RenderBareAddresses(benchmark::State& state, int64_t count)
{
    EnsureWx();
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += "https://example.com/page/" + std::to_string(i) + " and ";
    const wxString note = wxString::FromUTF8(text.data(), text.size());
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, wxColour(0x17, 0x48, 0x89),
                                            wxColour(0x80, 0, 0)};
    const MarkdownHtml::RenderOptions options;
    for (auto _ : state)
    {
        wxString html;
        if (!MarkdownHtml::RenderPage(note, colours, html, nullptr, nullptr, &options))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(html);
    }
}

// "(C:" repeated: every colon is a file-link candidate.
void RenderFileLinkCandidates(benchmark::State& state, int64_t count)
{
    EnsureWx();
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += "(C:\\";
    const wxString note = wxString::FromUTF8(text.data(), text.size());
    const MarkdownHtml::PageColours colours{*wxWHITE, *wxBLACK, wxColour(0x17, 0x48, 0x89),
                                            wxColour(0x80, 0, 0)};
    const MarkdownHtml::RenderOptions options;
    for (auto _ : state)
    {
        wxString html;
        if (!MarkdownHtml::RenderPage(note, colours, html, nullptr, nullptr, &options))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(html);
    }
}

// A pasted table whose cell holds a link and an image with `count` "&" and
// "|" in their addresses and code with `count` "|" (about 0.8 and 1.6 MB).
void ConvertPaste(benchmark::State& state, int64_t count)
{
    EnsureWx();
    std::string query, code;
    for (int64_t i = 0; i < count; ++i)
    {
        query += "a=1&amp;b|";
        code += "x|";
    }
    const std::string html = "<table><tr><th>h</th></tr><tr><td><a href=\"https://example.com/?" + query +
                             "\">l</a> <img src=\"https://example.com/i.png?" + query +
                             "\" alt=\"i\"> <code>" + code + "</code></td></tr></table>";
    for (auto _ : state)
    {
        const HtmlToMarkdown::Conversion c = HtmlToMarkdown::ConvertFragment(html, false);
        benchmark::DoNotOptimize(c);
    }
}

// A replacement record of `bytes` empty lines, as large as the reader takes.
void ReadEmptyLineRecord(benchmark::State& state, int64_t bytes)
{
    EnsureWx();
    const wxString database = BenchSupport::TempFolder() + "/record-" + std::to_string(bytes) + ".sqlite";
    {
        std::ofstream out(ToFsPath(ReplacementRecordPath(database)), std::ios::binary);
        out << std::string(static_cast<size_t>(bytes), '\n');
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadReplacementRecord(database));
}

// Linear work: "<group>/ours" at twice the size of "<group>/baseline" takes
// about twice as long. The pairs run long enough that a burst of other work
// on the machine weighs little against the time measured.
constexpr double kDoublingMinTime = 1.0;
struct LinearCase
{
    const char* group;
    void (*run)(benchmark::State&, int64_t);
    int64_t size; // of the baseline
    bool sizeInName;
    benchmark::TimeUnit unit;
};

const LinearCase kLinearCases[] = {
    {"BareAddresses16000vs8000", RenderBareAddresses, 8000, false, benchmark::kMillisecond},
    {"FileLinks2nVsN", RenderFileLinkCandidates, 200000, true, benchmark::kMillisecond},
    {"PasteConversion2nVsN", ConvertPaste, 48000, true, benchmark::kMillisecond},
    {"RecordReading2nVsN", ReadEmptyLineRecord, 32768, true, benchmark::kMicrosecond},
};

[[maybe_unused]] const bool kLinearCasesRegistered = []
{
    for (const LinearCase& c : kLinearCases)
        for (const auto& [role, size] : {std::pair{"/ours", 2 * c.size}, std::pair{"/baseline", c.size}})
        {
            const std::string name = std::string(c.group) + role;
            auto run = c.run;
            benchmark::internal::Benchmark* b =
                c.sizeInName
                    ? benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state)
                                                   { run(state, state.range(0)); })
                          ->Arg(size)
                    : benchmark::RegisterBenchmark(name.c_str(), [run, size = size](benchmark::State& state)
                                                   { run(state, size); });
            b->Unit(c.unit)->MinTime(kDoublingMinTime);
        }
    return true;
}();
} // namespace
