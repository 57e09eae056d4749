// Names of backup files: "<database name> backup <local time>.db", with
// " (n)" from 2 upwards while the name is taken. Window-free.
#pragma once

#include <functional>
#include <wx/datetime.h>
#include <wx/string.h>

namespace BackupNames
{
// 0 free, 1 taken (a file or folder of that name), 2 unknown.
using NameState = std::function<int(const wxString& path)>;

// The folder of the backups: setting when not empty, else "backup" beside
// the database; ends with the path separator.
wxString BackupFolder(const wxString& setting, const wxString& databasePath);
// folder must end with the separator. Empty when a name's state is unknown.
wxString MakeBackupFileName(const wxString& folder, const wxString& databasePath, const wxDateTime& when,
                            const NameState& state);
// The state of a path on disk, as MakeBackupFileName wants it.
int DiskNameState(const wxString& path);
} // namespace BackupNames
