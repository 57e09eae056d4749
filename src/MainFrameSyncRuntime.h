// The main window's synchronisation state and the steps that work on it.
// Private to MainFrameSync*.cpp.
#pragma once

#include "MainFrame.h"
#include "SyncDecision.h"
#include "SyncReplicas.h"
#include "SyncScan.h"
#include "SyncState.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class wxConfigBase;

struct MainFrame::SyncRuntime
{
    // Shared by the GUI thread and one background scan. The scan hands its
    // result to frame while it is set; the window clears it before it goes.
    struct Channel
    {
        std::mutex mutex;
        std::condition_variable finishedSignal;
        bool finished = false;
        MainFrame* frame = nullptr;
    };

    std::thread thread;
    std::shared_ptr<Channel> channel;
    SyncCheckQueue queue;
    PendingSyncConflict pending;
    std::vector<ReplicaInfo> lastScan;
    ReplicaHashCache hashCache;
    WorkingFileFingerprint fingerprint;
    wxString lastMessage;

    ~SyncRuntime();

    // What a run knows of the working database and its folder.
    struct Context
    {
        wxConfigBase* config = nullptr;
        wxString databasePath;
        wxString folder;
        SyncFolders folders;
        wxString host;
        wxString currentKey;
        std::optional<SyncState> current;
    };
    static Context MakeContext(MainFrame& frame, const wxString& folder);

    static void OnScanFinished(MainFrame& frame, SyncScanResult result);
    static bool SyncDatabase(MainFrame& frame, ReplicaScan scan, bool interactive, SyncMode mode,
                             bool userPresent);
    static bool ResolveConflict(MainFrame& frame, const Context& context,
                                const std::vector<ReplicaInfo>& candidates);
    static bool FirstUse(MainFrame& frame, const Context& context, bool interactive,
                         const FileFingerprint& fingerprint);
    static bool AdoptReplica(MainFrame& frame, const Context& context, const ReplicaInfo& replica,
                             bool backupFirst, bool interactive);
    static bool PublishReplica(MainFrame& frame, const Context& context, VersionVector versions);
    // Puts source (which must still have identity expected) in place of the
    // working database through the store's guarded replacement.
    static bool ReplaceWorkingDatabase(MainFrame& frame, const wxString& source, const FileIdentity& expected,
                                       bool backupFirst, const std::optional<wxString>& password,
                                       bool interactive);
    static std::optional<FileFingerprint> GetFingerprint(MainFrame& frame);
    // The chosen row or -1; through the test hook when one is set.
    static int AskChoice(MainFrame& frame, const wxArrayString& rows, bool conflict, bool legacy);
    static std::optional<wxString> AskPassword(MainFrame& frame, const wxString& prompt);
    // A scan of the folder on a thread of its own, waited for at most timeoutMs.
    static ReplicaScan ScanWithin(const wxString& syncFolder, const wxString& password,
                                  std::vector<ReplicaInfo> previous, int timeoutMs);
    static bool SwitchToCopy(MainFrame& frame, const wxString& target);
};

// The stored (portable) form of the working database's path.
wxString GetPortableDatabasePath();
wxString GetSyncHost();
