// A backup of a 200 MB note database through the store (online backup into a
// file that must not exist yet), against a plain copy of the same file.
#include "BenchSupport.h"

#include "common/FileIdentity.h"
#include "store/MyDataProvider.h"

#include <benchmark/benchmark.h>
#include <wx/filefn.h>

namespace
{
// About 200 MB: 2,000 notes of 100 KB.
wxString BigDatabase()
{
    return BenchSupport::NoteDatabase("backup-200mb.db", 2000, 100000);
}

wxString Target()
{
    return BenchSupport::TempFolder() + "/backup-copy.db";
}

void RemoveTarget()
{
    if (wxFileExists(Target()))
        wxRemoveFile(Target());
}

void BM_Backup200MB(benchmark::State& state)
{
    MyDataProvider store;
    if (store.OpenDatabase(BigDatabase(), wxEmptyString, false, false) != OpenConnectionOk)
        return state.SkipWithError("open failed");
    FileIdentity missing;
    missing.kind = FileKind::Missing;
    for (auto _ : state)
    {
        state.PauseTiming();
        RemoveTarget();
        state.ResumeTiming();
        if (!store.BackupDatabase(Target(), &missing))
            return state.SkipWithError("backup failed");
    }
    RemoveTarget();
}
BENCHMARK(BM_Backup200MB)->Name("Backup200MB/ours")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Baseline_FileCopy200MB(benchmark::State& state)
{
    const wxString source = BigDatabase();
    for (auto _ : state)
    {
        state.PauseTiming();
        RemoveTarget();
        state.ResumeTiming();
        if (!wxCopyFile(source, Target(), false))
            return state.SkipWithError("copy failed");
    }
    RemoveTarget();
}
BENCHMARK(BM_Baseline_FileCopy200MB)
    ->Name("Backup200MB/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace
