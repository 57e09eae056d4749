// The main window's working note and the tree selection that leads to it.
#pragma once

#include "ui/mainframe/MainFrame.h"
#include "store/NoteType.h"

#include <wx/longlong.h>
#include <wx/timer.h>
#include <wx/treebase.h>

struct MainFrame::NoteSelection
{
    // The note shown in the note pane (0: none) and its stored type.
    int currentNoteId = 0;
    int currentNoteType = ToStored(NoteType::PlainText);
    // A keyboard walk in the tree loads the note it stops at when loadTimer
    // fires; meanwhile the pane is read-only and savedEditable is restored.
    bool loadPending = false;
    bool savedEditable = true;
    bool keyboardSelection = false;
    wxTimer loadTimer;
    // The note to go back to, and when the selection last changed.
    wxLongLong lastSelectionChange = 0;
    wxTreeItemId previousNoteItem;
    bool treeRebuild = false; // the tree is being emptied or filled
};
