// The main window's switches and looks as read from the settings: the note
// and tree fonts and colours, the toolbar icons, the command switches, the
// web-search address and the hot key's program filter.
#pragma once

#include "ui/mainframe/MainFrame.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

struct MainFrame::OptionState
{
    // The note pane's and the tree's looks (ApplyFontsAndColours), also set
    // by the settings dialog's preview.
    wxFont noteFont;
    wxFont treeFont;
    wxColour noteTextColour;
    wxColour noteBackgroundColour;
    wxColour treeTextColour;
    wxColour treeBackgroundColour;
    int toolbarSetting = 0;

    // The commands' switches (ReloadOptionSwitches).
    bool fillNewFromClipboard = true;
    bool allowTabInTextEditor = false;
    bool hideFindDialogAfterFirstFind = true;
    bool confirmationNewNote = true;
    bool confirmExit = true;
    wxString searchString; // read on first use when empty

    // Closing, minimising and saving.
    bool minimizeOnClose = true;
    bool minimizeToTaskBar = false;
    int saveIntervalMinutes = 1;

    // The programs in whose windows the global hot key does nothing.
    wxString appsFilter;
};
