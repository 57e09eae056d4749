// Names of backup files: "<database name> backup <local time>.db", with
// " (n)" from 2 upwards while the name is taken. Window-free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Scheduled backup due: the last one lies in the future (the clock went
// back) or a whole period ago. nowMs in ms, lastSeconds in s since 1970.
bool IsBackupDue(int64_t nowMs, int64_t lastSeconds, long periodicityDays);
// The backup folder is measured every 60 days.
bool IsFolderCheckDue(int64_t nowMs, int64_t lastCheckSeconds);
// A known folder size above the limit (MiB).
bool IsFolderOverLimit(std::optional<uint64_t> sizeBytes, long limitMiB);
} // namespace BackupNames
