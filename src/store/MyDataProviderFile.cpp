// Operations on the working database file as a whole: backup, compaction,
// password change, replacement and the rollback of a failed replacement.
#include "store/MyDataProvider.h"

#include "store/DatabaseLeftovers.h"
#include "store/SqlCipherDatabase.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
void LogSaveError(const wxString& path, const wxSQLite3Exception& e)
{
    // The mask keeps SQLite's primary result code and drops the extended part: an extended code of
    // 522 is logged as 522 & 0xFF = 10.
    wxLogError("Can't save database: %s.\nError (%d): %s", path, e.GetErrorCode() & 0xFF,
               StoreErrorMessage(e));
}

// Kind, volume, file index, size and hash; times are not compared.
bool IsSameContentFile(const FileIdentity& a, const FileIdentity& b)
{
    // Both sides must be regular files, so two missing files never count as the same content.
    return a.kind == FileKind::Regular && b.kind == FileKind::Regular && a.volumeSerial == b.volumeSerial &&
           a.fileIndex == b.fileIndex && a.size == b.size && a.hash == b.hash;
}

// Only a regular file, never a link in its place.
void RemoveFile(const wxString& path)
{
    struct stat st
    {
    };
    const std::string fs = ToFsPath(path);
    if (!fs.empty() && ::lstat(fs.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(fs.c_str());
}

// A read transaction that ends with a rollback unless committed.
class ReadTransaction
{
public:
    // A plain begin takes no lock yet; the first read inside the transaction does. The autocommit
    // flag then tells whether a transaction is really open, and callers ask IsActive before they
    // rely on it.
    explicit ReadTransaction(wxSQLite3Database& db) : m_db(db)
    {
        m_db.ExecuteUpdate("begin transaction");
        m_active = !m_db.GetAutoCommit();
    }
    ~ReadTransaction()
    {
        if (!m_active)
            return;
        // The destructor may run while another exception is unwinding, where a second one would
        // end the program, so a failed rollback is swallowed.
        try
        {
            m_db.ExecuteUpdate("rollback transaction");
        }
        catch (...)
        {
        }
    }
    // A copy would end the same transaction a second time.
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool IsActive() const { return m_active; }
    void Commit()
    {
        // When the commit throws, m_active is still true and the destructor rolls back.
        m_db.ExecuteUpdate("commit transaction");
        m_active = false;
    }

private:
    wxSQLite3Database& m_db;
    bool m_active = false;
};

int64_t ScalarInt64(wxSQLite3Database& db, const char* sql)
{
    wxSQLite3ResultSet rs = db.ExecuteQuery(sql);
    // Returns -1 when there is no row; a count query gives one row even for an empty table.
    return rs.NextRow() ? rs.GetInt64(0).GetValue() : -1;
}
} // namespace

// Copies the database file as it is, so the backup opens with the current key. The copy is built
// in a temporary file for the target and takes the target's place only when complete; a failure
// before that leaves an existing target as it was.
bool MyDataProvider::BackupDatabase(const wxString& target, const FileIdentity* expectedTarget,
                                    FileIdentity* outIdentity)
{
    if (!IsOpen() || IsSameFile(target, m_path))
        return false;
    ScopedTempFile temp(target);
    if (!temp.IsOk())
        return false;
    try
    {
        {
            // Holding SQLite's shared lock keeps other connections from
            // committing while the file is copied.
            ReadTransaction read(*m_db);
            if (!read.IsActive())
                return false;
            {
                // This read is what takes the shared lock, since begin alone does not. The block
                // ends the statement before the commit below, while the open transaction keeps the
                // lock.
                wxSQLite3ResultSet rs = m_db->ExecuteQuery("SELECT id FROM notes3 LIMIT 1");
                rs.NextRow();
            }
            // The lock belongs to the file the connection has open. If another file now stands at
            // m_path, the copy below would read a file that nobody holds still.
            if (!IsSameFileIdentity(m_identity, GetFileIdentity(m_path)))
                return false;
            // Hashed under the lock, so this identity describes exactly the state that is about to
            // be copied.
            const FileIdentity source = GetFileIdentityWithHash(m_path);
            if (!CopyFileIfUnchanged(m_path, temp.GetPath(), source))
                return false;
            read.Commit();
        }
        // Runs after the transaction has ended, so other connections can commit again while the
        // target is replaced.
        return ReplaceFileIfUnchanged(temp.GetPath(), target, expectedTarget, outIdentity);
    }
    catch (const wxSQLite3Exception& e)
    {
        LogSaveError(target, e);
        return false;
    }
}

// Vacuums and validates a copy, then swaps it in through ReplaceDatabaseFile, so a failed vacuum
// never touches the working file. On success the caller can get the file's identity before and
// after the swap.
bool MyDataProvider::CompactDatabase(wxString* errorText, DatabaseReplacement* replacement)
{
    if (errorText)
        errorText->clear();
    // Returns false so that every exit can set the text and leave in one statement; the text is
    // dropped when the caller passed no errorText.
    auto fail = [errorText](const wxString& text)
    {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!IsOpen())
        return fail(_("The database is not open."));
    if (IsDatabaseChangedSafe(*this))
        return fail(_("The working database changed on disk. Reload it before compacting."));
    try
    {
        // Taken before the copy is made, then compared again before the swap and passed on as the
        // expected file. A commit by another program at any point in between therefore stops the
        // compaction instead of being lost.
        const FileIdentity before = GetFileIdentityWithHash(m_path);
        if (before.kind != FileKind::Regular)
            return fail(_("Could not read the working database file."));
        ScopedTempFile copy(m_path);
        if (!copy.IsOk() || !BackupDatabase(copy.GetPath()) || !PassReplaceStep(ReplaceStep::CopyMade))
            return fail(
                _("Could not create a temporary copy of the database. Check the available disk space and "
                  "folder permissions."));
        {
            // The block closes this connection before the file is moved into place.
            SqlCipherDatabase db;
            db.OpenWithKey(copy.GetPath(), m_key, WXSQLITE_OPEN_READWRITE);
            db.Vacuum();
            ValidateDatabase(db, true);
            db.Close();
        }
        // The full identity with its hash is compared here too, in addition to the provider's own
        // change check.
        if (!PassReplaceStep(ReplaceStep::Prepared) || IsDatabaseChangedSafe(*this) ||
            !(GetFileIdentityWithHash(m_path) == before))
            return fail(_("The working database changed while it was being compacted."));
        FileIdentity after;
        if (!ReplaceDatabaseFile(copy.GetPath(), m_key, before, &after))
            return fail(_("Could not replace the working database file. Check folder permissions and whether "
                          "another program is using the file."));
        if (replacement)
            *replacement = DatabaseReplacement{before, after};
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogDebug("Could not compact database: %s", StoreErrorMessage(e));
        return fail(wxString::Format(_("SQLite reported: %s"), StoreErrorMessage(e)));
    }
}

namespace
{
// Every table of db's main database into the file exported, keyed with key;
// true when nothing was lost on the way.
bool ExportDatabaseInto(SqlCipherDatabase& db, const wxString& exported, const wxString& key)
{
    {
        // Path and key are bound as parameters, so quotes in either need no escaping.
        wxSQLite3Statement attach = db.PrepareStatement("ATTACH DATABASE ?1 AS target KEY ?2");
        attach.Bind(1, exported);
        attach.Bind(2, key);
        attach.ExecuteUpdate();
    }
    bool same = false;
    try
    {
        {
            // The result set must be gone before the DETACH below, because SQLite refuses to
            // detach a database that a statement still uses.
            wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT sqlcipher_export('target')");
            rs.NextRow();
        }
        // Compares the number of schema entries, the number of notes and the highest note id. With
        // notes 1, 2 and 5, both sides must give a count of 3 and a maximum of 5; coalesce makes
        // an empty table give 0.
        same = ScalarInt64(db, "SELECT count(*) FROM main.sqlite_master") ==
                   ScalarInt64(db, "SELECT count(*) FROM target.sqlite_master") &&
               ScalarInt64(db, "SELECT count(*) FROM main.notes3") ==
                   ScalarInt64(db, "SELECT count(*) FROM target.notes3") &&
               ScalarInt64(db, "SELECT coalesce(max(id), 0) FROM main.notes3") ==
                   ScalarInt64(db, "SELECT coalesce(max(id), 0) FROM target.notes3");
        // The sequence can be ahead of the highest id: after note 7 of 1 to 7 is deleted, the
        // maximum is 6 but seq is still 7. Without it, the exported file would hand out id 7
        // again.
        if (same && db.TableExists("sqlite_sequence"))
            same =
                ScalarInt64(
                    db, "SELECT coalesce((SELECT seq FROM main.sqlite_sequence WHERE name='notes3'), 0)") ==
                ScalarInt64(
                    db, "SELECT coalesce((SELECT seq FROM target.sqlite_sequence WHERE name='notes3'), 0)");
        // This table is optional, so it is compared only where the source has it.
        if (same && db.TableExists("markdown_images"))
            same = ScalarInt64(db, "SELECT count(*) FROM main.markdown_images") ==
                   ScalarInt64(db, "SELECT count(*) FROM target.markdown_images");
    }
    catch (const wxSQLite3Exception&)
    {
        // Detached on failure too: db may be the provider's long-lived connection, and a target
        // left attached would block the next export under that name.
        db.ExecuteUpdate("DETACH DATABASE target");
        throw;
    }
    db.ExecuteUpdate("DETACH DATABASE target");
    return same;
}
} // namespace

bool MyDataProvider::ExportCopyWithKey(const wxString& copy, const wxString& newKey, const wxString& exported)
{
    // SQLCipher's rekey cannot add or remove encryption: export every table
    // into a new file keyed as wanted, then prove nothing was lost.
    SqlCipherDatabase db;
    // The copy is opened with the key it still has; newKey applies only to the exported file.
    db.OpenWithKey(copy, m_key, WXSQLITE_OPEN_READWRITE);
    const bool same = ExportDatabaseInto(db, exported, newKey);
    db.Close();
    return same;
}

// Unlike BackupDatabase, this reads through the open connection instead of copying the file at
// m_path, so it does not depend on what stands at that path now. An open transaction is refused,
// because the export would include its uncommitted changes.
bool MyDataProvider::BackupConnection(const wxString& target, const FileIdentity* expectedTarget)
{
    if (!IsOpen() || IsSameFile(target, m_path) || !m_db->GetAutoCommit())
        return false;
    ScopedTempFile temp(target);
    if (!temp.IsOk())
        return false;
    try
    {
        if (!ExportDatabaseInto(*m_db, temp.GetPath(), m_key))
            return false;
        {
            // Reopening the result with the key shows that the file can be read on its own, before
            // it replaces the target.
            SqlCipherDatabase check;
            check.OpenWithKey(temp.GetPath(), m_key, WXSQLITE_OPEN_READONLY);
            ValidateDatabase(check, true);
            check.Close();
        }
        // Only the main file is moved to the target, so a sidecar beside it would be left behind
        // with whatever it holds.
        return !HasDatabaseSidecarFiles(temp.GetPath()) &&
               ReplaceFileIfUnchanged(temp.GetPath(), target, expectedTarget);
    }
    catch (const wxSQLite3Exception& e)
    {
        LogSaveError(target, e);
        return false;
    }
}

// Changes the key on a copy and swaps that in, so the working file keeps its old key until the new
// file has been opened and validated. Asking for the current key succeeds without touching the
// file.
bool MyDataProvider::ReKey(const wxString& newKey)
{
    if (!IsOpen() || IsDatabaseChangedSafe(*this))
        return false;
    if (newKey == m_key)
        return true;
    try
    {
        const FileIdentity before = GetFileIdentityWithHash(m_path);
        ScopedTempFile copy(m_path);
        if (before.kind != FileKind::Regular || !copy.IsOk() || !BackupDatabase(copy.GetPath()) ||
            !PassReplaceStep(ReplaceStep::CopyMade))
            return false;
        // Names the file that holds the result: the copy itself when it is rekeyed in place,
        // otherwise the exported file.
        wxString finished = copy.GetPath();
        std::unique_ptr<ScopedTempFile> exported;
        // Equal keys have already returned, so in the other branch exactly one of the two keys is
        // empty.
        if (!m_key.empty() && !newKey.empty())
        {
            SqlCipherDatabase db;
            db.OpenWithKey(copy.GetPath(), m_key, WXSQLITE_OPEN_READWRITE);
            db.ChangeKey(newKey);
            db.Close();
        }
        else
        {
            exported = std::make_unique<ScopedTempFile>(m_path);
            if (!exported->IsOk() || !ExportCopyWithKey(copy.GetPath(), newKey, exported->GetPath()))
                return false;
            finished = exported->GetPath();
            // One of the two is unencrypted: the copy goes as soon as it is not needed.
            copy.Remove();
        }
        {
            SqlCipherDatabase db;
            db.OpenWithKey(finished, newKey, WXSQLITE_OPEN_READONLY);
            ValidateDatabase(db, true);
            db.Close();
        }
        if (!PassReplaceStep(ReplaceStep::Prepared) || IsDatabaseChangedSafe(*this))
            return false;
        // The identity from before the copy is the expected one, so a change made since then is
        // not overwritten.
        return ReplaceDatabaseFile(finished, newKey, before, nullptr);
    }
    catch (const wxSQLite3Exception& e)
    {
        LogSaveError(m_path, e);
        return false;
    }
}

// Swaps newFile in for the working database in a fixed order: rollback copy, record on disk,
// close, move, reopen. Failures before the close leave the connection open on the old file; later
// ones go through RecoverConnection. False therefore does not tell whether the database is open
// again.
bool MyDataProvider::ReplaceDatabaseFile(const wxString& newFile, const wxString& newKey,
                                         const FileIdentity& expected, FileIdentity* outIdentity)
{
    if (!IsOpen() || m_pendingRollback || expected.kind != FileKind::Regular)
        return false;
    const FileIdentity incoming = GetFileIdentity(newFile);
    if (incoming.kind != FileKind::Regular || IsSameFileIdentity(incoming, expected) ||
        !m_db->GetAutoCommit())
        return false;
    // A record left by an earlier replacement (or one that cannot be read) is
    // never overwritten: the start-up cleanup or the user decides about it.
    if (HasReplacementRecord(m_path))
        return false;
    ScopedTempFile rollback(m_path);
    if (!rollback.IsOk())
        return false;
    // Copying against expected also fails when the working file is no longer the one the caller
    // prepared newFile from.
    if (!PassReplaceStep(ReplaceStep::CopyRollback) ||
        !CopyFileIfUnchanged(m_path, rollback.GetPath(), expected))
        return false;
    // Asked while the connection is still open; recovery needs the answer to decide whether the
    // reopened database counts as changed.
    const bool wasChanged = IsDatabaseChangedSafe(*this);
    if (!PassReplaceStep(ReplaceStep::Close))
        return false;
    // On disk before the close, so that the next start can finish or roll
    // back a swap that was killed half-way.
    ReplacementRecord record;
    record.copyName = wxFileName(rollback.GetPath()).GetFullName();
    record.wasChanged = wasChanged;
    record.prior = expected;
    record.replacement = incoming;
    record.copy = GetFileIdentity(rollback.GetPath());
    if (record.copy.kind != FileKind::Regular || !WriteReplacementRecord(m_path, record))
        return false;
    // From here on the record decides about the copy.
    rollback.Disarm();
    if (!CloseConnection())
    {
        // Nothing has been moved yet, so copy and record can both go. The copy goes first: a stop
        // in between leaves a record naming a missing copy, not a copy that no record names.
        RemoveFile(rollback.GetPath());
        RemoveReplacementRecord(m_path);
        return false;
    }

    // The reopen below uses the new key, while a rollback must open the old file with the old one.
    const wxString previousKey = m_key;
    FileIdentity moved;
    const bool didMove =
        PassReplaceStep(ReplaceStep::Move) && ReplaceFileIfUnchanged(newFile, m_path, &expected, &moved);
    // Checks that the file now in place is the one examined at the start, not another that
    // appeared at newFile meanwhile.
    const bool movedIsNew = didMove && IsSameFileIdentity(moved, incoming);
    if (movedIsNew && PassReplaceStep(ReplaceStep::Reopen))
    {
        if (OpenDatabase(m_path, newKey, false, false) == OpenConnectionOk)
        {
            // The connection must be on the file just moved in; if the path was changed again
            // before the open, it is closed and recovery takes over.
            if (IsSameFileIdentity(m_identity, moved))
            {
                if (outIdentity)
                    *outIdentity = moved;
                RemoveFile(rollback.GetPath());
                RemoveReplacementRecord(m_path);
                return true;
            }
            CloseConnection();
        }
    }

    // Reached when the move, the check of the moved file or the reopen failed. Without a move the
    // old file is still in place and recovery only has to reopen it; restoreNeeded marks the other
    // case.
    auto pending = std::make_unique<PendingRollback>();
    pending->rollbackPath = rollback.GetPath();
    pending->key = previousKey;
    pending->priorIdentity = expected;
    pending->wasChanged = wasChanged;
    if (didMove)
    {
        pending->restoreNeeded = true;
        if (movedIsNew)
            pending->replacementIdentity = moved;
    }
    // The new state goes to disk before recovery starts, so a kill during the rollback is not
    // taken for a half-finished swap.
    record.state = ReplacementRecord::State::RollingBack;
    record.replacement = pending->replacementIdentity;
    WriteReplacementRecord(m_path, record);
    m_pendingRollback = std::move(pending);
    // The result does not matter here, since the replacement has failed either way. If recovery
    // fails, m_pendingRollback stays set and a later call can try again.
    RecoverConnection();
    return false;
}

// Puts the previous database back if needed and reopens it. Each early failure keeps the pending
// state, so the call can be repeated; with nothing pending it just reports whether the database is
// open.
bool MyDataProvider::RecoverConnection()
{
    if (!m_pendingRollback)
        return IsOpen();
    PendingRollback& pending = *m_pendingRollback;
    if (pending.restoreNeeded)
    {
        const FileIdentity present = GetFileIdentityWithHash(m_path);
        // Only the replacement this object moved in may be overwritten. Anything else at the path
        // was put or changed there by someone else and stays.
        if (!IsSameContentFile(present, pending.replacementIdentity))
            return false;
        FileIdentity restored;
        if (!PassReplaceStep(ReplaceStep::Restore) ||
            !ReplaceFileIfUnchanged(pending.rollbackPath, m_path, &present, &restored))
            return false;
        // Later checks must compare with the restored file. Clearing restoreNeeded keeps a retry
        // after a failed open from restoring twice.
        pending.priorIdentity = restored;
        pending.restoreNeeded = false;
    }
    // Compared before the open; a difference does not prevent opening but sets the changed latch
    // below.
    const bool differs = !(GetFileIdentityWithHash(m_path) == pending.priorIdentity);
    if (!PassReplaceStep(ReplaceStep::RecoverOpen) ||
        OpenConnection(m_path, pending.key, false, false) != OpenConnectionOk)
        return false;
    if (!differs && !pending.wasChanged && IsSameFileIdentity(m_identity, pending.priorIdentity))
    {
        m_changedLatch = false;
        // Once the copy has been reported it is kept, even when the old database is back
        // unchanged.
        if (!pending.reported)
            RemoveFile(pending.rollbackPath);
    }
    else
    {
        m_changedLatch = true;
    }
    // A copy that stays is the user's previous database: it is listed for
    // the question at the next start, and no later replacement touches it.
    if (GetFileIdentity(pending.rollbackPath).kind == FileKind::Regular)
        KeepPreviousDatabase(m_path, pending.rollbackPath);
    // Removed only after the database is open again, so a kill earlier still leaves the record for
    // the next start.
    RemoveReplacementRecord(m_path);
    m_pendingRollback.reset();
    return true;
}

void MyDataProvider::MarkPendingRollbackReported()
{
    if (!m_pendingRollback || m_pendingRollback->reported)
        return;
    // Set in memory and, where the record can be read, also on disk, so that the fact outlives
    // this process.
    m_pendingRollback->reported = true;
    if (std::optional<ReplacementRecord> record = ReadReplacementRecord(m_path))
    {
        record->told = true;
        WriteReplacementRecord(m_path, *record);
    }
}

wxString MyDataProvider::GetPendingRollbackFile() const
{
    // Empty when no rollback is pending or the copy is no longer a regular file, so a caller never
    // gets the path of a copy already gone.
    if (!m_pendingRollback || GetFileIdentity(m_pendingRollback->rollbackPath).kind != FileKind::Regular)
        return wxString();
    return m_pendingRollback->rollbackPath;
}
