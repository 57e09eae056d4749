// Fuzz target: a whole replica file, as another computer (or anyone who can
// write into the synchronisation folder) leaves it, read by ReadReplica. A
// file that does not begin with SQLite's header is read with the key the
// keyed seeds were written with. The entry point is libFuzzer's; without
// libFuzzer, FuzzMain.cpp drives it.
#include "FuzzFolder.h"
#include "ReplicaFuzzKey.h"
#include "store/SqlCipherDatabase.h"
#include "sync/SyncReplicas.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace
{
const char kSqliteHeader[] = "SQLite format 3";

struct Workspace
{
    FuzzFolder folder;
    std::string file;

    Workspace()
    {
        file = folder.path + "/notes.fuzz.0123456789abcdef0123456789abcdef.db";
        folder.files = {file, file + "-journal", file + "-wal"};
        // Far below any real use: a statement that loops is interrupted quickly.
        SetSqlStatementStepLimit(200'000);
        // Mutated keyed pages fail their check by the thousand: the engine need not say so each time.
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA cipher_log_source = NONE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

Workspace& TheWorkspace()
{
    static Workspace workspace;
    return workspace;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Workspace& workspace = TheWorkspace();
    FILE* out = std::fopen(workspace.file.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);
    const bool plain =
        size >= sizeof kSqliteHeader && std::memcmp(data, kSqliteHeader, sizeof kSqliteHeader) == 0;
    const wxString path = wxString::FromUTF8(workspace.file.c_str());
    const std::optional<ReplicaInfo> info = ReadReplica(path, plain ? wxString() : wxString(kFuzzReplicaKey));
    if (info && (info->device != "0123456789abcdef0123456789abcdef" || info->versions.empty()))
        std::abort();
    return 0;
}
