// Reads of the note store: the notes tree, single notes and counts.
#include "store/MyDataProvider.h"
#include "store/MyDataProviderInternal.h"

#include "common/begutils.h"
#include "store/SqlCipherDatabase.h"

#include <algorithm>
#include <cstdint>
#include <sqlite3.h>

#include <wx/intl.h>

// Answers questions about the notes3 table. ReadTreeRows copies the table in one ordered pass into
// the parallel vectors of TreeRows, where one index gives all fields of a row. The tree fills and
// GetNoteTreeOrder then walk that copy from a parent downwards, while FindMatchingNotes scans it
// flat. A search hands in a RowSearch, whose progress callback can stop the read: ReadTreeRows
// then returns false, whereas SQL errors are thrown and its callers turn them into a logged false.
// The remaining methods run small queries of their own.
bool MyDataProvider::ReadTreeRows(TreeRows& rows, const RowSearch* search)
{
    // The raw statement avoids a string conversion per time column; this
    // read is the whole cost of filling a large tree.
    sqlite3* db = m_db->RawHandle();
    // An empty callback is not called, and the extra count query is then saved too.
    const bool asking = search && search->progress;
    size_t total = 0;
    if (asking)
        total = static_cast<size_t>(GetNoteCount().value_or(0));
    sqlite3_stmt* st = nullptr;
    // Sorting by pid first puts siblings next to each other, which the child ranges below depend
    // on; id settles equal positions. The note text is fetched only for a search, as it is the
    // bulk of the data.
    const char* sql =
        search ? "SELECT id, pid, name, created, modified, type, note FROM notes3 ORDER BY pid, folderpos, id"
               : "SELECT id, pid, name, created, modified, type FROM notes3 ORDER BY pid, folderpos, id";
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK)
        throw wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errmsg(db)));
    auto text = [st](int column)
    {
        // The text is asked for before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then gives the length of the converted form.
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return bytes ? wxString::FromUTF8(bytes, static_cast<size_t>(sqlite3_column_bytes(st, column)))
                     : wxString();
    };
    // One parser serves the whole read, so notes from the same day share one remembered offset.
    StoreTimeParser times;
    auto time = [st, &times](int column)
    {
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return times.Parse(bytes, static_cast<size_t>(sqlite3_column_bytes(st, column)));
    };
    // 4 << 20 is 4 MiB, so with notes of 1 MiB the callback runs after every fourth note instead
    // of every 256th.
    constexpr size_t kAskAfterBytes = 4 << 20;
    size_t textSinceAsked = 0;
    int currentPid = 0;
    uint32_t begin = 0;
    uint32_t index = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    {
        const int pid = sqlite3_column_int(st, 1);
        // A new pid closes the previous parent's half-open range. Rows with pid 0, 0, 5 give
        // children[0] = {0, 2} here and children[5] = {2, 3} after the loop, since no further row
        // comes to close the last range.
        if (index == 0 || pid != currentPid)
        {
            if (index > 0)
                rows.children[currentPid] = {begin, index};
            currentPid = pid;
            begin = index;
        }
        rows.id.push_back(sqlite3_column_int(st, 0));
        rows.name.push_back(text(2));
        rows.created.push_back(time(3));
        rows.modified.push_back(time(4));
        rows.type.push_back(sqlite3_column_int(st, 5));
        if (search)
        {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            const size_t nameLength = static_cast<size_t>(sqlite3_column_bytes(st, 2));
            const char* note = reinterpret_cast<const char*>(sqlite3_column_text(st, 6));
            const size_t length = static_cast<size_t>(sqlite3_column_bytes(st, 6));
            // The matcher reads SQLite's own bytes, which are valid only until the next step. The
            // note text is searched only when the name does not match.
            rows.matched.push_back(search->text.NameMatches(name, nameLength) ||
                                   search->text.TextMatches(note, length, rows.type.back()));
            textSinceAsked += length;
        }
        ++index;
        // Asked every few hundred notes, and sooner when the notes are large.
        if (asking && (index % 256 == 0 || textSinceAsked >= kAskAfterBytes))
        {
            textSinceAsked = 0;
            // The total was counted before the read and is 0 if that count failed; taking the
            // larger value keeps progress from passing its total.
            if (!search->progress(index, std::max<size_t>(total, index)))
            {
                // The raw statement has no owner that would release it, so an early return must
                // finalize it.
                sqlite3_finalize(st);
                return false;
            }
        }
    }
    // The message is copied before the finalize, while the connection's last error is still that
    // of the failed step.
    const wxString error = rc == SQLITE_DONE ? wxString() : wxString::FromUTF8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw wxSQLite3Exception(rc, error);
    if (index > 0)
        rows.children[currentPid] = {begin, index};
    return true;
}

// The context of the walk is the tree item: the item made for a row becomes the parent of the
// row's children. The root item is added after the read, so a failed read adds nothing to the
// tree.
bool MyDataProvider::FillTree(NotesTreeSink& tree, int parentId, NotesTreeItem parentItem)
{
    try
    {
        TreeRows rows;
        ReadTreeRows(rows);
        if (!parentItem.IsOk())
            parentItem = tree.AddRootItem(_("Notes"), 0);
        rows.Walk(parentId, parentItem,
                  [&](uint32_t r, NotesTreeItem parent)
                  {
                      return tree.InsertNoteItem(rows.name[r], rows.id[r], rows.created[r], rows.modified[r],
                                                 parent, -1, IsMarkdownNoteType(rows.type[r]));
                  });
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not load the notes tree."), e);
        return false;
    }
}

bool MyDataProvider::FillTreeForSearch(NotesTreeSink& tree, const wxString& searchText, bool matchCase,
                                       bool searchMarkdownAsPlainText, int parentId, NotesTreeItem parentItem,
                                       const NoteReadProgress& progress)
{
    if (!parentItem.IsOk())
        parentItem = tree.AddRootItem(_("Notes"), 0);
    try
    {
        TreeRows rows;
        const RowSearch search(searchText, matchCase, searchMarkdownAsPlainText, progress);
        // Stopped by the progress callback, which is no error and is not logged. The root item
        // added above stays.
        if (!ReadTreeRows(rows, &search))
            return false;
        // A note stays when it or a descendant matches. Worked out before
        // the fill, so that only the notes that stay become items.
        constexpr uint32_t kNone = UINT32_MAX;
        // When a row is left, the walk passes just the row and its own context, so the context has
        // to carry the parent's row as well. kNone marks rows directly below parentId, which have
        // no parent to keep.
        struct Rows
        {
            uint32_t parent;
            uint32_t self;
        };
        std::vector<char> keep(rows.id.size(), 0);
        rows.Walk(
            parentId, Rows{kNone, kNone},
            [](uint32_t r, const Rows& up) {
                return Rows{up.self, r};
            },
            [&](uint32_t r, const Rows& at)
            {
                // Children are left before their parent, so one pass carries a match to the top.
                // In a chain of rows 0, 1, 2 where only 2 matches, leaving 2 keeps 1, and leaving
                // 1 keeps 0.
                if (rows.matched[r])
                    keep[r] = 1;
                if (keep[r] && at.parent != kNone)
                    keep[at.parent] = 1;
            });
        rows.Walk(parentId, parentItem,
                  [&](uint32_t r, NotesTreeItem parent)
                  {
                      // A dropped row gives its children an invalid parent. None of them can be
                      // wanted, as a kept child would have kept this row.
                      if (!keep[r] || !parent.IsOk())
                          return NotesTreeItem();
                      const NotesTreeItem item =
                          tree.InsertNoteItem(rows.name[r], rows.id[r], rows.created[r], rows.modified[r],
                                              parent, -1, IsMarkdownNoteType(rows.type[r]));
                      // Tells real matches from notes shown only as the way to one.
                      if (NoteItemData* data = tree.GetNoteItemData(item))
                          data->m_matchesSearch = rows.matched[r] != 0;
                      return item;
                  });
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not load the notes tree."), e);
        return false;
    }
}

// Scans the rows without walking them, so a matching note is found even when its chain of parents
// does not lead to the top. The set stays empty when the search is stopped or fails.
bool MyDataProvider::FindMatchingNotes(const wxString& searchText, bool matchCase,
                                       bool searchMarkdownAsPlainText, std::unordered_set<int>& matches,
                                       const NoteReadProgress& progress)
{
    matches.clear();
    if (!IsOpen())
        return false;
    try
    {
        TreeRows rows;
        const RowSearch search(searchText, matchCase, searchMarkdownAsPlainText, progress);
        if (!ReadTreeRows(rows, &search))
            return false;
        for (size_t r = 0; r < rows.id.size(); ++r)
            if (rows.matched[r])
                matches.insert(rows.id[r]);
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        matches.clear();
        QM_LOG_STORE_ERROR(_("Could not load the notes tree."), e);
        return false;
    }
}

// Lists ids with parents ahead of their children: top notes 1 and 2, with 3 below 1, give 1, 3, 2.
// The walk's context carries nothing here.
bool MyDataProvider::GetNoteTreeOrder(std::vector<int>& ids)
{
    ids.clear();
    if (!IsOpen())
        return false;
    try
    {
        TreeRows rows;
        ReadTreeRows(rows);
        ids.reserve(rows.id.size());
        rows.Walk(0, 0,
                  [&](uint32_t r, int)
                  {
                      ids.push_back(rows.id[r]);
                      return 0;
                  });
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        ids.clear();
        QM_LOG_STORE_ERROR(_("Could not load the notes tree."), e);
        return false;
    }
}

bool MyDataProvider::HasNoteWithName(const wxString& name)
{
    if (!IsOpen())
        return false;
    try
    {
        // COLLATE BINARY makes the comparison exact, case included, whatever collation the column
        // declares.
        wxSQLite3Statement st =
            m_db->PrepareStatement("SELECT 1 FROM notes3 WHERE name COLLATE BINARY = ? LIMIT 1");
        st.Bind(1, name);
        wxSQLite3ResultSet rs = st.ExecuteQuery();
        return rs.NextRow();
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not load the note."), e);
        return false;
    }
}

// False covers a closed store, a missing id and an error; only the error is logged. type may be
// null when the caller has no use for it.
bool MyDataProvider::LoadNote(int noteId, wxString& text, int& pos, int64_t* type)
{
    if (!IsOpen())
        return false;
    try
    {
        wxSQLite3Statement st = m_db->PrepareStatement("SELECT note, pos, type FROM notes3 WHERE id=?");
        st.Bind(1, noteId);
        wxSQLite3ResultSet rs = st.ExecuteQuery();
        if (!rs.NextRow())
            return false;
        text = rs.GetAsString(0);
        pos = rs.GetInt(1);
        if (type)
            *type = rs.GetInt64(2).GetValue();
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not load the note."), e);
        return false;
    }
}

// nullopt means the count could not be taken, which is different from an empty store's 0. Nothing
// is logged.
std::optional<int64_t> MyDataProvider::GetNoteCount()
{
    if (!IsOpen())
        return std::nullopt;
    try
    {
        wxSQLite3ResultSet rs = m_db->ExecuteQuery("SELECT count(*) FROM notes3");
        if (!rs.NextRow())
            return std::nullopt;
        return rs.GetInt64(0).GetValue();
    }
    catch (const wxSQLite3Exception&)
    {
        return std::nullopt;
    }
}

int MyDataProvider::CountNoteDescendants(int noteId)
{
    if (!IsOpen() || noteId < 1)
        return -1;
    try
    {
        // The note itself is counted and then taken off: with two children and one grandchild the
        // branch holds 4 rows, so the result is 3. A missing id gives an empty branch and thus -1,
        // the same as a failure. UNION drops ids already seen, so a cycle in pid ends.
        wxSQLite3Statement st =
            m_db->PrepareStatement("WITH RECURSIVE branch(id) AS (SELECT id FROM notes3 WHERE id=? UNION "
                                   "SELECT notes3.id FROM notes3 "
                                   "JOIN branch ON notes3.pid=branch.id) SELECT count(*) - 1 FROM branch;");
        st.Bind(1, noteId);
        wxSQLite3ResultSet rs = st.ExecuteQuery();
        return rs.NextRow() ? rs.GetInt(0) : -1;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not delete the note."), e);
        return -1;
    }
}
