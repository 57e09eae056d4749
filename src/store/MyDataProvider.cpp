/*
 * Opens the note database, notices when something else changes its file, and wraps writes in
 * checked transactions. A successful open records the file's identity, its state as last written
 * and SQLite's data version. IsUnchangedSinceOpen compares the present state with these, and
 * TransactionGuard runs that comparison while it holds the write lock. Commit and Rollback then
 * refresh the written state, so that the provider's own writes do not look like those of another
 * program.
 */
#include "store/MyDataProvider.h"

#include "store/DatabaseSchema.h"
#include "store/SqlCipherDatabase.h"
#include "text/ExTimeMacros.h"

#include <sqlite3.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const int kBusyTimeoutMs = 150;

wxString ChangedOnDiskText()
{
    return _("The database file changed on disk.");
}
} // namespace

DatabaseChanged::DatabaseChanged() : wxSQLite3Exception(SQLITE_BUSY, ChangedOnDiskText()) {}

wxString StoreErrorMessage(const wxSQLite3Exception& e)
{
    // Rebuilds the prefix that wxSQLite3 puts before its messages. StartsWith stores the remainder
    // only on a match, so a message without the prefix is returned unchanged.
    const wxString prefix = wxSQLite3Exception::ErrorCodeAsString(e.GetErrorCode()) +
                            wxString::Format("[%d]: ", e.GetErrorCode());
    wxString message = e.GetMessage();
    message.StartsWith(prefix, &message);
    return message;
}

void LogStoreError(const char* file, int line, const char* function, const wxString& sentence,
                   const wxSQLite3Exception& e)
{
    wxLogger(wxLOG_Error, file, line, function, wxLOG_COMPONENT)
        .Log("%s",
             sentence + wxString::Format("\nError (%d): %s", e.GetErrorCode() & 0xFF, StoreErrorMessage(e)));
}

MyDataProvider::MyDataProvider() = default;

MyDataProvider::~MyDataProvider()
{
    // Deleting the connection rolls back an open transaction.
    m_db.reset();
}

bool MyDataProvider::IsOpen() const
{
    return m_db && m_db->IsOpen();
}

int MyDataProvider::OpenDatabase(const wxString& path, const wxString& key, bool createIfMissing,
                                 bool quickCheck)
{
    // Only this entry point refuses while a rollback copy is pending; OpenConnection does not look
    // at it.
    if (m_pendingRollback)
        return OpenConnectionFailed;
    return OpenConnection(path, key, createIfMissing, quickCheck);
}

int MyDataProvider::OpenConnection(const wxString& path, const wxString& key, bool createIfMissing,
                                   bool quickCheck)
{
    // Must come before the reset below, which would roll back the open transaction and lose its
    // writes.
    if (IsOpen() && !m_db->GetAutoCommit())
        return OpenConnectionFailed;
    m_db.reset();

    // Taken before the open and compared again after it, so a file swapped at this path in between
    // is detected.
    FileIdentity identity = GetFileIdentity(path);
    try
    {
        // A missing file is created only when no key is given, because CreateDatabaseFile takes
        // none.
        if (identity.kind == FileKind::Missing && createIfMissing && key.empty())
        {
            if (!CreateDatabaseFile(path))
                return OpenConnectionFailed;
            identity = GetFileIdentity(path);
        }
        if (identity.kind != FileKind::Regular)
            return OpenConnectionFailed;

        m_db = std::make_unique<SqlCipherDatabase>();
        m_db->OpenWithKey(path, key, WXSQLITE_OPEN_READWRITE);
        m_db->SetBusyTimeout(kBusyTimeoutMs);

        if (!IsSameFileIdentity(identity, GetFileIdentity(path)))
            throw wxSQLite3Exception(SQLITE_BUSY, ChangedOnDiskText());

        // Foreign objects do not stop the open; they are kept for GetForeignSchemaObjects. The
        // completeness result is not used here.
        std::vector<SchemaObject> foreign = CheckDatabaseSchema(*m_db, SchemaLayout::NoteDatabase).foreign;
        ValidateDatabase(*m_db, quickCheck);

        // The call returns the mode really in force, so a switch that SQLite declined fails the
        // open.
        if (m_db->SetJournalMode(WXSQLITE_JOURNALMODE_DELETE) != WXSQLITE_JOURNALMODE_DELETE)
            throw wxSQLite3Exception(SQLITE_BUSY, _("The database has an active SQLite journal."));
        m_db->ExecuteUpdate("PRAGMA synchronous=FULL");

        m_path = path;
        m_key = key;
        m_identity = identity;
        // Taken before the data version: a commit in between shows in either.
        m_written = ReadWrittenIdentity();
        m_dataVersion = ReadDataVersion(*m_db);
        m_changedLatch = false;
        m_foreignObjects = std::move(foreign);

        // Has to follow the assignments above: the guard compares the file with those baselines
        // and would otherwise test against the previous database.
        if (m_db->ExecuteScalar("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='index' AND "
                                "name='idx_notes3_parent_position')") == 0)
        {
            TransactionGuard guard(*this, false);
            m_db->ExecuteUpdate(kCreateNotesIndexSql);
            guard.Commit();
        }
    }
    catch (const wxSQLite3Exception& e)
    {
        // No half-opened connection is left behind. The mask reduces an extended result code to
        // its primary one, for example 517 to 5.
        m_db.reset();
        wxLogDebug("Database open failed: %s (%d)", e.GetMessage(), e.GetErrorCode() & 0xFF);
        return (e.GetErrorCode() & 0xFF) == SQLITE_NOTADB ? OpenConnectionWrongKey : OpenConnectionFailed;
    }
    ++m_commitCounter;
    return OpenConnectionOk;
}

bool MyDataProvider::CloseConnection()
{
    if (IsOpen() && !m_db->GetAutoCommit())
        return false;
    m_db.reset();
    return true;
}

FileIdentity MyDataProvider::ReadWrittenIdentity()
{
    FileIdentity now = GetFileIdentity(m_path);
    now.headerCounter = m_db->ReadHeaderChangeCounter();
    return now;
}

bool MyDataProvider::IsUnchangedSinceOpen()
{
    // Another connection's commit changes the data version; a program that
    // rewrites the file in place (same inode, even with an equal change
    // counter) changes its size, its write time or its header.
    const FileIdentity now = ReadWrittenIdentity();
    return IsSameFileIdentity(m_identity, now) && IsUnchangedInPlace(m_written, now) &&
           ReadDataVersion(*m_db) == m_dataVersion;
}

bool MyDataProvider::IsDatabaseChanged()
{
    if (!IsOpen())
        return false;
    if (m_changedLatch)
        return true;
    return !IsUnchangedSinceOpen();
}

bool IsDatabaseChangedSafe(MyDataProvider& provider)
{
    try
    {
        return provider.IsDatabaseChanged();
    }
    catch (const wxSQLite3Exception&)
    {
        // A state that cannot be read counts as changed.
        return true;
    }
}

// The value means something only against an earlier one from the same connection. That
// connection's own commits leave it as it is, so m_dataVersion needs no update after them.
int ReadDataVersion(wxSQLite3Database& db)
{
    return db.ExecuteScalar("PRAGMA data_version");
}

bool CreateDatabaseFile(const wxString& path, FileIdentity* identity)
{
    // The database is built completely in a temporary file, so a failure on the way leaves no
    // partial database at the path. The inner block closes the connection before the file is
    // moved. SQL errors leave as exceptions, not as false.
    ScopedTempFile temp(path);
    if (!temp.IsOk())
        return false;
    {
        SqlCipherDatabase db;
        db.OpenWithKey(temp.GetPath(), wxEmptyString, WXSQLITE_OPEN_READWRITE);
        db.ExecuteUpdate("begin transaction");
        if (db.GetAutoCommit())
            return false;
        db.ExecuteUpdate(kCreateNotesTableSql);
        InsertNoteRow(db, 0, 1, GetNewNoteName(), _("Write your note here"), 1);
        db.ExecuteUpdate(kCreateNotesIndexSql);
        db.ExecuteUpdate("commit transaction");
        db.Close();
    }
    return ReplaceFileIfUnchanged(temp.GetPath(), path, nullptr, identity);
}

void ValidateDatabase(wxSQLite3Database& db, bool quickCheck)
{
    if (!db.TableExists("notes3"))
        throw wxSQLite3Exception(SQLITE_CORRUPT, _("Missing Quillmark notes table."));
    // With LIMIT 0 no note is read, but preparing the statement throws if one of the columns is
    // absent.
    db.ExecuteQuery("SELECT id,pid,folderpos,name,note,pos,created,modified,trash,type FROM notes3 LIMIT 0");
    if (quickCheck)
    {
        wxSQLite3ResultSet rs = db.ExecuteQuery("PRAGMA quick_check(1)");
        if (!rs.NextRow() || rs.GetAsString(0) != "ok")
            throw wxSQLite3Exception(SQLITE_CORRUPT, _("The database failed its integrity check."));
    }
}

int InsertNoteRow(wxSQLite3Database& db, int pid, int folderpos, const wxString& name, const wxString& text,
                  int type)
{
    // A folderpos of -1 means one past the highest among the siblings: 1, 2 and 5 give 6, and a
    // parent without children gives 1. Other values are stored as passed.
    wxSQLite3Statement st = db.PrepareStatement(
        "INSERT INTO notes3 (name, note, pid, folderpos, created, modified, type) VALUES (?1, ?2, ?3, CASE "
        "WHEN "
        "?4=-1 THEN (SELECT COALESCE(MAX(folderpos), 0) + 1 FROM notes3 WHERE pid=?3) ELSE ?4 END, "
        "datetime('now', 'localtime'), datetime('now', 'localtime'), ?5);");
    st.Bind(1, name);
    st.Bind(2, text);
    st.Bind(3, pid);
    st.Bind(4, folderpos);
    st.Bind(5, type);
    if (st.ExecuteUpdate() != 1)
        throw wxSQLite3Exception(SQLITE_CONSTRAINT, _("Could not create the note."));
    return static_cast<int>(db.GetLastRowId().GetLo());
}

TransactionGuard::TransactionGuard(MyDataProvider& provider, bool joinOuter)
{
    if (!provider.IsOpen())
        throw wxSQLite3Exception(21, _("Could not start a database transaction."));
    SqlCipherDatabase* db = provider.m_db.get();
    // A joined guard keeps m_db null, so its Commit and destructor do nothing and the outer guard
    // decides the outcome. The file check is skipped as well.
    if (joinOuter && !db->GetAutoCommit())
        return;
    // An immediate transaction takes the write lock now, so no other connection can commit between
    // the check below and the caller's writes.
    db->ExecuteUpdate("begin immediate transaction");
    m_provider = &provider;
    m_db = db;
    bool ready = false;
    try
    {
        ready = !provider.m_changedLatch && provider.IsUnchangedSinceOpen();
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the transaction has to be
        // ended here.
        Rollback();
        throw;
    }
    if (!ready)
    {
        Rollback();
        throw DatabaseChanged();
    }
    m_ready = true;
}

// Runs from the destructor, so errors are swallowed. The written state is refreshed only when
// m_ready is set; after a failed check, a refresh would take the other program's change as the new
// baseline and hide it.
void TransactionGuard::Rollback()
{
    if (m_db)
    {
        try
        {
            // SQLite ends the transaction by itself after some errors, and a rollback would then
            // fail.
            if (!m_db->GetAutoCommit())
                m_db->ExecuteUpdate("rollback transaction");
            // A rollback may have written the file back (spilled pages).
            if (m_ready)
                m_provider->m_written = m_provider->ReadWrittenIdentity();
        }
        catch (...)
        {
        }
    }
    m_db = nullptr;
    m_provider = nullptr;
}

void TransactionGuard::Commit()
{
    if (!m_db)
        return;
    // If this throws, m_db is still set and the destructor rolls back.
    m_db->ExecuteUpdate("commit transaction");
    m_db = nullptr;
    ++m_provider->m_commitCounter;
    // The file as this commit left it; a later commit of another connection
    // shows in the data version.
    try
    {
        m_provider->m_written = m_provider->ReadWrittenIdentity();
    }
    catch (const wxSQLite3Exception&)
    {
        // The commit already stands, so a failed read must not reach the caller as an error; the
        // outdated baseline is cleared instead of kept.
        m_provider->m_written = FileIdentity{};
    }
    m_provider = nullptr;
}

TransactionGuard::~TransactionGuard()
{
    Rollback();
}
