/*
 * Writes this computer's replica under its own file name and keeps the records that later runs
 * compare against. A caller needs the own name first, then publishes, then records the result.
 * PublishReplicaFile finds out which versions the existing target holds, refuses if they cannot be
 * established or are newer, and raises the own revision by one. The published record describes the
 * replica file, while the current state describes the working database, both with the same vector.
 */
#include "sync/SyncPublish.h"

#include "app/ConfigFile.h"

#include <algorithm>
#include <limits>
#include <wx/config.h>

std::optional<PublishResult> PublishReplicaFile(const PublishRequest& request)
{
    if (!EnsureDirectoryExists(request.folders.sync))
        return std::nullopt;
    const wxString device = ParseReplicaFileName(request.ownFileName);
    if (device.empty() || !request.copy)
        return std::nullopt;
    const wxString target = JoinSyncPath(request.folders.sync, request.ownFileName);

    // A missing target skips the checks below and is simply created; something that is neither
    // missing nor a regular file is refused.
    const FileIdentity targetIdentity = GetFileIdentityWithHash(target);
    if (targetIdentity.kind == FileKind::Other)
        return std::nullopt;
    if (targetIdentity.kind == FileKind::Regular)
    {
        FileIdentity plain = targetIdentity;
        plain.hash = 0;
        const auto entry = std::find_if(request.lastScan.begin(), request.lastScan.end(),
                                        [&](const ReplicaInfo& r) { return r.path == target; });
        // Other content than the last publication under the own name was
        // written by another computer, whatever the scan read from it.
        const VersionVector* targetVersions = nullptr;
        // A published record that does not match ends in refusal; the scan is consulted only when
        // there is no record at all, and then its entry must still have the file's present
        // identity.
        if (request.published)
        {
            if (request.published->size == targetIdentity.size &&
                request.published->hash == targetIdentity.hash)
                targetVersions = &request.published->versions;
        }
        else if (entry != request.lastScan.end() && entry->identity.hash == 0 && entry->identity == plain)
            targetVersions = &entry->versions;
        // For example, a target holding revision 5 of a device that the working database knows at
        // 4 has an edit that overwriting would lose.
        if (!targetVersions || HasNewerVersion(*targetVersions, request.versions))
            return std::nullopt;
    }

    PublishResult result;
    result.path = target;
    result.versions = request.versions;
    // A device not yet in the vector starts at 0 here and is published as 1, the lowest revision
    // ReadReplicaTables accepts.
    int64_t& revision = result.versions[device];
    if (revision == std::numeric_limits<int64_t>::max())
        return std::nullopt;
    ++revision;

    ReplicaInfo info;
    info.device = device;
    info.sender = request.sender;
    info.password = request.password;
    info.versions = result.versions;
    info.sourceSize = request.fingerprint.size;
    info.sourceHash = request.fingerprint.hash;
    // Passing the identity checked above lets the replacement fail if the target changed since.
    if (!WriteReplicaFile(target, info, targetIdentity, request.copy, &result.replica))
        return std::nullopt;
    return result;
}

std::optional<wxString> EnsureOwnReplicaFileName(wxConfigBase& config, const wxString& databasePath,
                                                 const SyncFolders& folders, const wxString& host)
{
    const wxString key = GetReplicaFileKey(databasePath, folders, host);
    const wxString stored = ReadConfigString(config, key, wxString());
    if (!ParseReplicaFileName(stored).empty())
        return stored;
    const wxString name = MakeReplicaFileName(host);
    // The published record belongs to the file under the old name, so it goes before the new name
    // is stored. If it cannot be deleted, no new name is written.
    const wxString publishedKey = GetPublishedReplicaKey(databasePath, folders, host);
    if (config.HasEntry(publishedKey) && !config.DeleteEntry(publishedKey, false))
        return std::nullopt;
    if (!config.Write(key, name) || !FlushConfig(&config))
        return std::nullopt;
    return name;
}

bool RecordPublication(wxConfigBase& config, const wxString& databasePath, const SyncFolders& folders,
                       const wxString& host, const PublishResult& result, const FileFingerprint& fingerprint)
{
    // The size and hash here are those of the written replica, which differs from the working
    // database by its sync tables.
    if (!config.Write(GetPublishedReplicaKey(databasePath, folders, host),
                      FormatSyncState(result.versions, result.replica.size, result.replica.hash)))
        return false;
    return WriteSyncState(config, GetCurrentVersionsKey(databasePath, folders, host), result.versions,
                          fingerprint.size, fingerprint.hash);
}
