// The Synchronization page's settings: the working database's folder and
// automatic switch, the shared schedule and the instance name.
#pragma once

#include <optional>
#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kSyncCheckMinutesKey[];
extern const char kSyncPublishMinutesKey[];
extern const char kSyncCheckOnOpenKey[];
extern const char kSyncInstanceNameKey[];

struct SyncSettings
{
    wxString databasePath; // stored (portable) form of the database loaded for
    wxString folder;       // empty: no synchronization
    bool automatic = false;
    long checkMinutes = 15; // 1 to 300
    long publishMinutes = 15;
    bool checkOnOpen = true;
    wxString instanceName;
};

SyncSettings LoadSyncSettings(const wxConfigBase& config, const wxString& portableDatabasePath);
// An interval field's text as minutes, or nothing when it is not 1 to 300.
std::optional<long> ParseSyncInterval(const wxString& text);
// Takes the typed intervals only while automatic synchronization is on; an
// unusable text keeps the interval in force.
void ApplySyncIntervalTexts(SyncSettings& settings, const wxString& checkText, const wxString& publishText);

struct SyncChanges
{
    bool schedule = false;      // check or publish minutes changed
    bool folder = false;        // the database's folder or switch changed
    bool otherDatabase = false; // loaded for another database: its keys were left alone
};

// Writes the instance name and the schedule keys with their current values,
// and the folder and its switch where they differ. Those are keys of the database the
// settings were loaded for and are written only when that is still the
// working database; an empty folder removes both.
SyncChanges SaveSyncSettings(const SyncSettings& settings, wxConfigBase& config,
                             const wxString& portableDatabasePath);
} // namespace Options
