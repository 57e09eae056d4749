// Synchronisation folder: a scan of 50 replicas (plain and encrypted) against
// bare SQLite reads of the same files' tables, a cold scan of 50 encrypted
// replicas against the opening of one of them, and the publication of a
// ~100 MB database against SQLite's online backup of it into a file.
#include "BenchSupport.h"

#include "store/MyDataProvider.h"
#include "sync/SyncPublish.h"
#include "sync/SyncReplicas.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <thread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace
{
const int kReplicas = 50;
const wxString kKey = "bench key";

// Takes the source's size and hash right before the copy and hands them over as the state the
// source must still be in.
bool CopyWhole(const wxString& source, const wxString& target)
{
    return CopyFileIfUnchanged(source, target, GetFileIdentityWithHash(source));
}

// A folder of replicas of a small note database, built once per key.
const wxString& ReplicaFolder(const wxString& key)
{
    // Keyed by the password, so the plain and the encrypted folder are each built once. References
    // into a std::map stay valid when entries are added, which lets callers keep the returned one.
    static std::map<wxString, wxString> built;
    auto it = built.find(key);
    if (it != built.end())
        return it->second;
    const wxString base = BenchSupport::TempFolder() + (key.empty() ? "/plain" : "/keyed");
    EnsureDirectoryExists(base);
    const SyncFolders folders = GetSyncFolders(base);
    EnsureDirectoryExists(folders.sync);
    wxString source = BenchSupport::NoteDatabase("replica-source.db", 200, 200);
    if (!key.empty())
    {
        // The key is set on a copy, because the plain source file is shared and has to stay
        // unencrypted for the other folder. The store goes out of scope at the end of this block,
        // before the keyed file is copied into the replicas.
        const wxString keyed = base + "/keyed-source.db";
        CopyWhole(source, keyed);
        MyDataProvider store;
        if (store.OpenDatabase(keyed, wxEmptyString, false, false) != OpenConnectionOk || !store.ReKey(key))
            std::abort();
        source = keyed;
    }
    for (int i = 0; i < kReplicas; ++i)
    {
        ReplicaInfo info;
        info.device = NewDeviceId();
        info.sender = wxString::Format("host%d/user", i);
        info.password = key;
        // Each replica knows just its own device, at a revision of its own: host0 has 1 and host49
        // has 50.
        info.versions = {{info.device, i + 1}};
        info.sourceSize = 4096;
        info.sourceHash = 1;
        // Both the host number and the new device id go into the name, so the 50 files cannot
        // overwrite each other.
        const wxString target =
            JoinSyncPath(folders.sync, wxString::Format("notes.host%d.", i) + info.device + ".db");
        WriteReplicaFile(target, info, GetFileIdentityWithHash(target),
                         [&](const wxString& temp) { return CopyWhole(source, temp); });
    }
    // Remembered after the last replica is written, so an entry in the map stands for a folder
    // that has been filled.
    return built[key] = folders.sync;
}

// The empty third argument passes nothing from an earlier scan, so each iteration reads the
// replicas anew. The count is checked because a scan that left some out would look faster than it
// is.
void ScanOurs(benchmark::State& state, const wxString& key)
{
    const wxString& folder = ReplicaFolder(key);
    for (auto _ : state)
    {
        const ReplicaScan scan = ScanReplicas(folder, key, {});
        if (scan.replicas.size() != kReplicas)
            state.SkipWithError("scan did not read every replica");
    }
}

// Bare SQLite: open each file read-only and step through both tables, on as
// many threads as the scan uses for the same files (one without a password).
void ScanBaseline(benchmark::State& state, const wxString& key)
{
    const wxString& folder = ReplicaFolder(key);
    // The paths are collected before the timed loop, so the bare side times the opening and
    // reading of the files and not the listing of the folder.
    std::vector<std::string> paths;
    {
        std::vector<wxString> names;
        ListSyncFolder(folder, names);
        for (const wxString& name : names)
            paths.push_back(ToFsPath(JoinSyncPath(folder, name)));
    }
    const std::string keyUtf8 = key.utf8_string();
    // The smallest of the number of files, the scan's own limit and the number of processor
    // threads. hardware_concurrency may return 0 when it does not know, and the max keeps the
    // result at one worker or more.
    const size_t workers =
        key.empty() ? 1
                    : std::min({paths.size(), static_cast<size_t>(kReplicaScanThreads),
                                static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()))});
    state.counters["threads"] = static_cast<double>(workers);
    std::atomic<bool> failed{false};
    for (auto _ : state)
    {
        // Hands out the files: each next++ gives one thread an index no other gets. A worker stops
        // at its first index past the end, so 50 files and 4 workers leave the counter at 54.
        std::atomic<size_t> next{0};
        // Captures by reference, so everything it uses, next included, must outlive the threads;
        // the joins at the end of the iteration see to that.
        auto read = [&]
        {
            for (size_t k = next++; k < paths.size(); k = next++)
            {
                sqlite3* db = nullptr;
                sqlite3_open_v2(paths[k].c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
                // The key as the program's files take it (SQLCipher 3 pages).
                if (!keyUtf8.empty() &&
                    (sqlite3_key(db, keyUtf8.data(), static_cast<int>(keyUtf8.size())) != SQLITE_OK ||
                     sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr) !=
                         SQLITE_OK))
                    failed = true;
                // These are the first reads of the file. Setting a key does not test it, so a
                // wrong one shows here, when the statement cannot be prepared.
                for (const char* sql :
                     {"SELECT device, sender, source_size, source_hash FROM quillmark_sync_snapshot",
                      "SELECT device, revision FROM quillmark_sync_versions"})
                {
                    sqlite3_stmt* st = nullptr;
                    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
                        failed = true;
                    // After a failed prepare st is null: the step then returns an error instead of
                    // a row, so the loop does not run, and finalizing null does nothing.
                    while (sqlite3_step(st) == SQLITE_ROW)
                        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
                    sqlite3_finalize(st);
                }
                sqlite3_close(db);
            }
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread is a worker too. With one worker no thread is
        // started, and the plain files are read right here.
        for (size_t i = 1; i < workers; ++i)
            pool.emplace_back(read);
        read();
        // A std::thread destroyed without a join ends the program, and the workers still use next
        // and read, which go out of scope with this iteration.
        for (std::thread& t : pool)
            t.join();
    }
    // The workers just set the atomic flag, and the benchmark's own thread reports it once they
    // are all done.
    if (failed)
        state.SkipWithError("a replica could not be read");
}

void BM_ScanPlain(benchmark::State& state)
{
    ScanOurs(state, "");
}
void BM_ScanPlainBaseline(benchmark::State& state)
{
    ScanBaseline(state, "");
}
void BM_ScanEncrypted(benchmark::State& state)
{
    ScanOurs(state, kKey);
}
void BM_ScanEncryptedBaseline(benchmark::State& state)
{
    ScanBaseline(state, kKey);
}
BENCHMARK(BM_ScanPlain)->Name("SyncScan50Plain/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPlainBaseline)->Name("SyncScan50Plain/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEncrypted)->Name("SyncScan50Encrypted/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEncryptedBaseline)->Name("SyncScan50Encrypted/baseline")->Unit(benchmark::kMillisecond);

// Every replica read (nothing kept from an earlier scan), against reading one.
void BM_ColdScanEncrypted(benchmark::State& state)
{
    const wxString& folder = ReplicaFolder(kKey);
    for (auto _ : state)
    {
        const ReplicaScan scan = ScanReplicas(folder, kKey, {});
        if (scan.replicas.size() != kReplicas)
            state.SkipWithError("scan did not read every replica");
    }
}
// Reads the first listed file again and again. ReplicaFolder has filled the folder by then, so
// names has a front element, and the listing stays outside the timing.
void BM_OneReplicaOpen(benchmark::State& state)
{
    const wxString& folder = ReplicaFolder(kKey);
    std::vector<wxString> names;
    ListSyncFolder(folder, names);
    const wxString path = JoinSyncPath(folder, names.front());
    for (auto _ : state)
        if (!ReadReplica(path, kKey))
            state.SkipWithError("replica not read");
}
BENCHMARK(BM_ColdScanEncrypted)->Name("SyncColdScan50EncryptedVsOne/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReplicaOpen)->Name("SyncColdScan50EncryptedVsOne/baseline")->Unit(benchmark::kMillisecond);

// Made on the first call and shared by the publication and its baseline, so both handle the same
// content.
const wxString& LargeDatabase()
{
    static const wxString path = BenchSupport::NoteDatabase("publish.db", 50000, 2000);
    return path;
}

void BM_Publish100MB(benchmark::State& state)
{
    const wxString& source = LargeDatabase();
    const SyncFolders folders = GetSyncFolders(BenchSupport::TempFolder() + "/publish");
    EnsureDirectoryExists(folders.root);
    const FileIdentity identity = GetFileIdentityWithHash(source);
    PublishRequest request;
    request.folders = folders;
    request.ownFileName = "notes.bench." + NewDeviceId() + ".db";
    request.fingerprint = FileFingerprint{identity.size, identity.hash};
    request.sender = "bench/user";
    MyDataProvider store;
    if (store.OpenDatabase(source, wxEmptyString, false, false) != OpenConnectionOk)
    {
        state.SkipWithError("open failed");
        return;
    }
    // Calls back into the store opened above, which therefore has to stay open for the whole loop.
    request.copy = [&](const wxString& temp) { return store.BackupDatabase(temp); };
    for (auto _ : state)
    {
        const std::optional<PublishResult> result = PublishReplicaFile(request);
        if (!result)
        {
            state.SkipWithError("publish failed");
            break;
        }
        // The next round publishes on top of this one: it gets the versions just written and the
        // size and hash of the replica now in the folder.
        request.versions = result->versions;
        request.published = SyncState{result->versions, result->replica.size, result->replica.hash};
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * identity.size));
}
BENCHMARK(BM_Publish100MB)->Name("SyncPublish100MB/ours")->Unit(benchmark::kMillisecond);

// SQLite's online backup of the same database into a new file.
void BM_Publish100MBBaseline(benchmark::State& state)
{
    const wxString& source = LargeDatabase();
    const std::string from = ToFsPath(source);
    const std::string to = ToFsPath(BenchSupport::TempFolder() + "/online-backup.db");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        state.SkipWithError("open failed");
        sqlite3_close(db);
        return;
    }
    for (auto _ : state)
    {
        // No manual time is used here, so removing the last round's file is part of the figure, as
        // are the open and the close.
        std::remove(to.c_str());
        sqlite3* target = nullptr;
        sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", db, "main");
        // -1 asks for all pages at once, and SQLITE_DONE is the sign that the copy is complete.
        if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE)
            state.SkipWithError("backup failed");
        // Has to come before the close, since SQLite refuses to close a connection with an
        // unfinished backup.
        sqlite3_backup_finish(backup);
        sqlite3_close(target);
    }
    sqlite3_close(db);
    // The source's size counts for each iteration, as in the publication above, so the two rates
    // can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(from)));
}
BENCHMARK(BM_Publish100MBBaseline)->Name("SyncPublish100MB/baseline")->Unit(benchmark::kMillisecond);
} // namespace
