// Database commands: password, switching databases, unused images, backup folder.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

void MainFrame::ShowDatabaseRecoveryError() {}

wxMenu* MainFrame::CreateSwitchDatabaseMenu()
{
    // The menu is allocated on the heap because wxWidgets deletes it together with the menu or
    // menu bar it gets attached to; until then the caller owns it.
    return new wxMenu;
}

void MainFrame::OnSetPasswordClick(wxCommandEvent&) {}

void MainFrame::OnChooseDatabaseClick(wxCommandEvent&) {}

void MainFrame::OnRecentDatabaseClick(wxCommandEvent&) {}

void MainFrame::OnCheckImagesClick(wxCommandEvent&) {}

void MainFrame::OnUpdateCheckImages(wxUpdateUIEvent& event)
{
    // The answer is fixed, so it does not depend on whether a store is open.
    event.Enable(false);
}

void MainFrame::OnOpenBackupFolderClick(wxCommandEvent&) {}
