// The command-icon table (command name -> Fluent icons and classic PNG) and the
// toolbar setting. Window-free; the bitmaps are made in ToolbarIcons.h.
#pragma once

#include "appearance/FluentIconResources.h"

#include <cstddef>
#include <wx/string.h>

class wxConfigBase;

namespace ToolbarIcons
{
struct CommandIcon
{
    const char* name;
    FluentIconId small;     // requested size up to 16 px
    FluentIconId medium;    // up to 24 px
    FluentIconId large;     // above 24 px
    const char* classicPng; // base name of the classic icon, or nullptr
    bool hasPng32;
    bool fluentOnly;
};

// Toolbar settings (/Options/ToolbarSettings).
enum ToolbarSetting
{
    TOOLBAR_NONE = 0,
    TOOLBAR_CLASSIC_16 = 1,
    TOOLBAR_CLASSIC_32 = 2,
    TOOLBAR_FLUENT_16 = 5,
    TOOLBAR_FLUENT_24 = 6,
    TOOLBAR_FLUENT_32 = 7,
};

const CommandIcon* CommandIcons();
size_t CommandIconCount();
// The row of a name (exact, case-sensitive); nullptr for an unknown name.
const CommandIcon* FindCommandIcon(const wxString& name);
FluentIconId FluentIconForSize(const CommandIcon& icon, int size);
// "icons/<png>[_32].png", or empty when the row has no classic icon.
wxString ClassicIconEntry(const CommandIcon& icon, int size);

int IconSizeForSetting(int setting);
bool IsFluentSetting(int setting);
// One of the six settings; anything else reads as 6.
int NormaliseToolbarSetting(long setting);
int ReadToolbarSetting(wxConfigBase& config);
} // namespace ToolbarIcons
