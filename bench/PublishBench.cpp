// Publishing a ~100 MB database into the synchronisation folder against the
// bare floor of the same copy: SQLite's online backup into a new file.
#include "BenchSupport.h"

#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "sync/SyncPublish.h"
#include "sync/SyncReplicas.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Made on the first call and kept for the process, so both benchmarks read one file and its
// creation falls before their timed loops. 50,000 times 2,000 gives 100,000,000, the 100 MB in the
// benchmark names.
const wxString& SourceDatabase()
{
    static const wxString path = BenchSupport::NoteDatabase("publish-source.db", 50000, 2000);
    return path;
}

void PublishOurs(benchmark::State& state)
{
    const wxString& source = SourceDatabase();
    const SyncFolders folders = GetSyncFolders(BenchSupport::TempFolder() + "/publish-vs-backup");
    EnsureDirectoryExists(folders.root);
    const FileIdentity identity = GetFileIdentityWithHash(source);
    PublishRequest request;
    request.folders = folders;
    request.ownFileName = "notes.bench." + NewDeviceId() + ".db";
    request.fingerprint = FileFingerprint{identity.size, identity.hash};
    request.sender = "bench/user";
    MyDataProvider store;
    if (store.OpenDatabase(source, wxEmptyString, false, false) != OpenConnectionOk)
        return state.SkipWithError("open failed");
    // The lambda holds store by reference, so store must stay open and in scope for as long as
    // PublishReplicaFile may call it.
    request.copy = [&](const wxString& temp) { return store.BackupDatabase(temp); };
    for (auto _ : state)
    {
        const std::optional<PublishResult> result = PublishReplicaFile(request);
        if (!result)
            return state.SkipWithError("publish failed");
        // Each round passes its outcome on: the next request carries the versions, size and hash
        // of the replica just written, so it starts from the state this one left.
        request.versions = result->versions;
        request.published = SyncState{result->versions, result->replica.size, result->replica.hash};
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(identity.size));
}
BENCHMARK(PublishOurs)->Name("SyncPublishVsOnlineBackup100MB/ours")->Unit(benchmark::kMillisecond);

void OnlineBackupBare(benchmark::State& state)
{
    const wxString& source = SourceDatabase();
    const wxString target = BenchSupport::TempFolder() + "/online-backup.db";
    sqlite3* from = nullptr;
    if (sqlite3_open_v2(source.utf8_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return state.SkipWithError("open failed");
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // A new file each time, as every publication writes one.
        if (wxFileExists(target))
            wxRemoveFile(target);
        // The old file is removed before the clock starts. With UseManualTime the figure is the
        // span handed to SetIterationTime, so the removal does not count.
        const Clock::time_point start = Clock::now();
        sqlite3* to = nullptr;
        bool ok = sqlite3_open_v2(target.utf8_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr) == SQLITE_OK;
        if (ok)
        {
            sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
            // A page count of -1 copies everything in one step, which then reports SQLITE_DONE
            // rather than SQLITE_OK.
            ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            // The finish call stands on the left of && so that it runs even when the step failed;
            // it releases the backup, without which the target could not be closed.
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
        // Closed before the clock is read, so the cost of closing the new file is part of the
        // figure.
        sqlite3_close(to);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok)
            return state.SkipWithError("backup failed");
        state.SetIterationTime(took);
        bytes += static_cast<int64_t>(wxFileName::GetSize(target).GetValue());
    }
    sqlite3_close(from);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(OnlineBackupBare)
    ->Name("SyncPublishVsOnlineBackup100MB/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
