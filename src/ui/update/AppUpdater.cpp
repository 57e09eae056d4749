/*
 * Drives the update cycle with two timers: one starts background checks, the other polls for a
 * finished check and for the end of the process a package was handed to. A check that finds a
 * newer version is parked in m_pendingUpdate until a notification click or ShowPendingUpdate
 * passes it to the update dialog. When the dialog ends with a finished download, LaunchUpdate
 * hands the package over. From then on m_updateProcess blocks new checks and dialogs until the
 * poll timer sees that process end, as m_dialogOpen does while a dialog is up.
 */
#include "ui/update/AppUpdater.h"

#include "app/AppContext.h"
#include "ui/update/UpdateDialog.h"
#include "update/UpdateSettings.h"

#include <wx/notifmsg.h> // before the generic one

#include <wx/generic/notifmsg.h>

#include <ctime>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

using namespace AppUpdate;

namespace
{
wxConfigBase& Config()
{
    return *wxConfigBase::Get();
}

// The X window id of a shown window, 0 when it has none.
uint64_t XWindowId(wxWindow* window)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    // Under Wayland the GdkWindow is not an X11 one and has no X id, so its type is tested before
    // the id is asked for.
    return gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? uint64_t(gdk_x11_window_get_xid(gdkWindow)) : 0;
}
} // namespace

AppUpdaterServices AppUpdaterServices::FromApplication()
{
    // The clock, notify, runDialog and showError are left empty, which selects the system time and
    // the real windows.
    AppUpdaterServices services;
    const AppContext& context = GetAppContext();
    services.environment.server = LoadUpdateServerSettings(Config());
    // A usage query of "a=1" makes the address end in ".json?a=1"; an empty one adds no question
    // mark.
    services.environment.metadataUrl =
        L"https://" + services.environment.server.host + L"/download/quillmark-update.json" +
        (context.usageQuery.empty() ? std::wstring() : L"?" + context.usageQuery.ToStdWstring());
    services.environment.portable = context.portable;
    // With this false, UpdateDialog::CanInstall comes down to the portable flag: other
    // installations see the offer without an Update button.
    services.environment.installerRunsHere = false; // no installer package runs on this system
    services.environment.baseFolder =
        (context.portable ? context.programFolder : context.dataFolder).ToStdWstring();
    services.handOver.programFolder = context.programFolder.ToStdWstring();
    services.handOver.selfExecutable = wxStandardPaths::Get().GetExecutablePath().ToStdWstring();
    services.handOver.processId = long(wxGetProcessId());
    services.handOver.failureTitle = _("Quillmark updates").ToStdWstring();
    services.handOver.failureText =
        _("Could not apply the portable update. See the log for details:").ToStdWstring();
    services.spawn = &PosixProcess::Spawn;
    return services;
}

AppUpdater::AppUpdater(AppUpdaterHost* host) : AppUpdater(host, AppUpdaterServices::FromApplication()) {}

// The schedule reads the clock from m_services, not from the moved-from parameter. That relies on
// m_services being declared before m_schedule in the class, since members are initialised in
// declaration order.
AppUpdater::AppUpdater(AppUpdaterHost* host, AppUpdaterServices services)
    : m_host(host), m_owner(host ? host->GetUpdaterWindow() : nullptr), m_services(std::move(services)),
      m_schedule(
          Config(), m_services.clock ? m_services.clock : [] { return int64_t(std::time(nullptr)); }),
      m_pollTimer(this), m_scheduleTimer(this)
{
    if (!m_services.clock)
        m_services.clock = [] { return int64_t(std::time(nullptr)); };
    Bind(wxEVT_TIMER, &AppUpdater::OnPollTimer, this, m_pollTimer.GetId());
    Bind(wxEVT_TIMER, &AppUpdater::OnScheduleTimer, this, m_scheduleTimer.GetId());
    // Fires once; OnScheduleTimer then restarts the timer in repeating mode.
    m_scheduleTimer.StartOnce(kFirstScheduleDelayMs);
    CleanupPendingUpdatePackage(Config(), UpdatesFolderFor(m_services.environment.baseFolder));
}

AppUpdater::~AppUpdater()
{
    Shutdown();
    ReleaseUpdateProcess();
    m_installingJob.reset();
}

// Can run more than once, as the destructor calls it again. The update process is left out here
// and released by the destructor.
void AppUpdater::Shutdown()
{
    m_pollTimer.Stop();
    m_scheduleTimer.Stop();
    HideUpdateNotification();
    // The flag has to be set before the pointer is dropped, since afterwards the job can't be
    // reached from here to be told to stop.
    if (m_runningCheck)
        m_runningCheck->cancel.store(true);
    m_runningCheck.reset();
    m_pendingUpdate.reset();
}

// Setting the pid to -1 makes HasUpdateProcess false and so allows checks and dialogs again; the
// pid is therefore used for reaping first.
void AppUpdater::ReleaseUpdateProcess()
{
    if (m_updateProcess > 0)
        PosixProcess::ChildHasEnded(m_updateProcess); // reaps it when it has ended
    m_processHandle.reset();
    m_updateProcess = -1;
}

bool AppUpdater::IsOwnerIdle() const
{
    return !m_host || m_host->IsIdle();
}

void AppUpdater::OnScheduleTimer(wxTimerEvent&)
{
    // Asked before OnTick so that the answer describes the tick that has just fired.
    const bool first = m_schedule.IsOneShot();
    const bool due = m_schedule.OnTick();
    if (first)
        m_scheduleTimer.Start(kScheduleRepeatMs);
    if (due)
        StartCheck();
}

// Does nothing while a dialog, a check or an update process is active. The attempt is recorded
// only past that guard, so a refused start does not count as one.
void AppUpdater::StartCheck()
{
    if (m_dialogOpen || m_runningCheck || HasUpdateProcess())
        return;
    m_runningCheck =
        StartUpdateJob(JobKind::Check, UpdateInfo(), GetBuildArchitecture(), m_services.environment);
    m_schedule.RecordAttempt();
    m_pollTimer.Start(kPollIntervalMs);
}

void AppUpdater::OnPollTimer(wxTimerEvent&)
{
    // A missing or unopened handle counts as an ended process; otherwise m_updateProcess would
    // stay set and block updates for the rest of the run.
    if (HasUpdateProcess() &&
        (!m_processHandle || !m_processHandle->IsOpen() || m_processHandle->WaitForExit(0)))
    {
        // The installer or helper ended while the program still runs.
        ReleaseUpdateProcess();
        m_installingJob.reset();
        CleanupPendingUpdatePackage(Config(), UpdatesFolderFor(m_services.environment.baseFolder));
    }
    if (m_runningCheck && m_runningCheck->done.load())
    {
        // The job leaves m_runningCheck before its outcome is handled, so code called from here
        // sees no check running.
        std::shared_ptr<Job> job = std::move(m_runningCheck);
        m_runningCheck.reset();
        // An update process still has to be watched, so the timer stops only without one.
        if (!HasUpdateProcess())
            m_pollTimer.Stop();
        switch (m_schedule.OnCheckFinished(job->succeeded, job->info.version))
        {
        // Either outcome also withdraws an update that an earlier check had found.
        case CheckOutcome::Dropped:
        case CheckOutcome::NotNewer:
            m_pendingUpdate.reset();
            break;
        case CheckOutcome::Newer:
            m_pendingUpdate = std::move(job);
            // When the schedule holds the offer back, the job stays pending without a
            // notification.
            if (ShouldOfferUpdate())
                ShowUpdateNotification();
            break;
        // A failed check says nothing about versions, so an earlier find stays pending.
        case CheckOutcome::Failed:
            break;
        }
        return;
    }
    if (!m_runningCheck && !HasUpdateProcess())
        m_pollTimer.Stop();
}

bool AppUpdater::ShouldOfferUpdate() const
{
    return m_pendingUpdate && m_schedule.ShouldOffer(m_pendingUpdate->info.version);
}

// A background check still running is handed to the dialog, which goes on with it; without one the
// null job makes the dialog start its own. The dialog polls with its own timer, so this one stops.
void AppUpdater::CheckNow()
{
    if (m_dialogOpen || HasUpdateProcess() || !IsOwnerIdle())
        return;
    std::shared_ptr<Job> job = std::move(m_runningCheck);
    m_runningCheck.reset();
    m_pollTimer.Stop();
    ShowUpdateDialog(std::move(job));
}

// Returns false and keeps the pending job when a dialog can't be opened now. The job passed on has
// already finished, so the dialog shows its result at its first timer tick.
bool AppUpdater::ShowPendingUpdate()
{
    if (m_dialogOpen || m_runningCheck || HasUpdateProcess() || !ShouldOfferUpdate() || !IsOwnerIdle())
        return false;
    std::shared_ptr<Job> job = std::move(m_pendingUpdate);
    m_pendingUpdate.reset();
    ShowUpdateDialog(std::move(job));
    return true;
}

void AppUpdater::OnNotificationClick()
{
    HideUpdateNotification();
    ShowPendingUpdate();
}

// Needs m_pendingUpdate to be set; OnPollTimer makes sure of it through ShouldOfferUpdate.
void AppUpdater::ShowUpdateNotification()
{
    HideUpdateNotification();
    const wxString title = _("Quillmark updates");
    const wxString text = wxString::Format(_("Quillmark %s is available. Click here to update."),
                                           wxString(m_pendingUpdate->info.version));
    if (m_services.notify)
    {
        m_services.notify(title, text);
        return;
    }
    // The desktop's notification service, or the program's own window without one.
    wxWindow* parent = m_owner;
    std::unique_ptr<wxNotificationMessageBase> notification =
        std::make_unique<wxNotificationMessage>(title, text, parent, wxICON_INFORMATION);
    // The click is handled after the notification's own handler has returned:
    // handling it hides and destroys the notification.
    notification->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK,
                       [this](wxCommandEvent&) { CallAfter(&AppUpdater::OnNotificationClick); });
    if (!notification->Show(10))
    {
        // Replacing the pointer destroys the first notification together with its click binding,
        // so the click is bound again.
        notification =
            std::make_unique<wxGenericNotificationMessage>(title, text, parent, wxICON_INFORMATION);
        notification->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK,
                           [this](wxCommandEvent&) { CallAfter(&AppUpdater::OnNotificationClick); });
        if (!notification->Show(10))
            return;
    }
    // Kept as a member so that it outlives this call and HideUpdateNotification can close it.
    m_notification = std::move(notification);
}

void AppUpdater::HideUpdateNotification()
{
    if (m_notification)
        m_notification->Close();
    m_notification.reset();
}

// Takes over the job, which may be null. m_dialogOpen is set first because timers and clicks are
// still delivered during the modal loop, and the guards in StartCheck, CheckNow and
// ShowPendingUpdate depend on it.
void AppUpdater::ShowUpdateDialog(std::shared_ptr<Job> job)
{
    m_dialogOpen = true;
    m_pendingUpdate.reset();
    HideUpdateNotification();

    const bool wasShown = m_owner && m_owner->IsShown();
    const bool wasMinimised = m_owner && m_owner->IsIconized();
    if (m_owner)
    {
        m_owner->Show();
        if (wasMinimised)
            m_owner->Iconize(false);
        m_owner->Raise();
    }

    {
        UpdateDialog dialog(m_owner, std::move(job), m_services.environment);
        const int result = m_services.runDialog ? m_services.runDialog(dialog) : dialog.ShowModal();
        // Counts as offered whatever button closed the dialog.
        if (dialog.WasOffered())
            m_schedule.RecordOffered();
        std::shared_ptr<Job> done = dialog.GetJob();
        // LaunchUpdate stands last in the condition, so it runs only for an accepted, complete
        // download, and the error below means that the start itself failed.
        if (result == wxID_OK && done && done->isDownload && done->succeeded && !LaunchUpdate(done))
        {
            const wxString message = _("Could not start the update. Quillmark will keep running.");
            if (m_services.showError)
                m_services.showError(message, _("Quillmark updates"));
            else if (m_host)
                m_host->ShowMessageBox(message, _("Quillmark updates"), wxOK | wxICON_ERROR);
            else
                wxMessageBox(message, _("Quillmark updates"), wxOK | wxICON_ERROR);
        }
    }
    m_dialogOpen = false;

    // The window may have been closed during the modal loop. Otherwise it goes back to the hidden
    // or minimised state it had before.
    if (m_owner && !m_owner->IsBeingDeleted())
    {
        if (!wasShown)
            m_owner->Hide();
        else if (wasMinimised)
            m_owner->Iconize(true);
    }
}

// Returns true once the process has started and its end is being watched. On failure no member has
// changed, so the program can carry on.
bool AppUpdater::LaunchUpdate(const std::shared_ptr<Job>& job)
{
    if (!job || HasUpdateProcess())
        return false;
    HandOverContext context = m_services.handOver;
    // A window id already set in the services takes precedence over the owner's.
    if (context.window == 0)
        context.window = XWindowId(m_owner);
    const pid_t pid = HandOverPackage(*job, context, m_services.spawn);
    if (pid <= 0)
        return false;
    m_updateProcess = pid;
    m_processHandle = std::make_unique<PosixProcess::ProcessHandle>();
    m_processHandle->Open(pid);
    // Holds the job until OnPollTimer sees the process end.
    m_installingJob = job;
    Config().Write(kPendingPackageKey, wxString(job->packagePath));
    // Written out at once, so the record of the package does not depend on a later orderly exit.
    Config().Flush();
    m_pollTimer.Start(kPollIntervalMs);
    return true;
}
