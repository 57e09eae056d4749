// Two computers, each with its own data folder, configuration and note store,
// synchronising through one shared folder.
#include "SyncTestSupport.h"
#include "sync/SyncDecision.h"
#include "sync/SyncLegacy.h"
#include "sync/SyncOnLoad.h"
#include "sync/SyncScan.h"

#include <limits>
#include <wx/dir.h>
#include <thread>

using namespace SyncTest;
using TestSupport::TempDir;

namespace
{
class TwoComputers : public ::testing::TestWithParam<const char*>
{
protected:
    TempDir shared{true};
    Computer a{"pc-a", shared.Path(), GetParam()};
    Computer b{"pc-b", shared.Path(), GetParam()};

    static SyncDecision Decide(Computer& pc, const ReplicaScan& scan, SyncMode mode)
    {
        SyncDecisionInput input;
        input.replicas = scan.replicas;
        input.unreadableRemain = !scan.unreadable.empty();
        input.current = pc.Current();
        input.fingerprint = pc.Fingerprint();
        input.mode = mode;
        input.interactive = mode == SyncMode::SyncNow;
        return DecideSync(input);
    }

    static int CountNotes(Computer& pc, const wxString& name)
    {
        wxSQLite3Statement st =
            pc.store.GetConnection()->PrepareStatement("SELECT COUNT(*) FROM notes3 WHERE name=?");
        st.Bind(1, name);
        return st.ExecuteScalar();
    }

    // The first publication of a computer whose folder holds nothing yet.
    static PublishResult FirstPublish(Computer& pc)
    {
        const ReplicaScan scan = pc.Scan();
        EXPECT_TRUE(scan.valid);
        EXPECT_EQ(Decide(pc, scan, SyncMode::SyncNow).action, SyncAction::FirstUse);
        EXPECT_FALSE(HasManifestFiles(pc.folders));
        std::optional<PublishResult> published = pc.Publish({}, scan.replicas);
        EXPECT_TRUE(published);
        return published.value_or(PublishResult{});
    }

    // Adoption as the main window does it: a checked copy of the replica replaces the working file.
    static void Adopt(Computer& pc, const ReplicaInfo& replica)
    {
        const FileIdentity hashed = GetFileIdentityWithHash(replica.path);
        ScopedTempFile copy(pc.databasePath);
        ASSERT_TRUE(CopyFileIfUnchanged(replica.path, copy.GetPath(), hashed));
        ASSERT_TRUE(pc.store.ReplaceDatabaseFile(copy.GetPath(), replica.password,
                                                 GetFileIdentityWithHash(pc.databasePath)));
        copy.Disarm();
        ASSERT_TRUE(MarkReplicaVerified(*pc.config, pc.folders, replica, hashed));
        const FileFingerprint f = pc.Fingerprint();
        ASSERT_TRUE(WriteSyncState(*pc.config, GetCurrentVersionsKey(pc.databasePath, pc.folders, pc.host),
                                   replica.versions, f.size, f.hash));
    }
};
} // namespace

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, TwoComputers, ::testing::Values("", "shared secret"));

TEST_P(TwoComputers, FirstPublishWritesACompleteReplica)
{
    a.AddNote("from A");
    const FileFingerprint fingerprint = a.Fingerprint();
    const PublishResult published = FirstPublish(a);
    const wxString device = a.OwnDevice();
    ASSERT_TRUE(IsValidDeviceId(device));
    EXPECT_EQ(published.versions, (VersionVector{{device, 1}}));
    EXPECT_TRUE(wxFileName(published.path).GetFullName().StartsWith("notes.pc-a."));
    EXPECT_EQ(wxFileName(published.path).GetPath(), a.folders.sync);

    const std::optional<ReplicaInfo> replica = ReadReplica(published.path, a.key);
    ASSERT_TRUE(replica);
    EXPECT_EQ(replica->device, device);
    EXPECT_EQ(replica->sender, "pc-a/tester");
    EXPECT_EQ(replica->versions, published.versions);
    EXPECT_EQ(replica->sourceSize, fingerprint.size);
    EXPECT_EQ(replica->sourceHash, fingerprint.hash);
    if (!a.key.empty())
    {
        EXPECT_FALSE(ReadReplica(published.path, ""));
    }
    SqlCipherDatabase copy;
    copy.OpenWithKey(published.path, a.key, WXSQLITE_OPEN_READONLY);
    EXPECT_EQ(copy.ExecuteScalar("SELECT COUNT(*) FROM notes3 WHERE name='from A'"), 1);

    const FileIdentity file = GetFileIdentityWithHash(published.path);
    ASSERT_TRUE(a.Published() && a.Current());
    EXPECT_EQ(a.Published()->size, file.size);
    EXPECT_EQ(a.Published()->hash, file.hash);
    EXPECT_EQ(a.Current()->versions, published.versions);
    EXPECT_EQ(a.Current()->hash, fingerprint.hash);

    // Nothing changed: the next run has nothing to do.
    EXPECT_EQ(Decide(a, a.Scan(), SyncMode::Publish).action, SyncAction::InStep);
    EXPECT_EQ(Decide(a, a.Scan(), SyncMode::Background).action, SyncAction::ClearConflict);
}

TEST_P(TwoComputers, SecondComputerAdoptsNewerReplicasWhileUnchanged)
{
    a.AddNote("from A");
    FirstPublish(a);

    // B has no state: the choice is the user's; taking A's database adopts it with a backup, without
    // publishing.
    ReplicaScan scan = b.Scan();
    ASSERT_EQ(scan.replicas.size(), 1u);
    SyncDecision decision = Decide(b, scan, SyncMode::SyncNow);
    ASSERT_EQ(decision.action, SyncAction::Conflict);
    const ConflictResolution choice = ResolveSyncConflict(b.Current(), decision.candidates, 1);
    ASSERT_TRUE(choice.adopt && choice.adoptWithBackup && !choice.publish);
    Adopt(b, decision.candidates[*choice.adopt]);
    EXPECT_EQ(CountNotes(b, "from A"), 1);

    // A edits and publishes its change.
    a.AddNote("second from A");
    ReplicaScan scanA = a.Scan();
    ASSERT_EQ(Decide(a, scanA, SyncMode::Publish).action, SyncAction::Publish);
    ASSERT_TRUE(a.Publish(a.Current()->versions, scanA.replicas));
    EXPECT_EQ(a.Current()->versions.at(a.OwnDevice()), 2);

    // B, unchanged, is told to adopt by a background check, and the load swaps the replica in.
    const FileIdentity before = GetFileIdentityWithHash(b.databasePath);
    SyncScanResult result;
    std::thread worker([&result, job = SyncScanJob{SyncCheckTimer, false, b.databasePath, b.key,
                                                   shared.Path(), scan.replicas}]() mutable
                       { result = RunSyncScan(std::move(job)); });
    worker.join();
    ASSERT_TRUE(IsSyncScanCurrent(result, true, b.databasePath, b.key, shared.Path()));
    scan = result.scan;
    ASSERT_TRUE(scan.valid);
    decision = Decide(b, scan, SyncMode::Background);
    ASSERT_EQ(decision.action, SyncAction::Adopt);
    ASSERT_TRUE(b.store.CloseConnection());
    SyncStatus status = SyncStatus::Fine;
    const std::optional<wxString> password =
        SwapInNewerReplica(*b.config, b.databasePath, shared.Path(), b.host, b.key, b.cache, status);
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, b.key);
    EXPECT_EQ(status, SyncStatus::Fine);
    EXPECT_NE(GetFileIdentityWithHash(b.databasePath).hash, before.hash);
    b.Open();
    EXPECT_EQ(CountNotes(b, "second from A"), 1);
    EXPECT_EQ(b.Current()->versions, a.Current()->versions);
    EXPECT_EQ(b.Current()->hash, b.Fingerprint().hash);
    EXPECT_TRUE(SelectSyncCandidates(b.Scan().replicas, b.Current()).empty());
}

TEST_P(TwoComputers, BothChangedIsAConflictSettledByTheChoice)
{
    a.AddNote("from A");
    FirstPublish(a);
    ReplicaScan scan = b.Scan();
    Adopt(b, scan.replicas.at(0));

    b.AddNote("edited on B");
    a.AddNote("edited on A");
    ReplicaScan scanA = a.Scan();
    ASSERT_TRUE(a.Publish(a.Current()->versions, scanA.replicas));

    scan = b.Scan(scan.replicas);
    SyncDecision decision = Decide(b, scan, SyncMode::Background);
    ASSERT_EQ(decision.action, SyncAction::Conflict);
    EXPECT_TRUE(decision.localChange);
    // The load refuses to swap over a changed working file.
    const FileIdentity working = GetFileIdentityWithHash(b.databasePath);
    SyncStatus status = SyncStatus::Fine;
    EXPECT_FALSE(
        SwapInNewerReplica(*b.config, b.databasePath, shared.Path(), b.host, b.key, b.cache, status));
    EXPECT_EQ(GetFileIdentityWithHash(b.databasePath), working);

    // Keeping B's database publishes the merged vector plus B's own edit.
    const ConflictResolution keep = ResolveSyncConflict(b.Current(), decision.candidates, 0);
    ASSERT_TRUE(keep.publish && keep.backupWorking && !keep.adopt);
    const std::optional<PublishResult> fromB = b.Publish(keep.merged, scan.replicas);
    ASSERT_TRUE(fromB);
    EXPECT_EQ(fromB->versions, (VersionVector{{a.OwnDevice(), 2}, {b.OwnDevice(), 1}}));

    // A, unchanged since its publication, now adopts B's choice.
    scanA = a.Scan(scanA.replicas);
    decision = Decide(a, scanA, SyncMode::Background);
    ASSERT_EQ(decision.action, SyncAction::Adopt);
    Adopt(a, decision.candidates.at(0));
    EXPECT_EQ(CountNotes(a, "edited on B"), 1);
    EXPECT_EQ(CountNotes(a, "edited on A"), 0);

    // The other way round: A edits and B edits again; B takes A's database.
    a.AddNote("A again");
    scanA = a.Scan(scanA.replicas);
    ASSERT_TRUE(a.Publish(a.Current()->versions, scanA.replicas));
    b.AddNote("B again");
    scan = b.Scan(scan.replicas);
    decision = Decide(b, scan, SyncMode::SyncNow);
    ASSERT_EQ(decision.action, SyncAction::Conflict);
    const ConflictResolution take = ResolveSyncConflict(b.Current(), decision.candidates, 1);
    ASSERT_TRUE(take.adopt && take.publish && !take.adoptWithBackup);
    const ReplicaInfo& chosen = decision.candidates[*take.adopt];
    EXPECT_EQ(chosen.device, a.OwnDevice());
    Adopt(b, chosen);
    ASSERT_TRUE(b.Publish(take.merged, scan.replicas));
    EXPECT_EQ(CountNotes(b, "A again"), 1);
    EXPECT_EQ(CountNotes(b, "B again"), 0);
    EXPECT_EQ(b.Current()->versions, (VersionVector{{a.OwnDevice(), 3}, {b.OwnDevice(), 2}}));
}

TEST_P(TwoComputers, PublishingRefusesUnknownContentAndExhaustedRevisions)
{
    FirstPublish(b);
    b.AddNote("change");
    const VersionVector exhausted{{b.OwnDevice(), std::numeric_limits<int64_t>::max()}};
    EXPECT_FALSE(b.Publish(exhausted, b.Scan().replicas));

    // An invalid stored name draws a new device and forgets the published state.
    const wxString oldDevice = b.OwnDevice();
    b.config->Write(GetReplicaFileKey(b.databasePath, b.folders, b.host), "notes.bad.db");
    ASSERT_TRUE(b.Publish(b.Current()->versions, b.Scan().replicas));
    EXPECT_NE(b.OwnDevice(), oldDevice);
    EXPECT_EQ(b.Current()->versions.size(), 2u);

    // Another process replaced A's replica: A does not overwrite it.
    ASSERT_TRUE(a.Publish({}, a.Scan().replicas));
    const wxString target =
        JoinSyncPath(a.folders.sync,
                     ReadConfigString(*a.config, GetReplicaFileKey(a.databasePath, a.folders, a.host), ""));
    ASSERT_TRUE(TestSupport::WriteBinary(target, "written by someone else"));
    a.AddNote("change");
    EXPECT_FALSE(a.Publish(a.Current()->versions, a.Scan().replicas));
    EXPECT_EQ(TestSupport::ReadBinary(target), "written by someone else");
}

namespace
{
// Two computers under one replica name: A and a copy of its disk. Both
// publish their own edit over the first common publication; the file-sync
// engine then keeps A's file, and, with a conflict copy, the clone's beside it.
class ClonedComputer : public TwoComputers
{
protected:
    Computer clone{"pc-a", shared.Path(), GetParam()};

    void SetUp() override
    {
        a.AddNote("common");
        FirstPublish(a);
        clone.CloneFrom(a);
        ASSERT_EQ(clone.OwnFilePath(), a.OwnFilePath());
        ASSERT_EQ(clone.Published()->hash, a.Published()->hash);
    }

    // Returns the path of the conflict copy when there is one.
    wxString BothPublish(bool conflictCopy)
    {
        const wxString own = a.OwnFilePath();
        a.AddNote("from A");
        EXPECT_TRUE(a.Publish(a.Current()->versions, a.Scan().replicas));
        EXPECT_TRUE(wxRenameFile(own, a.data.File("held by the engine.db")));
        clone.AddNote("from the clone");
        EXPECT_TRUE(clone.Publish(clone.Current()->versions, clone.Scan().replicas));
        EXPECT_EQ(a.Current()->versions, clone.Current()->versions);
        wxString copy;
        if (conflictCopy)
        {
            copy = own.BeforeLast('.') + ".sync-conflict-20261227-101500-ABCDEFG.db";
            EXPECT_TRUE(wxRenameFile(own, copy));
        }
        EXPECT_TRUE(wxRenameFile(a.data.File("held by the engine.db"), own, true));
        return copy;
    }

    static int CountNotesIn(const wxString& path, const wxString& key, const wxString& name)
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
        wxSQLite3Statement st = db.PrepareStatement("SELECT COUNT(*) FROM notes3 WHERE name=?");
        st.Bind(1, name);
        return st.ExecuteScalar();
    }

    // The backups of pc holding a note of that name.
    static int BackupsHolding(const Computer& pc, const wxString& name)
    {
        wxArrayString files;
        if (wxDir::Exists(pc.BackupFolder()))
            wxDir::GetAllFiles(pc.BackupFolder(), &files, "*.db", wxDIR_FILES);
        int holding = 0;
        for (const wxString& file : files)
            holding += CountNotesIn(file, pc.key, name) > 0 ? 1 : 0;
        return holding;
    }
};
} // namespace

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ClonedComputer, ::testing::Values("", "shared secret"));

TEST_P(ClonedComputer, ChangedOwnReplicaUnderAnEqualVectorKeepsBothSides)
{
    BothPublish(false);
    const wxString shared = a.OwnFilePath();
    const FileIdentity fromA = GetFileIdentityWithHash(shared);
    const wxString sharedDevice = clone.OwnDevice();

    // Nothing tells the vectors apart, and the clone's next publication must not overwrite A's file.
    ReplicaScan scan = clone.Scan();
    EXPECT_EQ(Decide(clone, scan, SyncMode::Background).action, SyncAction::ClearConflict);
    clone.AddNote("later on the clone");
    EXPECT_FALSE(clone.Publish(clone.Current()->versions, scan.replicas));
    EXPECT_EQ(GetFileIdentityWithHash(shared), fromA);

    // The clone keeps both sides, says so, and goes on under a new device id.
    const std::optional<wxString> message = clone.KeepSameNameWriters(scan);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->StartsWith("Another computer writes to the synchronization folder under the same "
                                    "name as this computer"));
    EXPECT_TRUE(message->Contains("This computer now synchronizes under a new device id."));
    EXPECT_TRUE(message->Contains("\"Instance name\" in the Synchronize settings"));
    EXPECT_EQ(CountNotes(clone, "from the clone"), 1);
    EXPECT_EQ(CountNotes(clone, "later on the clone"), 1);
    EXPECT_EQ(BackupsHolding(clone, "from A"), 1);
    EXPECT_EQ(BackupsHolding(clone, "later on the clone"), 1);
    EXPECT_TRUE(message->Contains(" backup ")) << *message;
    EXPECT_NE(clone.OwnDevice(), sharedDevice);
    EXPECT_FALSE(clone.Published());
    EXPECT_FALSE(clone.KeepSameNameWriters(clone.Scan(scan.replicas)));

    // Its publication takes the new name and leaves A's file as it was.
    scan = clone.Scan(scan.replicas);
    ASSERT_EQ(Decide(clone, scan, SyncMode::Publish).action, SyncAction::Publish);
    const std::optional<PublishResult> fromClone = clone.Publish(clone.Current()->versions, scan.replicas);
    ASSERT_TRUE(fromClone);
    EXPECT_EQ(fromClone->versions, (VersionVector{{sharedDevice, 2}, {clone.OwnDevice(), 1}}));
    EXPECT_EQ(GetFileIdentityWithHash(shared), fromA);

    // A, whose file is its own, is told nothing; adopting the clone's database leaves "from A" in the
    // clone's backup.
    ReplicaScan scanA = a.Scan();
    EXPECT_FALSE(a.KeepSameNameWriters(scanA));
    const SyncDecision decision = Decide(a, scanA, SyncMode::Background);
    ASSERT_EQ(decision.action, SyncAction::Adopt);
    Adopt(a, decision.candidates.at(0));
    EXPECT_EQ(CountNotes(a, "later on the clone"), 1);
    EXPECT_EQ(BackupsHolding(clone, "from A"), 1);
}

TEST_P(ClonedComputer, EnginesConflictCopyIsKeptAndToldOnce)
{
    const wxString copy = BothPublish(true);
    const FileIdentity copyIdentity = GetFileIdentityWithHash(copy);
    // A file named like a conflict copy that is none is neither reported nor backed up, and stays.
    const wxString junk = a.OwnFilePath().BeforeLast('.') + ".sync-conflict-20261227-111111-XYZ1234.db";
    ASSERT_TRUE(TestSupport::WriteBinary(junk, "not a database"));
    EXPECT_EQ(a.Scan().conflictCopies, (std::vector<wxString>{copy, junk}));

    // A's own file is A's: the clone's side is only in the conflict copy, which A backs up.
    std::optional<wxString> message = a.KeepSameNameWriters(a.Scan());
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->Contains("new device id"));
    EXPECT_EQ(BackupsHolding(a, "from the clone"), 1);
    EXPECT_EQ(BackupsHolding(a, "from A"), 1);
    wxArrayString backups;
    EXPECT_EQ(wxDir::GetAllFiles(a.BackupFolder(), &backups), 2u);
    EXPECT_EQ(CountNotes(a, "from A"), 1);
    EXPECT_EQ(GetFileIdentityWithHash(copy), copyIdentity);
    EXPECT_FALSE(a.KeepSameNameWriters(a.Scan()));

    // A goes on; the clone, unchanged since its publication, does not take A's newer file in at
    // load over its own side.
    a.AddNote("A again");
    ASSERT_TRUE(a.Publish(a.Current()->versions, a.Scan().replicas));
    ASSERT_TRUE(clone.store.CloseConnection());
    const FileIdentity working = GetFileIdentityWithHash(clone.databasePath);
    SyncStatus status = SyncStatus::Fine;
    EXPECT_FALSE(SwapInNewerReplica(*clone.config, clone.databasePath, shared.Path(), clone.host, clone.key,
                                    clone.cache, status));
    EXPECT_EQ(status, SyncStatus::Fine);
    EXPECT_EQ(GetFileIdentityWithHash(clone.databasePath), working);
    clone.Open();

    // The clone finds its file taken over: it backs A's side up (the copy is its own) and moves on.
    const ReplicaScan scan = clone.Scan();
    message = clone.KeepSameNameWriters(scan);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->Contains("new device id"));
    EXPECT_EQ(BackupsHolding(clone, "A again"), 1);
    EXPECT_EQ(BackupsHolding(clone, "from the clone"), 1);
    const SyncDecision decision = Decide(clone, scan, SyncMode::Background);
    ASSERT_EQ(decision.action, SyncAction::Adopt);
    Adopt(clone, decision.candidates.at(0));
    EXPECT_EQ(CountNotes(clone, "A again"), 1);
    EXPECT_EQ(BackupsHolding(clone, "from the clone"), 1);
    EXPECT_FALSE(clone.KeepSameNameWriters(clone.Scan()));
    EXPECT_TRUE(wxFileExists(copy));
    EXPECT_EQ(TestSupport::ReadBinary(junk), "not a database");
}
