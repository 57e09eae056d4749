// Note commands of the main window.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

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
