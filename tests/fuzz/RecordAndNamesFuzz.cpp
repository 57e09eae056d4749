// Fuzz target: the small outside texts the program reads besides databases. The bytes are read as the
// record of a replacement in progress (a file beside the working database that a person may edit) and as
// a file name met in the synchronisation folder (replica names and the file-sync engine's conflict
// copies). The entry point is libFuzzer's; without libFuzzer, FuzzMain.cpp drives it.
#include "FuzzFolder.h"
#include "store/DatabaseLeftovers.h"
#include "sync/SyncReplicas.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace
{
struct Workspace
{
    FuzzFolder folder;
    std::string database;

    Workspace()
    {
        database = folder.path + "/notes2.db";
        folder.files = {database + ".replacing"};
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
    Workspace& w = TheWorkspace();
    const std::string record = w.database + ".replacing";
    if (FILE* out = std::fopen(record.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        const std::optional<ReplacementRecord> read = ReadReplacementRecord(wxString::FromUTF8(w.database));
        if (read && read->copyName.empty())
            std::abort(); // a record always names its copy
    }
    const wxString name = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    ParseReplicaFileName(name);
    GetConflictCopyOrigin(name);
    IsConflictCopyOf(name, "notes.fuzz.0123456789abcdef0123456789abcdef.db");
    return 0;
}
