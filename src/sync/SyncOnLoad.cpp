/*
 * Picks a replica that supersedes the recorded state and puts it in place of the working database
 * before that is opened. The scan and its checks come first, then the choice, then a hash of the
 * working file that decides between recording, leaving alone and swapping. A swap goes through a
 * validated temporary copy, and file identities are compared again at each stage because the
 * shared folder can change meanwhile. The sync state is written last, after the file it describes
 * is in place.
 */
#include "sync/SyncOnLoad.h"

#include "store/DatabaseSchema.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "sync/SyncDecision.h"
#include "sync/SyncSameName.h"

#include <wx/config.h>

namespace
{
bool IsUnchangedSinceScan(const ReplicaInfo& replica)
{
    return GetFileIdentity(replica.path) == replica.identity;
}

// The replica's identity with content hash, taken while its plain identity is the scanned one.
FileIdentity HashScannedReplica(const ReplicaInfo& replica)
{
    // Plain identities taken before and after hashing must both equal the scanned one, so the hash
    // belongs to the content whose versions were read. The hash is zeroed for the comparison
    // because the scan records none.
    if (!IsUnchangedSinceScan(replica))
        return FileIdentity{};
    FileIdentity hashed = GetFileIdentityWithHash(replica.path);
    FileIdentity plain = hashed;
    plain.hash = 0;
    if (hashed.kind != FileKind::Regular || !(plain == replica.identity) || !IsUnchangedSinceScan(replica))
        return FileIdentity{};
    return hashed;
}

bool IsValidDatabaseCopy(const wxString& path, const wxString& password)
{
    try
    {
        SqlCipherDatabase db;
        db.OpenWithKey(path, password, WXSQLITE_OPEN_READONLY);
        // The copy is checked against the note database layout, not the replica layout, because it
        // is about to become the working file.
        RequireProgramSchema(db, SchemaLayout::NoteDatabase);
        ValidateDatabase(db, true);
        return true;
    }
    catch (const wxSQLite3Exception&)
    {
        return false;
    }
}
} // namespace

std::optional<wxString> SwapInNewerReplica(wxConfigBase& config, const wxString& databasePath,
                                           const wxString& folder, const wxString& host,
                                           const wxString& password, ReplicaHashCache& cache,
                                           SyncStatus& status)
{
    const SyncFolders folders = GetSyncFolders(folder);
    const wxString currentKey = GetCurrentVersionsKey(databasePath, folders, host);
    const std::optional<SyncState> current = ReadSyncState(config, currentKey);
    ReplicaScan scan = ScanReplicas(folders.sync, password, {});
    if (!scan.valid)
    {
        status = SyncStatus::FolderUnavailable;
        return std::nullopt;
    }
    DropKnownReplicaFiles(config, scan.unreadable, databasePath, folders, host, current, cache);
    if (!scan.unreadable.empty())
    {
        status = SyncStatus::ReplicaUnreadable;
        return std::nullopt;
    }
    // Another computer under the own name: the window's run keeps both sides first.
    if (HasUnhandledSameNameWriter(config, databasePath, folders, host, scan, cache))
        return std::nullopt;
    const std::optional<size_t> chosen = ChooseReplicaForLoad(scan.replicas, current);
    if (!chosen)
        return std::nullopt;
    const ReplicaInfo& replica = scan.replicas[*chosen];

    // This identity serves twice: its hash decides whether there is a local change, and the
    // replacement below expects the file to still match it.
    const FileIdentity working = GetFileIdentityWithHash(databasePath);
    if (working.kind != FileKind::Regular || HasDatabaseSidecarFiles(databasePath))
        return std::nullopt;
    const LoadSwap swap = DecideLoadSwap(replica, current, FileFingerprint{working.size, working.hash});
    if (swap == LoadSwap::Accept)
    {
        // The working file already has this content, so just the records change, and the state is
        // written only once the replica is marked verified.
        const FileIdentity hashed = HashScannedReplica(replica);
        if (hashed.kind == FileKind::Regular && MarkReplicaVerified(config, folders, replica, hashed))
            WriteSyncState(config, currentKey, replica.versions, working.size, working.hash);
        return std::nullopt;
    }
    if (swap == LoadSwap::None)
        return std::nullopt;

    const FileIdentity hashed = HashScannedReplica(replica);
    if (hashed.kind != FileKind::Regular)
        return std::nullopt;
    ScopedTempFile temp(databasePath);
    // The replica's own password is used, as ScanReplicas may have opened it with an empty one
    // instead of the given password.
    if (!temp.IsOk() || !CopyFileIfUnchanged(replica.path, temp.GetPath(), hashed) ||
        !IsValidDatabaseCopy(temp.GetPath(), replica.password))
        return std::nullopt;
    // Copying and validating take time, so the replica and the sidecar files are looked at once
    // more right before the swap.
    if (!IsUnchangedSinceScan(replica) || HasDatabaseSidecarFiles(databasePath))
        return std::nullopt;
    FileIdentity moved;
    if (!ReplaceFileIfUnchanged(temp.GetPath(), databasePath, &working, &moved))
        return std::nullopt;
    temp.Disarm();
    MarkReplicaVerified(config, folders, replica, hashed);
    // The state takes the size and hash of the file now in place, so the next start sees no local
    // change unless it is edited.
    WriteSyncState(config, currentKey, replica.versions, moved.size, moved.hash);
    // This can be an empty string for an unencrypted replica, which still means a swap took place;
    // callers must test the optional, not the text.
    return replica.password;
}
