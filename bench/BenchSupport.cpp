#include "BenchSupport.h"

#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace BenchSupport
{
namespace
{
struct Folder
{
    wxString path;
    Folder()
    {
        char pattern[] = "/tmp/qm-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        path = pattern;
    }
    ~Folder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
};
} // namespace

const wxString& TempFolder()
{
    static Folder folder;
    return folder.path;
}

wxString NoteDatabase(const wxString& name, int notes, int textBytes)
{
    static std::map<wxString, wxString> built;
    auto it = built.find(name);
    if (it != built.end())
        return it->second;
    const wxString path = TempFolder() + "/" + name;
    CreateDatabaseFile(path);
    SqlCipherDatabase db;
    db.OpenWithKey(path, wxEmptyString, WXSQLITE_OPEN_READWRITE);
    db.ExecuteUpdate("PRAGMA synchronous=OFF");
    db.ExecuteUpdate("BEGIN");
    const wxString text(std::string(static_cast<size_t>(textBytes), 'n'));
    // 100 top-level notes, the rest spread below them.
    int created = 1;
    for (int i = 0; created < notes; ++i)
    {
        const int parent = i < 100 ? 0 : 2 + (i % 100);
        InsertNoteRow(db, parent, -1, wxString::Format("Note %d", i), text, (i % 3 == 0) ? 2 : 1);
        ++created;
    }
    db.ExecuteUpdate("COMMIT");
    db.Close();
    built[name] = path;
    return path;
}
} // namespace BenchSupport
