// The updater's front object: the schedule and poll timers, the offer of a
// newer version through a desktop notification, the update dialog and the
// process that a verified package was handed over to. GUI thread only.
#pragma once

#include "platform/PosixProcess.h"
#include "ui/update/AppUpdaterHost.h"
#include "update/UpdateHandOver.h"
#include "update/UpdateJob.h"
#include "update/UpdateSchedule.h"

#include <functional>
#include <memory>
#include <wx/event.h>
#include <wx/timer.h>

class wxDialog;
class wxNotificationMessageBase;
class wxTopLevelWindow;

// What the updater needs from the world; tests replace parts of it.
struct AppUpdaterServices
{
    AppUpdate::UpdateSchedule::Clock clock; // seconds since 1970
    AppUpdate::JobEnvironment environment;
    AppUpdate::HandOverContext handOver;
    AppUpdate::Spawner spawn;
    // Shows the offer; false when it could not be shown. Empty: a desktop notification.
    std::function<bool(const wxString& title, const wxString& text)> notify;
    // Runs the update dialog modally and returns its result. Empty: ShowModal.
    std::function<int(wxDialog& dialog)> runDialog;
    // Shows an error message. Empty: the main window's message box.
    std::function<void(const wxString& message, const wxString& caption)> showError;

    // The running program's folders, server settings, clock and process start.
    static AppUpdaterServices FromApplication();
};

class AppUpdater : public wxEvtHandler
{
public:
    // host may be null (tests): then the updater counts as idle and has no window.
    explicit AppUpdater(AppUpdaterHost* host);
    AppUpdater(AppUpdaterHost* host, AppUpdaterServices services);
    ~AppUpdater() override;

    void StartCheck();
    void CheckNow();
    bool ShowPendingUpdate();
    void Shutdown();
    bool LaunchUpdate(const std::shared_ptr<AppUpdate::Job>& job);
    // The offer was clicked.
    void OnNotificationClick();

    bool IsDialogOpen() const { return m_dialogOpen; }
    // The installer or update helper that this updater started is running.
    bool HasUpdateProcess() const { return m_updateProcess > 0; }
    bool HasPendingUpdate() const { return m_pendingUpdate != nullptr; }
    bool IsChecking() const { return m_runningCheck != nullptr; }

    wxTimer& GetScheduleTimer() { return m_scheduleTimer; }
    wxTimer& GetPollTimer() { return m_pollTimer; }

private:
    void OnScheduleTimer(wxTimerEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    bool ShouldOfferUpdate() const;
    bool IsOwnerIdle() const;
    void ShowUpdateNotification();
    void HideUpdateNotification();
    void ShowUpdateDialog(std::shared_ptr<AppUpdate::Job> job);
    void ReleaseUpdateProcess();

    AppUpdaterHost* m_host;
    wxTopLevelWindow* m_owner;
    AppUpdaterServices m_services;
    AppUpdate::UpdateSchedule m_schedule;
    wxTimer m_pollTimer;
    wxTimer m_scheduleTimer;
    std::shared_ptr<AppUpdate::Job> m_runningCheck;
    std::shared_ptr<AppUpdate::Job> m_pendingUpdate;
    std::shared_ptr<AppUpdate::Job> m_installingJob;
    pid_t m_updateProcess = -1;
    std::unique_ptr<PosixProcess::ProcessHandle> m_processHandle;
    bool m_dialogOpen = false;
    std::unique_ptr<wxNotificationMessageBase> m_notification;
};
