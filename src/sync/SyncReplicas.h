// The synchronisation folder's current layout: one replica file per computer
// and database in "Quillmark sync", each a copy of that computer's database
// with the tables quillmark_sync_snapshot and quillmark_sync_versions.
// Stateless: every function here may run on any thread and never throws.
#pragma once

#include "common/FileIdentity.h"
#include "sync/SyncVersions.h"

#include <functional>
#include <optional>
#include <vector>
#include <wx/string.h>

struct SyncFolders
{
    wxString root;      // the chosen folder, ending with a separator
    wxString sync;      // root + "Quillmark sync"
    wxString snapshots; // root + "Quillmark snapshots"
};

// One readable replica file.
struct ReplicaInfo
{
    wxString path;
    FileIdentity identity; // taken without content hash
    wxString device;
    wxString sender;
    wxString password; // the one that opened it
    VersionVector versions;
    uint64_t sourceSize = 0; // the working file the copy was made from
    uint64_t sourceHash = 0;
};

struct ReplicaScan
{
    std::vector<ReplicaInfo> replicas; // in listing order
    std::vector<wxString> unreadable;  // names parse, content refused
    // Copies the file-sync engine kept of a replica when two computers wrote
    // it at once (IsConflictCopyOf); not read by the scan.
    std::vector<wxString> conflictCopies;
    bool valid = false; // false when the folder is unavailable
};

// Size and content hash of a written replica file.
struct WrittenReplica
{
    uint64_t size = 0;
    uint64_t hash = 0;
};

SyncFolders GetSyncFolders(const wxString& folder);
// The sub-folder member joined with a file name.
wxString JoinSyncPath(const wxString& folder, const wxString& name);

// Sorted names of the folder's files (regular files, links followed) that do
// not begin with a dot; false when it cannot be listed.
bool ListSyncFolder(const wxString& folder, std::vector<wxString>& names);
// A regular file under its own name (no link, folder or device).
bool IsPlainSyncFile(const wxString& path);

// True when the directory exists, creating it (one level) when only its parent does.
bool EnsureDirectoryExists(const wxString& path);
enum class SyncPathKind
{
    Present,
    Missing, // its parent exists
    Unavailable,
};
SyncPathKind GetSyncPathKind(const wxString& path);
inline bool IsSyncPathAvailable(const wxString& path)
{
    return GetSyncPathKind(path) != SyncPathKind::Unavailable;
}

wxString NewDeviceId();
// "notes." + host part + "." + a new device id + ".db"; the host part is the
// first 40 UTF-16 units of host with everything but A-Z, a-z, 0-9 and '-' as '-'.
wxString MakeReplicaFileName(const wxString& host);
wxString MakeReplicaFileName();
// The device id of a replica file name, or empty.
wxString ParseReplicaFileName(const wxString& fileName);

// A read-only SQLite URI for the file, every special character escaped. The
// file is opened immutable: no locks (a stuck lock on a network share cannot
// hold a scan) and no "-wal" or "-shm" files created in the folder. Replicas
// are only ever replaced by a rename, and readers compare the file's identity
// before and after, so a file changed in place is refused.
wxString MakeReadOnlyUri(const wxString& path);

// device: the writer the file must come from; by default the one its name gives.
std::optional<ReplicaInfo> ReadReplica(const wxString& path, const wxString& password,
                                       const wxString& device = wxString());
// The file-sync engine's copy of the replica replicaName made when two
// computers changed it at once: the name without ".db", then
// ".sync-conflict-" + date + "-" + time + "-" + the engine's device, then ".db".
bool IsConflictCopyOf(const wxString& fileName, const wxString& replicaName);
// The replica file name a conflict copy was made of, or empty.
wxString GetConflictCopyOrigin(const wxString& fileName);
// Replicas opened at once by one scan (each open derives the key of an
// encrypted file, which takes long); no more than the processor count.
constexpr int kReplicaScanThreads = 8;

// Arguments are taken by value so that a worker thread owns its copies. The
// replicas to open are opened on up to threads threads when a password is
// given (key derivation is what takes long); results keep the listing order.
ReplicaScan ScanReplicas(wxString syncFolder, wxString password, std::vector<ReplicaInfo> previous,
                         int threads = kReplicaScanThreads);

// Writes info's tables into a copy made by copy (given the temporary path) and
// moves it onto target while target still has expectedTarget's identity.
bool WriteReplicaFile(const wxString& target, const ReplicaInfo& info, const FileIdentity& expectedTarget,
                      const std::function<bool(const wxString&)>& copy, WrittenReplica* written = nullptr);
