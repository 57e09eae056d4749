// The wizards' commands: restore, export, Quick Start, What's new, and the
// dialogs queued after start-up.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/ConfigFile.h"
#include "common/FileIdentity.h"
#include "store/MyDataProvider.h"
#include "ui/wizards/ExportDatabaseWizard.h"
#include "ui/wizards/QuickStartWizard.h"
#include "ui/wizards/RestoreBackupWizard.h"
#include "ui/wizards/WhatsNewDlg.h"
#include "update/AppUpdateMetadata.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/textdlg.h>

namespace
{
// The hook lives in a function-local static, built on first use, so it is ready whenever
// SetWizardHook first runs. It starts empty, and RunWizard then shows dialogs in the usual way.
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

// Returns the dialog's own code, or wxID_CANCEL once the window is due to be destroyed. The caller
// must let the dialog go out of scope before it calls FinishDestroyAfterWizard, because the dialog
// is a child of this window.
int MainFrame::RunWizard(wxDialog& dialog)
{
    // The window may be told to end while the wizard runs (a signal, a request
    // of another process). Deleting it would delete the running wizard with
    // it, so the wizard is ended first and the window destroyed afterwards.
    auto postpone = [this, &dialog](wxIdleEvent& event)
    {
        // Bound on the application, this runs on each idle turn of the modal loop; Skip lets the
        // other idle handlers have the event too.
        event.Skip();
        if (!wxTheApp->IsScheduledForDestruction(this))
            return;
        // Takes the window off the pending list without deleting it; the flag remembers that it
        // still has to go.
        wxPendingDelete.DeleteObject(this);
        m_destroyAfterWizard = true;
        // A hook may run the dialog without a modal loop, and EndModal is only valid inside one.
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    };
    wxTheApp->Bind(wxEVT_IDLE, postpone);
    SetModalDialogOpen(true);
    const int code = WizardHookSlot() ? WizardHookSlot()(dialog) : dialog.ShowModal();
    SetModalDialogOpen(false);
    wxTheApp->Unbind(wxEVT_IDLE, postpone);
    // The second test catches a window scheduled after the last idle turn of the loop, which the
    // idle handler never saw.
    if (m_destroyAfterWizard || wxTheApp->IsScheduledForDestruction(this))
    {
        // Deleted on the next idle turn, after the wizard's frames have unwound.
        wxPendingDelete.DeleteObject(this);
        m_destroyAfterWizard = true;
        return wxID_CANCEL;
    }
    return code;
}

// Puts the window back on the pending list that RunWizard took it from. The flag stays set, so
// CanShowWizard refuses further wizards until the window is gone.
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
        RestoreBackupWizard wizard(this, 10017, _("Restore from backup"));
        RunWizard(wizard);
    }
    FinishDestroyAfterWizard();
}

void MainFrame::OnExportClick(wxCommandEvent&)
{
    // The password comes first: when it is refused, SaveNote is not called at all.
    if (!AskDatabasePassword() || !SaveNote())
        return;
    {
        ExportDatabaseWizard wizard;
        if (wizard.Create(this, wxID_ANY))
            RunWizard(wizard);
    }
    FinishDestroyAfterWizard();
}

// More than a test: it may queue the dialog for later, and on success it shows and raises the main
// window, so call it only when about to open the wizard.
bool MainFrame::CanShowWizard(bool quickStart)
{
    if (IsBeingDeleted() || m_busyExiting || m_restartingForQuickStart || m_destroyAfterWizard ||
        m_modalDialogOpen || GetActiveModalDialog())
        return false;
    if (m_database->passwordDialogPending)
    {
        // Shown once the password dialog has opened the database.
        DeferUntilLoaded(quickStart, !quickStart);
        ShowMainWindow();
        return false;
    }
    if (!m_notesTree || !m_store || !m_store->IsOpen())
        return false;
    if (!IsShown())
        Show();
    Raise();
    return true;
}

void MainFrame::ShowQuickStart()
{
    if (!CanShowWizard(true))
        return;
    {
        QuickStartWizard wizard(this);
        bool restart = wizard.ShowAndApply();
        // ShowAndApply returning true asks for a restart. If ApplyThemeAndLanguage then returns
        // false, the wizard is shown again; the loop also stops once the window is due to go.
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
    if (!CanShowWizard(false))
        return;
    {
        WhatsNewDlg dialog(this);
        RunWizard(dialog);
    }
    // Leaves before the version is stored, so an interrupted showing does not count as seen.
    if (m_destroyAfterWizard)
    {
        FinishDestroyAfterWizard();
        return;
    }
    wxConfigBase* config = wxConfigBase::Get();
    const wxString stored = config->Read("/updates/WhatsNewVersion", wxString());
    const wxString running(kQuillmarkVersion);
    if (stored.empty() || AppUpdate::IsNewerVersion(running.ToStdWstring(), stored.ToStdWstring()))
    {
        config->Write("/updates/WhatsNewVersion", running);
        FlushConfig(config);
    }
}

// Decides from its arguments alone. A first run gives Quick Start without What's new; a resumed
// Quick Start with no stored version gives both.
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
    // The stored version is read before Quick Start runs, so nothing the wizard writes can change
    // this plan.
    const StartupDialogs plan = PlanStartupDialogs(
        firstRun, resumeQuickStart, wxConfigBase::Get()->Read("/updates/WhatsNewVersion", wxString()),
        wxString(kQuillmarkVersion));
    if (plan.quickStart)
        ShowQuickStart();
    // Not when the Quick Start has ended the program for a restart.
    if (plan.whatsNew && !m_restartingForQuickStart && !m_destroyAfterWizard)
        ShowWhatsNew();
}
