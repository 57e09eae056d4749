// Note commands of the main window.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

// Answers the main window's note commands with handlers that do nothing and return at once, and
// greys out the menu and toolbar items whose update events arrive here. The queries report that
// the current note can't be edited and isn't Markdown, so a caller that asks first leaves the text
// alone. No state of the window is read or changed, so these methods may run in any order, with or
// without an open database.
void MainFrame::AppendNoteFormatMenu(wxMenu*) {}

void MainFrame::OnNewNoteClick(wxCommandEvent&) {}

void MainFrame::OnSortNotesClick(wxCommandEvent&) {}

void MainFrame::OnRenameNoteClick(wxCommandEvent&) {}

void MainFrame::OnDeleteNoteClick(wxCommandEvent&) {}

void MainFrame::OnReloadNoteClick(wxCommandEvent&) {}

void MainFrame::OnMoveUpClick(wxCommandEvent&) {}

void MainFrame::OnMoveDownClick(wxCommandEvent&) {}

void MainFrame::OnUpdateMoveUp(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnUpdateMoveDown(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnMoveItemClick(wxCommandEvent&) {}

void MainFrame::OnNoteFormat(wxCommandEvent&) {}

void MainFrame::OnUpdateNoteFormat(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnPreviousNoteClick(wxCommandEvent&) {}

void MainFrame::ShowEditorShortcuts(wxCommandEvent&) {}

void MainFrame::OnUpdateNeedsDatabase(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnUpdateNeedsNote(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnUpdateNeedsEditor(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnAcceleratorKey(wxCommandEvent&) {}

void MainFrame::OnMoveLinesClick(wxCommandEvent&) {}

void MainFrame::OnUpdateMoveLines(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

bool MainFrame::AddNoteAt(const wxTreeItemId&, int, const wxString&, const wxString&, int,
                          const MarkdownImageMap&)
{
    // False tells the caller that no note was added; the parameters are unnamed because none is
    // read.
    return false;
}

bool MainFrame::CanEditCurrentNote() const
{
    return false;
}

bool MainFrame::IsNoteEditable() const
{
    return false;
}

bool MainFrame::IsMarkdownNote() const
{
    return false;
}

void MainFrame::FocusNoteEditor() {}
