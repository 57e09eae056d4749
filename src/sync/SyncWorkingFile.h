// The working database and its synchronisation folder: whether it lies inside
// the folder, where a copy moved out of it goes, and the per-database keys
// that follow it there. Window-free; the configuration is passed in.
#pragma once

#include <wx/string.h>

class wxConfigBase;

// True when path lies in folder or below it (links and dots resolved for the
// part that exists). Paths compare exactly: this file system tells letter case apart.
bool IsPathInFolder(const wxString& path, const wxString& folder);

enum class DatabaseCheck
{
    Valid,
    // SQLite said "not a database": a wrong password or not a database file.
    NotADatabase,
    Failed,
    // The schema holds objects the program does not create.
    ForeignObjects,
};

// Opens path read-only and checks it; with ForeignObjects, foreign describes
// the first such object.
DatabaseCheck TryOpenDatabaseReadOnly(const wxString& path, const wxString& password,
                                      wxString* foreign = nullptr);

// The "Synced Databases" folder under dataFolder, or under userDataFolder when
// a file there would lie in syncFolder; empty when both would. Both folders end
// with a separator.
wxString ChooseSyncedDatabasesFolder(const wxString& dataFolder, const wxString& userDataFolder,
                                     const wxString& syncFolder);
// folder + the database's file name; on a clash "name (n).db" with n = 2, 3, ...
wxString MakeSyncedDatabasePath(const wxString& folder, const wxString& databasePath);

struct SyncKeyMove
{
    wxString oldPath; // full paths of the databases
    wxString newPath;
    wxString oldPortablePath; // their stored forms (option keys take these)
    wxString newPortablePath;
    wxString syncFolder; // as resolved
    wxString host;
};

// Gives the copy the folder, automatic flag and legacy name of the old
// database, records the old file as the copy's clone source and moves the
// three state keys of the (database, folder) pair. Not flushed.
bool MoveSyncKeys(wxConfigBase& config, const SyncKeyMove& move);
