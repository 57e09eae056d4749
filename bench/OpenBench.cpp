// Opening a large note database with the quick check, against a bare
// sqlite3_open_v2 + PRAGMA quick_check on the same file.
#include "BenchSupport.h"

#include "store/MyDataProvider.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{
const int kNotes = 100000;

// The store is built, opened and destroyed inside the loop, so each iteration times a whole open
// and close. The file is asked for before the loop, which keeps its creation out of the figure.
void BM_OpenDatabaseQuickCheck(benchmark::State& state)
{
    const wxString path = BenchSupport::NoteDatabase("open.db", kNotes, 200);
    for (auto _ : state)
    {
        MyDataProvider store;
        if (store.OpenDatabase(path, wxEmptyString, false, true) != OpenConnectionOk)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenDatabaseQuickCheck)->Name("OpenQuickCheck100k/ours")->Unit(benchmark::kMillisecond);

void BM_Baseline_SqliteOpenQuickCheck(benchmark::State& state)
{
    const wxString path = BenchSupport::NoteDatabase("open.db", kNotes, 200);
    // sqlite3_open_v2 gets a plain char pointer into this buffer, so the buffer has to live in a
    // variable until the loop is over; a temporary would leave the pointer dangling.
    const wxScopedCharBuffer fs = path.fn_str();
    for (auto _ : state)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(fs.data(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_Baseline_SqliteOpenQuickCheck)
    ->Name("OpenQuickCheck100k/baseline")
    ->Unit(benchmark::kMillisecond);
} // namespace
