// Publishing this computer's replica of the working database: the checks on
// the target, the new revision and the records kept afterwards.
#pragma once

#include "sync/SyncReplicas.h"
#include "sync/SyncState.h"

#include <functional>
#include <optional>
#include <vector>
#include <wx/string.h>

class wxConfigBase;

struct PublishRequest
{
    SyncFolders folders;
    wxString ownFileName; // a valid replica file name
    std::vector<ReplicaInfo> lastScan;
    std::optional<SyncState> published;
    VersionVector versions; // the vector the working database holds
    FileFingerprint fingerprint;
    wxString sender;
    wxString password;
    // Copies the working database to the given path.
    std::function<bool(const wxString&)> copy;
};

struct PublishResult
{
    wxString path;
    VersionVector versions; // with this device's revision raised
    WrittenReplica replica;
};

// Writes the replica unless the file under the own name holds content this
// computer did not write or edits the working database lacks. With a
// published state the file must hold exactly that publication.
std::optional<PublishResult> PublishReplicaFile(const PublishRequest& request);

// The own replica file name for the database and folder: a new one (with a new
// device id) when none valid is stored, forgetting the published state. Flushed.
std::optional<wxString> EnsureOwnReplicaFileName(wxConfigBase& config, const wxString& databasePath,
                                                 const SyncFolders& folders, const wxString& host);

// Stores the published state and then the current state (flushed).
bool RecordPublication(wxConfigBase& config, const wxString& databasePath, const SyncFolders& folders,
                       const wxString& host, const PublishResult& result, const FileFingerprint& fingerprint);
