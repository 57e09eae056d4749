// The configuration file "quillmark3.cfg" and its guard copy ".bak".
#pragma once

#include <wx/string.h>

class wxFileConfig;
class wxConfigBase;

// Opens the configuration file at path, guarded by path + ".bak": a good file
// (it says /Options/ConfigOK and parses whole) refreshes the guard copy; a
// missing, damaged or partly unreadable one is replaced by the guard copy.
// Environment variables in values are not expanded. New files get mode 0600.
wxFileConfig* CreateGuardedConfig(const wxString& path, const wxString& appName, const wxString& vendorName);

// Flushes the configuration and logs a failure; false when it could not be written.
bool FlushConfig(wxConfigBase* config);

// Refreshes the guard copy after a flush that succeeded.
bool FlushConfigAndRefreshGuard(wxConfigBase* config, const wxString& path);
