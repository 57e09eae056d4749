// Menus, accelerators, the note toolbar, the search panel, appearance,
// options and the main window's keys.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

wxMenu* MainFrame::CreateMarkdownMenu()
{
    return new wxMenu;
}

void MainFrame::OnTreeItemMenu(wxTreeEvent&) {}

void MainFrame::OnKeyDown(wxKeyEvent&) {}

void MainFrame::OnKeyUp(wxKeyEvent&) {}

void MainFrame::OnWordWrapClick(wxCommandEvent&) {}
