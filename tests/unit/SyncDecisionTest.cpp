/*
 * Drives the decision functions of synchronisation with hand-built replica descriptions, saved
 * states and file fingerprints, and compares the answers. Two comparisons drive the outcomes:
 * version vectors tell which side holds edits that the other lacks, and size with hash tells
 * whether the local file still matches its state or is the source of a replica. The helpers
 * therefore fix all sizes at 100 and give states and replicas different default hashes, so that a
 * test changes one relation at a time. The last test covers when checks run, how requests queue,
 * and when a scan result is out of date.
 */
#include "SyncTestSupport.h"
#include "sync/SyncDecision.h"
#include "sync/SyncScan.h"

using namespace SyncTest;

namespace
{
// The default source hash 0x77 differs from the 0x11 of State(), so a replica counts as made from
// the local file only where a test passes a matching hash.
ReplicaInfo Replica(const wxString& device, const VersionVector& versions, uint64_t sourceHash = 0x77)
{
    ReplicaInfo r = MakeInfo(device, versions);
    r.path = "/sync/notes.h." + device + ".db";
    r.sourceSize = 100;
    r.sourceHash = sourceHash;
    return r;
}

// Size 100 and hash 0x11 are what the fingerprint {100, 0x11} in the tests below matches: the
// local file has not changed since this state.
SyncState State(const VersionVector& versions, uint64_t hash = 0x11)
{
    SyncState s;
    s.versions = versions;
    s.size = 100;
    s.hash = hash;
    return s;
}

// Keeps the order of the replicas, so comparisons with the result check the order of the
// candidates too.
std::vector<wxString> Devices(const std::vector<ReplicaInfo>& replicas)
{
    std::vector<wxString> devices;
    for (const ReplicaInfo& r : replicas)
        devices.push_back(r.device);
    return devices;
}
} // namespace

TEST(SyncCandidates, OnlyReplicasWithMissingEditsNoneSuperseded)
{
    const ReplicaInfo old = Replica(kDeviceA, {{kDeviceA, 1}});
    const ReplicaInfo newer = Replica(kDeviceB, {{kDeviceA, 1}, {kDeviceB, 1}});
    const ReplicaInfo rival = Replica(kDeviceC, {{kDeviceA, 2}});
    const ReplicaInfo same = Replica(kDeviceC, {{kDeviceA, 1}, {kDeviceB, 1}});

    // Without a state both replicas bring edits, but {A:1} is contained in {A:1, B:1}, so the
    // older one is superseded.
    EXPECT_EQ(Devices(SelectSyncCandidates({old, newer}, std::nullopt)), std::vector<wxString>{kDeviceB});
    // Equal vectors must not supersede each other, or none would be left; here the first of the
    // two stays.
    EXPECT_EQ(Devices(SelectSyncCandidates({newer, same}, std::nullopt)), std::vector<wxString>{kDeviceB});
    // The state already has A:1, so the old replica adds nothing. The newer one lacks A:2 and the
    // rival lacks B:1, so neither supersedes the other and both stay.
    EXPECT_EQ(Devices(SelectSyncCandidates({old, newer, rival}, State({{kDeviceA, 1}}))),
              (std::vector<wxString>{kDeviceB, kDeviceC}));
    EXPECT_TRUE(SelectSyncCandidates({old, newer}, State({{kDeviceA, 1}, {kDeviceB, 1}})).empty());
}

TEST(SyncDecisions, SummaryTable)
{
    const VersionVector a1{{kDeviceA, 1}};
    const VersionVector a1b1{{kDeviceA, 1}, {kDeviceB, 1}};
    // Both fingerprints have the same size, so only the hash separates a changed file from an
    // unchanged one.
    const FileFingerprint unchanged{100, 0x11};
    const FileFingerprint changed{100, 0x22};
    const ReplicaInfo newer = Replica(kDeviceB, a1b1);
    // Its source hash 0x22 equals that of the changed fingerprint: the replica was made from just
    // the contents that the local file has now.
    const ReplicaInfo fromThisFile = Replica(kDeviceB, a1b1, 0x22);
    const ReplicaInfo rival = Replica(kDeviceC, {{kDeviceA, 2}});
    // {C:1} lacks A:1 and the state {A:1} lacks C:1, so neither side contains the other, even
    // though the local file is unchanged.
    const ReplicaInfo conflicting = Replica(kDeviceC, {{kDeviceC, 1}});

    struct Case
    {
        const char* what;
        std::vector<ReplicaInfo> replicas;
        std::optional<SyncState> current;
        FileFingerprint fingerprint;
        SyncMode mode;
        SyncAction expected;
    };
    // A newer replica is adopted only while the fingerprint equals the state; with 0x22 against
    // 0x11 both sides have changed and the result is a conflict. A matching source hash comes
    // before that: the replica is accepted, with or without a state. Publish mode reports InStep
    // where the other modes would adopt.
    const Case cases[] = {
        {"nothing new, background",
         {},
         State(a1),
         unchanged,
         SyncMode::Background,
         SyncAction::ClearConflict},
        {"nothing new, unchanged", {}, State(a1), unchanged, SyncMode::Publish, SyncAction::InStep},
        {"nothing new, local change", {}, State(a1), changed, SyncMode::SyncNow, SyncAction::Publish},
        {"first use", {}, std::nullopt, changed, SyncMode::Publish, SyncAction::FirstUse},
        {"made from this file", {fromThisFile}, State(a1), changed, SyncMode::Background, SyncAction::Accept},
        {"made from this file, no state",
         {fromThisFile},
         std::nullopt,
         changed,
         SyncMode::SyncNow,
         SyncAction::Accept},
        {"newer, no change", {newer}, State(a1), unchanged, SyncMode::Background, SyncAction::Adopt},
        {"newer, no change, sync now", {newer}, State(a1), unchanged, SyncMode::SyncNow, SyncAction::Adopt},
        {"newer, publish timer adopts nothing",
         {newer},
         State(a1),
         unchanged,
         SyncMode::Publish,
         SyncAction::InStep},
        {"newer, both changed", {newer}, State(a1), changed, SyncMode::Background, SyncAction::Conflict},
        {"conflicting vectors",
         {conflicting},
         State(a1),
         unchanged,
         SyncMode::Background,
         SyncAction::Conflict},
        {"another file, no state", {newer}, std::nullopt, changed, SyncMode::SyncNow, SyncAction::Conflict},
        {"several candidates",
         {newer, rival},
         State(a1),
         unchanged,
         SyncMode::Background,
         SyncAction::Conflict},
    };
    for (const Case& c : cases)
    {
        SyncDecisionInput input;
        input.replicas = c.replicas;
        input.current = c.current;
        input.fingerprint = c.fingerprint;
        input.mode = c.mode;
        EXPECT_EQ(DecideSync(input).action, c.expected) << c.what;
    }

    // This input is changed step by step, so each expectation rests on the assignments before it;
    // the mode stays Publish from its assignment on.
    SyncDecisionInput input;
    input.replicas = {newer};
    input.current = State(a1);
    input.unreadableRemain = true;
    EXPECT_EQ(DecideSync(input).action, SyncAction::Unreadable);
    input.mode = SyncMode::Publish;
    EXPECT_EQ(DecideSync(input).action, SyncAction::Fail); // no fingerprint
    // The table above accepts this replica with the same state and fingerprint; only the
    // unreadable files hold it back here.
    input.replicas = {fromThisFile};
    input.fingerprint = changed;
    EXPECT_EQ(DecideSync(input).action, SyncAction::Fail); // accepting waits for the unreadable files
    input.interactive = true;
    EXPECT_EQ(DecideSync(input).action, SyncAction::Accept);
}

TEST(SyncDecisions, ConflictResolutionAndChoiceRows)
{
    const ReplicaInfo b = Replica(kDeviceB, {{kDeviceA, 1}, {kDeviceB, 2}});
    ReplicaInfo c = Replica(kDeviceC, {{kDeviceC, 1}});
    // Without a sender the row falls back to the file name of the replica.
    c.sender = "";
    // Row 0 stands for the local database and row n for replica n - 1, which is how the choice
    // numbers below are to be read.
    EXPECT_EQ(MakeSyncChoiceRows({b, c}),
              (std::vector<wxString>{"Keep this computer's database", "Database from " + b.sender,
                                     "Database from notes.h." + kDeviceC + ".db"}));

    // Merging takes the highest revision of each device: A is 2 from the state rather than 1 from
    // b, B is 2 and C is 1. The published result thus covers both rejected replicas.
    ConflictResolution keep = ResolveSyncConflict(State({{kDeviceA, 2}}), {b, c}, 0);
    EXPECT_TRUE(keep.backupWorking && keep.backupCandidates && keep.publish);
    EXPECT_FALSE(keep.adopt);
    EXPECT_EQ(keep.merged, (VersionVector{{kDeviceA, 2}, {kDeviceB, 2}, {kDeviceC, 1}}));

    // Choice 2 is the second replica, index 1 in the list.
    ConflictResolution take = ResolveSyncConflict(State({{kDeviceA, 2}}), {b, c}, 2);
    ASSERT_TRUE(take.adopt);
    EXPECT_EQ(*take.adopt, 1u);
    EXPECT_FALSE(take.adoptWithBackup);
    EXPECT_TRUE(take.publish);
    // A choice of -1 picks no row, so nothing may be adopted.
    EXPECT_FALSE(ResolveSyncConflict(State({{kDeviceA, 2}}), {b, c}, -1).adopt);

    // With no state to merge with, the replica is adopted with a backup, and nothing is published.
    ConflictResolution first = ResolveSyncConflict(std::nullopt, {b}, 1);
    ASSERT_TRUE(first.adopt);
    EXPECT_TRUE(first.adoptWithBackup);
    EXPECT_FALSE(first.publish || first.backupWorking || first.backupCandidates);
}

TEST(SyncDecisions, ReplicaSwappedInAtLoad)
{
    const ReplicaInfo a1 = Replica(kDeviceA, {{kDeviceA, 1}});
    const ReplicaInfo a1b1 = Replica(kDeviceB, {{kDeviceA, 1}, {kDeviceB, 1}});
    const ReplicaInfo c1 = Replica(kDeviceC, {{kDeviceC, 1}});
    EXPECT_EQ(ChooseReplicaForLoad({a1, a1b1}, State({{kDeviceA, 1}})), 1u);
    EXPECT_EQ(ChooseReplicaForLoad({a1, a1b1}, std::nullopt), 1u);
    // Both replicas add something to {A:1} but neither contains the other, so no single one can be
    // chosen at load.
    EXPECT_FALSE(ChooseReplicaForLoad({a1b1, c1}, State({{kDeviceA, 1}})));
    EXPECT_FALSE(ChooseReplicaForLoad({a1}, State({{kDeviceA, 1}})));

    // Hash 0x11 equals the state, so no local edit is lost by the swap; 0x33 on the next line
    // matches neither the state nor the replica's source.
    EXPECT_EQ(DecideLoadSwap(a1b1, State({{kDeviceA, 1}}), {100, 0x11}), LoadSwap::SwapIn);
    EXPECT_EQ(DecideLoadSwap(a1b1, State({{kDeviceA, 1}}), {100, 0x33}), LoadSwap::None);
    EXPECT_EQ(DecideLoadSwap(a1b1, std::nullopt, {100, 0x11}), LoadSwap::None);
    // Hash 0x77 is the replica's own source hash, so the file is accepted without a swap even
    // though there is no state.
    EXPECT_EQ(DecideLoadSwap(a1b1, std::nullopt, {100, 0x77}), LoadSwap::Accept);
}

TEST(SyncCheck, ReasonsRerunsAndStaleResults)
{
    PendingSyncConflict pending{"/d/notes2.db", "/shared"};
    EXPECT_TRUE(ShouldCheckSync(SyncCheckWindowShown, true, false, {}, "/d/notes2.db", "/shared"));
    EXPECT_FALSE(ShouldCheckSync(SyncCheckWindowShown, false, true, {}, "/d/notes2.db", "/shared"));
    // Both flags are false here, so the pending conflict for the same database and folder is what
    // asks for the check.
    EXPECT_TRUE(ShouldCheckSync(SyncCheckWindowShown, false, false, pending, "/d/notes2.db", "/shared"));
    EXPECT_FALSE(ShouldCheckSync(SyncCheckWindowShown, false, true, pending, "/d/other.db", "/shared"));
    // An empty pending conflict equals the empty paths, but must not count as a match.
    EXPECT_FALSE(ShouldCheckSync(SyncCheckWindowShown, false, true, {"", ""}, "", ""));
    EXPECT_FALSE(ShouldCheckSync(SyncCheckTimer, true, false, pending, "/d/notes2.db", "/shared"));
    EXPECT_EQ(ClampSyncMinutes(0), 1);
    EXPECT_EQ(ClampSyncMinutes(1000), 300);
    EXPECT_EQ(ClampSyncMinutes(15), 15);

    SyncCheckQueue queue;
    EXPECT_TRUE(queue.Start(SyncCheckTimer));
    // Requests during a run are not started but remembered, and the two collapse into the one
    // reason that Finish() returns. The caller has to start that rerun itself.
    EXPECT_FALSE(queue.Start(SyncCheckWindowShown));
    EXPECT_FALSE(queue.Start(SyncCheckWindowShown));
    EXPECT_EQ(queue.Finish(), SyncCheckWindowShown);
    EXPECT_TRUE(queue.Start(SyncCheckWindowShown));
    // Unlike the request made during the timer's run, this one leaves nothing to rerun, so
    // Finish() returns no reason.
    EXPECT_FALSE(queue.Start(SyncCheckWindowShown));
    EXPECT_FALSE(queue.Finish());
    EXPECT_FALSE(queue.IsRunning());

    SyncScanResult result;
    result.databasePath = "/d/notes2.db";
    result.password = "pw";
    result.folder = "/shared";
    // A result counts only while database, password and folder are all still those it was made
    // with; the folder is compared literally, so a trailing slash is already a difference.
    EXPECT_TRUE(IsSyncScanCurrent(result, true, "/d/notes2.db", "pw", "/shared"));
    EXPECT_FALSE(IsSyncScanCurrent(result, false, "/d/notes2.db", "pw", "/shared"));
    EXPECT_FALSE(IsSyncScanCurrent(result, true, "/d/notes2.db", "", "/shared"));
    EXPECT_FALSE(IsSyncScanCurrent(result, true, "/d/notes2.db", "pw", "/shared/"));
}
