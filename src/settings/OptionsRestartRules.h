// Which saved settings need a restart: the theme and the interface language.
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace Options
{
struct RestartSnapshot
{
    long theme = 0;
    wxString customTheme;
    wxString language;
    bool operator==(const RestartSnapshot&) const = default;
};

// Read before and after the pages are saved.
RestartSnapshot ReadRestartSnapshot(const wxConfigBase& config);
// A changed theme (built-in or user theme) or language, compared exactly, or
// edited colours of the user theme in use.
bool NeedsRestart(const RestartSnapshot& before, const RestartSnapshot& after,
                  bool activeThemeColoursEdited = false);
} // namespace Options
