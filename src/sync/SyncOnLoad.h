// Before the working database is opened at start-up: swaps in a newer replica
// from the synchronisation folder when the working file is unchanged since the
// state that replica supersedes.
#pragma once

#include "sync/SyncState.h"
#include "sync/SyncStatus.h"

#include <optional>
#include <wx/string.h>

class wxConfigBase;

// The caller has checked that automatic synchronisation is on, the folder is
// set and the database does not lie in it. Returns the password to open the
// database with when a replica was swapped in. status becomes FolderUnavailable
// or ReplicaUnreadable when the scan fails so; otherwise it is left as it was.
std::optional<wxString> SwapInNewerReplica(wxConfigBase& config, const wxString& databasePath,
                                           const wxString& folder, const wxString& host,
                                           const wxString& password, ReplicaHashCache& cache,
                                           SyncStatus& status);
