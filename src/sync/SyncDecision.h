// What a synchronisation run does with a scan of the folder, decided from
// version vectors, recorded states and file fingerprints alone. The caller
// carries the decision out (adopting, publishing, asking the user).
#pragma once

#include "sync/SyncReplicas.h"
#include "sync/SyncState.h"

#include <optional>
#include <vector>
#include <wx/string.h>

enum class SyncMode
{
    Background = 0, // the background check
    Publish = 1,    // the publish timer
    SyncNow = 2     // the "Sync now" command
};

enum class SyncAction
{
    Unreadable,    // replicas could not be read in the background: ReplicaUnreadable, false
    ClearConflict, // nothing newer in the background: clear the pending conflict, true
    Fail,          // no fingerprint, or the replica cannot be accepted now: false
    Accept,        // the candidate was made from this very file: record its vector as current
    Adopt,         // one strictly newer candidate and no local change: adopt it without backup
    InStep,        // nothing to write: true
    Publish,       // a local change: publish the current state's vector
    FirstUse,      // no state yet: look at the older layouts, then publish
    Conflict       // the user chooses which database to keep
};

struct SyncDecisionInput
{
    std::vector<ReplicaInfo> replicas;
    bool unreadableRemain = false;
    std::optional<SyncState> current;
    std::optional<FileFingerprint> fingerprint;
    SyncMode mode = SyncMode::Background;
    bool interactive = false;
};

struct SyncDecision
{
    SyncAction action = SyncAction::Fail;
    std::vector<ReplicaInfo> candidates;
    bool localChange = false;
};

// Replicas holding edits the current state lacks, none superseded by another.
std::vector<ReplicaInfo> SelectSyncCandidates(const std::vector<ReplicaInfo>& replicas,
                                              const std::optional<SyncState>& current);
SyncDecision DecideSync(const SyncDecisionInput& input);

// Rows of the choice between this computer's database and the candidates.
std::vector<wxString> MakeSyncChoiceRows(const std::vector<ReplicaInfo>& candidates);

// How a conflict is settled once the user chose a row (0 keeps this computer's database).
struct ConflictResolution
{
    bool backupWorking = false;    // back up the working database first
    bool backupCandidates = false; // copy every candidate into the backup folder
    std::optional<size_t> adopt;   // candidate to adopt
    bool adoptWithBackup = false;  // the adoption backs the working database up itself
    bool publish = false;          // publish merged afterwards
    VersionVector merged;          // the current vector merged with every candidate's
};
ConflictResolution ResolveSyncConflict(const std::optional<SyncState>& current,
                                       const std::vector<ReplicaInfo>& candidates, int selectedRow);

// At load: the first replica strictly newer than the current state (any
// replica without one) that no other replica supersedes or conflicts with.
std::optional<size_t> ChooseReplicaForLoad(const std::vector<ReplicaInfo>& replicas,
                                           const std::optional<SyncState>& current);

enum class LoadSwap
{
    Accept, // the replica was made from this very file: record its vector
    None,   // a local change or no state: leave the working file alone
    SwapIn  // replace the working file with the replica
};
LoadSwap DecideLoadSwap(const ReplicaInfo& replica, const std::optional<SyncState>& current,
                        const FileFingerprint& working);
