// What the application object fixed at start-up and the main window reads:
// folders, the working database, the start mode and the restart request.
#pragma once

#include "app/WebLinks.h"

#include <functional>
#include <wx/string.h>

struct AppContext
{
    wxString programPath;   // the program file as started (links not resolved)
    wxString programFolder; // with a trailing separator
    wxString dataFolder;    // with a trailing separator
    wxString databasePath;  // absolute, normalised
    bool portable = false;
    bool restarted = false;
    bool firstRun = false;
    bool handedOver = false;    // a running instance took over this start
    wxString usageQuery;        // appended to the web links and the update metadata address
    int startupAppearance = -1; // requested from the toolkit (0 system, 1 light, 2 dark); -1 unset
    // The product's pages in the language chosen at start-up.
    WebLinks::WebPages webPages = WebLinks::WebPagesFor(false);
    // Saves everything and ends the program, which then starts again; false
    // when the restart cannot be made now.
    std::function<bool(bool resumeQuickStart)> requestRestart;
};

// The one context of the process, filled by the application object (or a test).
AppContext& GetAppContext();

// The backup folder (setting, else "backup" beside the database or, in
// portable mode, in the program folder), ending with a separator.
wxString BackupFolderPath();
