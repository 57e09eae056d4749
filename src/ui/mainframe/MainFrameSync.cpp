// Synchronisation of the working database through a shared folder: its
// settings, status notifications, commands, timers and the background check.
#include "ui/mainframe/MainFrameSyncRuntime.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/ConfigFile.h"
#include "app/DatabaseLockName.h"
#include "store/MyDataProvider.h"
#include "sync/SyncWorkingFile.h"

#include <chrono>
#include <utility>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/utils.h>

namespace
{
const char kCheckMinutesKey[] = "/Options/Sync/CheckMinutes";
const char kPublishMinutesKey[] = "/Options/Sync/PublishMinutes";
const char kCheckOnOpenKey[] = "/Options/Sync/CheckOnOpen";
} // namespace

wxString GetPortableDatabasePath()
{
    const AppContext& context = GetAppContext();
    return ToPortablePath(context.databasePath, context.programFolder, context.portable);
}

wxString GetSyncHost()
{
    return wxGetHostName();
}

MainFrame::SyncRuntime::SyncRuntime(MainFrame* owner)
{
    checkTimer.SetOwner(owner, ID_SYNC_CHECK_TIMER);
    publishTimer.SetOwner(owner, ID_SYNC_PUBLISH_TIMER);
}

MainFrame::SyncRuntime::~SyncRuntime()
{
    if (thread.joinable())
        thread.detach();
}

MainFrame::SyncRuntime& MainFrame::Sync()
{
    if (!m_sync)
        m_sync = std::make_shared<SyncRuntime>(this);
    return *m_sync;
}

std::function<void()>& MainFrame::SyncRuntime::ScanHook()
{
    static std::function<void()> hook;
    return hook;
}

int& MainFrame::SyncRuntime::WaitLimitMs()
{
    static int limit = 20000;
    return limit;
}

void MainFrame::SetSyncScanHook(std::function<void()> hook, int waitLimitMs)
{
    SyncRuntime::ScanHook() = std::move(hook);
    SyncRuntime::WaitLimitMs() = waitLimitMs;
}

// Settings.

wxString MainFrame::GetSyncFolderSetting() const
{
    const wxString portable = GetPortableDatabasePath();
    if (portable.empty())
        return wxString();
    return ReadConfigString(*wxConfigBase::Get(), GetSyncFolderKey(portable), wxString());
}

wxString MainFrame::GetSyncFolder() const
{
    const wxString setting = GetSyncFolderSetting();
    if (setting.empty())
        return wxString();
    const AppContext& context = GetAppContext();
    return NormalizeDatabasePath(setting, context.portable ? context.programFolder : wxString());
}

bool MainFrame::IsAutomaticSyncEnabled() const
{
    return !GetSyncFolder().empty() &&
           wxConfigBase::Get()->ReadBool(GetSyncAutomaticKey(GetPortableDatabasePath()), true);
}

int MainFrame::GetSyncCheckMinutes() const
{
    return ClampSyncMinutes(wxConfigBase::Get()->ReadLong(kCheckMinutesKey, 15));
}

int MainFrame::GetSyncPublishMinutes() const
{
    return ClampSyncMinutes(wxConfigBase::Get()->ReadLong(kPublishMinutesKey, 15));
}

bool MainFrame::GetSyncCheckOnOpen() const
{
    return wxConfigBase::Get()->ReadBool(kCheckOnOpenKey, true);
}

void MainFrame::SetSyncSchedule(int checkMinutes, int publishMinutes, bool checkOnOpen)
{
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(kCheckMinutesKey, ClampSyncMinutes(checkMinutes));
    config->Write(kPublishMinutesKey, ClampSyncMinutes(publishMinutes));
    config->Write(kCheckOnOpenKey, checkOnOpen);
}

void MainFrame::ApplySyncOptions(const wxString& folderText, bool automatic)
{
    wxConfigBase* config = wxConfigBase::Get();
    const wxString old = GetSyncFolderSetting();
    const bool wasAutomatic = IsAutomaticSyncEnabled();
    const wxString portable = GetPortableDatabasePath();
    const wxString folderKey = GetSyncFolderKey(portable);
    const wxString automaticKey = GetSyncAutomaticKey(portable);
    if (!folderText.empty())
    {
        config->Write(folderKey, folderText);
        config->Write(automaticKey, automatic);
    }
    else
    {
        for (const wxString& key : {folderKey, automaticKey})
            if (config->HasEntry(key))
                config->DeleteEntry(key, true);
    }
    FlushConfig(config);
    Sync().lastMessage.clear();
    RestartSyncTimers();
    if (folderText != old)
    {
        ClearSyncScanCache(true);
        SetSyncStatus(SyncStatus::Fine);
    }
    const wxString folder = GetSyncFolder();
    if (folder.empty() || MoveDatabaseOutOfSyncFolder(folder))
    {
        if (!folderText.empty() && automatic && (!wasAutomatic || folderText != old))
            StartSyncCheck(SyncCheckTimer, false);
    }
    else
        SetSyncStatus(SyncStatus::WorkingFileStuck);
}

void MainFrame::MigrateLegacySyncFolder()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (config->ReadBool("/Options/Sync/LegacyFolderMigrated", false))
        return;
    const wxString legacy = ReadConfigString(*config, "/Options/Sync/Path", wxString());
    const wxString portable = GetPortableDatabasePath();
    if (!legacy.empty() && !portable.empty() && !config->HasEntry(GetSyncFolderKey(portable)))
    {
        config->Write(GetSyncFolderKey(portable), legacy);
        config->Write(GetSyncAutomaticKey(portable), false);
    }
    config->Write("/Options/Sync/LegacyFolderMigrated", true);
}

// Status and messages.

SyncStatus MainFrame::GetSyncStatus() const
{
    return m_sync ? m_sync->status : SyncStatus::Fine;
}

void MainFrame::SetSyncStatus(SyncStatus code)
{
    SyncRuntime& sync = Sync();
    if (code == sync.status)
        return;
    sync.status = code;
    wxString text;
    switch (code)
    {
    case SyncStatus::ReplicaUnreadable:
        text = _("A synchronization snapshot could not be read. Use Sync now to check for updates.");
        break;
    case SyncStatus::FolderUnavailable:
        text = _("The synchronization folder is unavailable. Use Sync now to check for updates.");
        break;
    case SyncStatus::WorkingFileStuck:
        text = _("The working database could not be copied out of the synchronization folder. "
                 "Synchronization is paused.");
        break;
    default:
        if (m_notifications[1])
            m_notifications[1]->Close();
        m_notifications[1].reset();
        return;
    }
    ShowNotification(1, text, wxICON_WARNING);
}

void MainFrame::ShowSyncMessage(const wxString& text, bool interactive)
{
    SyncRuntime& sync = Sync();
    if (interactive)
        AskUser(text, _("Synchronize"), wxOK | wxICON_INFORMATION);
    else if (text != sync.lastMessage)
        ShowNotification(0, text, wxICON_INFORMATION);
    sync.lastMessage = text;
}

bool MainFrame::HasPendingSyncConflict() const
{
    return m_sync && !m_sync->pending.folder.empty();
}

// Commands and timers.

void MainFrame::OnSyncNowClick(wxCommandEvent&)
{
    SyncNow(true, static_cast<int>(SyncMode::SyncNow));
}

void MainFrame::OnUpdateSyncNow(wxUpdateUIEvent& event)
{
    event.Enable(m_store && m_store->IsOpen() && !GetSyncFolder().empty());
}

void MainFrame::OnSyncCheckTimer(wxTimerEvent&)
{
    StartSyncCheck(SyncCheckTimer, false);
}

void MainFrame::OnSyncPublishTimer(wxTimerEvent&)
{
    SyncNow(false, static_cast<int>(SyncMode::Publish));
}

void MainFrame::StopSyncTimers()
{
    if (!m_sync)
        return;
    m_sync->checkTimer.Stop();
    m_sync->publishTimer.Stop();
}

void MainFrame::RestartSyncTimers()
{
    StopSyncTimers();
    if (!m_windowCreated || !IsAutomaticSyncEnabled())
        return;
    SyncRuntime& sync = Sync();
    sync.checkTimer.Start(GetSyncCheckMinutes() * 60000);
    sync.publishTimer.Start(GetSyncPublishMinutes() * 60000);
}

bool MainFrame::AreSyncTimersRunning() const
{
    return m_sync && m_sync->checkTimer.IsRunning() && m_sync->publishTimer.IsRunning();
}

void MainFrame::ClearSyncScanCache(bool hashes)
{
    if (!m_sync)
        return;
    m_sync->lastScan.clear();
    if (hashes)
        m_sync->hashCache.clear();
}

// The background check.

void MainFrame::StartSyncCheck(int reason, bool force)
{
    SyncRuntime& sync = Sync();
    if (sync.inProgress || m_busyDatabaseFile || m_busyReloading || !m_windowCreated)
        return;
    const wxString databasePath = GetAppContext().databasePath;
    if (!force && !ShouldCheckSync(reason, GetSyncCheckOnOpen(), IsAutomaticSyncEnabled(), sync.pending,
                                   databasePath, GetSyncFolder()))
        return;
    if (!m_store || !m_store->IsOpen() || IsBeingDeleted())
        return;
    const wxString folder = GetSyncFolder();
    if (folder.empty())
        return;
    if (!MoveDatabaseOutOfSyncFolder(folder))
    {
        SetSyncStatus(SyncStatus::WorkingFileStuck);
        return;
    }
    if (!sync.queue.Start(reason))
        return;
    // The previous scan handed its result over: its thread has ended.
    StopSyncScan(1000);

    SyncScanJob job;
    job.reason = reason;
    job.force = force;
    job.databasePath = databasePath;
    job.password = m_store->GetKey();
    job.folder = folder;
    job.previous = sync.lastScan;
    auto channel = std::make_shared<SyncRuntime::Channel>();
    channel->frame = this;
    sync.channel = channel;
    std::function<void()> hook = SyncRuntime::ScanHook();
    try
    {
        sync.thread = std::thread(
            [channel, hook, job = std::move(job)]() mutable
            {
                if (hook)
                    hook();
                auto result = std::make_shared<SyncScanResult>(RunSyncScan(std::move(job)));
                std::lock_guard<std::mutex> lock(channel->mutex);
                channel->finished = true;
                if (MainFrame* frame = channel->frame)
                    frame->CallAfter([frame, result]
                                     { SyncRuntime::OnScanFinished(*frame, std::move(*result)); });
                channel->finishedSignal.notify_all();
            });
    }
    catch (const std::system_error& e)
    {
        wxLogDebug("Could not start the synchronization scan: %s", e.what());
        sync.queue.Finish();
        sync.channel.reset();
    }
}

bool MainFrame::IsSyncScanRunning() const
{
    return m_sync && m_sync->queue.IsRunning();
}

void MainFrame::StopSyncScan(int timeoutMs)
{
    if (!m_sync || !m_sync->thread.joinable())
        return;
    SyncRuntime& sync = *m_sync;
    bool finished = true;
    if (sync.channel)
    {
        std::unique_lock<std::mutex> lock(sync.channel->mutex);
        finished = sync.channel->finishedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                         [&] { return sync.channel->finished; });
        if (!finished)
            sync.channel->frame = nullptr; // the late result goes nowhere
    }
    if (finished)
        sync.thread.join();
    else
        sync.thread.detach();
    sync.channel.reset();
}

void MainFrame::SyncRuntime::OnScanFinished(MainFrame& frame, SyncScanResult result)
{
    SyncRuntime& sync = frame.Sync();
    const std::optional<int> rerun = sync.queue.Finish();
    const wxString databasePath = GetAppContext().databasePath;
    const wxString folder = frame.GetSyncFolder();
    const bool usable =
        frame.m_windowCreated && !frame.IsBeingDeleted() &&
        (result.force ||
         ShouldCheckSync(result.reason, frame.GetSyncCheckOnOpen(), frame.IsAutomaticSyncEnabled(),
                         sync.pending, databasePath, folder)) &&
        frame.m_store &&
        IsSyncScanCurrent(result, frame.m_store->IsOpen(), databasePath, frame.m_store->GetKey(), folder);
    if (usable)
    {
        if (result.scan.valid)
        {
            const bool userPresent =
                result.reason == SyncCheckWindowShown && frame.IsShownOnScreen() && !frame.IsIconized();
            SyncDatabase(frame, std::move(result.scan), false, SyncMode::Background, userPresent);
        }
        else if (sync.status != SyncStatus::FolderUnavailable)
            frame.SetSyncStatus(SyncStatus::FolderUnavailable);
    }
    if (rerun)
        frame.StartSyncCheck(*rerun, true);
}
