// Writes of the note store: add, copy, delete, rename, move, positions, save.
#include "store/MyDataProvider.h"
#include "store/MyDataProviderInternal.h"

#include "store/SqlCipherDatabase.h"

#include <sqlite3.h>
#include <wx/intl.h>
#include <wx/log.h>

// Changes rows of notes3 and stores the images that belong to them. Most public writers open a
// TransactionGuard, run their statements and commit as the last step, so that an early return or
// an exception leaves nothing half done. RenumberChildrenFrom2, InsertBranchNode and
// DeleteNoteSubtree open no transaction and rely on the one their caller holds; SetNoteParent and
// SetFolderPositions open none either. The order of siblings is kept in folderpos, with equal
// positions settled by id when read. Errors mostly end in a log entry and a failure result.
void MyDataProvider::RenumberChildrenFrom2(int parentId)
{
    // The children get 2, 3, ... in their order by position and id. When
    // they already hold exactly 1..n, one shift gives the same result.
    wxSQLite3Statement stats = m_db->PrepareStatement("SELECT count(*), min(folderpos), max(folderpos), "
                                                      "count(DISTINCT folderpos) FROM notes3 WHERE pid=?1");
    stats.Bind(1, parentId);
    wxSQLite3ResultSet rs = stats.ExecuteQuery();
    if (!rs.NextRow())
        return;
    const int64_t count = rs.GetInt64(0).GetValue();
    if (count == 0)
        return;
    // Lowest 1, highest n and n different values among n rows can only be 1..n. The distinct count
    // is needed: 1, 1, 3 also has lowest 1 and highest 3 for three rows, but just two different
    // values.
    if (rs.GetInt64(1).GetValue() == 1 && rs.GetInt64(2).GetValue() == count &&
        rs.GetInt64(3).GetValue() == count)
    {
        // Ends the read before the same table is updated.
        rs.Finalize();
        wxSQLite3Statement shift =
            m_db->PrepareStatement("UPDATE notes3 SET folderpos=folderpos+1 WHERE pid=?1");
        shift.Bind(1, parentId);
        shift.ExecuteUpdate();
        return;
    }
    rs.Finalize();

    // The list is copied out before the updates, because SQLite leaves it undefined what a running
    // SELECT returns for rows changed meanwhile.
    std::vector<std::pair<int, int64_t>> siblings;
    {
        wxSQLite3Statement list =
            m_db->PrepareStatement("SELECT id, folderpos FROM notes3 WHERE pid=?1 ORDER BY folderpos, id");
        list.Bind(1, parentId);
        wxSQLite3ResultSet rows = list.ExecuteQuery();
        while (rows.NextRow())
            siblings.emplace_back(rows.GetInt(0), rows.GetInt64(1).GetValue());
    }
    wxSQLite3Statement update = m_db->PrepareStatement("UPDATE notes3 SET folderpos=?1 WHERE id=?2");
    int position = 2;
    for (const auto& [id, old] : siblings)
    {
        // Rows already in place are not written: 2, 3, 7 becomes 2, 3, 4 with a single update.
        if (old != position)
        {
            update.Bind(1, position);
            update.Bind(2, id);
            update.ExecuteUpdate();
            update.Reset();
        }
        ++position;
    }
}

// Position 0 asks for the first place: the siblings move to 2 and up, and the note takes 1. Other
// positions are passed on as given, without moving siblings. Returns the new id, or -1 on failure.
int MyDataProvider::AddNote(int parentId, int folderpos, const wxString& name, const wxString& text, int type,
                            const MarkdownImageMap& images)
{
    if (!IsOpen())
        return -1;
    try
    {
        TransactionGuard guard(*this, true);
        // Has to come before the insert, or the new row would be renumbered along with its
        // siblings.
        if (folderpos == 0)
            RenumberChildrenFrom2(parentId);
        const int id = InsertNoteRow(*m_db, parentId, folderpos == 0 ? 1 : folderpos, name, text, type);
        // A refused image throws past the commit, so neither the note nor the renumbering remains.
        StoreMarkdownImages(images);
        guard.Commit();
        return id;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not create the note."), e);
        return -1;
    }
}

// The new id is written into the node first, because the children need it as their pid. They are
// numbered 1, 2, ... in list order, while the caller chooses the position of the node itself.
void MyDataProvider::InsertBranchNode(NoteBranchNode& node, int parentId, int folderpos)
{
    node.id = InsertNoteRow(*m_db, parentId, folderpos, node.name, node.text, node.type);
    int position = 1;
    for (NoteBranchNode& child : node.children)
        InsertBranchNode(child, node.id, position++);
}

// The branch and its images succeed or fail together. After a failure, ids already written into
// the nodes of root belong to no row.
bool MyDataProvider::AddBranch(int parentId, NoteBranchNode& root,
                               const std::map<wxString, wxString>& imageFiles)
{
    if (!IsOpen())
        return false;
    try
    {
        TransactionGuard guard(*this, false);
        InsertBranchNode(root, parentId, -1);
        const StoreMarkdownServices& markdown = GetStoreMarkdownServices();
        for (const auto& [path, imageId] : imageFiles)
        {
            // The inner try exists to put the file's path into the message; the error code is
            // passed on unchanged.
            try
            {
                wxMemoryBuffer bytes;
                if (markdown.loadImageFile)
                    bytes = markdown.loadImageFile(path);
                // A missing loader leaves the buffer empty as well, so it ends in the same error
                // as an unreadable file.
                if (bytes.GetDataLen() == 0)
                    throw wxSQLite3Exception(SQLITE_IOERR,
                                             wxString::Format(_("Could not read Markdown image: %s"), path));
                // Files are stored one at a time so that an error can be tied to its path. Two
                // files with the same id are accepted if their bytes are equal.
                MarkdownImageMap one;
                one.emplace(imageId, bytes);
                StoreMarkdownImages(one);
            }
            catch (const wxSQLite3Exception& e)
            {
                throw wxSQLite3Exception(e.GetErrorCode(),
                                         wxString::Format(_("Could not import Markdown image \"%s\": %s"),
                                                          path, StoreErrorMessage(e)));
            }
        }
        guard.Commit();
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not load the folder."), e);
        return false;
    }
}

// Copies a single row, without the notes below it. The text is taken over as it is, so original
// and copy name the same images. Parent 0 is the top level.
int MyDataProvider::CopyItem(int noteId, int newParentId, int folderpos, const wxDateTime& time)
{
    if (!IsOpen() || noteId < 1 || newParentId < 0)
        return -1;
    try
    {
        TransactionGuard guard(*this, true);
        const wxString stamp = FormatStoreTime(time.IsValid() ? time : wxDateTime::Now());
        // The SELECT yields no row when the source or the new parent is missing, and the method
        // then returns -1 without a log entry. Parent 0 is exempt from the check because the top
        // level has no row of its own. Both times are set to the stamp.
        wxSQLite3Statement st = m_db->PrepareStatement("INSERT INTO notes3 (pid, folderpos, name, note, pos, "
                                                       "created, modified, trash, type) SELECT ?1, ?2, "
                                                       "name, note, pos, ?3, ?4, trash, type FROM notes3 "
                                                       "WHERE id=?5 AND (?1=0 OR EXISTS(SELECT 1 FROM notes3 "
                                                       "WHERE id=?1));");
        st.Bind(1, newParentId);
        st.Bind(2, folderpos);
        st.Bind(3, stamp);
        st.Bind(4, stamp);
        st.Bind(5, noteId);
        if (st.ExecuteUpdate() != 1)
            return -1;
        const int id = static_cast<int>(m_db->GetLastRowId().GetLo());
        guard.Commit();
        return id;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not copy the item."), e);
        return -1;
    }
}

// Removes the note and everything below it in one statement. Images stay behind until
// DeleteUnusedImages is run.
void MyDataProvider::DeleteNoteSubtree(int noteId)
{
    // UNION keeps a damaged file with a cycle in pid from looping.
    wxSQLite3Statement st = m_db->PrepareStatement(
        "WITH RECURSIVE branch(id) AS (SELECT ?1 UNION SELECT notes3.id FROM notes3 JOIN branch ON "
        "notes3.pid=branch.id) DELETE FROM notes3 WHERE id IN (SELECT id FROM branch)");
    st.Bind(1, noteId);
    st.ExecuteUpdate();
}

bool MyDataProvider::DeleteNote(int noteId)
{
    if (!IsOpen() || noteId < 1)
        return false;
    try
    {
        TransactionGuard guard(*this, false);
        wxSQLite3Statement exists = m_db->PrepareStatement("SELECT EXISTS(SELECT 1 FROM notes3 WHERE id=?1)");
        exists.Bind(1, noteId);
        // An unknown id is reported by the result alone, with no log entry.
        if (exists.ExecuteScalar() == 0)
            return false;
        // Closes the gap among the siblings: deleting position 2 of 1, 2, 3, 4 turns 3 and 4 into
        // 2 and 3. It must run before the delete, because it looks up the parent and position in
        // the note's own row.
        wxSQLite3Statement gap =
            m_db->PrepareStatement("UPDATE notes3 SET folderpos=folderpos-1 WHERE folderpos>(SELECT "
                                   "folderpos FROM notes3 WHERE id=?1) AND "
                                   "pid=(SELECT pid FROM notes3 WHERE id=?1);");
        gap.Bind(1, noteId);
        gap.ExecuteUpdate();
        DeleteNoteSubtree(noteId);
        guard.Commit();
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not delete the note."), e);
        return false;
    }
}

// Renaming also counts as a modification and sets that time to now. An unknown id changes no row
// and gives false without a log entry.
bool MyDataProvider::SetNoteName(int noteId, const wxString& name)
{
    if (!IsOpen())
        return false;
    try
    {
        TransactionGuard guard(*this, false);
        wxSQLite3Statement st = m_db->PrepareStatement("UPDATE notes3 SET name=?, modified=? WHERE id=?;");
        st.Bind(1, name);
        st.Bind(2, FormatStoreTime(wxDateTime::Now()));
        st.Bind(3, noteId);
        if (st.ExecuteUpdate() == 0)
            return false;
        guard.Commit();
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not rename the note."), e);
        return false;
    }
}

bool MyDataProvider::SetNoteParent(int noteId, int newParentId)
{
    // A note may not go below itself: the branch would leave the tree.
    if (noteId == newParentId)
        return false;
    // The top level has no ancestors, so a move there cannot form a loop.
    if (newParentId != 0)
    {
        // Climbs from the new parent to the top and looks for the note on the way. With 3 below 2
        // below 1, moving 1 under 3 climbs 3, 2, 1, meets 1 and is refused; moving 3 under 1 sees
        // only 1 and goes ahead.
        wxSQLite3Statement up =
            m_db->PrepareStatement("WITH RECURSIVE up(id) AS (SELECT ?1 UNION SELECT notes3.pid FROM notes3 "
                                   "JOIN up ON notes3.id=up.id "
                                   "WHERE notes3.pid<>0) SELECT EXISTS(SELECT 1 FROM up WHERE id=?2)");
        up.Bind(1, newParentId);
        up.Bind(2, noteId);
        if (up.ExecuteScalar() != 0)
            return false;
    }
    wxSQLite3Statement st = m_db->PrepareStatement("UPDATE notes3 SET pid=?1 WHERE id=?2;");
    st.Bind(1, newParentId);
    st.Bind(2, noteId);
    return st.ExecuteUpdate() == 1;
}

// Stops at the first id without a row. The pairs before it are written by then, so a caller that
// wants all or nothing must hold a transaction around the call.
bool MyDataProvider::SetFolderPositions(const std::vector<std::pair<int, int>>& positions)
{
    wxSQLite3Statement st = m_db->PrepareStatement("UPDATE notes3 SET folderpos=? WHERE id=?;");
    for (const auto& [id, folderpos] : positions)
    {
        st.Bind(1, folderpos);
        st.Bind(2, id);
        if (st.ExecuteUpdate() != 1)
            return false;
        st.Reset();
    }
    return true;
}

// Stores the position as given and leaves the siblings alone, so two notes can end up with the
// same one.
bool MyDataProvider::SetFolderPos(int noteId, int folderpos)
{
    TransactionGuard guard(*this, true);
    wxSQLite3Statement st = m_db->PrepareStatement("UPDATE notes3 SET folderpos=?1 WHERE id=?2;");
    st.Bind(1, folderpos);
    st.Bind(2, noteId);
    if (st.ExecuteUpdate() != 1)
        return false;
    guard.Commit();
    return true;
}

void MyDataProvider::WriteChildPositions(NotesTreeSink& tree, NotesTreeItem parentItem, bool recursive)
{
    wxSQLite3Statement st = m_db->PrepareStatement("UPDATE notes3 SET folderpos=?1 WHERE id=?2;");
    // A list of parents still to visit replaces recursion, so a deep tree does not use up the call
    // stack. The order of the parents does not matter, as counting restarts at 1 for each.
    std::vector<NotesTreeItem> pending{parentItem};
    while (!pending.empty())
    {
        const NotesTreeItem parent = pending.back();
        pending.pop_back();
        int position = 1;
        for (const NotesTreeItem& child : tree.GetChildItems(parent))
        {
            TransactionGuard guard(*this, true);
            st.Bind(1, position++);
            st.Bind(2, tree.GetItemDataID(child));
            // The tree shows an item that has no row in the table. The exception ends the whole
            // run, and ResetFolderPosFromTreeToDataBase logs it and returns false.
            if (st.ExecuteUpdate() != 1)
                throw wxSQLite3Exception(SQLITE_NOTFOUND, _("Could not move the note."));
            st.Reset();
            if (recursive && tree.ItemHasChildren(child))
                pending.push_back(child);
        }
    }
}

bool MyDataProvider::ResetFolderPosFromTreeToDataBase(NotesTreeSink& tree, NotesTreeItem parentItem,
                                                      bool recursive)
{
    if (!parentItem.IsOk())
        return false;
    // With no children there is nothing to number, which counts as success and needs no
    // transaction.
    if (!tree.ItemHasChildren(parentItem))
        return true;
    try
    {
        TransactionGuard guard(*this, false);
        WriteChildPositions(tree, parentItem, recursive);
        guard.Commit();
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        QM_LOG_STORE_ERROR(_("Could not move the note."), e);
        return false;
    }
}

// Tells the caller why a save failed: busy and changed on disk have results of their own, and the
// rest is SaveNoteFailed. An invalid modified time stands for now; without a type the stored one
// is kept.
SaveNoteResult MyDataProvider::TrySaveNote(int noteId, const wxString& text, int pos,
                                           const wxDateTime& modified, std::optional<int> type,
                                           bool quietWhenBusy, const MarkdownImageMap& images)
{
    if (!IsOpen())
        return SaveNoteFailed;
    try
    {
        TransactionGuard guard(*this, false);
        // The parameters are numbered so that the id is ?5 in both forms, and leaving out the type
        // does not shift the later bind.
        wxSQLite3Statement st = m_db->PrepareStatement(
            type ? "UPDATE notes3 SET note=?1, pos=?2, modified=?3, type=?4 WHERE id=?5;"
                 : "UPDATE notes3 SET note=?1, pos=?2, modified=?3 WHERE id=?5;");
        st.Bind(1, text);
        st.Bind(2, pos);
        st.Bind(3, FormatStoreTime(modified.IsValid() ? modified : wxDateTime::Now()));
        if (type)
            st.Bind(4, *type);
        st.Bind(5, noteId);
        if (st.ExecuteUpdate() == 0)
            return SaveNoteFailed;
        // Shares the transaction with the text, so a note is not saved without the images that
        // came with it.
        StoreMarkdownImages(images);
        guard.Commit();
        return SaveNoteOk;
    }
    catch (const DatabaseChanged&)
    {
        return SaveNoteChanged;
    }
    catch (const wxSQLite3Exception& e)
    {
        // The low byte is the primary code and the rest refines it: SQLITE_BUSY_SNAPSHOT is 517,
        // and 517 & 0xFF is 5, SQLITE_BUSY.
        const int code = e.GetErrorCode() & 0xFF;
        const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        // quietWhenBusy silences just the log entry; the caller still gets SaveNoteBusy. Other
        // errors are logged regardless.
        if (!(busy && quietWhenBusy))
            QM_LOG_STORE_ERROR(_("Could not save the note."), e);
        return busy ? SaveNoteBusy : SaveNoteFailed;
    }
}

bool MyDataProvider::SaveNote(int noteId, const wxString& text, int pos, const wxDateTime& modified,
                              std::optional<int> type, const MarkdownImageMap& images)
{
    const SaveNoteResult result = TrySaveNote(noteId, text, pos, modified, type, false, images);
    // TrySaveNote returns this result without logging it, so the message is given here.
    if (result == SaveNoteChanged)
        wxLogError("%s", _("The database file changed on disk."));
    return result == SaveNoteOk;
}
