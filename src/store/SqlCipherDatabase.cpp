#include "store/SqlCipherDatabase.h"

#include <sqlite3.h>
#include <stdexcept>

void SqlCipherDatabase::OpenWithKey(const wxString& path, const wxString& key, int flags)
{
    Open(path, wxEmptyString, flags);
    if (key.empty())
        return;
    const wxScopedCharBuffer utf8 = key.utf8_str();
    const int rc = sqlite3_key(RawHandle(), utf8.data(), static_cast<int>(utf8.length()));
    if (rc != SQLITE_OK)
    {
        Close();
        throw wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errstr(rc)));
    }
}

void SqlCipherDatabase::ChangeKey(const wxString& newKey)
{
    const wxScopedCharBuffer utf8 = newKey.utf8_str();
    const int rc = sqlite3_rekey(RawHandle(), utf8.data(), static_cast<int>(utf8.length()));
    if (rc != SQLITE_OK)
        throw wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errmsg(RawHandle())));
}

wxString GetSqlCipherVersion()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return wxString();
    }
    wxString version;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text)
            version = wxString::FromUTF8(reinterpret_cast<const char*>(text));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

void CheckSqlCipherEngine()
{
    if (GetSqlCipherVersion().empty())
        throw std::runtime_error(
            "The SQLite engine in use is not SQLCipher; encrypted databases cannot be opened.");
}
