/*
 * Builds the note databases that the benchmarks open, inside one temporary folder that is made on
 * first use and removed when the process ends. Both builders follow the same path: look the name
 * up in their own static map, and on a miss create the file, fill it in a single transaction,
 * close it and record its path. Later calls with that name get the same file back, so a benchmark
 * must not count on a fresh one. The larger builder draws its tree and words from a fixed seed,
 * which keeps the data comparable between runs.
 */
#include "BenchSupport.h"

#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace BenchSupport
{
namespace
{
// Owns the directory on disk: the constructor creates it and the destructor deletes it with all
// its contents.
struct Folder
{
    wxString path;
    Folder()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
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
    // The name alone is the key: a second call with other values for notes or textBytes still gets
    // the first file.
    static std::map<wxString, wxString> built;
    auto it = built.find(name);
    if (it != built.end())
        return it->second;
    const wxString path = TempFolder() + "/" + name;
    CreateDatabaseFile(path);
    SqlCipherDatabase db;
    db.OpenWithKey(path, wxEmptyString, WXSQLITE_OPEN_READWRITE);
    // Skips the waits for the disk while filling; the file is throwaway, so durability does not
    // matter.
    db.ExecuteUpdate("PRAGMA synchronous=OFF");
    db.ExecuteUpdate("BEGIN");
    const wxString text(std::string(static_cast<size_t>(textBytes), 'n'));
    // 100 top-level notes, the rest spread below them.
    int created = 1;
    // The count starts at 1, so 2000 notes means 1999 inserts, with i from 0 to 1998.
    for (int i = 0; created < notes; ++i)
    {
        // Parents cycle through the ids 2 to 101, so i = 250 goes below id 52. This relies on the
        // first hundred inserts having received those ids.
        const int parent = i < 100 ? 0 : 2 + (i % 100);
        InsertNoteRow(db, parent, -1, wxString::Format("Note %d", i), text, (i % 3 == 0) ? 2 : 1);
        ++created;
    }
    db.ExecuteUpdate("COMMIT");
    db.Close();
    built[name] = path;
    return path;
}

wxString LargeTreeDatabase(const wxString& name, int notes)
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
    // Starts from an empty table, so that it ends with exactly `notes` rows.
    db.ExecuteUpdate("DELETE FROM notes3");
    wxSQLite3Statement st = db.PrepareStatement(
        "INSERT INTO notes3(pid, folderpos, name, note, created, modified, type) VALUES(?1, ?2, ?3, ?4, "
        "'2024-03-04 05:06:07', '2024-05-06 07:08:09', ?5)");
    const char* const words[] = {"meeting",
                                 "Project",
                                 "budget",
                                 "draft",
                                 "Review",
                                 "garden",
                                 "recipe",
                                 "travel",
                                 "invoice",
                                 "Berlin",
                                 "idea",
                                 "Python",
                                 "backup",
                                 "Friday",
                                 "letter",
                                 "phone",
                                 "Notes",
                                 "plan",
                                 "list",
                                 "\xc3\xa9t\xc3\xa9",
                                 "Stra\xc3\x9f"
                                 "e",
                                 "todo",
                                 "release",
                                 "server"};
    // The xorshift below needs a non-zero start, since zero would stay zero for ever.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    // Returns a number from 0 to bound - 1; bound must not be zero. Everything random here shares
    // this one sequence, so an added or removed draw changes all the notes after it.
    auto next = [&seed](uint64_t bound)
    {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed % bound;
    };
    auto word = [&]() { return wxString::FromUTF8(words[next(std::size(words))]); };
    // What later notes need to know of a possible parent: its row id, its depth (0 at the top) and
    // how many children it has so far.
    struct Note
    {
        int id;
        int depth;
        int children;
    };
    std::vector<Note> made;
    int topLevel = 0;
    for (int n = 0; n < notes; ++n)
    {
        // Deep: mostly below one of the last notes made; wide: sometimes
        // below any note, which gathers many children on a few.
        int pid = 0;
        int depth = 0;
        Note* parent = nullptr;
        // Of 100 draws, 0 to 59 pick one of the last six notes, 60 to 94 one of the first 300, and
        // 95 to 99 make a top-level note. The first note is top-level whatever the draw.
        const uint64_t pick = next(100);
        if (!made.empty() && pick < 60)
            parent = &made[made.size() - 1 - next(std::min<size_t>(made.size(), 6))];
        else if (!made.empty() && pick < 95)
            parent = &made[next(std::min<size_t>(made.size(), 300))];
        // A parent at depth 11 is refused and the note goes to the top, which caps the tree at 12
        // levels.
        if (parent && parent->depth >= 11)
            parent = nullptr;
        int position = 0;
        if (parent)
        {
            pid = parent->id;
            depth = parent->depth + 1;
            // Positions count from 1 among siblings. The pointer into `made` has to be used before
            // the push_back below, which may move the elements.
            position = ++parent->children;
        }
        else
            position = ++topLevel;
        const bool markdown = next(10) < 4;
        const bool rare = next(100) == 0;
        // The second draw happens for rare notes alone. Of 100,000 notes about 1,000 hold the
        // word, some 100 of them in the name.
        const bool rareInName = rare && next(10) == 0;
        wxString title = word() + " " + word() + wxString::Format(" %d", n);
        if (rareInName)
            title += wxString(" ") + kRareWord;
        wxString text;
        text.reserve(1100);
        while (text.length() < 1000)
        {
            if (markdown)
            {
                switch (next(6))
                {
                case 0:
                    text += "\n## " + word() + " " + word() + "\n\n";
                    break;
                case 1:
                    text += "**" + word() + "** ";
                    break;
                case 2:
                    text += "\n- " + word() + " " + word() + "\n";
                    break;
                case 3:
                    text += "[" + word() + "](https://example.com/" + word() + ") ";
                    break;
                default:
                    text += word() + " " + word() + " ";
                }
            }
            else
                text += word() + (next(12) == 0 ? ".\n" : " ");
        }
        // The middle may fall inside another word; the spaces on both sides keep the rare word
        // whole.
        if (rare && !rareInName)
            text.insert(text.length() / 2, wxString(" ") + kRareWord + " ");
        st.Bind(1, pid);
        st.Bind(2, position);
        st.Bind(3, title);
        st.Bind(4, text);
        st.Bind(5, markdown ? 2 : 1);
        st.ExecuteUpdate();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        st.Reset();
        // The new row's id is kept so that later notes can use it as their pid.
        made.push_back(Note{static_cast<int>(db.GetLastRowId().GetLo()), depth, 0});
    }
    db.ExecuteUpdate("COMMIT");
    db.Close();
    built[name] = path;
    return path;
}
} // namespace BenchSupport
