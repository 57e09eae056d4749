// The settings dialog's commands.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

void MainFrame::OnOptionsClick(wxCommandEvent&) {}

void MainFrame::OnBackupOptionsClick(wxCommandEvent&) {}

void MainFrame::OnSyncOptionsClick(wxCommandEvent&) {}
