// Replace all on a large note against a bare find-and-replace loop over the
// same UTF-8 bytes, and reading a folder of notes against reading the same
// files with plain stdio.
#include "BenchSupport.h"
#include "notes/NoteFiles.h"
#include "notes/NoteSearch.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <wx/filename.h>
#include <wx/init.h>

namespace
{
void EnsureWx()
{
    static wxInitializer init;
}

// Adds whole lines until the size is reached, so the result may run slightly over. A line is 56
// bytes with one "needle": 4096 gives 74 lines, or 4144 bytes.
std::string MakeText(size_t bytes)
{
    const std::string line = "Some words, a needle in the line, and more words \xc3\xa9t\xc3\xa9.\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    return text;
}

void ReplaceAllOurs(benchmark::State& state)
{
    EnsureWx();
    // Widened before the loop, so the conversion from UTF-8 is not part of the time.
    const wxString text = wxString::FromUTF8(MakeText(4 * 1024 * 1024));
    for (auto _ : state)
    {
        const NoteSearch::ReplaceAllResult r = NoteSearch::ReplaceAll(text, "needle", "thread", true);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(ReplaceAllOurs)->Name("ReplaceAll/ours")->Unit(benchmark::kMillisecond);

void ReplaceAllBaseline(benchmark::State& state)
{
    const std::string text = MakeText(4 * 1024 * 1024);
    for (auto _ : state)
    {
        std::string out;
        out.reserve(text.size());
        size_t done = 0;
        size_t count = 0;
        // `done` is the end of the last match. Each pass copies the gap before the next match and
        // then the replacement, so the text is walked once from front to back.
        for (size_t at = text.find("needle"); at != std::string::npos; at = text.find("needle", done))
        {
            out.append(text, done, at - done);
            out += "thread";
            // Six is the length of "needle". "thread" is as long, so the output never outgrows the
            // reserved size.
            done = at + 6;
            ++count;
        }
        // The rest after the last match, or the whole text if there was none.
        out.append(text, done, std::string::npos);
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ReplaceAllBaseline)->Name("ReplaceAll/baseline")->Unit(benchmark::kMillisecond);

// 200 text files and 200 Markdown files of 4 KiB in 20 sub-folders.
const wxString& NoteFolder()
{
    // The files are written on the first call; both benchmarks then read the same folder.
    static const wxString folder = []
    {
        const wxString root = BenchSupport::TempFolder() + "/notes-folder";
        const std::string text = MakeText(4096);
        for (int d = 0; d < 20; ++d)
        {
            const wxString sub = wxString::Format("%s/folder %d", root, d);
            // The FULL flag creates missing parents too, which is how the root folder itself comes
            // into being.
            wxFileName::Mkdir(sub, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            for (int f = 0; f < 20; ++f)
            {
                // Odd numbers become Markdown files and even ones text files. ReadFolderBaseline
                // rebuilds these names, so the two patterns must stay alike.
                const wxString name = wxString::Format("%s/note %d.%s", sub, f, f % 2 ? "md" : "txt");
                FILE* out = std::fopen(name.fn_str(), "wb");
                std::fwrite(text.data(), 1, text.size(), out);
                std::fclose(out);
            }
        }
        return root;
    }();
    return folder;
}

void ReadFolderOurs(benchmark::State& state)
{
    EnsureWx();
    // Called ahead of the loop, so writing the files is not timed.
    const wxString folder = NoteFolder();
    for (auto _ : state)
    {
        const NoteFiles::FolderImport imported = NoteFiles::ReadFolder(folder, nullptr);
        benchmark::DoNotOptimize(imported.root.children.size());
    }
}
BENCHMARK(ReadFolderOurs)->Name("ReadFolder/ours")->Unit(benchmark::kMillisecond);

void ReadFolderBaseline(benchmark::State& state)
{
    EnsureWx();
    const wxString folder = NoteFolder();
    // Larger than a file of 4144 bytes, so a single fread takes each one whole.
    std::vector<char> buffer(8192);
    for (auto _ : state)
    {
        size_t total = 0;
        for (int d = 0; d < 20; ++d)
            for (int f = 0; f < 20; ++f)
            {
                // The names are computed and not looked up, so this baseline spends no time
                // listing directories.
                const wxString name =
                    wxString::Format("%s/folder %d/note %d.%s", folder, d, f, f % 2 ? "md" : "txt");
                FILE* in = std::fopen(name.fn_str(), "rb");
                total += std::fread(buffer.data(), 1, buffer.size(), in);
                std::fclose(in);
            }
        // Using the byte total keeps the result of the reads alive.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ReadFolderBaseline)->Name("ReadFolder/baseline")->Unit(benchmark::kMillisecond);
} // namespace
