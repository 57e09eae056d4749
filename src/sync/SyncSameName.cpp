/*
 * Detects that this computer's replica file, or a conflict copy of it, holds another writer's
 * content, and has both sides backed up. FindSameNameWriter leaves the config alone: it compares
 * the scanned own file and the unrecorded copies with the last publication and returns a finding.
 * KeepBothWriters takes that finding, makes the backups and only then changes the config; its
 * report feeds FormatSameNameMessage. HasUnhandledSameNameWriter answers a similar question from
 * names and hashes, without opening a copy. The runs are linked by a record of examined copies in
 * the config.
 */
#include "sync/SyncSameName.h"

#include "app/ConfigFile.h"
#include "sync/SyncPublish.h"

#include <algorithm>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace
{
// The conflict copies of the own replica already looked at: file names joined
// by "/" (a name never holds one).
wxString GetExaminedCopiesKey(const wxString& databasePath, const SyncFolders& folders, const wxString& host)
{
    // The replica's name is not part of the key, so the record outlives a change of name. Its old
    // entries then no longer match the own name and drop out at the next run.
    return MakeSyncStateKey("/Sync/ConflictCopies", databasePath, folders, host);
}

// A missing entry gives an empty list. The result must be sorted, because callers search it with
// std::binary_search and compare it as a whole with another sorted list.
std::vector<wxString> ReadExaminedCopies(const wxConfigBase& config, const wxString& key)
{
    std::vector<wxString> names;
    // The '\0' turns off wxSplit's escape character, so a backslash in a name stays as it is; the
    // write in KeepBothWriters passes the same.
    for (const wxString& name : wxSplit(ReadConfigString(config, key, wxString()), '/', '\0'))
        if (!name.empty())
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The file's identity with content hash while it is still the scanned file;
// hashed again only when it changed since the cache entry was taken.
FileIdentity HashThroughCache(const ReplicaInfo& replica, ReplicaHashCache& cache)
{
    // The scan may be older than this call. A file replaced since then is not hashed, and callers
    // take a result whose kind is not Regular as "cannot tell".
    if (!(GetFileIdentity(replica.path) == replica.identity))
        return FileIdentity{};
    FileIdentity& entry = cache[replica.path];
    // The scan's identity carries no content hash, so the hash is zeroed in a copy before
    // comparing; the entry itself keeps it.
    FileIdentity cached = entry;
    cached.hash = 0;
    if (entry.kind != FileKind::Regular || !(cached == replica.identity))
        entry = GetFileIdentityWithHash(replica.path);
    // Checked again after hashing, since the file can be replaced between the first check and the
    // read. Without this the hash could belong to other content than the scan's ReplicaInfo.
    FileIdentity plain = entry;
    plain.hash = 0;
    if (entry.kind != FileKind::Regular || !(plain == replica.identity))
        return FileIdentity{};
    return entry;
}

// Only size and hash count, so a file rewritten with the same bytes is still the publication.
// Without a published record the answer is false.
bool IsPublished(const std::optional<SyncState>& published, const FileIdentity& identity)
{
    return published && published->size == identity.size && published->hash == identity.hash;
}

// What the config knows of this computer's own replica. An empty device means that no usable name
// is stored, and callers stop there.
struct OwnReplica
{
    wxString name;
    wxString device;
    std::optional<SyncState> published;
};

OwnReplica ReadOwnReplica(const wxConfigBase& config, const wxString& databasePath,
                          const SyncFolders& folders, const wxString& host)
{
    OwnReplica own;
    own.name = ReadConfigString(config, GetReplicaFileKey(databasePath, folders, host), wxString());
    own.device = ParseReplicaFileName(own.name);
    own.published = ReadSyncState(config, GetPublishedReplicaKey(databasePath, folders, host));
    return own;
}

// The own replica as the scan read it, when it no longer holds the last publication.
std::optional<OtherWriterFile> FindChangedOwnFile(const OwnReplica& own, const SyncFolders& folders,
                                                  const ReplicaScan& scan, ReplicaHashCache& cache)
{
    // Without a record of the last publication there is nothing to compare the file with, so it is
    // not reported as changed.
    if (own.device.empty() || !own.published)
        return std::nullopt;
    const wxString path = JoinSyncPath(folders.sync, own.name);
    const auto replica = std::find_if(scan.replicas.begin(), scan.replicas.end(),
                                      [&](const ReplicaInfo& r) { return r.path == path; });
    // A replica the scan did not list as readable gives no finding here, even if its name is in
    // the folder.
    if (replica == scan.replicas.end())
        return std::nullopt;
    const FileIdentity hashed = HashThroughCache(*replica, cache);
    if (hashed.kind != FileKind::Regular || IsPublished(own.published, hashed))
        return std::nullopt;
    return OtherWriterFile{*replica, hashed};
}
} // namespace

SameNameFinding FindSameNameWriter(const wxConfigBase& config, const wxString& databasePath,
                                   const SyncFolders& folders, const wxString& host, const ReplicaScan& scan,
                                   const wxString& password, ReplicaHashCache& cache)
{
    SameNameFinding finding;
    const OwnReplica own = ReadOwnReplica(config, databasePath, folders, host);
    // Returns with recordChanged still false, so the stored record is left untouched.
    if (own.device.empty())
        return finding;
    if (std::optional<OtherWriterFile> changed = FindChangedOwnFile(own, folders, scan, cache))
    {
        finding.reported = true;
        finding.ownFileChanged = true;
        finding.others.push_back(std::move(*changed));
    }

    const std::vector<wxString> stored =
        ReadExaminedCopies(config, GetExaminedCopiesKey(databasePath, folders, host));
    for (const wxString& path : scan.conflictCopies)
    {
        const wxString name = wxFileName(path).GetFullName();
        if (!IsConflictCopyOf(name, own.name))
            continue;
        // Handled by an earlier run: the name is carried over without reading the file or
        // reporting it again. Copies gone from the folder are not carried over: with a and b
        // stored and only b present, the new list is b and recordChanged becomes true.
        if (std::binary_search(stored.begin(), stored.end(), name))
        {
            finding.examinedCopies.push_back(name);
            continue;
        }
        // Outside input like any replica; one that cannot be read is left
        // where it is and looked at again by the next run.
        std::optional<ReplicaInfo> copy = ReadReplica(path, password, own.device);
        // With an empty password the first attempt was already made without one, so it is not
        // repeated.
        if (!copy && !password.empty())
            copy = ReadReplica(path, wxString(), own.device);
        if (!copy)
            continue;
        // Hashed after the read and compared with the identity ReadReplica took, so that the hash
        // and the versions describe the same content. A file changed in between is skipped
        // unrecorded, and the next run looks at it again.
        const FileIdentity hashed = GetFileIdentityWithHash(path);
        FileIdentity plain = hashed;
        plain.hash = 0;
        if (hashed.kind != FileKind::Regular || !(plain == copy->identity))
            continue;
        // Recorded and reported even when the content turns out to be the own publication: the
        // copy's existence shows that two computers wrote the file. In that case others may stay
        // empty while reported is true.
        finding.examinedCopies.push_back(name);
        finding.reported = true;
        // A copy of this computer's own last publication holds nothing the working database lacks.
        if (!IsPublished(own.published, hashed))
            finding.others.push_back(OtherWriterFile{std::move(*copy), hashed});
    }
    // The names were collected in scan order. Sorting makes the comparison with the sorted record
    // independent of that order.
    std::sort(finding.examinedCopies.begin(), finding.examinedCopies.end());
    finding.recordChanged = finding.examinedCopies != stored;
    return finding;
}

// The order matters: every backup must succeed before the first config change. A failed backup
// therefore leaves the name and the record as they were, and the next run can find the same writer
// again.
std::optional<SameNameReport> KeepBothWriters(wxConfigBase& config, const wxString& databasePath,
                                              const SyncFolders& folders, const wxString& host,
                                              const SameNameFinding& finding, const SameNameBackups& backups)
{
    SameNameReport report;
    if (finding.reported)
    {
        // Both callbacks are needed only when there is something to report; a pure update of the
        // record works without them.
        if (!backups.working || !backups.external)
            return std::nullopt;
        const std::optional<wxString> working = backups.working();
        if (!working)
            return std::nullopt;
        report.workingBackup = *working;
        for (const OtherWriterFile& other : finding.others)
        {
            // The identity with its content hash goes along, so that the backup can refuse a file
            // changed since it was examined.
            const std::optional<wxString> saved = backups.external(other.replica.path, other.identity);
            if (!saved)
                return std::nullopt;
            report.otherBackups.push_back(*saved);
        }
        // A conflict copy alone does not cost this computer its name; only a replaced own file
        // does.
        if (finding.ownFileChanged)
        {
            // The shared name is left to the other computer.
            config.Write(GetReplicaFileKey(databasePath, folders, host), wxString());
            if (!EnsureOwnReplicaFileName(config, databasePath, folders, host))
                return std::nullopt;
            report.newDevice = true;
        }
    }
    // Also reached without a reported writer, for example when a recorded copy has disappeared
    // from the folder.
    if (finding.recordChanged)
    {
        const wxString key = GetExaminedCopiesKey(databasePath, folders, host);
        // A missing entry reads back as an empty list, so deleting it equals storing no names. The
        // false keeps the config group even if it becomes empty.
        if (finding.examinedCopies.empty())
            config.DeleteEntry(key, false);
        else if (!config.Write(
                     key, wxJoin(wxArrayString(finding.examinedCopies.size(), finding.examinedCopies.data()),
                                 '/', '\0')))
            return std::nullopt;
        if (!FlushConfig(&config))
            return std::nullopt;
    }
    return report;
}

wxString FormatSameNameMessage(const SameNameReport& report)
{
    wxString text = _("Another computer writes to the synchronization folder under the same name as this "
                      "computer, for example a copy of this computer's disk.");
    const wxString working = wxFileName(report.workingBackup).GetFullName();
    // Happens when the only finding was a conflict copy of this computer's own last publication,
    // which needs no backup of its own.
    if (report.otherBackups.empty())
        text += " " + wxString::Format(_("This computer's database was kept in the backup folder as \"%s\"."),
                                       working);
    else
    {
        // Builds a quoted list: for a.db and b.db the loop gives "a.db", "b.db without the last
        // quote, which is added after it.
        wxString others;
        for (const wxString& path : report.otherBackups)
            others += (others.empty() ? "\"" : "\", \"") + wxFileName(path).GetFullName();
        others += "\"";
        text += " " + wxString::Format(_("Both databases were kept in the backup folder: this computer's as "
                                         "\"%s\" and the other computer's as %s."),
                                       working, others);
    }
    if (report.newDevice)
        text += " " + wxString(_("This computer now synchronizes under a new device id."));
    text += " " + wxString(_("To tell the computers apart, give each its own \"Instance name\" in the "
                             "Synchronize settings."));
    return text;
}

// Needs no password because copies are judged by name alone. One that cannot be read is never
// recorded by FindSameNameWriter, so it keeps the answer true while it is present.
bool HasUnhandledSameNameWriter(const wxConfigBase& config, const wxString& databasePath,
                                const SyncFolders& folders, const wxString& host, const ReplicaScan& scan,
                                ReplicaHashCache& cache)
{
    const OwnReplica own = ReadOwnReplica(config, databasePath, folders, host);
    if (own.device.empty())
        return false;
    if (FindChangedOwnFile(own, folders, scan, cache))
        return true;
    const std::vector<wxString> stored =
        ReadExaminedCopies(config, GetExaminedCopiesKey(databasePath, folders, host));
    return std::any_of(scan.conflictCopies.begin(), scan.conflictCopies.end(),
                       [&](const wxString& path)
                       {
                           const wxString name = wxFileName(path).GetFullName();
                           return IsConflictCopyOf(name, own.name) &&
                                  !std::binary_search(stored.begin(), stored.end(), name);
                       });
}
