// Another computer writing under this computer's replica name (a copied disk
// with its configuration: same host name, same device id). It shows as the own
// replica file holding other content than this computer's last publication,
// or as the file-sync engine's conflict copy of it. Both sides are then kept
// in the backup folder, and a computer whose own file was taken over goes on
// under a new device id. GUI thread only.
#pragma once

#include "sync/SyncReplicas.h"
#include "sync/SyncState.h"

#include <functional>
#include <optional>
#include <vector>
#include <wx/string.h>

class wxConfigBase;

// A file holding the other computer's side.
struct OtherWriterFile
{
    ReplicaInfo replica;
    FileIdentity identity; // with content hash: the backup copies only this content
};

struct SameNameFinding
{
    bool reported = false;       // another computer writes under the own name
    bool ownFileChanged = false; // the own replica holds the other computer's content
    std::vector<OtherWriterFile> others;
    // File names of the conflict copies of the own replica that are present
    // and were read (now or by an earlier run); stored once the finding is handled.
    std::vector<wxString> examinedCopies;
    bool recordChanged = false; // examinedCopies differs from the stored record
};

// Reads the own replica and the new conflict copies of it with ReadReplica
// (the working password, then none). scan is the run's scan of the folder;
// the own file is hashed through cache while it does not change.
SameNameFinding FindSameNameWriter(const wxConfigBase& config, const wxString& databasePath,
                                   const SyncFolders& folders, const wxString& host, const ReplicaScan& scan,
                                   const wxString& password, ReplicaHashCache& cache);

struct SameNameBackups
{
    // Backs up the working database; the backup file's path, nothing on failure.
    std::function<std::optional<wxString>()> working;
    // Copies the file into the backup folder while it has the expected identity.
    std::function<std::optional<wxString>(const wxString& path, const FileIdentity& expected)> external;
};

struct SameNameReport
{
    wxString workingBackup;             // path of this computer's side
    std::vector<wxString> otherBackups; // paths of the other computer's side
    bool newDevice = false;             // this computer now writes under a new name
};

// Backs up the working database and every other side, then (when the own file
// was taken over) draws a new own replica name and forgets the published
// state, and stores the examined conflict copies (flushed). Nothing when a
// step fails; the next run tries again. Without a finding to report, only the
// record is kept up to date and the report is empty.
std::optional<SameNameReport> KeepBothWriters(wxConfigBase& config, const wxString& databasePath,
                                              const SyncFolders& folders, const wxString& host,
                                              const SameNameFinding& finding, const SameNameBackups& backups);

// What the user is told.
wxString FormatSameNameMessage(const SameNameReport& report);

// True when the own replica file holds content this computer did not publish
// last, or a conflict copy of it has not been handled: the swap at load leaves
// such a folder to the window's run, which keeps both sides first.
bool HasUnhandledSameNameWriter(const wxConfigBase& config, const wxString& databasePath,
                                const SyncFolders& folders, const wxString& host, const ReplicaScan& scan,
                                ReplicaHashCache& cache);
