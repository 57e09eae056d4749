// Synchronisation of the working database through a shared folder.
#include "MainFrame.h"

#include <wx/fdrepdlg.h>
#include <wx/menu.h>

// Reports a database without synchronisation: both folder queries give an empty path, automatic
// synchronisation is off, and the command, status and timers do nothing. Synchronising on load
// sets the status to 0 and returns no value.
wxString MainFrame::GetSyncFolderSetting() const
{
    return wxString();
}

wxString MainFrame::GetSyncFolder() const
{
    return wxString();
}

bool MainFrame::IsAutomaticSyncEnabled() const
{
    return false;
}

bool MainFrame::MoveDatabaseOutOfSyncFolder(const wxString&)
{
    return true;
}

std::optional<wxString> MainFrame::SyncDatabaseOnLoad(const wxString&, int& status)
{
    status = 0;
    return std::nullopt;
}

void MainFrame::SetSyncStatus(int) {}

void MainFrame::OnSyncNowClick(wxCommandEvent&) {}

void MainFrame::OnUpdateSyncNow(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

void MainFrame::OnSyncCheckTimer(wxTimerEvent&) {}

void MainFrame::OnSyncPublishTimer(wxTimerEvent&) {}
