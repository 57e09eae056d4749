// The note store: the only access path to a note database file.
#pragma once

#include "Core/FileIdentity.h"

#include <cstddef>
#include <memory>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

class SqlCipherDatabase;

// Thrown when the database file was replaced or committed to by another writer.
class DatabaseChanged : public wxSQLite3Exception
{
public:
    DatabaseChanged();
};

// 0 opened, 1 not a database (wrong or missing password), 2 other failure.
enum OpenConnectionResult
{
    OpenConnectionOk = 0,
    OpenConnectionWrongKey = 1,
    OpenConnectionFailed = 2,
};

// A copy of the previous working file kept after a replacement failed half-way.
struct PendingRollback
{
    wxString rollbackPath;
    wxString key;
    FileIdentity priorIdentity;
    FileIdentity replacementIdentity;
    bool restoreNeeded = false;
    bool wasChanged = false;
};

class MyDataProvider : public wxEvtHandler
{
public:
    MyDataProvider();
    ~MyDataProvider() override;
    MyDataProvider(const MyDataProvider&) = delete;
    MyDataProvider& operator=(const MyDataProvider&) = delete;

    int OpenDatabase(const wxString& path, const wxString& key, bool createIfMissing, bool quickCheck);
    int OpenConnection(const wxString& path, const wxString& key, bool createIfMissing, bool quickCheck);
    bool CloseConnection();
    // May throw wxSQLite3Exception.
    bool IsDatabaseChanged();

    bool IsOpen() const;
    const wxString& GetKey() const { return m_key; }
    const wxString& GetPath() const { return m_path; }
    size_t GetCommitCounter() const { return m_commitCounter; }
    const FileIdentity& GetOpenedIdentity() const { return m_identity; }
    bool HasPendingRollback() const { return static_cast<bool>(m_pendingRollback); }

    // The open connection, or null.
    SqlCipherDatabase* GetConnection() { return m_db.get(); }

private:
    friend class TransactionGuard;

    std::unique_ptr<PendingRollback> m_pendingRollback;
    std::unique_ptr<SqlCipherDatabase> m_db;
    wxString m_path;
    wxString m_key;
    FileIdentity m_identity;
    int m_dataVersion = 0;
    bool m_changedLatch = false;
    size_t m_commitCounter = 0;

    bool IsUnchangedSinceOpen();
};

bool IsDatabaseChangedSafe(MyDataProvider& provider);
bool CreateDatabaseFile(const wxString& path, FileIdentity* identity = nullptr);
void ValidateDatabase(wxSQLite3Database& db, bool quickCheck);
int InsertNoteRow(wxSQLite3Database& db, int pid, int folderpos, const wxString& name, const wxString& text,
                  int type);
// PRAGMA data_version of a connection.
int ReadDataVersion(wxSQLite3Database& db);

// Scoped write transaction that first proves the file unchanged since open.
class TransactionGuard
{
public:
    TransactionGuard(MyDataProvider& provider, bool joinOuter);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void Commit();
    // False for a guard that joined an outer transaction.
    bool OwnsTransaction() const { return m_db != nullptr; }

private:
    void Rollback();

    MyDataProvider* m_provider = nullptr;
    SqlCipherDatabase* m_db = nullptr;
};

// "<sentence>\nError (%d): %s" with the primary result code, at error level.
void LogStoreError(const char* file, int line, const char* function, const wxString& sentence,
                   const wxSQLite3Exception& e);
#define QM_LOG_STORE_ERROR(sentence, e) LogStoreError(__FILE__, __LINE__, __func__, sentence, e)
