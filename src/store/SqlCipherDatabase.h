// wxSQLite3 database that keys its connection through SQLCipher directly:
// wxSQLite3 is built without encryption here, so keys never pass through it.
// Every connection is hardened: schema code (triggers, views, functions in the
// schema) never runs, lengths and depths are limited, and a statement that runs
// too many steps is interrupted.
#pragma once

#include <wx/wxsqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>

struct sqlite3;

class SqlCipherDatabase : public wxSQLite3Database
{
public:
    SqlCipherDatabase();
    ~SqlCipherDatabase() override;

    // Opens without a key, then applies key (when not empty) to the raw handle, with
    // SQLCipher 3's page format. flags are wxSQLite3 open flags. Throws wxSQLite3Exception.
    void OpenWithKey(const wxString& path, const wxString& key, int flags);
    // Changes the key of an open encrypted database (both keys non-empty).
    void ChangeKey(const wxString& newKey);
    sqlite3* RawHandle() { return static_cast<sqlite3*>(GetDatabaseHandle()); }
    // The main file's header change counter (bytes 24-27 as stored: cipher
    // text for a keyed file), read through the connection's own file handle,
    // so that the locks it holds stay. Throws wxSQLite3Exception.
    std::uint32_t ReadHeaderChangeCounter();

    // Whether the last statement was interrupted for running too many steps.
    bool StepLimitReached() const;

    struct StepBudget;

private:
    std::unique_ptr<StepBudget> m_budget;
};

// Applies the hardening above to a raw connection (keyed already, when keyed). budget may be null,
// then no step limit is installed. Returns an SQLite result code.
int HardenSqlConnection(sqlite3* db, SqlCipherDatabase::StepBudget* budget);

// Virtual-machine steps one statement may take before it is interrupted. Far above any statement
// of the program over a large database; a test may lower it.
std::uint64_t SqlStatementStepLimit();
void SetSqlStatementStepLimit(std::uint64_t steps);

// The engine's cipher version, empty when the running SQLite is not SQLCipher.
wxString GetSqlCipherVersion();
// The engine's SQLite version ("3.46.1").
wxString GetSqliteEngineVersion();
// Throws std::runtime_error unless the running engine is SQLCipher.
void CheckSqlCipherEngine();
