// The wizards' commands: restore, export, Quick Start, What's new, and the
// dialogs queued after start-up.
#include "MainFrame.h"

#include "AppContext.h"
#include "AppStartup.h"
#include "ConfigFile.h"
#include "Core/FileIdentity.h"
#include "Core/MyDataProvider.h"
#include "Gui/ExportDatabaseWizard.h"
#include "Gui/QuickStartWizard.h"
#include "Gui/RestoreBackupWizard.h"
#include "Gui/WhatsNewDlg.h"
#include "updater/AppUpdateMetadata.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/textdlg.h>

namespace
{
// Static inside the function, so it exists from the first call on. RunWizard shows the dialog
// modally while the hook is empty.
MainFrame::WizardHook& WizardHookSlot()
{
    static MainFrame::WizardHook hook;
    return hook;
}
} // namespace

void MainFrame::SetWizardHook(WizardHook hook)
{
    WizardHookSlot() = std::move(hook);
}

// Runs a wizard and keeps the window alive until it has ended. If the window is due to be
// destroyed, the result is wxID_CANCEL whatever the user chose. The caller must then let the
// dialog go out of scope and call FinishDestroyAfterWizard, because the window has been taken off
// the deletion list.
int MainFrame::RunWizard(wxDialog& dialog)
{
    // The window may be told to end while the wizard runs (a signal, a request
    // of another process). Deleting it would delete the running wizard with
    // it, so the wizard is ended first and the window destroyed afterwards.
    auto postpone = [this, &dialog](wxIdleEvent& event)
    {
        // Lets the other idle handlers run as well.
        event.Skip();
        if (!wxTheApp->IsScheduledForDestruction(this))
            return;
        // Despite its name, this only takes the window off the list of objects to delete; the
        // window itself lives on.
        wxPendingDelete.DeleteObject(this);
        m_destroyAfterWizard = true;
        // A dialog run by a hook may not be modal, and EndModal is only valid for one that is.
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    };
    wxTheApp->Bind(wxEVT_IDLE, postpone);
    SetModalDialogOpen(true);
    const int code = WizardHookSlot() ? WizardHookSlot()(dialog) : dialog.ShowModal();
    SetModalDialogOpen(false);
    // Unbind finds a functor by its address, so this must be the same variable that was bound.
    // Left bound, the handler would keep a reference to a dialog that is gone.
    wxTheApp->Unbind(wxEVT_IDLE, postpone);
    // The second test catches a request that came after the last idle event, which the handler has
    // not seen.
    if (m_destroyAfterWizard || wxTheApp->IsScheduledForDestruction(this))
    {
        // Deleted on the next idle turn, after the wizard's frames have unwound.
        wxPendingDelete.DeleteObject(this);
        m_destroyAfterWizard = true;
        return wxID_CANCEL;
    }
    return code;
}

// Puts the window back on the deletion list that RunWizard took it off. Does nothing if no
// destruction was postponed, so it can follow each wizard.
void MainFrame::FinishDestroyAfterWizard()
{
    if (m_destroyAfterWizard)
        wxTheApp->ScheduleForDestruction(this);
}

void MainFrame::OnRestoreBackupClick(wxCommandEvent&)
{
    if (!SaveNote())
        return;
    {
        // The inner block destroys the wizard before the window may be scheduled for deletion.
        RestoreBackupWizard wizard(this, 10017, _("Restore from backup"));
        RunWizard(wizard);
    }
    FinishDestroyAfterWizard();
}

void MainFrame::OnExportClick(wxCommandEvent&)
{
    // The password comes first, so a cancelled prompt leaves the note unsaved and no wizard opens.
    if (!ConfirmDatabasePassword() || !SaveNote())
        return;
    {
        ExportDatabaseWizard wizard;
        if (wizard.Create(this, wxID_ANY))
            RunWizard(wizard);
    }
    FinishDestroyAfterWizard();
}

// Returns true without asking when there is no open database or it has no key. Otherwise it asks
// until the password matches or the user cancels.
bool MainFrame::ConfirmDatabasePassword()
{
    if (!m_store || !m_store->IsOpen() || m_store->GetKey().empty())
        return true;
    for (;;)
    {
        // Made anew for each try, so the field doesn't keep the wrong password.
        wxPasswordEntryDialog ask(this, _("Enter the database password:"), wxTheApp->GetAppDisplayName());
        SetModalDialogOpen(true);
        const int answer = ask.ShowModal();
        SetModalDialogOpen(false);
        if (answer != wxID_OK)
            return false;
        if (ask.GetValue() == m_store->GetKey())
            return true;
        AskUser(_("Incorrect password."), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR);
    }
}

// Replaces the working database with a checked copy of path. The steps before ReplaceDatabaseFile
// only read the working file or back it up, so a refusal up to there leaves it in place.
bool MainFrame::RestoreBackupFile(const wxString& path, bool backupFirst)
{
    if (!m_store || !m_store->IsOpen() || m_busyDatabaseFile || m_busyReloading || m_busyExiting)
        return false;
    const wxString working = m_store->GetPath();
    if (IsSameFile(path, working))
    {
        AskUser(_("Select a database file different from the working database."),
                wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR);
        return false;
    }
    if (HasDatabaseSidecarFiles(working))
    {
        AskUser(_("The working database is unavailable or in use."), wxTheApp->GetAppDisplayName(),
                wxOK | wxICON_ERROR);
        return false;
    }
    m_busyDatabaseFile = true;
    ScopedFlag busy(&m_busyDatabaseFile);

    // The incoming file is copied beside the working one and checked there.
    const FileIdentity source = GetFileIdentityWithHash(path);
    ScopedTempFile copy(working + ".restore");
    if (source.kind != 2 || !copy.IsOk() || !CopyFileIfUnchanged(path, copy.GetPath(), source))
    {
        wxLogError(_("Could not read the incoming database: %s"), path);
        return false;
    }
    // The selected database may have another password than the working one, so its key is kept for
    // the replacement.
    wxString key;
    {
        std::unique_ptr<MyDataProvider> incoming = OpenDatabaseSnapshot(copy.GetPath(), false, true);
        if (!incoming)
            return false;
        key = incoming->GetKey();
        // The copy must be closed before it is moved over the working file.
        incoming->CloseConnection();
    }

    // A working file changed outside is kept as a backup before anything else.
    const bool changedOutside = IsDatabaseChangedSafe(*m_store);
    if (changedOutside &&
        AskUser(
            _("The working database changed on disk. Back up both versions and replace it with the selected "
              "database?"),
            wxTheApp->GetAppDisplayName(), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
        return false;
    // Taken after the question, which may have stayed open for long. The backup, the check after
    // it and the replacement all work against this one state.
    const FileIdentity current = GetFileIdentityWithHash(working);
    if (current.kind != 2)
    {
        AskUser(_("The working database is unavailable or in use."), wxTheApp->GetAppDisplayName(),
                wxOK | wxICON_ERROR);
        return false;
    }
    // A change from outside forces a backup even if the caller asked for none. It is then made
    // from the file on disk instead of through BackupDatabaseFile.
    if (backupFirst || changedOutside)
    {
        const bool saved =
            changedOutside ? BackupExternalDatabase(working, current) : BackupDatabaseFile(false);
        if (!saved)
        {
            if (changedOutside)
                wxLogError(_("Could not back up the database."));
            return false;
        }
    }
    // The backup takes time, so the file is compared again; otherwise a newer change could be
    // replaced without being in the backup.
    if (!(GetFileIdentityWithHash(working) == current))
    {
        AskUser(_("A database file changed during this operation. Please try again."),
                wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR);
        return false;
    }
    if (!m_store->ReplaceDatabaseFile(copy.GetPath(), key, current))
    {
        // A replacement that still has a rollback pending gets the recovery message, as the
        // working file may not be back in place.
        if (m_store->HasPendingRollback())
            ShowDatabaseRecoveryError();
        else
            wxLogError(_("Could not replace the working database: %s"), working);
        return false;
    }
    copy.Disarm(); // moved into place
    FinishDatabaseLoad(true);
    return true;
}

bool MainFrame::RegisterGlobalHotKey(const HotKey& hotKey)
{
    return m_hotKeys.Register(this, hotKey);
}

// A field starts the capture and null ends it. Stopping is skipped when nothing is being captured.
void MainFrame::CaptureHotKeyTaps(CMyHotKeyControlWrapper* field)
{
    if (field)
        m_hotKeys.StartCapture(this, field);
    else if (m_hotKeys.GetCaptureTarget())
        m_hotKeys.StopCapture();
}

void MainFrame::DockNotesTreeSide(bool right)
{
    wxAuiPaneInfo& pane = m_paneManager.GetPane("NotesTree");
    // A centre pane stays where it is. One docked at the top counts as not on the right, so asking
    // for the left leaves it there, while asking for the right moves it.
    if (!pane.IsOk() || pane.dock_direction == wxAUI_DOCK_CENTER || IsNotesTreeOnRight() == right)
        return;
    if (right)
        pane.Right();
    else
        pane.Left();
    m_paneManager.Update();
}

bool MainFrame::IsNotesTreeOnRight()
{
    const wxAuiPaneInfo& pane = m_paneManager.GetPane("NotesTree");
    return pane.IsOk() && pane.dock_direction == wxAUI_DOCK_RIGHT;
}

// Tells whether a wizard may open now and brings the window to the front if so. Only a waiting
// password dialog sets pendingMark, which lets RunPendingWizards try again later. The other
// refusals leave the mark as it was, and success clears it.
bool MainFrame::CanShowWizard(bool& pendingMark)
{
    if (IsBeingDeleted() || m_busyExiting || m_restartingForQuickStart || m_destroyAfterWizard ||
        m_modalDialogOpen || GetActiveModalDialog())
        return false;
    if (m_passwordDialogPending)
    {
        pendingMark = true;
        ShowMainWindow();
        return false;
    }
    if (!m_notesTree || !m_store || !m_store->IsOpen())
        return false;
    pendingMark = false;
    if (!IsShown())
        Show();
    Raise();
    return true;
}

void MainFrame::ShowQuickStart()
{
    if (!CanShowWizard(m_quickStartPending))
        return;
    {
        QuickStartWizard wizard(this);
        bool restart = wizard.ShowAndApply();
        // Applying theme and language either succeeds, and the program ends for the restart, or
        // fails, and the wizard is shown again. The loop also ends when the wizard no longer asks
        // for a restart or the window is to be destroyed.
        while (restart && !m_destroyAfterWizard)
        {
            if (wizard.ApplyThemeAndLanguage())
            {
                m_restartingForQuickStart = true; // the program is ending for the restart
                break;
            }
            restart = wizard.ShowAndApply();
        }
    }
    FinishDestroyAfterWizard();
}

void MainFrame::ShowWhatsNew()
{
    if (!CanShowWizard(m_whatsNewPending))
        return;
    {
        WhatsNewDlg dialog(this);
        RunWizard(dialog);
    }
    // Returning here leaves the stored version as it was, so the dialog is planned again at the
    // next start.
    if (m_destroyAfterWizard)
    {
        FinishDestroyAfterWizard();
        return;
    }
    wxConfigBase* config = wxConfigBase::Get();
    const wxString stored = config->Read("/updates/WhatsNewVersion", wxString());
    const wxString running(kQuillmarkVersion);
    // The stored version only moves forward: with 1.5 stored, running 1.4 writes nothing.
    if (stored.empty() || AppUpdate::IsNewerVersion(running.ToStdWstring(), stored.ToStdWstring()))
    {
        config->Write("/updates/WhatsNewVersion", running);
        FlushConfig(config);
    }
}

// Decides from its arguments alone. A first run gets the Quick Start but not the news. A resumed
// Quick Start with an older stored version gets both.
MainFrame::StartupDialogs MainFrame::PlanStartupDialogs(bool firstRun, bool resumeQuickStart,
                                                        const wxString& storedVersion,
                                                        const wxString& runningVersion)
{
    StartupDialogs plan;
    plan.quickStart = firstRun || resumeQuickStart;
    plan.whatsNew =
        !firstRun && (storedVersion.empty() ||
                      AppUpdate::IsNewerVersion(runningVersion.ToStdWstring(), storedVersion.ToStdWstring()));
    return plan;
}

void MainFrame::RunStartupDialogs(bool firstRun, bool resumeQuickStart)
{
    // The stored version is read before either dialog runs, so the plan can't change halfway.
    const StartupDialogs plan = PlanStartupDialogs(
        firstRun, resumeQuickStart, wxConfigBase::Get()->Read("/updates/WhatsNewVersion", wxString()),
        wxString(kQuillmarkVersion));
    if (plan.quickStart)
        ShowQuickStart();
    // Not when the Quick Start has ended the program for a restart.
    if (plan.whatsNew && !m_restartingForQuickStart && !m_destroyAfterWizard)
        ShowWhatsNew();
}

// Shows what a waiting password dialog held back. CanShowWizard clears each mark when its wizard
// opens, or sets it again if a password is still being asked for.
void MainFrame::RunPendingWizards()
{
    if (m_quickStartPending)
        ShowQuickStart();
    if (m_whatsNewPending && !m_restartingForQuickStart)
        ShowWhatsNew();
}
