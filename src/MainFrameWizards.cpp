// The wizards' commands: restore, export, Quick Start, What's new.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

void MainFrame::OnRestoreBackupClick(wxCommandEvent&) {}

void MainFrame::OnExportClick(wxCommandEvent&) {}

void MainFrame::ShowQuickStart() {}

void MainFrame::ShowWhatsNew() {}
