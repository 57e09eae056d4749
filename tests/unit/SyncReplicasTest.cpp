/*
 * Exercises replica files on a real temporary folder: their names, writing, reading and scanning.
 * A replica carries its device id in its name and its sync tables inside the database, and a scan
 * sorts what it finds into readable replicas and unreadable files, while ignoring names outside
 * the pattern. Most scan tests write good replicas, damage or lock some, and then check both lists
 * as well as the folder itself, because scanning must neither change nor create files. A scan can
 * also take the replicas of an earlier one and reuse those whose files are unchanged.
 */
#include "SyncTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

using namespace SyncTest;
using TestSupport::TempDir;

namespace
{
// This is also the device id in the name of the fixture replica, so it has to change together with
// that file.
const wxString kId = "0123456789abcdef0123456789abcdef";

class SyncFolder : public ::testing::Test
{
protected:
    TempDir dir{true};
    // Must stay below dir, whose path it reads while the members are initialised.
    SyncFolders folders = GetSyncFolders(dir.Path());

    // Creates the sync folder only; the snapshots folder is not made.
    void SetUp() override { ASSERT_TRUE(EnsureDirectoryExists(folders.sync)); }

    // Keeps the order of the scan, so comparisons check its sorting too.
    std::vector<wxString> ReplicaPaths(const ReplicaScan& scan)
    {
        std::vector<wxString> paths;
        for (const ReplicaInfo& r : scan.replicas)
            paths.push_back(r.path);
        return paths;
    }
};
} // namespace

TEST(SyncReplicaNames, ParseAcceptsOnlyTheReplicaPattern)
{
    struct Case
    {
        wxString name;
        bool accepted;
    };
    // The rejected names each break the pattern in a small way: letter case, an id of 31 digits, a
    // hyphen or nothing where the dot before the id belongs, or a slash in the host part.
    // Characters such as "?" and "%" are allowed there, so code that opens replicas has to cope
    // with them.
    const Case cases[] = {
        {"notes.host." + kId + ".db", true},
        {"notes.." + kId + ".db", true}, // empty host part
        {"notes.a?b#c%d.." + kId + ".db", true},
        {"Notes.host." + kId + ".db", false},
        {"notes.host." + kId + ".DB", false},
        {"notes.host.0123456789ABCDEF0123456789abcdef.db", false},
        {"notes.host." + kId.Mid(1) + ".db", false},
        {"notes.host-" + kId + ".db", false},
        {"notes." + kId + ".db", false},
        {"notes.a/../b." + kId + ".db", false},
    };
    // A rejected name gives an empty string rather than an error.
    for (const Case& c : cases)
        EXPECT_EQ(ParseReplicaFileName(c.name), c.accepted ? kId : wxString()) << c.name.utf8_string();
}

TEST(SyncReplicaNames, ConflictCopiesOfTheEngineNameTheirReplica)
{
    const wxString replica = "notes.host." + kId + ".db";
    const wxString stem = "notes.host." + kId;
    struct Case
    {
        wxString name;
        bool copy;
    };
    // The pattern wants eight digits, six digits and a suffix that is not empty and has no slash,
    // with ".db" as the very end. The name before the marker must itself be that of a replica.
    const Case cases[] = {
        {stem + ".sync-conflict-20261227-101500-ABCDEFG.db", true},
        {stem + ".sync-conflict-20261227-101500-7.db", true},
        {replica, false},
        {stem + ".sync-conflict-20261227-101500-ABCDEFG.db.tmp", false},
        {stem + ".sync-conflict-2026122-101500-ABCDEFG.db", false},
        {stem + ".sync-conflict-20261227-1015x0-ABCDEFG.db", false},
        {stem + ".sync-conflict-20261227-101500-.db", false},
        {stem + ".sync-conflict-20261227-101500-AB/CD.db", false},
        {"notes.host.sync-conflict-20261227-101500-ABCDEFG.db", false}, // no replica behind it
    };
    for (const Case& c : cases)
    {
        // The origin is the full name of the replica with ".db" put back, not just the device id.
        EXPECT_EQ(GetConflictCopyOrigin(c.name), c.copy ? replica : wxString()) << c.name.utf8_string();
        EXPECT_EQ(IsConflictCopyOf(c.name, replica), c.copy) << c.name.utf8_string();
    }
    // The device id is the same, but the host part differs, so the whole name has to match.
    EXPECT_FALSE(
        IsConflictCopyOf(stem + ".sync-conflict-20261227-101500-ABCDEFG.db", "notes.other." + kId + ".db"));
}

TEST(SyncReplicaNames, NewNamesCarryTheHostPartAndAFreshDevice)
{
    const wxString name = MakeReplicaFileName("My PC_01.local");
    // Space, underscore and dot all become hyphens. A dot left in the host part would look like
    // the separator before the device id.
    EXPECT_TRUE(name.StartsWith("notes.My-PC-01-local."));
    const wxString device = ParseReplicaFileName(name);
    ASSERT_TRUE(IsValidDeviceId(device));
    // The same host gets another id on each of these calls, so two new replicas do not share a
    // name.
    EXPECT_NE(ParseReplicaFileName(MakeReplicaFileName("My PC_01.local")), device);

    // The host part is cut to 40 characters: 39 times "h", then the "é" as a hyphen, while the
    // emoji and the "x" are dropped. The 41 characters compared after "notes." are these 40 and
    // the following dot.
    const wxString longHost = wxString('h', 39) + wxString::FromUTF8("é📝x");
    EXPECT_EQ(MakeReplicaFileName(longHost).Mid(6, 41), wxString('h', 39) + "-.");
    EXPECT_TRUE(MakeReplicaFileName("").StartsWith("notes.."));
}

TEST(SyncReplicaNames, ReadOnlyUriEscapesEverySpecialCharacter)
{
    // Unescaped, "?" would start the query of the URI, "#" its fragment and "%" an escape, so
    // another file or other options could be used. With immutable=1 SQLite takes no locks and
    // ignores journals, which is why a scan has to look for a journal itself.
    EXPECT_EQ(MakeReadOnlyUri("/tmp/a b?c#d%e.db"), "file:///tmp/a%20b%3Fc%23d%25e.db?mode=ro&immutable=1");
    // Characters outside ASCII are escaped byte by byte from their UTF-8 form.
    EXPECT_EQ(MakeReadOnlyUri(wxString::FromUTF8("/tmp/é.db")), "file:///tmp/%C3%A9.db?mode=ro&immutable=1");
}

TEST(SyncFolderKinds, ExistingMissingAndUnavailable)
{
    TempDir dir;
    EXPECT_EQ(GetSyncPathKind(dir.Path()), SyncPathKind::Present);
    EXPECT_EQ(GetSyncPathKind(dir.File("missing")), SyncPathKind::Missing);
    // Missing means that only the last folder is absent; when its parent is absent too, the place
    // as a whole is unavailable.
    EXPECT_EQ(GetSyncPathKind(dir.File("missing/deeper")), SyncPathKind::Unavailable);
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("file"), "x"));
    EXPECT_EQ(GetSyncPathKind(dir.File("file")), SyncPathKind::Unavailable);
    EXPECT_FALSE(IsSyncPathAvailable(""));

    // Only one level is created, so an unavailable parent is not made up as an empty folder.
    EXPECT_FALSE(EnsureDirectoryExists(dir.File("missing/deeper")));
    EXPECT_TRUE(EnsureDirectoryExists(dir.File("missing")));
    EXPECT_EQ(GetSyncPathKind(dir.File("missing")), SyncPathKind::Present);

    const SyncFolders folders = GetSyncFolders(dir.Path());
    EXPECT_EQ(folders.sync, dir.Path() + "/Quillmark sync");
    EXPECT_EQ(folders.snapshots, dir.Path() + "/Quillmark snapshots");
    EXPECT_EQ(GetSyncFolders(dir.Path() + "/").sync, folders.sync);

    // The sync folder does not exist yet but its parent does: a valid scan with no replicas.
    // Further down the parent is absent as well, and the scan is invalid, so callers can tell "no
    // replicas" from "cannot look".
    const ReplicaScan empty = ScanReplicas(folders.sync, "", {});
    EXPECT_TRUE(empty.valid);
    EXPECT_TRUE(empty.replicas.empty());
    EXPECT_FALSE(ScanReplicas(dir.File("gone/Quillmark sync"), "", {}).valid);
}

TEST_F(SyncFolder, WrittenReplicaReadsBackWithItsTablesAndNotes)
{
    // The second key holds a space and quotes, which would break any SQL that inserted it without
    // quoting.
    for (const wxString& key : {wxString(), wxString("s3cret 'pass'")})
    {
        ReplicaInfo info = MakeInfo(kDeviceA, {{kDeviceA, 3}, {kDeviceB, 1}}, key);
        // The leading zero matters: the hash is stored as 16 hex digits, so it has to be padded.
        info.sourceHash = 0x0123456789abcdefULL;
        const wxString path = WriteReplica(folders.sync, key.empty() ? "plain" : "keyed", info);

        SqlCipherDatabase db;
        db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
        // Reads the tables directly, so that the stored form is checked apart from ReadReplica(),
        // which could otherwise hide a matching mistake in the writer.
        wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT device, sender, source_size, source_hash, "
                                                "typeof(source_size) FROM quillmark_sync_snapshot");
        ASSERT_TRUE(rs.NextRow());
        EXPECT_EQ(rs.GetAsString(0), kDeviceA);
        EXPECT_EQ(rs.GetAsString(2), "4096");
        EXPECT_EQ(rs.GetAsString(3), "0123456789abcdef");
        // The size is kept as text, not as an integer.
        EXPECT_EQ(rs.GetAsString(4), "text");
        EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM notes3"), 1);
        db.Close();

        const std::optional<ReplicaInfo> read = ReadReplica(path, key);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->device, kDeviceA);
        EXPECT_EQ(read->sender, info.sender);
        EXPECT_EQ(read->password, key);
        EXPECT_EQ(read->versions, info.versions);
        EXPECT_EQ(read->sourceSize, 4096u);
        EXPECT_EQ(read->sourceHash, info.sourceHash);
        EXPECT_EQ(read->identity, GetFileIdentity(path));
        EXPECT_FALSE(wxFileExists(path + "-journal"));
    }
}

TEST_F(SyncFolder, WriteRefusesATargetThatChangedAndLeavesNoTemporaryFile)
{
    const wxString source = dir.File("source.db");
    MakeNoteDatabase(source);
    // WriteReplicaFile() hands this callback a temporary path to fill, and its result tells
    // whether that worked.
    const auto copy = [&](const wxString& temp) { return CopyDatabase(source, temp); };
    const wxString target = JoinSyncPath(folders.sync, "notes.h." + kDeviceA + ".db");
    const ReplicaInfo info = MakeInfo(kDeviceA, {{kDeviceA, 1}});

    // The identity taken here is the caller's expectation of the target. If the file differs from
    // it at writing time, someone else wrote it and it must be left alone.
    const FileIdentity missing = GetFileIdentityWithHash(target);
    ASSERT_EQ(missing.kind, FileKind::Missing);
    ASSERT_TRUE(TestSupport::WriteBinary(target, "appeared meanwhile"));
    EXPECT_FALSE(WriteReplicaFile(target, info, missing, copy));
    EXPECT_EQ(TestSupport::ReadBinary(target), "appeared meanwhile");

    const FileIdentity before = GetFileIdentityWithHash(target);
    ASSERT_TRUE(TestSupport::WriteBinary(target, "changed again"));
    EXPECT_FALSE(WriteReplicaFile(target, info, before, copy));
    // The expected identity is right this time, so the refusal comes from the failing callback
    // alone.
    EXPECT_FALSE(WriteReplicaFile(target, info, GetFileIdentityWithHash(target),
                                  [](const wxString&) { return false; }));

    WrittenReplica written;
    // With a current identity, replacing an existing file is allowed, whatever it contained.
    EXPECT_TRUE(WriteReplicaFile(target, info, GetFileIdentityWithHash(target), copy, &written));
    const FileIdentity now = GetFileIdentityWithHash(target);
    EXPECT_EQ(written.size, now.size);
    EXPECT_EQ(written.hash, now.hash);

    std::vector<wxString> names;
    ASSERT_TRUE(ListSyncFolder(folders.sync, names));
    // Three refused writes and one successful one leave just the target, so temporary files are
    // removed on failure too.
    EXPECT_EQ(names, std::vector<wxString>{"notes.h." + kDeviceA + ".db"});
}

TEST_F(SyncFolder, FixtureReplicaIsReadUnderANonAsciiPath)
{
    const wxString path = TestSupport::CopyFixture("sync/notes.fixture-host." + kId + ".db", folders.sync);
    const ReplicaScan scan = ScanReplicas(folders.sync, "unused password", {});
    ASSERT_TRUE(scan.valid);
    ASSERT_EQ(scan.replicas.size(), 1u);
    const ReplicaInfo& r = scan.replicas[0];
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(r.device, kId);
    EXPECT_EQ(r.sender, "fixture-host/tester");
    EXPECT_EQ(r.password, ""); // the fallback without a password opened it
    EXPECT_EQ(r.versions, (VersionVector{{kId, 2}, {"fedcba9876543210fedcba9876543210", 1}}));
    EXPECT_EQ(r.sourceSize, 8192u);
    EXPECT_EQ(r.sourceHash, 255u);
}

TEST_F(SyncFolder, ReplicasWithBadTablesOrRowsAreUnreadable)
{
    // Each statement breaks one rule that a reader has to check for itself. Two cases rebuild the
    // versions table without constraints, since only then can a NULL revision or the same device
    // twice be stored for certain.
    const char* const mutations[] = {
        "UPDATE quillmark_sync_snapshot SET device='bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'",
        "DELETE FROM quillmark_sync_snapshot",
        "UPDATE quillmark_sync_snapshot SET source_size='0'",
        "UPDATE quillmark_sync_snapshot SET source_size='-4096'",
        "UPDATE quillmark_sync_snapshot SET source_hash='not hex'",
        "DELETE FROM quillmark_sync_versions WHERE device='aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'",
        "UPDATE quillmark_sync_versions SET revision=0",
        "DROP TABLE quillmark_sync_versions; CREATE TABLE quillmark_sync_versions (device TEXT, revision "
        "INTEGER); INSERT INTO quillmark_sync_versions VALUES ('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 1), "
        "('bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', NULL)",
        "INSERT INTO quillmark_sync_versions VALUES ('CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 1)",
        "DROP TABLE quillmark_sync_versions; CREATE TABLE quillmark_sync_versions (device TEXT, revision "
        "INTEGER); INSERT INTO quillmark_sync_versions VALUES ('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 1), "
        "('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 2)",
        "DROP TABLE quillmark_sync_versions",
        "DROP TABLE notes3",
    };
    // Every round writes a fresh replica and removes it at the end, so one mutation cannot hide
    // behind another.
    for (const char* sql : mutations)
    {
        const wxString path =
            WriteReplica(folders.sync, "h", MakeInfo(kDeviceA, {{kDeviceA, 2}, {kDeviceB, 1}}));
        Execute(path, "", sql);
        const ReplicaScan scan = ScanReplicas(folders.sync, "", {});
        EXPECT_TRUE(scan.replicas.empty()) << sql;
        // The file must be reported and not silently skipped; the decisions treat remaining
        // unreadable files differently from none.
        EXPECT_EQ(scan.unreadable, std::vector<wxString>{path}) << sql;
        EXPECT_TRUE(wxFileExists(path));
        wxRemoveFile(path);
    }
}

TEST_F(SyncFolder, DamagedForeignAndHostileFilesAreRefusedAndKept)
{
    const wxString good = WriteReplica(folders.sync, "aA", MakeInfo(kDeviceA, {{kDeviceA, 1}}));
    // Unescaped, "%41" would open the good replica's "aA".
    const wxString escaped = JoinSyncPath(folders.sync, "notes.a%41." + kDeviceA + ".db");
    ASSERT_TRUE(TestSupport::WriteBinary(escaped, "not a database at all"));
    // As an unescaped URI this host part would pass options for opening and cut off the rest of
    // the name.
    const wxString query =
        WriteReplica(folders.sync, "x?mode=rwc&vfs=unix#", MakeInfo(kDeviceB, {{kDeviceB, 1}}));
    const wxString dots = WriteReplica(folders.sync, "..", MakeInfo(kDeviceC, {{kDeviceC, 1}}));

    const wxString damaged = JoinSyncPath(folders.sync, "notes.damaged." + kDeviceB + ".db");
    std::string bytes = TestSupport::ReadBinary(good);
    // Half of a good replica still begins with a valid header, so a check of the first bytes would
    // not be enough.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(TestSupport::WriteBinary(damaged, bytes));
    const wxString foreign = JoinSyncPath(folders.sync, "notes.foreign." + kDeviceC + ".db");
    // A sound SQLite database, but without the sync tables.
    Execute(foreign, "", "CREATE TABLE other (x)");
    // Folders named like replicas, or links to one, are no files: ignored.
    const wxString directory = JoinSyncPath(folders.sync, "notes.dir." + kDeviceA + ".db");
    ASSERT_TRUE(wxMkdir(directory));
    ASSERT_EQ(::symlink(ToFsPath(directory).c_str(),
                        ToFsPath(JoinSyncPath(folders.sync, "notes.dirlink." + kDeviceB + ".db")).c_str()),
              0);
    const wxString link = JoinSyncPath(folders.sync, "notes.link." + kDeviceA + ".db");
    // The link's target is a valid replica, so the link is refused for being a link and not for
    // its contents.
    const wxString outside = WriteReplica(dir.Path(), "outside", MakeInfo(kDeviceA, {{kDeviceA, 9}}));
    ASSERT_EQ(::symlink(ToFsPath(outside).c_str(), ToFsPath(link).c_str()), 0);
    // Not replica names: ignored.
    ASSERT_TRUE(
        TestSupport::WriteBinary(JoinSyncPath(folders.sync, "notes.short." + kDeviceA.Mid(1) + ".db"), "x"));
    ASSERT_TRUE(
        TestSupport::WriteBinary(JoinSyncPath(folders.sync, "notes.h." + kDeviceA + ".db.tmp123"), "x"));

    const std::string goodBytes = TestSupport::ReadBinary(good);
    const ReplicaScan scan = ScanReplicas(folders.sync, "", {});
    ASSERT_TRUE(scan.valid);
    // Both lists are sorted by path: ".." comes before "aA", and that before "x?".
    EXPECT_EQ(ReplicaPaths(scan), (std::vector<wxString>{dots, good, query}));
    EXPECT_EQ(scan.unreadable, (std::vector<wxString>{escaped, damaged, foreign, link}));
    EXPECT_EQ(TestSupport::ReadBinary(good), goodBytes);
    EXPECT_EQ(TestSupport::ReadBinary(escaped), "not a database at all");
    EXPECT_TRUE(wxFileExists(damaged) && wxFileExists(foreign) && wxDirExists(directory));
    // The query in the name opened nothing else and created nothing.
    std::vector<wxString> names;
    ASSERT_TRUE(ListSyncFolder(folders.sync, names));
    // The nine are three good replicas, the escaped, damaged and foreign files, the link to a
    // file, and the two names outside the pattern. The directory and the link to it are not
    // listed, and a file created by the scan would raise the count.
    EXPECT_EQ(names.size(), 9u);
}

TEST_F(SyncFolder, ReplicaWithAJournalIsNotRead)
{
    const wxString path = WriteReplica(folders.sync, "h", MakeInfo(kDeviceA, {{kDeviceA, 1}}));
    // A journal with contents can mean an interrupted write, so the database file alone may be
    // inconsistent.
    ASSERT_TRUE(TestSupport::WriteBinary(path + "-journal", "hot journal"));
    ReplicaScan scan = ScanReplicas(folders.sync, "", {});
    EXPECT_TRUE(scan.replicas.empty());
    EXPECT_EQ(scan.unreadable, std::vector<wxString>{path});
    EXPECT_EQ(TestSupport::ReadBinary(path + "-journal"), "hot journal");

    // Also when the previous scan knew the file.
    ASSERT_TRUE(TestSupport::WriteBinary(path + "-journal", ""));
    // An empty journal has nothing to roll back and does not stop the reading. The result also
    // serves as the previous scan below.
    scan = ScanReplicas(folders.sync, "", {});
    ASSERT_EQ(scan.replicas.size(), 1u);
    ASSERT_TRUE(TestSupport::WriteBinary(path + "-journal", "hot again"));
    // The replica itself is unchanged and known, so the journal has to be looked for before the
    // earlier result is reused.
    EXPECT_TRUE(ScanReplicas(folders.sync, "", scan.replicas).replicas.empty());
}

TEST_F(SyncFolder, PasswordsAndPreviousScans)
{
    const wxString keyed = WriteReplica(folders.sync, "keyed", MakeInfo(kDeviceA, {{kDeviceA, 1}}, "pw"));
    const wxString plain = WriteReplica(folders.sync, "plain", MakeInfo(kDeviceB, {{kDeviceB, 1}}));

    // The password is tried first and then none, so one scan reads both kinds; each replica
    // records the password that opened it.
    ReplicaScan scan = ScanReplicas(folders.sync, "pw", {});
    ASSERT_EQ(ReplicaPaths(scan), (std::vector<wxString>{keyed, plain}));
    EXPECT_EQ(scan.replicas[0].password, "pw");
    EXPECT_EQ(scan.replicas[1].password, "");
    // A wrong password makes only the encrypted replica unreadable.
    scan = ScanReplicas(folders.sync, "other", {});
    EXPECT_EQ(scan.unreadable, std::vector<wxString>{keyed});
    EXPECT_EQ(ReplicaPaths(scan), std::vector<wxString>{plain});

    // An unchanged file is taken from the previous scan without being opened.
    std::vector<ReplicaInfo> previous = ScanReplicas(folders.sync, "pw", {}).replicas;
    // This sender stands nowhere in the file, so finding it in the next result proves that the
    // entry was reused and not read.
    previous[1].sender = "remembered";
    scan = ScanReplicas(folders.sync, "", previous);
    ASSERT_EQ(scan.replicas.size(), 2u);
    // The scan was given no password, so "pw" can only come from the previous entry.
    EXPECT_EQ(scan.replicas[0].password, "pw");
    EXPECT_EQ(scan.replicas[1].sender, "remembered");

    // A rewritten file is read again.
    WriteReplica(folders.sync, "plain", MakeInfo(kDeviceB, {{kDeviceB, 2}}));
    // The previous list still describes the old file; its identity no longer matches, and revision
    // 2 shows that the new contents were read.
    scan = ScanReplicas(folders.sync, "", previous);
    ASSERT_EQ(scan.replicas.size(), 2u);
    EXPECT_EQ(scan.replicas[1].versions.at(kDeviceB), 2);
}

TEST_F(SyncFolder, ReadingLeavesNothingBehindInTheFolder)
{
    // A replica in WAL mode would make a plain read-only open create "-wal" and "-shm" files.
    const wxString path = WriteReplica(folders.sync, "wal", MakeInfo(kDeviceA, {{kDeviceA, 1}}, "pw"));
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, "pw", WXSQLITE_OPEN_READWRITE);
        db.ExecuteQuery("PRAGMA journal_mode=WAL").NextRow();
    }
    // Closing the last connection removes the "-wal" file, so one found after the scan would be
    // the scan's own.
    ASSERT_FALSE(wxFileExists(path + "-wal"));
    EXPECT_EQ(ScanReplicas(folders.sync, "pw", {}).replicas.size(), 1u);
    std::vector<wxString> names;
    ASSERT_TRUE(ListSyncFolder(folders.sync, names));
    EXPECT_EQ(names, std::vector<wxString>{wxFileName(path).GetFullName()});
}

TEST_F(SyncFolder, ParallelScanGivesTheResultsAndOrderOfOneAfterAnother)
{
    // Encrypted replicas, plain ones (read by the fallback without a password),
    // one under another password and one damaged file, in mixed order.
    const wxString devices[] = {"0a", "1b", "2c", "3d", "4e", "5f", "6a", "7b", "8c"};
    for (size_t i = 0; i < std::size(devices); ++i)
    {
        // Two digits and 30 zeros make the 32 digits of a valid id, and they differ for every
        // replica.
        const wxString device = devices[i] + wxString('0', 30);
        // Replicas 1, 4 and 7 are plain, 5 has the other password, and 0, 2, 3, 6 and 8 open with
        // "pw".
        const wxString key = i % 3 == 1 ? "" : i == 5 ? "other password" : "pw";
        WriteReplica(folders.sync, wxString::Format("h%zu", i),
                     MakeInfo(device, {{device, static_cast<int64_t>(i + 1)}}, key));
    }
    const wxString damaged = JoinSyncPath(folders.sync, "notes.zz." + kDeviceC + ".db");
    ASSERT_TRUE(wxFile().Create(damaged) && wxFile(damaged, wxFile::write).Write("not a database"));

    // The last argument is 1 here and 4 below; this result is the reference for the parallel ones.
    const ReplicaScan one = ScanReplicas(folders.sync, "pw", {}, 1);
    ASSERT_TRUE(one.valid);
    // Of nine replicas only number 5 cannot be opened, which leaves eight; together with the
    // damaged file that makes two unreadable ones.
    ASSERT_EQ(one.replicas.size(), std::size(devices) - 1);
    EXPECT_EQ(one.unreadable.size(), 2u);
    // Once cold, once with part of the previous result kept.
    const std::vector<ReplicaInfo> kept(one.replicas.begin(), one.replicas.begin() + 3);
    // With three entries kept, reused and freshly read replicas have to be merged back into the
    // same order.
    for (const auto& previous : {std::vector<ReplicaInfo>{}, kept})
    {
        const ReplicaScan parallel = ScanReplicas(folders.sync, "pw", previous, 4);
        ASSERT_TRUE(parallel.valid);
        EXPECT_EQ(parallel.unreadable, one.unreadable);
        ASSERT_EQ(parallel.replicas.size(), one.replicas.size());
        // Comparing by index checks the order as well, and comparing every field catches results
        // stored under the wrong replica.
        for (size_t i = 0; i < one.replicas.size(); ++i)
        {
            const ReplicaInfo& a = one.replicas[i];
            const ReplicaInfo& b = parallel.replicas[i];
            EXPECT_EQ(a.path, b.path);
            EXPECT_TRUE(a.identity == b.identity) << a.path;
            EXPECT_EQ(a.device, b.device);
            EXPECT_EQ(a.sender, b.sender);
            EXPECT_EQ(a.password, b.password);
            EXPECT_EQ(a.versions, b.versions);
            EXPECT_EQ(a.sourceSize, b.sourceSize);
            EXPECT_EQ(a.sourceHash, b.sourceHash);
        }
    }
}
