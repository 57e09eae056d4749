// Fuzz target: the small outside texts the program reads besides databases. The bytes are read as the
// record of a replacement in progress (a file beside the working database that a person may edit) and as
// a file name met in the synchronisation folder (replica names and the file-sync engine's conflict
// copies). The entry point is libFuzzer's; without libFuzzer, FuzzMain.cpp drives it.
#include "store/DatabaseLeftovers.h"
#include "sync/SyncReplicas.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
struct Workspace
{
    std::string folder;
    std::string database;
    wxInitializer init;
    wxLogNull quiet;

    Workspace()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmark-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        database = folder + "/notes2.db";
    }
    ~Workspace()
    {
        ::unlink((database + ".replacing").c_str());
        ::rmdir(folder.c_str());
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
