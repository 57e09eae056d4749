// The main window's synchronisation state and the steps that work on it.
// Private to MainFrameSync*.cpp.
#pragma once

#include "sync/SyncDecision.h"
#include "sync/SyncReplicas.h"
#include "sync/SyncScan.h"
#include "sync/SyncState.h"
#include "ui/mainframe/MainFrame.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <system_error>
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
    SyncStatus status = SyncStatus::Fine;
    bool inProgress = false;
    // They fire into the window, which stops them before it goes; only the
    // GUI thread touches them (no worker holds the runtime).
    wxTimer checkTimer;
    wxTimer publishTimer;

    explicit SyncRuntime(MainFrame* owner);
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
    // Another computer writing under the own replica name: both sides are
    // backed up and the user told before anything else happens. False when a
    // backup failed.
    static bool KeepSameNameWriters(MainFrame& frame, const Context& context, const ReplicaScan& scan,
                                    bool interactive);
    static bool ResolveConflict(MainFrame& frame, const Context& context,
                                const std::vector<ReplicaInfo>& candidates);
    static bool FirstUse(MainFrame& frame, const Context& context, bool interactive,
                         const FileFingerprint& fingerprint);
    static bool AdoptReplica(MainFrame& frame, const Context& context, const ReplicaInfo& replica,
                             bool backupFirst, bool interactive);
    static bool PublishReplica(MainFrame& frame, const Context& context, VersionVector versions);
    static std::optional<FileFingerprint> GetFingerprint(MainFrame& frame);
    // The chosen row or -1; through the test hook when one is set.
    static int AskChoice(MainFrame& frame, const wxArrayString& rows, bool conflict, bool legacy);
    static std::optional<wxString> AskPassword(MainFrame& frame, const wxString& prompt);
    // The test hook run on the worker before the folder is read, and how long
    // the GUI thread waits for a folder it reads through a worker.
    static std::function<void()>& ScanHook();
    static int& WaitLimitMs();
    // Runs work on a thread of its own (after the scan hook) and waits for it
    // at most WaitLimitMs; nothing when it did not answer in time. A folder on
    // a stuck share then keeps only that thread waiting.
    template <typename T> static std::optional<T> RunWithin(std::function<T()> work);
};

template <typename T> std::optional<T> MainFrame::SyncRuntime::RunWithin(std::function<T()> work)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    try
    {
        std::thread(
            [shared, hook = ScanHook(), work = std::move(work)]
            {
                if (hook)
                    hook();
                T value = work();
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->value = std::move(value);
                shared->done.notify_all();
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(WaitLimitMs()),
                               [&] { return shared->value.has_value(); }))
        return std::nullopt;
    return std::move(shared->value);
}

// The stored (portable) form of the working database's path.
wxString GetPortableDatabasePath();
wxString GetSyncHost();
