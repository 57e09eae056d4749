// The background synchronisation check: the scan a worker thread runs on
// copies of its inputs, the check whether its result still applies, and the
// bookkeeping of one running scan with at most one re-run.
#pragma once

#include "sync/SyncReplicas.h"

#include <optional>
#include <vector>
#include <wx/string.h>

// Reasons of a check.
enum SyncCheckReason
{
    SyncCheckTimer = 0,      // a timer tick or changed settings
    SyncCheckWindowShown = 1 // the main window was shown
};

struct SyncScanJob
{
    int reason = SyncCheckTimer;
    bool force = false;
    wxString databasePath;
    wxString password;
    wxString folder; // the synchronisation folder as configured
    std::vector<ReplicaInfo> previous;
};

struct SyncScanResult
{
    int reason = SyncCheckTimer;
    bool force = false;
    wxString databasePath;
    wxString password;
    wxString folder;
    ReplicaScan scan; // the lists are empty when the scan is invalid
};

// The worker thread's body: touches nothing but its job, the file system and
// connections of its own.
SyncScanResult RunSyncScan(SyncScanJob job);

// A finished scan still fits the open database, its password and its folder.
bool IsSyncScanCurrent(const SyncScanResult& result, bool databaseOpen, const wxString& databasePath,
                       const wxString& password, const wxString& folder);

// A conflict that waits for the user.
struct PendingSyncConflict
{
    wxString databasePath;
    wxString folder;
};

// Whether a check for this reason is wanted: showing the window checks when
// checking on open is on or a conflict waits for this database and folder.
bool ShouldCheckSync(int reason, bool checkOnOpen, bool automaticEnabled, const PendingSyncConflict& pending,
                     const wxString& databasePath, const wxString& folder);

// Interval settings in minutes: below 1 reads as 1, above 300 as 300.
int ClampSyncMinutes(long minutes);

// One scan at a time; a window-shown request during a timer scan is kept as a re-run.
class SyncCheckQueue
{
public:
    // True when a scan may start now for the reason (it is then marked running).
    bool Start(int reason);
    // Marks the running scan finished; returns the re-run reason, if any.
    std::optional<int> Finish();
    bool IsRunning() const { return m_running.has_value(); }

private:
    std::optional<int> m_running;
    std::optional<int> m_rerun;
};
