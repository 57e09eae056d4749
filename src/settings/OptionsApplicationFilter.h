// The Application filter page's list: the programs during which the global
// hot key is ignored, stored in /Options/HotKeyAppsFilter as each full path
// followed by "*".
#pragma once

#include <vector>
#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kHotKeyAppsFilterKey[];

struct ApplicationFilterSettings
{
    std::vector<wxString> programs; // full program paths, case kept
};

ApplicationFilterSettings LoadApplicationFilterSettings(const wxConfigBase& config);
wxString FormatApplicationFilter(const ApplicationFilterSettings& settings);

// Adds a program path. Refused with a message (and nothing added) when the
// path cannot be stored in the list's format or its file name is already
// listed, whatever the letter case and folder.
bool AddFilteredApplication(ApplicationFilterSettings& settings, const wxString& path, wxString* error);

// Writes the list when it differs from the stored one; true when it wrote.
bool SaveApplicationFilterSettings(const ApplicationFilterSettings& settings, wxConfigBase& config);
} // namespace Options
