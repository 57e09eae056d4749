// The working database against its synchronisation folder: containment,
// where a moved copy goes, the keys that follow it, and read-only opening.
#include "SyncTestSupport.h"
#include "sync/SyncState.h"
#include "sync/SyncWorkingFile.h"

#include <wx/filename.h>

using namespace SyncTest;
using TestSupport::TempDir;

TEST(SyncWorkingFile, PathInFolder)
{
    TempDir dir;
    const wxString root = dir.Path();
    ASSERT_TRUE(wxFileName::Mkdir(root + "/Sync/Notes", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Sync2 begins with the same letters as Sync, so a plain string prefix comparison would take
    // its files for contents of Sync.
    ASSERT_TRUE(wxFileName::Mkdir(root + "/Sync2", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/Other", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Gives the folder a second name outside itself. The row that uses it can only pass if links
    // are resolved before the paths are compared.
    ASSERT_EQ(symlink((root + "/Sync").utf8_str(), (root + "/Other/link").utf8_str()), 0);
    // The answer may not depend on a trailing slash of the folder or on whether the file exists
    // yet, hence the row with missing/deeper. The row with ".." begins with the folder's text but
    // ends up in Sync2, and an empty folder contains nothing.
    const struct
    {
        wxString path;
        wxString folder;
        bool inside;
    } cases[] = {
        {root + "/Sync/Notes/a.db", root + "/Sync", true},
        {root + "/Sync/a.db", root + "/Sync/", true},
        {root + "/Sync/missing/deeper/a.db", root + "/Sync", true},
        {root + "/Sync2/a.db", root + "/Sync", false},
        {root + "/Sync/../Sync2/a.db", root + "/Sync", false},
        {root + "/Other/link/a.db", root + "/Sync", true},  // through a link to the folder
        {root + "/sync/Notes/a.db", root + "/Sync", false}, // letter case tells folders apart here
        {root + "/Sync/a.db", wxString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(SyncWorkingFile, SyncedDatabasesFolderAndName)
{
    TempDir dir;
    const wxString data = dir.Path() + "/data/";
    const wxString user = dir.Path() + "/user/";
    // The candidates are tried in order: the data folder first, then the per-user one. Here
    // neither lies in the synchronisation folder, so the first wins.
    EXPECT_EQ(ChooseSyncedDatabasesFolder(data, user, dir.Path() + "/sync"), data + "Synced Databases/");
    // A data folder inside the synchronisation folder falls back to the per-user one; both inside: none.
    EXPECT_EQ(ChooseSyncedDatabasesFolder(data, user, dir.Path() + "/data"), user + "Synced Databases/");
    // The temporary folder is the parent of both candidates, so as synchronisation folder it rules
    // out both and the result is empty. Callers have to handle that empty string.
    EXPECT_EQ(ChooseSyncedDatabasesFolder(data, user, dir.Path()), wxString());

    const wxString folder = dir.Path() + "/";
    // Only the file name of the source is used, and the source itself need not exist.
    EXPECT_EQ(MakeSyncedDatabasePath(folder, "/elsewhere/notes2.db"), folder + "notes2.db");
    ASSERT_TRUE(TestSupport::WriteBinary(folder + "notes2.db", "x"));
    ASSERT_TRUE(wxFileName::Mkdir(folder + "notes2 (2).db")); // a folder of that name clashes too
    // notes2.db is taken by a file and "notes2 (2).db" by a folder, so the numbering, which starts
    // at 2, goes on to 3.
    EXPECT_EQ(MakeSyncedDatabasePath(folder, "/elsewhere/notes2.db"), folder + "notes2 (3).db");
}

TEST(SyncWorkingFile, KeysFollowTheMovedDatabase)
{
    TempDir dir;
    TestSupport::ScopedMemoryConfig config;
    SyncKeyMove move;
    // The database moves out of the synchronisation folder into a local one. Only the
    // configuration is exercised: no database file is created at either path.
    move.oldPath = dir.File("sync/notes2.db");
    move.newPath = dir.File("Synced Databases/notes2.db");
    move.oldPortablePath = move.oldPath;
    move.newPortablePath = move.newPath;
    move.syncFolder = dir.File("sync");
    move.host = "pc";
    const SyncFolders folders = GetSyncFolders(move.syncFolder);
    config->Write(GetSyncFolderKey(move.oldPath), "the folder");
    // Stored as false and later read back with a default of true, so a lost key can't pass for a
    // moved one.
    config->Write(GetSyncAutomaticKey(move.oldPath), false);
    const wxString current = FormatSyncState({{kDeviceA, 3}}, 10, 11);
    config->Write(GetCurrentVersionsKey(move.oldPath, folders, "pc"), current);
    config->Write(GetReplicaFileKey(move.oldPath, folders, "pc"), "notes.pc." + kDeviceA + ".db");
    // A list of conflict copies is carried over as plain text. It must arrive unchanged, because
    // it names files in the synchronisation folder, which stays where it is.
    const wxString copies = "notes.pc." + kDeviceA + ".sync-conflict-20261227-101500-ABCDEFG.db";
    config->Write(MakeSyncStateKey("/Sync/ConflictCopies", move.oldPath, folders, "pc"), copies);

    ASSERT_TRUE(MoveSyncKeys(*config, move));
    EXPECT_EQ(ReadConfigString(*config, GetSyncFolderKey(move.newPath), ""), "the folder");
    EXPECT_FALSE(config->ReadBool(GetSyncAutomaticKey(move.newPath), true));
    // This entry and the clone source below were not written above: the move itself creates them.
    // The name is the old file name without its extension, and the clone source remembers the path
    // the database came from.
    EXPECT_EQ(ReadConfigString(*config, GetLegacyNameKey(move.newPath), ""), "notes2");
    EXPECT_EQ(ReadConfigString(*config, GetCloneSourceKey(move.newPath, move.syncFolder), ""), move.oldPath);
    EXPECT_EQ(ReadConfigString(*config, GetCurrentVersionsKey(move.newPath, folders, "pc"), ""), current);
    EXPECT_EQ(ReadConfigString(*config, GetReplicaFileKey(move.newPath, folders, "pc"), ""),
              "notes.pc." + kDeviceA + ".db");
    EXPECT_EQ(
        ReadConfigString(*config, MakeSyncStateKey("/Sync/ConflictCopies", move.newPath, folders, "pc"), ""),
        copies);
    // The old path had no published replica entry, so the move must not invent one for the new
    // path.
    EXPECT_FALSE(config->HasEntry(GetPublishedReplicaKey(move.newPath, folders, "pc")));
    // The keys are moved, not copied: a leftover would still tie the old path to the
    // synchronisation folder.
    for (const wxString& key :
         {GetSyncFolderKey(move.oldPath), GetSyncAutomaticKey(move.oldPath),
          GetCurrentVersionsKey(move.oldPath, folders, "pc"), GetReplicaFileKey(move.oldPath, folders, "pc"),
          MakeSyncStateKey("/Sync/ConflictCopies", move.oldPath, folders, "pc")})
        EXPECT_FALSE(config->HasEntry(key)) << key;
}

TEST(SyncWorkingFile, ReadOnlyOpenTellsWrongPasswordFromDamage)
{
    TempDir dir;
    const wxString keyed = dir.File("keyed.db");
    MakeNoteDatabase(keyed, "secret");
    const wxString damaged = dir.File("damaged.db");
    // The length of 16 keeps the zero byte that ends the SQLite header, which a plain C string
    // would drop. The file starts like a database, and the 4000 filler bytes after the header make
    // it unreadable as one.
    ASSERT_TRUE(
        TestSupport::WriteBinary(damaged, std::string("SQLite format 3\0", 16) + std::string(4000, 'x')));
    // Taken before the first attempt and compared at the end, so that a write by any of the opens
    // in between, failed ones included, shows up as a changed hash.
    const FileIdentity before = GetFileIdentityWithHash(keyed);
    EXPECT_EQ(TryOpenDatabaseReadOnly(keyed, "secret"), DatabaseCheck::Valid);
    // With a wrong key the content can't be read as a database, so the result matches that of the
    // damaged file. A file that is not there gives Failed instead.
    EXPECT_EQ(TryOpenDatabaseReadOnly(keyed, "wrong"), DatabaseCheck::NotADatabase);
    EXPECT_EQ(TryOpenDatabaseReadOnly(damaged, ""), DatabaseCheck::NotADatabase);
    EXPECT_EQ(TryOpenDatabaseReadOnly(dir.File("missing.db"), ""), DatabaseCheck::Failed);
    EXPECT_TRUE(GetFileIdentityWithHash(keyed) == before);
    // SQLite creates a missing file when opened with its default flags, so this shows that the
    // read-only open leaves nothing behind.
    EXPECT_FALSE(wxFileName::Exists(dir.File("missing.db")));
}
