/*
 * These tests pin down the text that synchronisation leaves in the configuration and the decisions
 * taken from it. Keys are derived from a database path plus a folder or computer name, and a
 * stored state packs size, hash and version vector into one line. The later tests put such records
 * beside real replica files and check when a file counts as known, which needs its recorded hash
 * to match and its versions to be covered by the current state. The last test checks that the
 * working file's fingerprint follows its content.
 */
#include "SyncTestSupport.h"

#include <wx/fileconf.h>

using namespace SyncTest;
using TestSupport::TempDir;

TEST(SyncKeys, DerivationFollowsTheWorkedExample)
{
    // The literal digest fixes the derivation: a change to the hashing would leave entries already
    // saved in users' configurations unfindable. Letter case is folded first, so "Notes2.DB" and
    // "notes2.db" share one entry.
    EXPECT_EQ(MakeDatabaseConfigKey("/Options/Sync/AutomaticFolders", "notes2.db", ""),
              "/Options/Sync/AutomaticFolders/cdd8163643e4ff9e");
    EXPECT_EQ(MakeDatabaseConfigKey("/Options/Sync/AutomaticFolders", "Notes2.DB", ""),
              "/Options/Sync/AutomaticFolders/cdd8163643e4ff9e");
    EXPECT_EQ(GetSyncFolderKey("notes2.db"), "/Options/Sync/AutomaticFolders/cdd8163643e4ff9e");
    EXPECT_EQ(MakeDatabaseConfigKey("/k", "C:\\Data\\Notes.db", ""),
              MakeDatabaseConfigKey("/k", "c:\\data\\notes.db", ""));
    // The two texts are kept apart by the line feed.
    EXPECT_NE(MakeDatabaseConfigKey("/k", "ab", "c"), MakeDatabaseConfigKey("/k", "a", "bc"));
    // Characters beyond the BMP are hashed as their two UTF-16 units.
    EXPECT_NE(MakeDatabaseConfigKey("/k", wxString::FromUTF8("📝"), ""),
              MakeDatabaseConfigKey("/k", wxString::FromUTF8("📜"), ""));

    const SyncFolders folders = GetSyncFolders("/shared");
    // The computer name is part of the hashed text, as "/shared/Quillmark sync|pc1", so two names
    // using one configuration keep separate states.
    EXPECT_NE(GetCurrentVersionsKey("/d/notes2.db", folders, "pc1"),
              GetCurrentVersionsKey("/d/notes2.db", folders, "pc2"));
    EXPECT_EQ(GetCurrentVersionsKey("/d/notes2.db", folders, "pc1"),
              MakeDatabaseConfigKey("/Sync/CurrentVersions", "/d/notes2.db", "/shared/Quillmark sync|pc1"));
    EXPECT_TRUE(GetReplicaFileKey("/d/notes2.db", folders, "pc1").StartsWith("/Sync/ReplicaFiles/"));
    EXPECT_TRUE(
        GetPublishedReplicaKey("/d/notes2.db", folders, "pc1").StartsWith("/Sync/PublishedReplicas/"));
    // This key has neither database path nor computer name in it, so a verification holds for that
    // device's replica in the folder whichever local database is open.
    EXPECT_EQ(GetVerifiedReplicaKey(kDeviceA, folders),
              MakeDatabaseConfigKey("/Sync/VerifiedReplicas", kDeviceA, "/shared/Quillmark sync"));
}

TEST(SyncStateText, RoundTripAndMalformedTexts)
{
    const VersionVector v{{kDeviceA, 3}, {kDeviceB, 1}};
    // The size is written in decimal and the hash as 16 zero-padded hex digits, so 255 becomes
    // 00000000000000ff.
    const wxString text = FormatSyncState(v, 4096, 255);
    EXPECT_EQ(text, "4096|00000000000000ff|" + kDeviceA + "=3," + kDeviceB + "=1");
    const std::optional<SyncState> state = ParseSyncState(text);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->versions, v);
    EXPECT_EQ(state->size, 4096u);
    EXPECT_EQ(state->hash, 255u);

    // An empty vector is valid, but the second bar must still be there; the same text without it
    // is in the malformed list below.
    const std::optional<SyncState> empty = ParseSyncState("4096|00000000000000ff|");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->versions.empty());
    EXPECT_EQ(FormatSyncState({}, 4096, 255), "4096|00000000000000ff|");

    const wxString a = kDeviceA;
    // Parsing is all or nothing. One bad part, such as a zero size, a revision below 1, a repeated
    // device, an upper-case id or a trailing comma, rejects the whole text instead of yielding a
    // partial vector.
    const wxString malformed[] = {
        "",
        "0|00000000000000ff|",
        "4096|00000000000000ff",
        "4096|00000000000000ff||",
        "-1|00000000000000ff|",
        "4096|xyz|",
        "4096|00000000000000ff|" + a + "=0",
        "4096|00000000000000ff|" + a + "=-1",
        "4096|00000000000000ff|" + a,
        "4096|00000000000000ff|" + a + "=1," + a + "=2",
        "4096|00000000000000ff|" + a.Upper() + "=1",
        "4096|00000000000000ff|" + a + "=1,",
        "4096|00000000000000ff|" + a + "=1x",
    };
    for (const wxString& bad : malformed)
        EXPECT_FALSE(ParseSyncState(bad)) << bad.utf8_string();
}

TEST(SyncStateConfig, WriteFlushesAndInstanceNameFallsBackToHostAndUser)
{
    TempDir dir;
    const wxString file = dir.File("quillmark3.cfg");
    {
        wxFileConfig config("", "", file, "", wxCONFIG_USE_LOCAL_FILE);
        EXPECT_FALSE(ReadSyncState(config, "/Sync/CurrentVersions/x"));
        EXPECT_TRUE(WriteSyncState(config, "/Sync/CurrentVersions/x", {{kDeviceA, 2}}, 10, 11));
        // The file is read while config is still alive. wxFileConfig also saves when destroyed, so
        // only a check at this point shows that WriteSyncState flushes by itself.
        EXPECT_TRUE(TestSupport::ReadBinary(file).find(kDeviceA.utf8_string() + "=2") != std::string::npos);
        EXPECT_EQ(GetSyncInstanceName(config, "pc", "ann"), "pc/ann");
        config.Write("/Options/Sync/InstanceName", "Office laptop");
        EXPECT_EQ(GetSyncInstanceName(config, "pc", "ann"), "Office laptop");
    }
    wxFileConfig reread("", "", file, "", wxCONFIG_USE_LOCAL_FILE);
    const std::optional<SyncState> state = ReadSyncState(reread, "/Sync/CurrentVersions/x");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->versions.at(kDeviceA), 2);
}

TEST(SyncStateConfig, KnownReplicaFilesNeedNoPassword)
{
    TempDir dir;
    const SyncFolders folders = GetSyncFolders(dir.Path());
    ASSERT_TRUE(EnsureDirectoryExists(folders.sync));
    wxFileConfig config("", "", dir.File("quillmark3.cfg"), "", wxCONFIG_USE_LOCAL_FILE);
    const wxString db = dir.File("notes2.db");

    // Another computer's encrypted replica, verified earlier with the content it has now.
    const wxString other =
        WriteReplica(folders.sync, "other", MakeInfo(kDeviceB, {{kDeviceB, 1}}, "their key"));
    // The scanned entry carries no password and an identity without a hash. Verification has to
    // match it with the separately hashed identity before the hash is recorded.
    ReplicaInfo scanned = MakeInfo(kDeviceB, {{kDeviceB, 1}});
    scanned.identity = GetFileIdentity(other);
    FileIdentity hashed = GetFileIdentityWithHash(other);
    EXPECT_FALSE(MarkReplicaVerified(config, folders, scanned, FileIdentity{}));
    // Size and hash still agree here; a different file index alone is enough to refuse, because
    // the hash was then taken from another file than the one scanned.
    FileIdentity moved = hashed;
    moved.fileIndex += 1;
    EXPECT_FALSE(MarkReplicaVerified(config, folders, scanned, moved));
    ASSERT_TRUE(MarkReplicaVerified(config, folders, scanned, hashed));

    // This computer's own last publication.
    const wxString ownName = "notes.mine." + kDeviceA + ".db";
    const wxString own = WriteReplica(folders.sync, "mine", MakeInfo(kDeviceA, {{kDeviceA, 1}}, "old key"));
    config.Write(GetReplicaFileKey(db, folders, "pc"), ownName);
    const FileIdentity ownHashed = GetFileIdentityWithHash(own);
    config.Write(GetPublishedReplicaKey(db, folders, "pc"),
                 FormatSyncState({{kDeviceA, 1}}, ownHashed.size, ownHashed.hash));
    // Same content under another computer's name is not this computer's.
    const wxString copy = JoinSyncPath(folders.sync, "notes.copy." + kDeviceC + ".db");
    ASSERT_TRUE(wxCopyFile(own, copy));

    SyncState current;
    // Both edits are covered: B's file is dropped through its verification record and A's through
    // the published state. The copy has A's bytes but device C in its name, so neither record
    // applies.
    current.versions = {{kDeviceA, 1}, {kDeviceB, 1}};
    current.size = 1;
    ReplicaHashCache cache;
    std::vector<wxString> unreadable{other, copy, own};
    DropKnownReplicaFiles(config, unreadable, db, folders, "pc", current, cache);
    EXPECT_EQ(unreadable, std::vector<wxString>{copy});
    EXPECT_EQ(cache.at(other).hash, hashed.hash);

    // Files holding edits the current state lacks, or changed ones, are kept.
    current.versions = {{kDeviceA, 1}};
    // Without B's revision 1 in the current state, B's file may hold unseen edits and stays
    // listed, though its hash is still the verified one.
    unreadable = {other, own};
    DropKnownReplicaFiles(config, unreadable, db, folders, "pc", current, cache);
    EXPECT_EQ(unreadable, std::vector<wxString>{other});
    // The versions are the same but the bytes are not, so the published hash no longer matches.
    // The same cache is passed again, and an entry from the earlier calls must not stand in for
    // the rewritten file.
    WriteReplica(folders.sync, "mine", MakeInfo(kDeviceA, {{kDeviceA, 1}}, "newer key"));
    unreadable = {own};
    DropKnownReplicaFiles(config, unreadable, db, folders, "pc", current, cache);
    EXPECT_EQ(unreadable, std::vector<wxString>{own});
    DropKnownReplicaFiles(config, unreadable, db, folders, "pc", std::nullopt, cache);
    EXPECT_EQ(unreadable, std::vector<wxString>{own});
}

TEST(SyncStateConfig, FingerprintIsRecomputedAfterACommitOrAnOutsideChange)
{
    TempDir sync;
    Computer pc("pc", sync.Path());
    const FileFingerprint first = pc.Fingerprint();
    const FileIdentity hashed = GetFileIdentityWithHash(pc.databasePath);
    EXPECT_EQ(first.size, hashed.size);
    EXPECT_EQ(first.hash, hashed.hash);

    pc.AddNote("second note");
    const FileFingerprint second = pc.Fingerprint();
    EXPECT_EQ(second.hash, GetFileIdentityWithHash(pc.databasePath).hash);
    EXPECT_NE(second.hash, first.hash);

    // This write goes through a second connection, so the store that the fingerprint is asked with
    // did not make the change itself.
    Execute(pc.databasePath, "", "UPDATE notes3 SET name='outside'");
    EXPECT_EQ(pc.Fingerprint().hash, GetFileIdentityWithHash(pc.databasePath).hash);

    WorkingFileFingerprint missing;
    EXPECT_FALSE(missing.Get(pc.store, sync.File("gone.db")));
}
