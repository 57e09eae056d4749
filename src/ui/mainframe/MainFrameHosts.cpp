// What the tray icon, the updater, the wizards and the application's event
// filter ask of the window.
#include "ui/mainframe/MainFrame.h"

#include "ui/hotkey/HotKeyManager.h"

// Forwards outside requests to the members that do the work, adding the window itself where hot
// keys need it. GetZoomWindow gives null until the window is created, and calls meant for the note
// pane or the tree do nothing while that control does not exist.
wxWindow* MainFrame::GetZoomWindow()
{
    return m_windowCreated ? this : nullptr;
}

bool MainFrame::RegisterGlobalHotKey(const HotKey& hotKey)
{
    return m_hotKeys.Register(this, hotKey);
}

bool MainFrame::StartHotKeyCapture(CMyHotKeyControlWrapper* field)
{
    return m_hotKeys.StartCapture(this, field);
}

void MainFrame::StopHotKeyCapture()
{
    m_hotKeys.StopCapture();
}

void MainFrame::ReloadExternalImages()
{
    if (m_notePane)
        m_notePane->ReloadExternalImages();
}

void MainFrame::PreviewTreeRowStyle(int rowHeight, int selectionStyle)
{
    if (m_notesTree)
        m_notesTree->SetRowStyle(rowHeight, selectionStyle);
}

void MainFrame::ApplyTreeOptions()
{
    if (m_notesTree)
        m_notesTree->ApplyOptions();
}

bool MainFrame::RestoreDatabaseFromBackup(const wxString& path, bool backupFirst)
{
    return RestoreDatabaseFile(path, backupFirst, nullptr, true, nullptr);
}
