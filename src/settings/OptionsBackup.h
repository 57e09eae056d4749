// The Backup page's settings: automatic backup, its period and its folder.
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kBackupEnableKey[];
extern const char kBackupPeriodicityKey[];
extern const char kBackupPathKey[];

// Where the default backup folder lies.
struct BackupContext
{
    wxString databasePath;  // the working database the page is loaded for
    wxString programFolder; // used in portable mode
    bool portable = false;
};

// "backup" in the working database's folder, or in portable mode in the
// program folder.
wxString GetDefaultBackupFolder(const BackupContext& context);

struct BackupSettings
{
    wxString databasePath; // the database these settings were loaded for
    bool enabled = true;
    wxString periodText = "1"; // days, 1 to 30, shown as stored
    wxString folder;
};

BackupSettings LoadBackupSettings(const wxConfigBase& config, const BackupContext& context);
// "Enter a number from 1 to 30" for a period that is not 1 to 30, else empty.
wxString ValidateBackupPeriod(const wxString& periodText);

// Writes what differs from the configuration. An unusable period is stored as
// 1. The folder is per database: it is skipped (false returned) when the
// settings were loaded for another database than the context's, and in
// portable mode the default folder removes the key.
bool SaveBackupSettings(const BackupSettings& settings, wxConfigBase& config, const BackupContext& context);
} // namespace Options
