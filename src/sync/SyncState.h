// Per-database configuration keys of synchronisation and the recorded states
// (version vector with the size and hash of the file it describes).
// Everything here works on the configuration passed in; GUI thread only.
#pragma once

#include "common/FileIdentity.h"
#include "sync/SyncReplicas.h"
#include "sync/SyncVersions.h"

#include <map>
#include <optional>
#include <vector>
#include <wx/string.h>

class wxConfigBase;
class MyDataProvider;

// Size and FNV-1a 64 hash of a whole file.
struct FileFingerprint
{
    uint64_t size = 0;
    uint64_t hash = 0;
};

struct SyncState
{
    VersionVector versions;
    uint64_t size = 0;
    uint64_t hash = 0;
};

// base + "/" + 16 hex digits of FNV-1a 64 over the UTF-16 units of the
// lower-cased first + "\n" + second.
wxString MakeDatabaseConfigKey(const wxString& base, const wxString& first, const wxString& second);

// Option keys take the stored (portable) form of the database path.
wxString GetSyncAutomaticKey(const wxString& portableDatabasePath);
wxString GetSyncFolderKey(const wxString& portableDatabasePath);
wxString GetLegacyNameKey(const wxString& portableDatabasePath);
wxString GetCloneSourceKey(const wxString& databasePath, const wxString& syncFolder);
// State keys of this computer: second text = sync sub-folder + "|" + host.
wxString MakeSyncStateKey(const wxString& base, const wxString& databasePath, const SyncFolders& folders,
                          const wxString& host);
wxString GetCurrentVersionsKey(const wxString& databasePath, const SyncFolders& folders,
                               const wxString& host);
wxString GetReplicaFileKey(const wxString& databasePath, const SyncFolders& folders, const wxString& host);
wxString GetPublishedReplicaKey(const wxString& databasePath, const SyncFolders& folders,
                                const wxString& host);
wxString GetVerifiedReplicaKey(const wxString& deviceId, const SyncFolders& folders);

// "%llu|%016llx|" + "device=revision" items joined by ",".
wxString FormatSyncState(const VersionVector& versions, uint64_t size, uint64_t hash);
std::optional<SyncState> ParseSyncState(const wxString& text);
std::optional<SyncState> ReadSyncState(const wxConfigBase& config, const wxString& key);
// Writes and flushes; true only when both succeed.
bool WriteSyncState(wxConfigBase& config, const wxString& key, const VersionVector& versions, uint64_t size,
                    uint64_t hash);

wxString ReadConfigString(const wxConfigBase& config, const wxString& key, const wxString& defaultValue);

// "/Options/Sync/InstanceName", or host + "/" + user when it is empty.
wxString GetSyncInstanceName(const wxConfigBase& config, const wxString& host, const wxString& user);
wxString GetSyncInstanceName(const wxConfigBase& config);

// Records the replica's vector with the size and hash of identity (which must be
// the replica's recorded identity with its hash). Not flushed.
bool MarkReplicaVerified(wxConfigBase& config, const SyncFolders& folders, const ReplicaInfo& replica,
                         const FileIdentity& identity);

// Replica path -> identity with content hash, kept between scans.
using ReplicaHashCache = std::map<wxString, FileIdentity>;

// What recognises replica files this computer already took into account.
struct KnownReplicaContext
{
    const wxConfigBase* config = nullptr;
    SyncFolders folders;
    wxString ownFileName;
    std::optional<SyncState> published;
    SyncState current;
    ReplicaHashCache* cache = nullptr;
};

bool IsKnownReplicaFile(const KnownReplicaContext& context, const wxString& replicaPath);
// Removes the known files from unreadable, keeping the order of the rest.
void DropKnownReplicaFiles(const wxConfigBase& config, std::vector<wxString>& unreadable,
                           const wxString& databasePath, const SyncFolders& folders, const wxString& host,
                           const std::optional<SyncState>& current, ReplicaHashCache& cache);

// Size and hash of the working database file, recomputed only after a commit
// through the store or a change of the file's identity.
class WorkingFileFingerprint
{
public:
    std::optional<FileFingerprint> Get(const MyDataProvider& provider, const wxString& databasePath);

private:
    const MyDataProvider* m_provider = nullptr;
    size_t m_commitCounter = 0;
    FileIdentity m_identity;
    FileFingerprint m_value;
    bool m_valid = false;
};
