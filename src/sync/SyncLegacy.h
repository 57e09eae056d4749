// Older layouts of a synchronisation folder, read only on the first
// synchronisation of a database with a folder: "Quillmark snapshots" with a
// snapshot and a seven-line manifest per device, and a single shared database
// file lying in the folder itself.
#pragma once

#include "common/FileIdentity.h"
#include "sync/SyncReplicas.h"

#include <map>
#include <optional>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

struct SyncManifest
{
    wxString device;
    std::vector<wxString> includes; // devices whose edits the snapshot contains
    uint64_t snapshotSize = 0;
    uint64_t snapshotHash = 0;
    wxDateTime time;
    wxString sender;
};

struct SyncManifestSet
{
    std::map<wxString, SyncManifest> manifests;
    std::vector<wxString> order; // heads first, then the snapshots they incorporate
    bool valid = false;
};

wxString GetSnapshotPath(const SyncFolders& folders, const wxString& deviceId);

std::optional<SyncManifest> ReadManifest(const wxString& path, const wxString& expectedDevice);
SyncManifestSet ReadManifestSet(const SyncFolders& folders);
// The snapshot's identity with content hash when it matches the manifest, else all zero.
FileIdentity VerifySnapshotFile(const SyncFolders& folders, const SyncManifest& manifest);

// The snapshots folder exists and holds at least one "*.rev" file.
bool HasManifestFiles(const SyncFolders& folders);
// root + name + ".db"; empty when name is not a plain file name.
wxString GetLegacyFilePath(const SyncFolders& folders, const wxString& name);
