/*
 * Decides what a sync or a load should do with replicas of a database by comparing version vectors
 * and file fingerprints; it changes no files itself. SelectSyncCandidates narrows the replicas to
 * those with something new, and DecideSync picks an action from what is left. For a conflict,
 * MakeSyncChoiceRows and ResolveSyncConflict must agree on the rows: row 0 keeps the local
 * database and row n stands for candidate n - 1. ChooseReplicaForLoad and DecideLoadSwap serve a
 * load, where a doubtful case leaves the working file alone.
 */
#include "sync/SyncDecision.h"

#include <algorithm>
#include <wx/filename.h>
#include <wx/intl.h>

namespace
{
// True when the replica's source had this size and hash, so the file already has the replica's
// content.
bool MadeFrom(const ReplicaInfo& replica, const FileFingerprint& fingerprint)
{
    return replica.sourceSize == fingerprint.size && replica.sourceHash == fingerprint.hash;
}
} // namespace

// No candidate returned is the same as or newer than another. With no state, {A:1, B:0} is dropped
// once {A:2, B:1} arrives, while {A:3, B:0} then stays beside the latter, as each is ahead in one
// entry.
std::vector<ReplicaInfo> SelectSyncCandidates(const std::vector<ReplicaInfo>& replicas,
                                              const std::optional<SyncState>& current)
{
    std::vector<ReplicaInfo> candidates;
    for (const ReplicaInfo& replica : replicas)
    {
        if (current && !HasNewerVersion(replica.versions, current->versions))
            continue;
        // "Same" counts as superseded, so the first of several equal replicas in the list is kept.
        const bool superseded =
            std::any_of(candidates.begin(), candidates.end(),
                        [&](const ReplicaInfo& c)
                        {
                            const VersionOrder order = CompareVersionVectors(c.versions, replica.versions);
                            return order == VersionOrder::Same || order == VersionOrder::Newer;
                        });
        if (superseded)
            continue;
        // One replica can replace several earlier candidates that were in conflict with each
        // other.
        std::erase_if(candidates, [&](const ReplicaInfo& c)
                      { return CompareVersionVectors(replica.versions, c.versions) == VersionOrder::Newer; });
        candidates.push_back(replica);
    }
    return candidates;
}

SyncDecision DecideSync(const SyncDecisionInput& input)
{
    SyncDecision decision;
    // An unattended run does not decide while some replicas are unreadable. Publishing goes on and
    // meets the flag again further down.
    if (!input.interactive && input.mode != SyncMode::Publish && input.unreadableRemain)
    {
        decision.action = SyncAction::Unreadable;
        return decision;
    }
    decision.candidates = SelectSyncCandidates(input.replicas, input.current);
    // Settled before the fingerprint is needed, so a background run with nothing new succeeds
    // without one.
    if (decision.candidates.empty() && input.mode == SyncMode::Background)
    {
        decision.action = SyncAction::ClearConflict;
        return decision;
    }
    if (!input.fingerprint)
    {
        decision.action = SyncAction::Fail;
        return decision;
    }
    const FileFingerprint& fingerprint = *input.fingerprint;
    // Also false when there is no state, so the code below has to test current separately.
    decision.localChange =
        input.current && (input.current->size != fingerprint.size || input.current->hash != fingerprint.hash);

    if (decision.candidates.size() == 1)
    {
        const ReplicaInfo& replica = decision.candidates.front();
        // Without a state the replica counts as newer, but it can then only match the file's
        // content or end as a conflict, since adopting needs a known, unchanged file.
        const VersionOrder order = input.current
                                       ? CompareVersionVectors(replica.versions, input.current->versions)
                                       : VersionOrder::Newer;
        // A version conflict wins even if the contents are equal. Fail is reached only by an
        // unattended Publish with unreadable replicas, as the other unattended modes returned
        // above. With state {A:3} and a replica {A:4} of other content, an unchanged file gives
        // Adopt (InStep when publishing) and a changed one Conflict.
        if (order == VersionOrder::Conflict)
            decision.action = SyncAction::Conflict;
        else if (MadeFrom(replica, fingerprint))
            decision.action =
                input.interactive || !input.unreadableRemain ? SyncAction::Accept : SyncAction::Fail;
        else if (input.current && !decision.localChange)
            decision.action = input.mode == SyncMode::Publish ? SyncAction::InStep : SyncAction::Adopt;
        else
            decision.action = SyncAction::Conflict;
        return decision;
    }
    // Two or more candidates remain only when none supersedes the other, so none can be picked
    // automatically.
    if (!decision.candidates.empty())
    {
        decision.action = SyncAction::Conflict;
        return decision;
    }
    if (!input.current)
        decision.action = SyncAction::FirstUse;
    else
        decision.action = decision.localChange ? SyncAction::Publish : SyncAction::InStep;
    return decision;
}

std::vector<wxString> MakeSyncChoiceRows(const std::vector<ReplicaInfo>& candidates)
{
    std::vector<wxString> rows;
    rows.push_back(_("Keep this computer's database"));
    for (const ReplicaInfo& candidate : candidates)
    {
        const wxString from =
            candidate.sender.empty() ? wxFileName(candidate.path).GetFullName() : candidate.sender;
        rows.push_back(wxString::Format(_("Database from %s"), from));
    }
    return rows;
}

ConflictResolution ResolveSyncConflict(const std::optional<SyncState>& current,
                                       const std::vector<ReplicaInfo>& candidates, int selectedRow)
{
    ConflictResolution resolution;
    // A negative row, such as -1 for no selection, counts as row 0.
    const size_t row = selectedRow > 0 ? static_cast<size_t>(selectedRow) : 0;
    if (current)
        resolution.merged = current->versions;
    // All candidates are merged, not just the chosen one, so the result is behind none of them:
    // {A:3, B:1} and {A:2, B:4} give {A:3, B:4}.
    for (const ReplicaInfo& candidate : candidates)
        MergeVersionVectors(resolution.merged, candidate.versions);

    // On first use with a single replica chosen, merged holds just that replica's versions, so
    // this returns before publish is set.
    if (!current && candidates.size() == 1 && row == 1)
    {
        resolution.adopt = 0;
        resolution.adoptWithBackup = true;
        return resolution;
    }
    resolution.backupWorking = true;
    resolution.backupCandidates = true;
    // With two candidates, row 2 adopts index 1. Row 0 or a row past the end leaves adopt unset,
    // but the backups and the publish still go ahead.
    if (row >= 1 && row <= candidates.size())
        resolution.adopt = row - 1;
    resolution.publish = true;
    return resolution;
}

// The replica must be strictly newer than the state, if there is one, and the same as or newer
// than each replica in the list. With {A:2, B:0} and {A:1, B:1} neither qualifies, so the result
// is empty. Among equal ones the lowest index wins.
std::optional<size_t> ChooseReplicaForLoad(const std::vector<ReplicaInfo>& replicas,
                                           const std::optional<SyncState>& current)
{
    for (size_t i = 0; i < replicas.size(); ++i)
    {
        const ReplicaInfo& replica = replicas[i];
        if (current && CompareVersionVectors(replica.versions, current->versions) != VersionOrder::Newer)
            continue;
        const bool dominant =
            std::all_of(replicas.begin(), replicas.end(),
                        [&](const ReplicaInfo& other)
                        {
                            const VersionOrder order =
                                CompareVersionVectors(replica.versions, other.versions);
                            return order == VersionOrder::Same || order == VersionOrder::Newer;
                        });
        if (dominant)
            return i;
    }
    return std::nullopt;
}

LoadSwap DecideLoadSwap(const ReplicaInfo& replica, const std::optional<SyncState>& current,
                        const FileFingerprint& working)
{
    // Tested first, so equal content is accepted even with no state or with a file changed since
    // it was recorded.
    if (MadeFrom(replica, working))
        return LoadSwap::Accept;
    // The file may be replaced only while it is exactly as the state recorded it; otherwise it
    // could hold changes found nowhere else.
    if (!current || current->size != working.size || current->hash != working.hash)
        return LoadSwap::None;
    return LoadSwap::SwapIn;
}
