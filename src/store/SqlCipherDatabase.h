// wxSQLite3 database that keys its connection through SQLCipher directly:
// wxSQLite3 is built without encryption here, so keys never pass through it.
#pragma once

#include <wx/wxsqlite3.h>

struct sqlite3;

class SqlCipherDatabase : public wxSQLite3Database
{
public:
    // Opens without a key, then applies key (when not empty) to the raw handle.
    // flags are wxSQLite3 open flags. Throws wxSQLite3Exception.
    void OpenWithKey(const wxString& path, const wxString& key, int flags);
    // Changes the key of an open encrypted database (both keys non-empty).
    void ChangeKey(const wxString& newKey);
    sqlite3* RawHandle() { return static_cast<sqlite3*>(GetDatabaseHandle()); }
};

// The engine's cipher version, empty when the running SQLite is not SQLCipher.
wxString GetSqlCipherVersion();
// Throws std::runtime_error unless the running engine is SQLCipher.
void CheckSqlCipherEngine();
