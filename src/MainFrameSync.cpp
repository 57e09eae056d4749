// Synchronisation of the working database through a shared folder.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

void MainFrame::OnSyncNowClick(wxCommandEvent&) {}

void MainFrame::OnUpdateSyncNow(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnSyncCheckTimer(wxTimerEvent&) {}

void MainFrame::OnSyncPublishTimer(wxTimerEvent&) {}
