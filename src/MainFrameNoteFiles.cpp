// Note files, printing, capturing the clipboard and About.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

// Answers the commands for files, printing, clipboard capture and version information with
// handlers that do nothing.
void MainFrame::InsertCapturedText(const wxString&) {}

void MainFrame::OnLoadFromFileClick(wxCommandEvent&) {}

void MainFrame::OnUpdateLoadFromFile(wxUpdateUIEvent& event)
{
    // The answer doesn't depend on an open database or a selected note, so the item stays grey on
    // later update passes too.
    event.Enable(false);
}

void MainFrame::OnSaveToFileClick(wxCommandEvent&) {}

void MainFrame::OnLoadFolderClick(wxCommandEvent&) {}

void MainFrame::OnPrintClick(wxCommandEvent&) {}

void MainFrame::OnPageSetupClick(wxCommandEvent&) {}

void MainFrame::OnPrintPreviewClick(wxCommandEvent&) {}

void MainFrame::OnCaptureClipboardClick(wxCommandEvent&) {}

void MainFrame::OnAboutClick(wxCommandEvent&) {}

void MainFrame::OnCopyVersionInfoClick(wxCommandEvent&) {}
