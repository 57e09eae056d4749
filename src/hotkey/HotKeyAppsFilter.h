// The programs in whose windows the global hot key does nothing
// (/Options/HotKeyAppsFilter, entries separated by "*").
#pragma once

#include <wx/string.h>

// "*", then every entry's file name in lower case without a final ".exe",
// each followed by "*".
wxString MakeHotKeyAppsFilter(const wxString& option);
// Whether a program (a path or file name) is listed in a filter text made by
// MakeHotKeyAppsFilter, whatever its letter case and with or without ".exe".
bool IsProgramInHotKeyAppsFilter(const wxString& filter, const wxString& program);
