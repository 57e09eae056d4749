/*
 * Drives a MyDataProvider against real database files in a temporary directory: creating and
 * opening them, refusing unusable ones, noticing changes made by others and nesting transactions.
 * The fixture supplies the directory and one path; files are prepared or changed behind the
 * provider's back through a separate SqlCipherDatabase, a second provider or plain file
 * operations. A successful open sets the state that later change checks compare with, and the
 * provider's own commits keep it current. TransactionGuard refuses a changed file on construction,
 * so these tests open first, let the other side write next and ask last.
 */
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <wx/filefn.h>
#include <wx/dir.h>
#include <wx/filename.h>

using TestSupport::LogCapture;
using TestSupport::TempDir;

namespace
{
// Compared as text with the statement SQLite keeps in sqlite_master, so spacing and letter case
// count as much as the columns do. The literals join without a separator: the space that ends
// "folderpos " is what keeps it apart from "INTEGER ".
const char* const kNotesTableSql =
    "CREATE TABLE notes3(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,folderpos "
    "INTEGER "
    "not null default 1,name TEXT not null default '',note TEXT not null default '',pos INTEGER not null "
    "default "
    "0,created TIMESTAMP not null default CURRENT_TIMESTAMP,modified TIMESTAMP not null default "
    "CURRENT_TIMESTAMP,trash boolean not null default 0,type INTEGER not null default 0)";

// Builds an encrypted copy of a plain database.
void Encrypt(const wxString& plain, const wxString& encrypted, const wxString& key)
{
    SqlCipherDatabase db;
    db.OpenWithKey(plain, wxEmptyString, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
    // The KEY clause gives the attached file its own key, so one connection can read the source
    // and write the encrypted target.
    wxSQLite3Statement st = db.PrepareStatement("ATTACH DATABASE ?1 AS target KEY ?2");
    st.Bind(1, encrypted);
    st.Bind(2, key);
    st.ExecuteUpdate();
    // sqlcipher_export is an SQL function, so the copy is a side effect of evaluating the SELECT.
    // The result set is a temporary that ends with this statement; a query still open would block
    // the DETACH.
    db.ExecuteQuery("SELECT sqlcipher_export('target')").NextRow();
    db.ExecuteUpdate("DETACH DATABASE target");
}

// A second, independent connection to the same file.
void CommitFromOtherConnection(const wxString& path, const char* sql)
{
    // No explicit transaction is begun, so the statement has committed when it returns, and the
    // connection closes with the scope.
    SqlCipherDatabase other;
    other.OpenWithKey(path, wxEmptyString, WXSQLITE_OPEN_READWRITE);
    other.ExecuteUpdate(sql);
}

class MyDataProviderTest : public ::testing::Test
{
protected:
    TempDir dir{true};
    // Initialised from dir, so it must stay declared after it. This only builds a name; the file
    // does not exist until a test creates it.
    wxString path = dir.File("notes2.db");
};
} // namespace

// Encrypt depends on the KEY clause and on sqlcipher_export, which plain SQLite does not offer.
TEST(SqlCipherEngine, RunningEngineIsSqlCipher)
{
    EXPECT_FALSE(GetSqlCipherVersion().empty());
    EXPECT_NO_THROW(CheckSqlCipherEngine());
}

TEST_F(MyDataProviderTest, NewFileHasTheSchemaAndOneFirstNote)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, true), OpenConnectionOk);
    // The counter reads 1 after a creation, against 0 after refused opens and 2 after an old file
    // has been given its index.
    EXPECT_EQ(store.GetCommitCounter(), 1u);
    wxSQLite3Database& db = *store.GetConnection();

    EXPECT_EQ(db.ExecuteQuery("SELECT sql FROM sqlite_master WHERE name='notes3'").GetAsString(0),
              kNotesTableSql);
    EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
                               "name='idx_notes3_parent_position'"),
              1);
    EXPECT_FALSE(db.TableExists("markdown_images"));

    // The checks below address columns by their place in this list: 0 is pid, 3 is type, 5 is
    // name.
    wxSQLite3ResultSet rs =
        db.ExecuteQuery("SELECT pid, folderpos, note, type, trash, name, created FROM notes3");
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetInt(0), 0);
    EXPECT_EQ(rs.GetInt(1), 1);
    EXPECT_EQ(rs.GetAsString(2), "Write your note here");
    EXPECT_EQ(rs.GetInt(3), 1);
    EXPECT_EQ(rs.GetInt(4), 0);
    EXPECT_TRUE(rs.GetAsString(5).StartsWith("New Note "));
    wxDateTime created;
    // CURRENT_TIMESTAMP puts a space between date and time, while ParseISOCombined expects a 'T'
    // unless told otherwise.
    EXPECT_TRUE(created.ParseISOCombined(rs.GetAsString(6), ' '));
    EXPECT_FALSE(rs.NextRow());

    // Created privately; no temporary file is left beside it.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(ToFsPath(path).c_str(), &st), 0);
    // The mask 077 covers the permission bits of group and others: mode 0600 gives 0, while 0644
    // would leave 044 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files);
    // The store is still open here, so a journal left beside the database would be counted too.
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(MyDataProviderTest, PlainFileIsReadableByTheSqliteShell)
{
    ASSERT_TRUE(CreateDatabaseFile(path));
    std::string out;
    // Needs the sqlite3 command-line tool on the machine. The shell ends each row with a newline,
    // so the exact comparison below also shows that there is just one note.
    EXPECT_EQ(TestSupport::RunCommand({"sqlite3", ToFsPath(path), "SELECT note FROM notes3;"}, &out), 0);
    EXPECT_EQ(out, "Write your note here\n");
}

TEST_F(MyDataProviderTest, EncryptedFileNeedsItsKey)
{
    const wxString plain = dir.File("plain.db");
    ASSERT_TRUE(CreateDatabaseFile(plain));
    try
    {
        // The key holds non-ASCII letters and an emoji. It is bound as SQL text here but handed to
        // OpenDatabase later, so both routes must arrive at the same bytes.
        Encrypt(plain, path, wxString::FromUTF8("pässwörd 🔑"));
    }
    catch (const wxSQLite3Exception& e)
    {
        FAIL() << e.GetMessage().utf8_string();
    }

    std::string out;
    EXPECT_NE(TestSupport::RunCommand({"sqlite3", ToFsPath(path), "SELECT note FROM notes3;"}, &out), 0);

    MyDataProvider store;
    // A missing key and a wrong one give the same code. The same store is used for all three
    // attempts, so a refused open must leave it fit for another try.
    EXPECT_EQ(store.OpenDatabase(path, "", false, true), OpenConnectionWrongKey);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.OpenDatabase(path, "wrong", false, true), OpenConnectionWrongKey);
    EXPECT_EQ(store.GetCommitCounter(), 0u);
    ASSERT_EQ(store.OpenDatabase(path, wxString::FromUTF8("pässwörd 🔑"), false, true), OpenConnectionOk);
    EXPECT_EQ(store.GetKey(), wxString::FromUTF8("pässwörd 🔑"));
    EXPECT_EQ(store.GetConnection()->ExecuteQuery("SELECT note FROM notes3").GetAsString(0),
              "Write your note here");
}

TEST_F(MyDataProviderTest, BadFilesGiveResultCodesNotCrashes)
{
    struct Case
    {
        const char* name;
        std::string content; // empty: not created
        bool createIfMissing;
        const char* key;
        int expected;
    };
    std::string valid;
    {
        ASSERT_TRUE(CreateDatabaseFile(dir.File("valid.db")));
        // Read as raw bytes so that the truncated case below can be cut from a genuine database.
        valid = TestSupport::ReadBinary(dir.File("valid.db"));
    }
    // A missing file is refused when creation is off, but also with creation on if a key is given
    // or the folder does not exist. Plain text reports a wrong key because a file without a
    // readable header looks the same as an encrypted one. The truncated file keeps its first 1500
    // bytes, so its header survives and the damage lies behind it.
    const Case cases[] = {
        {"missing.db", "", false, "", OpenConnectionFailed},
        {"missing-with-key.db", "", true, "secret", OpenConnectionFailed},
        {"no-folder/notes.db", "", true, "", OpenConnectionFailed},
        {"text.db", "this is not a database at all, just some text that is long enough", false, "",
         OpenConnectionWrongKey},
        {"truncated.db", valid.substr(0, 1500), false, "", OpenConnectionFailed},
        {"empty.db", std::string(), false, "", OpenConnectionFailed},
    };
    for (const Case& c : cases)
    {
        const wxString p = dir.File(c.name);
        if (!c.content.empty())
            TestSupport::WriteBinary(p, c.content);
        MyDataProvider store;
        LogCapture log;
        const int rc = store.OpenDatabase(p, c.key, c.createIfMissing, true);
        // For a cut file the exact code is left open; any refusal passes.
        if (std::string(c.name) == "truncated.db")
        {
            EXPECT_NE(rc, OpenConnectionOk) << c.name;
        }
        else
        {
            EXPECT_EQ(rc, c.expected) << c.name;
        }
        EXPECT_FALSE(store.IsOpen()) << c.name;
        if (c.content.empty() && std::string(c.name) != "empty.db")
        {
            // A refused open must not leave a new file behind, even where creation was allowed.
            EXPECT_FALSE(wxFileExists(p)) << c.name;
        }
        // With true as the last argument a refusal logs no error; the test on missing tables
        // passes false and expects the log text.
        EXPECT_TRUE(log.MessagesAt(wxLOG_Error).empty()) << c.name;
    }

    // A folder in place of the file.
    wxFileName::Mkdir(dir.File("folder.db"));
    MyDataProvider store;
    EXPECT_EQ(store.OpenDatabase(dir.File("folder.db"), "", true, true), OpenConnectionFailed);
}

TEST_F(MyDataProviderTest, MissingTableOrColumnIsRefusedWithLogText)
{
    // The first file has no notes table at all. The second lacks only the last column, so a check
    // that stopped at the table's existence, or at the first few columns, would let it through.
    const struct
    {
        const char* sql;
        const char* logFragment;
    } cases[] = {
        {"CREATE TABLE other(x)", "Missing Quillmark notes table."},
        {"CREATE TABLE notes3(id INTEGER PRIMARY KEY, pid, folderpos, name, note, pos, created, modified, "
         "trash)",
         "no such column: type"},
    };
    for (const auto& c : cases)
    {
        // Both rounds use the same path, and tables left from the round before would spoil the
        // next case.
        if (wxFileExists(path))
            wxRemoveFile(path);
        {
            // The inner scope closes the setup connection before the store opens the file.
            SqlCipherDatabase db;
            db.OpenWithKey(path, "", WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
            db.ExecuteUpdate(c.sql);
        }
        MyDataProvider store;
        LogCapture log;
        EXPECT_EQ(store.OpenDatabase(path, "", false, false), OpenConnectionFailed) << c.sql;
        EXPECT_TRUE(log.Contains("Database open failed: ")) << c.sql;
        EXPECT_TRUE(log.Contains(c.logFragment)) << c.sql;
    }
}

TEST_F(MyDataProviderTest, OldFileGetsTheIndexAndExtraColumnsAreAccepted)
{
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, "", WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        // An older layout without the index and without the not null defaults, plus a colour
        // column the program does not know.
        db.ExecuteUpdate(
            "CREATE TABLE notes3(id INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER, folderpos "
            "INTEGER, name TEXT, note TEXT, pos INTEGER, created TIMESTAMP, modified TIMESTAMP, trash "
            "boolean, type INTEGER, colour TEXT)");
        db.ExecuteUpdate(
            "INSERT INTO notes3(pid, folderpos, name, note, type) VALUES (0, 1, 'old', 'text', 0)");
    }
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", false, true), OpenConnectionOk);
    // One more than for a newly created file; the existing row must come through the upgrade,
    // which the last check confirms.
    EXPECT_EQ(store.GetCommitCounter(), 2u);
    EXPECT_EQ(store.GetConnection()->ExecuteScalar(
                  "SELECT COUNT(*) FROM sqlite_master WHERE name='idx_notes3_parent_position'"),
              1);
    EXPECT_EQ(store.GetConnection()->ExecuteScalar("SELECT COUNT(*) FROM notes3 WHERE name='old'"), 1);
}

TEST_F(MyDataProviderTest, OpenDuringATransactionKeepsTheConnection)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
    // Declared after the store, so it is destroyed first and rolls back while the connection still
    // exists.
    TransactionGuard guard(store, false);
    // Reopening would drop the connection under the running transaction. The call must fail and
    // keep the old connection, and CloseConnection refuses for the same reason.
    EXPECT_EQ(store.OpenDatabase(path, "", false, false), OpenConnectionFailed);
    EXPECT_TRUE(store.IsOpen());
    EXPECT_FALSE(store.CloseConnection());
    EXPECT_TRUE(store.IsOpen());
}

TEST_F(MyDataProviderTest, CommitByAnotherConnectionIsNoticedAndWritesRefused)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
    EXPECT_FALSE(store.IsDatabaseChanged());

    CommitFromOtherConnection(path, "INSERT INTO notes3(name, note) VALUES ('theirs', 'kept')");
    EXPECT_TRUE(store.IsDatabaseChanged());
    EXPECT_TRUE(IsDatabaseChangedSafe(store));
    try
    {
        TransactionGuard guard(store, false);
        FAIL() << "the guard accepted a changed file";
    }
    catch (const DatabaseChanged& e)
    {
        // BusyFileTimesOutInsteadOfHanging expects the same number, so the code alone cannot tell
        // a changed file from a locked one; the exception type does.
        EXPECT_EQ(e.GetErrorCode(), 5);
        EXPECT_TRUE(e.GetMessage().Contains("The database file changed on disk."));
    }
    // Nothing of the other writer's was lost, and the refused guard left no transaction behind.
    EXPECT_TRUE(store.GetConnection()->GetAutoCommit());
    EXPECT_EQ(store.GetConnection()->ExecuteScalar("SELECT COUNT(*) FROM notes3 WHERE note='kept'"), 1);

    // Opening again accepts the file as it is now.
    ASSERT_EQ(store.OpenDatabase(path, "", false, false), OpenConnectionOk);
    EXPECT_FALSE(store.IsDatabaseChanged());
    // The temporary guard ends at once without Commit, so this shows only that a transaction can
    // start again.
    EXPECT_NO_THROW(TransactionGuard(store, false));
}

TEST_F(MyDataProviderTest, ReplacedFileIsNoticedEvenWithEqualContent)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
    const wxString copy = dir.File("copy.db");
    ASSERT_TRUE(wxCopyFile(path, copy));
    // The copy is byte for byte equal, so comparing content would find nothing; the file's
    // identity has to be part of the check.
    ASSERT_TRUE(ReplaceFileIfUnchanged(copy, path));
    EXPECT_TRUE(store.IsDatabaseChanged());
    EXPECT_THROW(TransactionGuard(store, false), DatabaseChanged);

    wxRemoveFile(path);
    // A file that has gone counts as changed rather than as an error.
    EXPECT_TRUE(store.IsDatabaseChanged());
}

TEST_F(MyDataProviderTest, RewriteInPlaceWithAnEqualChangeCounterIsNoticed)
{
    struct Case
    {
        const char* name;
        bool grows;       // their version needs more pages
        bool timeSetBack; // the writer gives the file our last write time again
    };
    // Each case hides one clue: the first keeps the file size, the second restores the write time.
    // A check of size alone or of time alone would miss one of them.
    const Case cases[] = {{"same size", false, false}, {"grown, time set back", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the file rewritten in the previous round, so that the store below creates a new
        // one.
        wxRemoveFile(path);
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
        const int note = store.AddNote(0, -1, "Note", "ours", 1);
        ASSERT_GT(note, 0);
        // Our own commits are no outside change.
        ASSERT_TRUE(store.SaveNote(note, "ours, saved", 0, wxDateTime::Now(), std::nullopt));
        EXPECT_FALSE(store.IsDatabaseChanged());

        const wxString incoming = dir.File("incoming.db");
        ASSERT_TRUE(wxCopyFile(path, incoming));
        {
            MyDataProvider other;
            ASSERT_EQ(other.OpenDatabase(incoming, "", false, false), OpenConnectionOk);
            // "theirs" is shorter than "ours, saved" and needs no new page, while 20000 letters
            // do. The inner scope closes this provider before its file is written over the first.
            ASSERT_TRUE(other.SaveNote(note, c.grows ? wxString('t', 20000) : wxString("theirs"), 0,
                                       wxDateTime::Now(), std::nullopt));
        }
        const int versionBefore = ReadDataVersion(*store.GetConnection());
        struct stat before = {};
        ASSERT_EQ(::stat(path.fn_str(), &before), 0);
        ASSERT_TRUE(TestSupport::RewriteDatabaseInPlace(path, incoming));
        if (c.timeSetBack)
        {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.fn_str(), times, 0), 0);
        }
        struct stat after = {};
        ASSERT_EQ(::stat(path.fn_str(), &after), 0);
        // With a new inode this would repeat the replaced-file test and prove nothing about
        // rewriting in place.
        ASSERT_EQ(after.st_ino, before.st_ino) << "not rewritten in place";
        if (!c.grows)
        {
            ASSERT_EQ(after.st_size, before.st_size);
            // Shows that SQLite's own data version stays put here, so IsDatabaseChanged needs more
            // than that value.
            EXPECT_EQ(ReadDataVersion(*store.GetConnection()), versionBefore)
                << "SQLite saw the change by itself";
        }

        EXPECT_TRUE(store.IsDatabaseChanged());
        EXPECT_THROW(TransactionGuard(store, false), DatabaseChanged);
        EXPECT_EQ(store.TrySaveNote(note, "stale view", 0, wxDateTime::Now(), std::nullopt, false),
                  SaveNoteChanged);

        // The other program's content is there as it wrote it.
        MyDataProvider check;
        ASSERT_EQ(check.OpenDatabase(path, "", false, true), OpenConnectionOk);
        wxString text;
        int pos = 0;
        ASSERT_TRUE(check.LoadNote(note, text, pos));
        // "theirs" has 6 letters; any other length would mean the refused save had reached the
        // file.
        EXPECT_EQ(text.length(), c.grows ? 20000u : 6u);
    }
}

TEST_F(MyDataProviderTest, GuardsJoinOrRefuseAnOuterTransaction)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
    const size_t before = store.GetCommitCounter();
    {
        TransactionGuard outer(store, false);
        {
            // With true the guard joins the running transaction instead of starting one. Its
            // Commit then ends nothing: autocommit stays off and the counter stays put until the
            // outer guard commits.
            TransactionGuard inner(store, true);
            EXPECT_FALSE(inner.OwnsTransaction());
            InsertNoteRow(*store.GetConnection(), 0, -1, "second", "", 1);
            inner.Commit();
        }
        EXPECT_FALSE(store.GetConnection()->GetAutoCommit());
        EXPECT_EQ(store.GetCommitCounter(), before);
        // With false the guard insists on a transaction of its own, which cannot start inside
        // another.
        EXPECT_THROW(TransactionGuard(store, false), wxSQLite3Exception);
        outer.Commit();
    }
    EXPECT_EQ(store.GetCommitCounter(), before + 1);
    // Position -1 appends: the first note holds 1, so "second" gets 2.
    EXPECT_EQ(store.GetConnection()->ExecuteScalar("SELECT folderpos FROM notes3 WHERE name='second'"), 2);

    // An unfinished guard rolls back.
    {
        TransactionGuard guard(store, false);
        InsertNoteRow(*store.GetConnection(), 0, 7, "dropped", "", 1);
    }
    EXPECT_EQ(store.GetConnection()->ExecuteScalar("SELECT COUNT(*) FROM notes3 WHERE name='dropped'"), 0);
    EXPECT_EQ(store.GetCommitCounter(), before + 1);

    ASSERT_TRUE(store.CloseConnection());
    try
    {
        // On a closed store the guard must throw instead of using a missing connection.
        TransactionGuard guard(store, false);
        FAIL();
    }
    catch (const wxSQLite3Exception& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 21);
    }
}

TEST_F(MyDataProviderTest, BusyFileTimesOutInsteadOfHanging)
{
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "", true, false), OpenConnectionOk);
    SqlCipherDatabase other;
    other.OpenWithKey(path, "", WXSQLITE_OPEN_READWRITE);
    other.ExecuteUpdate("BEGIN EXCLUSIVE");
    try
    {
        // The exception is expected from the constructor, before any write: the guard takes its
        // lock on creation, waits out the busy timeout and gives up.
        TransactionGuard guard(store, false);
        FAIL();
    }
    catch (const wxSQLite3Exception& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 5);
    }
    other.ExecuteUpdate("ROLLBACK");
    // A timeout must not harm the store; once the lock is gone the same connection works again.
    EXPECT_NO_THROW(TransactionGuard(store, false));
}
