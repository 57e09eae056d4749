// The General page's settings: tray icon, start-up, close box, start at
// login, automatic update checks and the interface language.
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kShowIconInSystrayKey[];
extern const char kMinimizeOnRunKey[];
extern const char kMinimizeOnCloseKey[];
extern const char kLanguageKey[];

// The autostart entry that starts the program at login.
struct AutoRunEntry
{
    wxString name;    // entry name (file name without ".desktop")
    wxString command; // the Exec= value, from MakeAutoRunCommand
};

struct GeneralSettings
{
    bool showTrayIcon = true;
    bool minimizeOnRun = true;
    bool minimizeOnClose = true;
    bool runAtLogin = false; // read back from the autostart entry
    bool checkForUpdates = true;
    wxString language; // language code; empty for the fallback language
};

GeneralSettings LoadGeneralSettings(wxConfigBase& config, const AutoRunEntry& autoRun);

// What a save changed, for the caller to apply at once.
struct GeneralChanges
{
    bool trayIcon = false;
    bool minimizeOnClose = false;
    bool language = false;
};

// Writes what differs from the configuration and the autostart entry; the
// minimise-at-start-up and update-check keys on every call.
GeneralChanges SaveGeneralSettings(const GeneralSettings& settings, wxConfigBase& config,
                                   const AutoRunEntry& autoRun);
} // namespace Options
