// The Interface page's settings: theme, interface scale, toolbar, notes tree
// and the note and tree fonts and colours.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxConfigBase;

namespace Options
{
extern const char kThemeKey[];
extern const char kCustomThemeKey[];

struct InterfaceSettings
{
    long theme = 0;          // 0 system, 1 light, 2 dark
    wxString customTheme;    // id of a user theme, or empty
    long scalePercent = 100; // 75 to 150 in steps of 5
    long toolbar = 6;        // 0, 1, 2, 5, 6 or 7
    bool treeOnRight = false;
    long treeRowHeight = 100;    // percent, 75 to 200 in steps of 5
    long treeSelectionStyle = 0; // 0 soft fill and accent bar, 1 outline and fill
    bool showNoteIcons = true;
    bool useThemeNoteColours = true;
    bool useNoteFontColorForTree = false;
    bool useThemeTreeColours = true;
    wxString noteFont; // native font descriptions; empty: the default font
    wxString treeFont;
    wxString noteForeground; // HTML colours; empty: the default colour
    wxString noteBackground;
    wxString treeForeground;
    wxString treeBackground;
};

InterfaceSettings LoadInterfaceSettings(const wxConfigBase& config);
// Error texts for values the page's lists cannot show; empty when valid.
wxArrayString ValidateInterfaceSettings(const InterfaceSettings& settings);
// Writes only what differs from the configuration. A user theme stores the
// theme as 1 or 2 from its dark flag; the built-in themes delete the id.
void SaveInterfaceSettings(const InterfaceSettings& settings, wxConfigBase& config);
} // namespace Options
