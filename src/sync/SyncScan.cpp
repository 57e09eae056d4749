/*
 * Runs one folder scan on inputs it owns and decides when a scan may start and whether its result
 * still applies. Each Start that returns true must be followed by Finish, or later requests keep
 * being refused. The result carries the job's folder, database path and password so that
 * IsSyncScanCurrent can notice a change made meanwhile.
 */
#include "sync/SyncScan.h"

#include <utility>

SyncScanResult RunSyncScan(SyncScanJob job)
{
    SyncScanResult result;
    const SyncFolders folders = GetSyncFolders(job.folder);
    // The password is copied here because the result takes it over below.
    ReplicaScan scan = ScanReplicas(folders.sync, job.password, std::move(job.previous));
    result.reason = job.reason;
    result.force = job.force;
    result.databasePath = std::move(job.databasePath);
    result.password = std::move(job.password);
    result.folder = std::move(job.folder);
    if (scan.valid)
        result.scan = std::move(scan);
    return result;
}

bool IsSyncScanCurrent(const SyncScanResult& result, bool databaseOpen, const wxString& databasePath,
                       const wxString& password, const wxString& folder)
{
    return databaseOpen && result.folder == folder && result.databasePath == databasePath &&
           result.password == password;
}

bool ShouldCheckSync(int reason, bool checkOnOpen, bool automaticEnabled, const PendingSyncConflict& pending,
                     const wxString& databasePath, const wxString& folder)
{
    if (reason != SyncCheckWindowShown)
        return automaticEnabled;
    if (checkOnOpen)
        return true;
    return !pending.folder.empty() && pending.databasePath == databasePath && pending.folder == folder;
}

int ClampSyncMinutes(long minutes)
{
    if (minutes < 1)
        return 1;
    if (minutes > 300)
        return 300;
    return static_cast<int>(minutes);
}

bool SyncCheckQueue::Start(int reason)
{
    if (m_running)
    {
        // Other requests during a scan are dropped, including a second window-shown one.
        if (reason == SyncCheckWindowShown && *m_running != SyncCheckWindowShown)
            m_rerun = SyncCheckWindowShown;
        return false;
    }
    m_running = reason;
    return true;
}

std::optional<int> SyncCheckQueue::Finish()
{
    m_running.reset();
    // Clears the re-run while returning it, so it is handed out once.
    return std::exchange(m_rerun, std::nullopt);
}
