// The modeless list of the note editor's keyboard shortcuts, by topic, with
// the choice to hide the well-known ones.
#pragma once

#include <vector>
#include <wx/string.h>

class wxDialog;
class wxListCtrl;
class wxWindow;

struct ShortcutRow
{
    wxString group;
    wxString shortcut;
    wxString action;
    bool wellKnown = false;
};

void AddShortcutRow(std::vector<ShortcutRow>& rows, const wxString& group, const wxString& shortcut,
                    const wxString& action, bool wellKnown);
// Every shortcut of the editor, in the order shown.
std::vector<ShortcutRow> BuildEditorShortcutRows();
// Refills the list: a bold heading row (group in the second column) before
// each group's first shown row.
void FillShortcutList(wxListCtrl* list, const std::vector<ShortcutRow>& rows, bool hideWellKnown);
// Creates and shows the dialog (modeless); it destroys itself when closed.
wxDialog* CreateEditorShortcutsDialog(wxWindow* parent);
