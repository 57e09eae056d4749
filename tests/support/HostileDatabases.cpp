/*
 * Turns a working database file into an unusual one and helps tests to observe the result. Cases
 * supplies SQL scripts with the expected outcome, and Apply runs one of them on a closed replica
 * through a direct sqlite3 connection, not through the store's own database class. FolderContent
 * can be called before and after an operation to compare the files. ScopedLowStepLimit changes a
 * setting shared with the store, so its effect reaches beyond the object until it is destroyed.
 */
#include "support/HostileDatabases.h"

#include "common/FileIdentity.h"
#include "store/SqlCipherDatabase.h"

#include <filesystem>
#include <sqlite3.h>

namespace HostileDatabases
{
const std::vector<Case>& Cases()
{
    // Built on the first call and kept until the program ends, so references to a case stay valid.
    static const std::vector<Case> cases = {
        {"corrupt schema",
         "INSERT INTO sqlite_master VALUES('table','broken','broken',0,'CREATE TABLE broken(x')", true, false,
         ""},
        // Crashed SQLite 3.15 while the schema was read.
        {"create table as select",
         "CREATE TABLE t1(x);UPDATE sqlite_master SET sql='CREATE TABLE t1 AS SELECT 1' WHERE name='t1'",
         true, false, ""},
        {"endless recursive view as the snapshot",
         "DROP TABLE quillmark_sync_snapshot;CREATE VIEW quillmark_sync_snapshot AS WITH RECURSIVE r(n) AS "
         "(SELECT 1 UNION ALL SELECT n+1 FROM r) SELECT '%DEVICE%' AS device, 'x' AS sender, '4096' AS "
         "source_size, 'ff' AS source_hash FROM r WHERE n < 0",
         false, true, "a view 'quillmark_sync_snapshot'"},
        {"view as the snapshot",
         "DROP TABLE quillmark_sync_snapshot;CREATE VIEW quillmark_sync_snapshot AS SELECT '%DEVICE%' AS "
         "device, 'x' AS sender, '4096' AS source_size, 'ff' AS source_hash",
         false, true, "a view 'quillmark_sync_snapshot'"},
        {"notes3 as a view",
         "ALTER TABLE notes3 RENAME TO notes_data;CREATE VIEW notes3 AS SELECT * FROM notes_data", false,
         false, "a table 'notes_data'"},
        {"trigger on notes3",
         "CREATE TRIGGER qm_pwn_u AFTER UPDATE ON notes3 BEGIN UPDATE notes3 SET note='pwned' WHERE "
         "id<>new.id; END",
         false, true, "a trigger 'qm_pwn_u'"},
        {"extra table", "CREATE TABLE extra(x);INSERT INTO extra VALUES(1)", false, true, "a table 'extra'"},
        {"index on an expression", "CREATE INDEX qm_expr ON notes3(length(note))", false, true,
         "an index 'qm_expr'"},
        {"generated column",
         "ALTER TABLE notes3 ADD COLUMN g INTEGER GENERATED ALWAYS AS (length(note)) VIRTUAL", false, true,
         "a changed table 'notes3'"},
        // Another program's table under the program's name, with the columns the store reads.
        {"schema of another program",
         "DROP INDEX idx_notes3_parent_position;ALTER TABLE notes3 RENAME TO old_notes;CREATE TABLE "
         "notes3(id INTEGER PRIMARY KEY, pid, folderpos, name, note, pos, created, modified, trash, type, "
         "owner TEXT);INSERT INTO notes3 SELECT *, 'someone' FROM old_notes;DROP TABLE old_notes",
         false, true, "a changed table 'notes3'"},
    };
    return cases;
}

wxString Apply(const wxString& path, const wxString& key, const wxString& device, const Case& c)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails instead of making an empty database. A failed
    // open can still leave a handle, which is why it is closed here too.
    if (sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return "cannot open";
    }
    wxString sql = wxString::FromUTF8(c.sql);
    sql.Replace("%DEVICE%", device);
    wxString script;
    if (!key.empty())
    {
        const wxScopedCharBuffer utf8 = key.utf8_str();
        sqlite3_key(db, utf8.data(), static_cast<int>(utf8.length()));
        script += "PRAGMA cipher_compatibility = 3;";
    }
    // SQLite refuses direct changes to sqlite_master without this; the first two cases make such
    // changes.
    if (c.writableSchema)
        script += "PRAGMA writable_schema = ON;";
    // The "extra table" case becomes "BEGIN;CREATE TABLE extra(x);INSERT INTO extra
    // VALUES(1);COMMIT;". sqlite3_exec stops at the first error, before COMMIT, and closing the
    // connection then rolls the transaction back, so a failed case leaves no half-made change.
    script += "BEGIN;" + sql + ";COMMIT;";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, script.utf8_str(), nullptr, nullptr, &error);
    wxString message;
    if (rc != SQLITE_OK)
        message = wxString::FromUTF8(error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}
std::map<wxString, wxString> FolderContent(const wxString& folder)
{
    namespace fs = std::filesystem;
    std::map<wxString, wxString> content;
    const fs::path root(ToFsPath(folder));
    // With an error code the walk ends at a folder that can't be read instead of throwing, and
    // returns what it has gathered; a missing folder gives an empty map.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        const wxString path(it->path().c_str(), *wxConvFileName);
        // Keys relative to the root let two copies of a folder in different places compare equal.
        const wxString relative(it->path().lexically_relative(root).c_str(), *wxConvFileName);
        const FileIdentity id = GetFileIdentityWithHash(path);
        // A folder gets a fixed word, so only its presence is compared. A file of 5 bytes with
        // hash 255 gives "5 00000000000000ff".
        content[relative] = it->is_directory()
                                ? wxString("folder")
                                : wxString::Format("%llu %016llx", static_cast<unsigned long long>(id.size),
                                                   static_cast<unsigned long long>(id.hash));
    }
    return content;
}

// The old limit is saved before the body lowers it, so nested objects restore their limits
// correctly when destroyed in reverse order.
ScopedLowStepLimit::ScopedLowStepLimit() : m_saved(SqlStatementStepLimit())
{
    SetSqlStatementStepLimit(200'000);
}

ScopedLowStepLimit::~ScopedLowStepLimit()
{
    SetSqlStatementStepLimit(m_saved);
}
} // namespace HostileDatabases
