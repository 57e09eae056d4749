// The layout check of database files the program did not write: files of this
// and earlier builds pass, and hostile files (made with the bare engine) are
// never read as replicas, adopted or restored, and never crash or hang a scan.
#include "SyncTestSupport.h"
#include "store/DatabaseSchema.h"
#include "support/HostileDatabases.h"
#include "sync/SyncOnLoad.h"
#include "sync/SyncWorkingFile.h"

#include <wx/filename.h>

using namespace SyncTest;
using TestSupport::TempDir;

namespace
{
SchemaCheck CheckFile(const wxString& path, const wxString& key, SchemaLayout layout)
{
    SqlCipherDatabase db;
    db.OpenWithKey(MakeReadOnlyUri(path), key, WXSQLITE_OPEN_READONLY | WXSQLITE_OPEN_URI);
    return CheckDatabaseSchema(db, layout);
}

// A replica of a new note database, written by the program, for device A.
wxString MakeReplica(const wxString& folder, const wxString& key, const wxString& host = "host")
{
    return WriteReplica(folder, host, MakeInfo(kDeviceA, {{kDeviceA, 5}}, key));
}
} // namespace

TEST(DatabaseSchemaSql, NormalisedTextIgnoresSpacingCaseQuotingAndIfNotExists)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"CREATE TABLE t(a INTEGER, b TEXT)", "create  table\n\"T\" ( [a] integer ,`b` Text ) ;", true},
        {"CREATE TABLE IF NOT EXISTS t(a)", "CREATE TABLE t(a)", true},
        {"CREATE INDEX IF NOT EXISTS i ON t(a)", "CREATE INDEX i ON t(a) -- note", true},
        {"CREATE TABLE t(a) /* c */", "CREATE TABLE t(a)", true},
        {"CREATE TABLE t(a default 'x')", "CREATE TABLE t(a default 'X')", false},
        {"CREATE TABLE t(a default 'it''s')", "CREATE TABLE t(a default 'it''s' )", true},
        {"CREATE TABLE t(a)", "CREATE TABLE t(a, b)", false},
        {"CREATE TABLE \"a b\"(x)", "CREATE TABLE a b(x)", false},
        {"CREATE VIEW t AS SELECT 1", "CREATE TABLE t AS SELECT 1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseSchemaSql(c.a) == NormaliseSchemaSql(c.b), c.same) << c.a << " | " << c.b;
}

TEST(DatabaseSchemaSql, ObjectsAreDescribedByTypeAndAShortPrintableName)
{
    struct Case
    {
        SchemaObject object;
        const char* text;
    };
    const Case cases[] = {
        {{"trigger", "qm_pwn_u", "notes3", "CREATE TRIGGER qm_pwn_u"}, "a trigger 'qm_pwn_u'"},
        {{"table", "NOTES3", "NOTES3", "CREATE TABLE NOTES3(x)"}, "a changed table 'NOTES3'"},
        {{"view", "notes3", "notes3", "CREATE VIEW notes3 AS SELECT 1"}, "a view 'notes3'"},
        {{"index", "i", "notes3", "CREATE INDEX i ON notes3(pid)"}, "an index 'i'"},
        {{"table", "a\nb\x01", "t", ""}, "a table 'a?b?'"},
        {{"table", wxString('x', 70), "t", ""}, nullptr},
    };
    for (const Case& c : cases)
    {
        const wxString text = DescribeSchemaObject(c.object);
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(text, "a table '" + wxString('x', 64) + wxString::FromUTF8("\xE2\x80\xA6") + "'");
    }
    std::vector<SchemaObject> many(10, cases[0].object);
    EXPECT_EQ(DescribeSchemaObjects(many, 2), "a trigger 'qm_pwn_u', a trigger 'qm_pwn_u' and 8 more");
}

TEST(DatabaseSchemaFiles, FilesOfThisAndEarlierBuildsHoldTheProgramsLayout)
{
    TempDir dir(true);
    struct Case
    {
        wxString path;
        wxString key;
        SchemaLayout layout;
    };
    const wxString images = dir.File("images.db");
    MakeNoteDatabase(images);
    {
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(images, "", false, false), OpenConnectionOk);
        MarkdownImageMap map;
        wxMemoryBuffer png;
        png.AppendData("\x89PNG", 4);
        map["0123456789abcdef0123456789abcdef"] = png;
        ASSERT_GT(store.AddNote(0, -1, "n", "t", 2, map), 0);
    }
    const std::vector<Case> cases = {
        {TestSupport::FixturePath("store-plain.db"), "", SchemaLayout::NoteDatabase},
        {TestSupport::FixturePath("store-old-format.db"), "", SchemaLayout::NoteDatabase},
        {TestSupport::FixturePath("store-encrypted.db"), wxString::FromUTF8("Correct horse \xe2\x98\x83"),
         SchemaLayout::NoteDatabase},
        {TestSupport::FixturePath("sync/legacy/notes2.db"), "", SchemaLayout::NoteDatabase},
        // Written by SQLCipher 3.4.1's own tool.
        {TestSupport::FixturePath("engine/sqlcipher3-plain.db"), "", SchemaLayout::NoteDatabase},
        {TestSupport::FixturePath("engine/sqlcipher3-keyed.db"), wxString::FromUTF8("Alt schl\xc3\xbcssel 3"),
         SchemaLayout::NoteDatabase},
        {TestSupport::FixturePath("sync/notes.fixture-host.0123456789abcdef0123456789abcdef.db"), "",
         SchemaLayout::Replica},
        {TestSupport::FixturePath("sync/notes.fixture-host.0123456789abcdef0123456789abcdef.db"), "",
         SchemaLayout::NoteDatabase},
        {images, "", SchemaLayout::NoteDatabase},
        {MakeReplica(dir.Path(), ""), "", SchemaLayout::Replica},
        {MakeReplica(dir.Path(), wxString::FromUTF8("pässword"), "keyed"), wxString::FromUTF8("pässword"),
         SchemaLayout::Replica},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.utf8_string());
        const SchemaCheck check = CheckFile(c.path, c.key, c.layout);
        EXPECT_TRUE(check.IsProgramLayout()) << DescribeSchemaObjects(check.foreign).utf8_string();
    }
    // A note database is no replica, and half a replica is no layout.
    EXPECT_FALSE(CheckFile(images, "", SchemaLayout::Replica).complete);
    const wxString half = dir.File("half.db");
    MakeNoteDatabase(half);
    Execute(half, "", kCreateSyncVersionsTableSql);
    EXPECT_FALSE(CheckFile(half, "", SchemaLayout::NoteDatabase).complete);
}

// Every hostile file, plain and keyed, through the scan, the start-up adoption and the read-only
// check of a restore, with a step limit so low that a statement that never ends is interrupted.
TEST(DatabaseSchemaHostile, NoHostileReplicaIsReadAdoptedOrRestoredAndNothingChanges)
{
    HostileDatabases::ScopedLowStepLimit limit;
    for (const wxString& key : {wxString(), wxString("shared key")})
    {
        for (const HostileDatabases::Case& c : HostileDatabases::Cases())
        {
            SCOPED_TRACE(std::string(c.name) + (key.empty() ? " (plain)" : " (keyed)"));
            TempDir shared(true);
            Computer computer("desk", shared.Path(), key);
            ASSERT_TRUE(EnsureDirectoryExists(computer.folders.sync));
            const wxString replica = MakeReplica(computer.folders.sync, key);
            ASSERT_TRUE(ReadReplica(replica, key)) << "the replica before the change";
            ASSERT_EQ(HostileDatabases::Apply(replica, key, kDeviceA, c), "");

            const auto folderBefore = HostileDatabases::FolderContent(shared.Path());
            const FileIdentity workingBefore = GetFileIdentityWithHash(computer.databasePath);

            EXPECT_FALSE(ReadReplica(replica, key));
            const ReplicaScan scan = computer.Scan();
            EXPECT_TRUE(scan.valid);
            EXPECT_TRUE(scan.replicas.empty());
            EXPECT_EQ(scan.unreadable, std::vector<wxString>{replica});

            // The adoption before the working database opens finds nothing it may use.
            computer.store.CloseConnection();
            ReplicaHashCache cache;
            SyncStatus status = SyncStatus::Fine;
            EXPECT_FALSE(SwapInNewerReplica(*computer.config, computer.databasePath, shared.Path(),
                                            computer.host, key, cache, status));
            EXPECT_EQ(status, SyncStatus::ReplicaUnreadable);

            // The check of a restore or adoption names the first foreign object.
            wxString foreign;
            const DatabaseCheck result = TryOpenDatabaseReadOnly(replica, key, &foreign);
            if (*c.firstForeign)
            {
                EXPECT_EQ(result, DatabaseCheck::ForeignObjects);
                EXPECT_EQ(foreign, wxString::FromUTF8(c.firstForeign));
            }
            else
                EXPECT_EQ(result, DatabaseCheck::Failed);

            EXPECT_EQ(HostileDatabases::FolderContent(shared.Path()), folderBefore);
            EXPECT_EQ(GetFileIdentityWithHash(computer.databasePath), workingBefore);
        }
    }
}

// A file the user opens as the working database may hold another program's objects: the store opens
// it when its notes table is intact, lists them, they never run, and they are never published.
TEST(DatabaseSchemaHostile, TheStoreOpensOnlyAnIntactNotesTableAndListsForeignObjects)
{
    HostileDatabases::ScopedLowStepLimit limit;
    for (const HostileDatabases::Case& c : HostileDatabases::Cases())
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const wxString path = MakeReplica(dir.Path(), "");
        ASSERT_EQ(HostileDatabases::Apply(path, "", kDeviceA, c), "");
        // Nothing of it is ever published to other computers.
        const wxString target = dir.File("notes.h." + kDeviceB + ".db");
        EXPECT_FALSE(WriteReplicaFile(target, MakeInfo(kDeviceB, {{kDeviceB, 1}}),
                                      GetFileIdentityWithHash(target),
                                      [&](const wxString& temp) { return CopyDatabase(path, temp); }));
        const auto before = HostileDatabases::FolderContent(dir.Path());
        EXPECT_EQ(before.count("notes.h." + kDeviceB + ".db"), 0u);

        MyDataProvider store;
        const int rc = store.OpenDatabase(path, "", false, true);
        if (!c.opens)
        {
            EXPECT_NE(rc, OpenConnectionOk);
            EXPECT_EQ(HostileDatabases::FolderContent(dir.Path()), before);
            continue;
        }
        ASSERT_EQ(rc, OpenConnectionOk);
        ASSERT_FALSE(store.GetForeignSchemaObjects().empty());
        EXPECT_EQ(DescribeSchemaObject(store.GetForeignSchemaObjects().front()),
                  wxString::FromUTF8(c.firstForeign));
        // Saving runs no trigger of the file: the other note keeps its text.
        const int other = store.AddNote(0, -1, "other", "other text", 1);
        ASSERT_GT(other, 0);
        const int saved = store.AddNote(0, -1, "saved", "first", 1);
        ASSERT_GT(saved, 0);
        EXPECT_TRUE(store.SaveNote(saved, "second", 0, wxDateTime::Now(), std::nullopt));
        wxString text;
        int pos = 0;
        ASSERT_TRUE(store.LoadNote(other, text, pos));
        EXPECT_EQ(text, "other text");
    }
}
