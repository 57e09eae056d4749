// The program's style sheet for GTK: menus, the menu bar and the toolbar in the
// theme colours, the interface font and the interface font scale. There is one
// sheet for the whole program, rebuilt whenever the appearance is applied.
#pragma once

#include "ui/appearance/ThemeColours.h"

#include <string>
#include <wx/font.h>

// Widget name of the main window's toolbar in the style sheet, and the style
// class of a toolbar styled for an icon size ("qm-icons-24").
extern const char kThemedToolbarCssName[];
// The editor inside a flat field: the field draws the frame and the focus line.
extern const char kFlatEntryCssName[];
std::string ToolbarIconSizeClass(int iconSize);

struct AppearanceCssInput
{
    ThemeColours colours;
    wxFont font;
    double scale = 1.0;
    bool highContrast = false;
    wxColour disabledIconColour;
};

std::string BuildAppearanceCss(const AppearanceCssInput& input);
// Builds the sheet from the current colours, font and scale and installs it.
void RefreshAppearanceCss();
