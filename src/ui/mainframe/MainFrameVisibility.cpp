// Showing, hiding and leaving the main window, the tray icon and the requests
// that reach the window from other processes.
#include "app/AppContext.h"
#include "app/ConfigFile.h"
#include "hotkey/HotKeyAppsFilter.h"
#include "store/MyDataProvider.h"
#include "sync/SyncScan.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/StatusNotifierTray.h"
#include "ui/mainframe/TrayIcon.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/GtkWidgets.h"
#include "ui/platform/ModalLoops.h"
#include "ui/platform/WindowActivation.h"
#include "ui/platform/X11ActiveWindow.h"
#include "ui/printing/PrintSteps.h"
#include "ui/update/AppUpdater.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <utility>

namespace
{
// The static lives inside the function, so it is built on the first call and does not depend on
// the order in which other globals start. There is one hook for the whole process, not one per
// window.
MainFrame::MessageBoxHook& MessageHook()
{
    static MainFrame::MessageBoxHook hook;
    return hook;
}
} // namespace

// An empty hook brings back the real message box, since AskUser tests the hook before it calls it.
void MainFrame::SetMessageBoxHook(MessageBoxHook hook)
{
    MessageHook() = std::move(hook);
}

void MainFrame::SetTrayAvailableForTesting(std::optional<bool> available)
{
    CTrayIcon::SetAvailableForTesting(available);
}

bool MainFrame::IsTrayAvailable()
{
    // Once a test has decided, the desktop's status icon service is not asked, so the answer does
    // not depend on the machine the test runs on.
    if (CTrayIcon::IsAvailableDecidedForTesting())
        return CTrayIcon::IsAvailable();
    return StatusNotifierTray::IsAvailable() || CTrayIcon::IsAvailable();
}

void MainFrame::OnTrayPointerMoved()
{
    // Notes whether the window was active while the pointer was over the icon. ShowFromTray
    // accepts that note as well as IsActive(), so a click that takes the focus away can still
    // minimise the window.
    SetTrayHoverWindow(IsActive() ? this : nullptr);
}

bool MainFrame::CanHideToTray() const
{
    // The desktop's own status icon, once it shows it; otherwise whatever the
    // session offers now.
    if (m_statusNotifier && m_statusNotifier->IsShown())
        return true;
    return IsTrayAvailable();
}

// The token is kept until the next ShowFromTray, which either spends it on showing the window or
// drops it when it minimises instead.
void MainFrame::UseActivationToken(const std::string& token)
{
    m_trayActivationToken = token;
}

int MainFrame::ChooseFromTrayMenu(wxMenu& menu)
{
    // The menu pops up from this window, so the window has to be on screen first.
    if (!IsShown() || IsIconized())
        ShowMainWindow();
    return GetPopupMenuSelectionFromUser(menu);
}

// Returns wxYES, wxNO, wxOK or wxCANCEL, the values wxMessageBox uses, not the wxID_ codes of
// ShowModal. Closing the dialog without a choice gives wxCANCEL.
int MainFrame::AskUser(const wxString& message, const wxString& caption, long style, const wxString& yesLabel,
                       const wxString& noLabel)
{
    // Errors logged before the question are told first, never over it.
    wxLog::FlushActive();
    // With a hook set no dialog is created, and the hook does not receive the custom button
    // labels.
    if (MessageHook())
        return MessageHook()(message, caption, style);
    // A hidden main window is not used as the parent; the dialog then stands on its own.
    wxMessageDialog dialog(IsShown() ? this : nullptr, message, caption, style);
    // The two labels go together: noLabel is ignored when yesLabel is empty.
    if (!yesLabel.empty())
        dialog.SetYesNoLabels(yesLabel, noLabel);
    // wxGTK leaves the title empty for the framework's default caption; the
    // native window exists once the modal loop runs.
    if (caption == wxMessageBoxCaptionStr)
    {
        // The dialog lives on this stack frame while the queued call may run later. The weak
        // reference turns null when the dialog is destroyed, so a late call does nothing.
        wxWeakRef<wxMessageDialog> shown(&dialog);
        CallAfter(
            [shown, caption]
            {
                if (shown)
                    GtkWidgets::SetNativeTitle(shown.get(), wxGetTranslation(caption));
            });
    }
    switch (dialog.ShowModal())
    {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_OK:
        return wxOK;
    default:
        return wxCANCEL;
    }
}

wxWindow* GetActiveModalDialog()
{
    wxWindow* found = nullptr;
    // The list is walked to its end, so the last match wins when several modal dialogs are open.
    // Hidden and disabled dialogs are passed over.
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && dialog->IsShown() && dialog->IsEnabled())
            found = dialog;
    }
    return found;
}

void MainFrame::ToggleMainWindow(int)
{
    if (m_busyExitForUpdate || m_busyCommand)
        return;
    // The user may have excluded the program in front.
    const wxString program = X11ActiveWindow::GetActiveWindowProgram();
    // An empty program name means the front window could not be told; the filter is then skipped
    // and the hot key works.
    if (!program.empty() && IsProgramInHotKeyAppsFilter(m_options->appsFilter, program))
        return;
    // In these states the window cannot be the one in front, so the key brings something up
    // instead of toggling. A pending update is offered first, but only if neither the password nor
    // another modal dialog is waiting.
    if (m_database->passwordDialogPending || GetActiveModalDialog() || !IsShown() || IsIconized())
    {
        if (!m_database->passwordDialogPending && !GetActiveModalDialog() && m_updater &&
            m_updater->ShowPendingUpdate())
            return;
        ShowMainWindow();
        return;
    }
    // While the hot key's grab is held the toolkit sees no focus; the
    // desktop's active window tells.
    if (X11ActiveWindow::IsActiveWindow(this).value_or(IsActive()))
        MinimizeToTray();
    else
        ShowMainWindow();
}

void MainFrame::HideWindow()
{
    if (m_options->minimizeToTaskBar || !CanHideToTray())
    {
        // Without a tray a hidden window could not be found again: minimise.
        SaveDatabaseNow();
        Iconize(true);
        return;
    }
    SaveDatabaseNow();
    Hide();
}

void MainFrame::MinimizeToTray()
{
    // While a command runs, for example the exit question, the window stays where it is; this also
    // covers the hot key, the tray click and minimise on close.
    if (m_busyCommand)
        return;
    HideWindow();
}

// Stricter than having no modal dialog: a shown modeless dialog, or a mouse capture such as a drag
// in progress, also counts as busy. ExitForUpdate relies on this before it ends the program
// without a question.
bool MainFrame::IsIdle() const
{
    if (!m_windowCreated || IsBeingDeleted() || m_busyExitForUpdate || m_busyCommand || !IsEnabled() ||
        m_database->passwordDialogPending || m_busyReloading || m_busyDatabaseFile || wxWindow::GetCapture())
        return false;
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (dynamic_cast<wxDialog*>(window) && window->IsShown())
            return false;
    }
    return true;
}

// True means the window is going or already being destroyed, false that it stays open. With force
// no question is asked, and a failed save stops the exit instead of discarding changes.
bool MainFrame::ExitApplication(bool force)
{
    if (IsBeingDeleted())
        return true;
    // m_busyExiting is set while the discard question is open, so a second exit started from that
    // nested event loop is refused, even a forced one.
    if (m_busyExiting || m_busyReloading || m_busyDatabaseFile)
        return false;
    if (m_busyCommand)
    {
        if (!force)
            return false;
    }
    else if (!force && m_options->confirmExit)
    {
        // The question runs its own event loop; with the flag set, the hot key, minimising and a
        // second unforced exit are ignored until it is answered.
        m_busyCommand = true;
        ScopedFlag busy(&m_busyCommand);
        if (AskUser(_("Exit Quillmark?"), wxTheApp->GetAppName(), wxOK | wxCANCEL | wxICON_QUESTION) != wxOK)
            return false;
    }
    if (!SaveAll(force))
    {
        if (force)
            return false;
        // Events still run while the question is open, so the database may be replaced meanwhile.
        // The address of the store is kept to notice that, because the answer is only good for the
        // notes it was asked about.
        const MyDataProvider* storeBefore = m_store.get();
        int answer = wxNO;
        {
            m_busyCommand = m_busyExiting = true;
            ScopedFlag busy(&m_busyCommand);
            ScopedFlag exiting(&m_busyExiting);
            answer = AskUser(_("Could not save the notes. Exit and discard unsaved changes?"),
                             wxTheApp->GetAppDisplayName(), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING,
                             _("Exit without saving"), _("Keep Quillmark open"));
        }
        if (answer != wxYES || m_store.get() != storeBefore)
            return false;
        if (m_notePane)
            m_notePane->SetSavePoint();
    }
    // From here the program ends: its memory goes back with the process, so
    // the tree does not free its items one by one.
    if (m_notesTree)
        m_notesTree->KeepItemsAtExit();
    // Takes the window out of sight before the teardown. A forced exit in the middle of a command
    // skips this and leaves the window as it is.
    if (!m_busyCommand)
    {
        if (m_options->minimizeToTaskBar)
            Iconize(true);
        else
        {
            SaveDatabaseNow();
            Hide();
        }
    }
    if (m_updater)
        m_updater->Shutdown();
    // Destroy() on a top-level window only schedules the deletion, so the timers are stopped here
    // or they could still fire into a window that has been shut down.
    m_backupTimer->Stop();
    m_autoSaveTimer->Stop();
    m_saveRetryTimer.Stop();
    StopSyncTimers();
    return Destroy();
}

void MainFrame::ExitAfterModalLoops()
{
    if (IsBeingDeleted())
        return;
    // A printout being prepared stops as its Cancel would.
    PrintSteps::CancelRunning();
    // The first function tells when an exit can succeed: it tests the same three flags on which
    // ExitApplication gives up at once. m_busyCommand is left out because a forced exit goes ahead
    // despite it.
    m_modalLoops->EndAll([this] { return !m_busyExiting && !m_busyReloading && !m_busyDatabaseFile; },
                         [this] { return ExitApplication(true); });
}

void MainFrame::ShowMainWindow()
{
    ActivateMainWindow({});
}

void MainFrame::ActivateMainWindow(const std::string& activationToken)
{
    // While the database waits for its password, that dialog stands in.
    if (m_database->passwordDialog)
    {
        WindowActivation::Present(m_database->passwordDialog, activationToken);
        return;
    }
    if (wxWindow* dialog = GetActiveModalDialog())
    {
        // While the password is pending the main window is left alone and only the dialog is
        // raised.
        if (!m_database->passwordDialogPending)
        {
            Show();
            if (IsIconized())
                Iconize(false);
        }
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(dialog))
            WindowActivation::UseActivationToken(top, activationToken);
        dialog->Raise();
        dialog->SetFocus();
        return;
    }
    // Reached only when the main window itself comes forward; raising a dialog in its place does
    // not count as a use.
    ++m_uses;
    // A window minimised while hidden would be mapped minimised again.
    Iconize(false);
    WindowActivation::Present(this, activationToken);
    StartSyncCheck(SyncCheckWindowShown, false);
    OfferBackupFolderCleanup();
}

void MainFrame::ShowFromTray()
{
    // A second click hides the window, but only if it is really in front: a visible window behind
    // others is raised instead.
    if (!m_database->passwordDialogPending && !GetActiveModalDialog() && IsShown() && !IsIconized() &&
        (IsActive() || m_trayHoverWindow == this))
    {
        MinimizeToTray();
        m_trayActivationToken.clear();
        return;
    }
    // The exchange empties the member before the window is activated, so one token serves one
    // activation.
    ActivateMainWindow(std::exchange(m_trayActivationToken, std::string()));
}

void MainFrame::UpdateTrayIcon(bool show, bool consultSetting)
{
    if (!show)
    {
        m_trayIcon.reset();
        m_statusNotifier.reset();
        return;
    }
    // With consultSetting false the icon is shown whatever the option says. If the option is off,
    // the call returns without removing an icon that already exists.
    if (consultSetting && !wxConfigBase::Get()->ReadBool("/Options/ShowIconInSystray", true))
        return;
    // The desktop's status icons where it has them (Plasma, Wayland
    // desktops), the XEmbed tray where that is all there is. Under a Wayland
    // compositor the status icon waits for a host that starts later.
    if (!CTrayIcon::IsAvailableDecidedForTesting() &&
        (StatusNotifierTray::IsAvailable() || DesktopSession::IsUnderWaylandCompositor()))
    {
        // Both old icons go before the new one is created. If Create gives nothing, control falls
        // through to the XEmbed icon below.
        m_trayIcon.reset();
        m_statusNotifier.reset();
        m_statusNotifier = StatusNotifierTray::Create(*this, wxTheApp->GetAppDisplayName());
        if (m_statusNotifier)
            return;
    }
    auto icon = std::make_unique<CTrayIcon>(*this, CTrayIcon::GetAppIcon(16), wxTheApp->GetAppDisplayName());
    m_trayIcon = std::move(icon);
    m_statusNotifier.reset();
}

void MainFrame::ApplyMinimizeOnClose(bool value)
{
    // An unchanged value is not written; otherwise the stored setting and the copy in m_options
    // change together.
    if (value == m_options->minimizeOnClose)
        return;
    wxConfigBase::Get()->Write("/Options/MinimizeOnClose", value);
    m_options->minimizeOnClose = value;
}

// Only prepares the restart and does not close the window. True means that the notes and the
// settings have both been saved; an open modal dialog refuses it without a message, a busy
// database with one.
bool MainFrame::SaveAllForRestart()
{
    if (GetActiveModalDialog())
        return false;
    if (m_busyReloading || m_busyDatabaseFile)
    {
        AskUser(
            _("The database is being updated by another application. Please try restarting again when the "
              "update is complete."),
            wxTheApp->GetAppName(), wxOK | wxICON_INFORMATION);
        return false;
    }
    if (!SaveAll(true))
        return false;
    // SaveState comes before FlushConfig, so that the window's state is among the settings that
    // are flushed.
    SaveState();
    if (!FlushConfig(wxConfigBase::Get()))
    {
        AskUser(_("Could not save the settings. Quillmark will remain open."), wxTheApp->GetAppName(),
                wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}

bool MainFrame::ExitForUpdate()
{
    // Only an update helper that the updater itself started may end the program.
    if (!m_updater || !m_updater->HasUpdateProcess() || !IsIdle())
        return false;
    // Set only after IsIdle(), which returns false while this flag is set. Every failure below
    // clears it again, or the hot key would stay dead; after a successful exit it stays set.
    m_busyExitForUpdate = true;
    if (!SaveAll(true))
    {
        m_busyExitForUpdate = false;
        return false;
    }
    SaveState();
    if (!FlushConfig(wxConfigBase::Get()))
    {
        AskUser(_("Could not save the settings. Quillmark will remain open."), wxTheApp->GetAppName(),
                wxOK | wxICON_ERROR);
        m_busyExitForUpdate = false;
        return false;
    }
    if (ExitApplication(true))
        return true;
    m_busyExitForUpdate = false;
    return false;
}

// The result is the answer for the other process. For Show and ExitWithoutAsking true means only
// that the work was queued, whereas SaveAllAndExit runs at once and reports its real outcome.
bool MainFrame::HandleHandOverRequest(HandOverRequest request, const std::string& activationToken)
{
    switch (request)
    {
    case HandOverRequest::Show:
        // The token is captured by value, since the caller's string may be gone when the queued
        // call runs.
        CallAfter([this, activationToken] { ActivateMainWindow(activationToken); });
        return true;
    case HandOverRequest::ExitWithoutAsking:
    {
        if (m_updater && m_updater->IsDialogOpen())
            return false;
        // Posted, so the exit runs after the answer has gone out.
        wxCommandEvent event(wxEVT_BUTTON, ID_FORCED_EXIT);
        wxPostEvent(this, event);
        return true;
    }
    case HandOverRequest::SaveAllAndExit:
        return ExitForUpdate();
    }
    return false;
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && m_options->minimizeOnClose)
    {
        MinimizeToTray();
        event.Veto();
        return;
    }
    // A close that cannot be vetoed becomes a forced exit. One that can be vetoed asks as usual,
    // and a refusal, such as Cancel in the exit question, keeps the window open.
    if (!ExitApplication(!event.CanVeto()) && event.CanVeto())
        event.Veto();
}

void MainFrame::OnIconize(wxIconizeEvent& event)
{
    if (event.IsIconized())
    {
        if (m_windowCreated && !m_busyCommand && !GetActiveModalDialog())
        {
            // The test matches the one in HideWindow. When HideWindow itself calls Iconize(true),
            // the resulting event therefore ends in the saving branch and does not minimise again.
            if (m_options->minimizeToTaskBar || !CanHideToTray())
                SaveDatabaseNow();
            else
                MinimizeToTray();
        }
    }
    else if (m_windowCreated)
        StartSyncCheck(SyncCheckWindowShown, false);
    event.Skip();
}

void MainFrame::OnHotKey(wxCommandEvent& event)
{
    // A capture target means a key is being recorded for a setting, so pressing the current hot
    // key must not toggle the window.
    if (m_hotKeys.GetCaptureTarget())
        return;
    if (event.GetId() == 0 && event.GetInt() != 0)
    {
        ToggleMainWindow(event.GetInt());
        return;
    }
    // A registration id of 0 means none. Without that test an event with id 0 and value 0 would
    // equal the empty registration and toggle the window.
    if (m_hotKeys.GetRegistrationId() != 0 && event.GetId() == m_hotKeys.GetRegistrationId())
        ToggleMainWindow(0);
}

void MainFrame::OnMinimizeToTrayClick(wxCommandEvent&)
{
    MinimizeToTray();
}

void MainFrame::OnExitClick(wxCommandEvent&)
{
    ExitApplication(false);
}

void MainFrame::OnForcedExit(wxCommandEvent&)
{
    ExitAfterModalLoops();
}

void MainFrame::OnAlwaysOnTopClick(wxCommandEvent&)
{
    const long style = GetWindowStyleFlag();
    SetWindowStyleFlag((style & wxSTAY_ON_TOP) ? (style & ~wxSTAY_ON_TOP) : (style | wxSTAY_ON_TOP));
    // The menu mark is read back from the window's style after the change, so it shows what the
    // window has and not what was asked for.
    if (wxMenuBar* bar = GetMenuBar())
        bar->Check(ID_ALWAYS_ON_TOP, (GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0);
}
