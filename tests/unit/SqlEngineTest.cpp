// The linked SQL engine: its version, the page format it shares with SQLCipher 3.4.1 (Debian 12's
// sqlcipher tool), and the hardening of every connection.
#include "StoreTestSupport.h"

#include "store/SqlCipherDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using TestSupport::TempDir;

namespace
{
// Debian 12's own SQLCipher 3.4.1 shell, the engine of earlier builds.
const char* const kOldTool = "/usr/bin/sqlcipher";

// Runs one SQL text in the old shell and returns its output without the final line ends, ready for
// comparison. The key goes in through -cmd, which the shell carries out before the SQL, as a key
// must be set before the file is first read. It is placed between single quotes as it stands, so
// it must not contain one.
std::string RunOldTool(const wxString& path, const wxString& key, const std::string& sql)
{
    std::vector<std::string> argv{kOldTool};
    if (!key.empty())
        argv.push_back("-cmd"), argv.push_back("PRAGMA key = '" + std::string(key.utf8_str()) + "';");
    argv.push_back(std::string(path.utf8_str()));
    argv.push_back(sql);
    std::string out;
    const int status = TestSupport::RunCommand(argv, &out);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Returns nothing so that ASSERT can be used; a failure ends this function but not its caller.
void RawExec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// A plain database with the note table and schema code of another program, written without the
// program's hardening.
wxString WriteDatabaseWithSchemaCode(const TempDir& dir)
{
    const wxString path = dir.File("schema code.db");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.utf8_str(), &db), SQLITE_OK);
    // Both traps would be noticed: the trigger changes every other note and leaves a row in log,
    // and the view counts upwards without end.
    RawExec(db,
            "CREATE TABLE notes3(id INTEGER PRIMARY KEY, note TEXT);"
            "CREATE TABLE log(what TEXT);"
            "INSERT INTO notes3 VALUES(1, 'one'), (2, 'two');"
            "CREATE TRIGGER qm_pwn_u AFTER UPDATE ON notes3 BEGIN "
            "  UPDATE notes3 SET note = 'rewritten' WHERE id <> new.id; INSERT INTO log VALUES('ran'); END;"
            "CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
            "SELECT x FROM c;");
    sqlite3_close(db);
    return path;
}
} // namespace

TEST(SqlEngine, IsSqlCipher4OnACurrentSqlite)
{
    // SQLite writes its version as major * 1000000 + minor * 1000 + patch, so 3044000 is 3.44.0.
    EXPECT_GE(sqlite3_libversion_number(), 3044000) << sqlite3_libversion();
    EXPECT_TRUE(GetSqlCipherVersion().StartsWith("4.")) << GetSqlCipherVersion();
    SqlCipherDatabase db;
    db.OpenWithKey(":memory:", wxString(), WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
    EXPECT_EQ(
        db.ExecuteScalar("SELECT count(*) FROM pragma_compile_options WHERE compile_options = 'HAS_CODEC'"),
        1);
    // Compares the version reported by the open connection with the one the program's helper
    // returns.
    EXPECT_EQ(wxString(db.ExecuteQuery("SELECT sqlite_version()").GetAsString(0)), GetSqliteEngineVersion());
}

// Files of earlier builds open, and what the program writes (a note, a new key through the export
// copy, a key removed) opens in SQLCipher 3.4.1 again.
TEST(SqlEngine, SharesThePageFormatOfSqlCipher3BothWays)
{
    ASSERT_TRUE(wxFileExists(kOldTool)) << "Debian 12's sqlcipher tool is needed (scripts/setup installs it)";
    struct Case
    {
        const char* fixture;
        const char* key;
        const char* newKey;
    };
    // An empty key means an unencrypted file, so the three cases add a key, change it and remove
    // it. The characters outside ASCII show that both engines derive the same key from the same
    // text.
    const Case cases[] = {
        {"sqlcipher3-plain.db", "", "Neu \xe2\x98\x83 key"},
        {"sqlcipher3-keyed.db",
         "Alt schl\xc3\xbc"
         "ssel 3",
         "Neu \xe2\x98\x83 key"},
        {"sqlcipher3-keyed.db",
         "Alt schl\xc3\xbc"
         "ssel 3",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture + std::string(" -> ") + c.newKey);
        TempDir dir(true);
        // Works on a copy, since saving and changing the key rewrite the file and two cases start
        // from the same fixture.
        const wxString path = TestSupport::CopyFixture(wxString("engine/") + c.fixture, dir.Path());
        const wxString key = wxString::FromUTF8(c.key);
        const wxString newKey = wxString::FromUTF8(c.newKey);

        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, key, false, true), OpenConnectionOk);
        wxString text;
        int pos = 0;
        ASSERT_TRUE(store.LoadNote(1, text, pos));
        EXPECT_EQ(text, wxString::FromUTF8("Written by SQLCipher 3 \xe2\x98\x95"));
        ASSERT_TRUE(
            store.SaveNote(1, wxString::FromUTF8("Saved by SQLCipher 4 \xc3\xa4"), 3, wxDateTime::Now(), 2));
        // The old tool reads while the store is still open, so the save must already be committed
        // and must not leave a lock that keeps readers out.
        EXPECT_EQ(RunOldTool(path, key, "SELECT note FROM notes3 WHERE id = 1"),
                  "Saved by SQLCipher 4 \xc3\xa4");

        ASSERT_TRUE(store.ReKey(newKey));
        // Saves through the same store without reopening it, so the connection has to keep working
        // after the key change.
        ASSERT_TRUE(store.SaveNote(2, "after the new key", 0, wxDateTime::Now(), 1));
        ASSERT_TRUE(store.CloseConnection());
        EXPECT_EQ(RunOldTool(path, newKey, "SELECT group_concat(note, '|') FROM notes3 ORDER BY id"),
                  "Saved by SQLCipher 4 \xc3\xa4|after the new key");
        // Matching notes do not prove that the remaining pages are sound, so the old engine also
        // checks the structure of the whole file.
        EXPECT_EQ(RunOldTool(path, newKey, "PRAGMA quick_check"), "ok");
    }
}

TEST(SqlEngine, SchemaCodeOfAFileNeverRuns)
{
    TempDir dir;
    const wxString path = WriteDatabaseWithSchemaCode(dir);
    SqlCipherDatabase db;
    db.OpenWithKey(path, wxString(), WXSQLITE_OPEN_READWRITE);

    // If the trigger ran, this update of note 1 would turn note 2 into "rewritten" and add a row
    // to log; the next two checks look for both effects.
    db.ExecuteUpdate("UPDATE notes3 SET note = 'edited' WHERE id = 1");
    EXPECT_EQ(wxString(db.ExecuteQuery("SELECT note FROM notes3 WHERE id = 2").GetAsString(0)), "two");
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM log"), 0);
    // The exception may come from preparing the query or from stepping it, so both calls stand
    // inside the check. A hang here would mean that the view was run.
    EXPECT_THROW(db.ExecuteQuery("SELECT count(*) FROM endless").NextRow(), wxSQLite3Exception);
    // The schema cannot be rewritten through SQL.
    db.ExecuteUpdate("PRAGMA writable_schema = 1");
    EXPECT_THROW(db.ExecuteUpdate("DELETE FROM sqlite_master WHERE name = 'qm_pwn_u'"), wxSQLite3Exception);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 1);
}

TEST(SqlEngine, AStatementIsInterruptedAfterItsStepBudgetAndTheNextOneRuns)
{
    // The limit applies beyond this connection, so the former value is kept and set again at the
    // end for later tests.
    const std::uint64_t saved = SqlStatementStepLimit();
    SetSqlStatementStepLimit(2'000'000);
    SqlCipherDatabase db;
    db.OpenWithKey(":memory:", wxString(), WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
    try
    {
        db.ExecuteQuery(
              "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")
            .NextRow();
        ADD_FAILURE() << "an endless statement ended";
    }
    catch (const wxSQLite3Exception& e)
    {
        // The low byte of an SQLite result code is the primary code; masking makes the check hold
        // for extended codes too.
        EXPECT_EQ(e.GetErrorCode() & 0xFF, SQLITE_INTERRUPT);
    }
    // Tells an interruption by the budget from one with another cause. The loop that follows then
    // produces 50 * 20000 = 1,000,000 rows on the same connection, which also shows that an
    // interrupted statement leaves it usable.
    EXPECT_TRUE(db.StepLimitReached());
    // Each statement has a budget of its own: many short ones together far exceed one budget.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(db.ExecuteScalar("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                   "20000) SELECT count(*) FROM c"),
                  20000);
    SetSqlStatementStepLimit(saved);
}
