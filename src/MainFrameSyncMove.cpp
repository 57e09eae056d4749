// A working database inside its own synchronisation folder (where other
// computers' replicas are written) is moved to "Synced Databases" and the
// synchronisation keys follow it.
#include "MainFrameSyncRuntime.h"

#include "AppContext.h"
#include "AppStartup.h"
#include "ConfigFile.h"
#include "Core/MyDataProvider.h"
#include "MyApp.h"
#include "SyncWorkingFile.h"
#include "Utility/SingleInstance.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/snglinst.h>

namespace
{
// The single-instance lock of the running program; tests run without one.
SingleInstance* GetInstance()
{
    // The cast gives null when there is no application object or it is of another class. Callers
    // then go on without taking a lock.
    auto* app = dynamic_cast<MyApp*>(wxTheApp);
    return app ? app->GetSingleInstance() : nullptr;
}

// Describes a target that must not exist yet. It is handed to ReplaceFileIfUnchanged as the
// expected state, so a file that has turned up there counts as a change.
FileIdentity MissingFile()
{
    FileIdentity missing;
    missing.kind = 1;
    return missing;
}

// Portable and installed copies use different keys, so neither overwrites the other's path. The
// configuration isn't flushed here; callers do that.
void StoreDatabasePath(const wxString& path)
{
    const AppContext& context = GetAppContext();
    wxConfigBase::Get()->Write(context.portable ? "/Options/PortableDBPath" : "/Options/DBPath",
                               ToPortablePath(path, context.programFolder, context.portable));
}

// The database that was left goes first in the recent list.
void RememberRecentDatabase(const wxString& left, const wxString& target)
{
    static const wxString separator = "DBS-SEPARATOR;";
    wxConfigBase* config = wxConfigBase::Get();
    wxString text = config->Read("/Options/RecentDatabases", wxString());
    std::vector<wxString> entries;
    // The separator ends each entry. "A.db" and "B.db" are stored in 36 characters: the first
    // separator is found at 4, the next search starts at 4 + 14 = 18, finds the second at 22 and
    // ends at 36. Text without a final separator is taken as the last entry.
    for (size_t start = 0; start < text.length();)
    {
        const size_t end = text.find(separator, start);
        entries.push_back(text.substr(start, end == wxString::npos ? wxString::npos : end - start));
        start = end == wxString::npos ? text.length() : end + separator.length();
    }
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->IsSameAs(target, false))
        {
            entries.erase(it);
            break;
        }
    entries.insert(entries.begin(), left);
    text.clear();
    // Keeps five entries: if five others were listed, the new one in front makes six and the
    // oldest is dropped.
    for (size_t i = 0; i < entries.size() && i < 5; ++i)
        text += entries[i] + separator;
    config->Write("/Options/RecentDatabases", text);
}
} // namespace

// Copies the open database to target and makes the copy the working one. The window's path and
// store change only after the copy has been opened, so a false result leaves the window on its old
// database.
bool MainFrame::SyncRuntime::SwitchToCopy(MainFrame& frame, const wxString& target)
{
    MyDataProvider* store = frame.m_store.get();
    // Another file operation or a change on disk rules the copy out from the start.
    if (frame.m_busyDatabaseFile || frame.m_busyReloading || frame.m_busyExiting ||
        IsDatabaseChangedSafe(*store))
        return false;
    frame.m_busyDatabaseFile = true;
    ScopedFlag busy(&frame.m_busyDatabaseFile);
    // Owns the lock on the target until UseDatabaseLock takes it over; each return before that
    // releases it.
    std::unique_ptr<wxSingleInstanceChecker> lock;
    SingleInstance* instance = GetInstance();
    if (instance && !(lock = instance->TryLockDatabase(target)))
        return false;

    // The copy takes the pane's unsaved text; the file in the folder is not written.
    ScopedTempFile temporary(target + ".tmp");
    if (!temporary.IsOk() || !store->BackupDatabase(temporary.GetPath()))
        return false;
    if (frame.m_notePane && frame.m_notePane->IsModified())
    {
        MyDataProvider copy;
        // The copy needs the same key as the original. It must also be closed successfully before
        // the file is moved into place.
        if (copy.OpenDatabase(temporary.GetPath(), store->GetKey(), false, false) != OpenConnectionOk ||
            !frame.SaveCurrentNoteTo(copy) || !copy.CloseConnection())
            return false;
    }
    const FileIdentity missing = MissingFile();
    // Checked a second time because making the copy takes time, and a change made on disk
    // meanwhile would be absent from it.
    if (IsDatabaseChangedSafe(*store) || !ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing))
        return false;
    temporary.Disarm();
    auto incoming = std::make_unique<MyDataProvider>();
    if (incoming->OpenDatabase(target, store->GetKey(), false, true) != OpenConnectionOk)
    {
        wxLogError(_("Could not clone the database: %s"), target);
        return false;
    }

    AppContext& context = GetAppContext();
    // Has to come before the next assignment, as it records the path being left.
    RememberRecentDatabase(context.databasePath, target);
    context.databasePath = target;
    frame.SetSyncStatus(0);
    frame.Sync().hashCache.clear();
    if (instance)
        instance->UseDatabaseLock(target, std::move(lock));
    StoreDatabasePath(target);
    FlushConfig(wxConfigBase::Get());
    // This replaces the provider that store points to, so store must not be used afterwards.
    frame.ReplaceDataProvider(std::move(incoming), !frame.m_passwordDialogPending);
    return true;
}

// Returns true at once if the database lies outside the sync folder. Otherwise it moves to a copy
// first and then carries the sync keys over. A false result from the key move or the final flush
// comes after the path has already changed.
bool MainFrame::MoveDatabaseOutOfSyncFolder(const wxString& syncFolder)
{
    AppContext& context = GetAppContext();
    const wxString old = context.databasePath;
    if (!IsPathInFolder(old, syncFolder))
        return true;
    if (m_store && m_store->HasPendingRollback())
        return false;

    const wxString userData = ChooseDataFolder(context.programFolder, false);
    const wxString folder =
        ChooseSyncedDatabasesFolder(context.portable ? userData : context.dataFolder, userData, syncFolder);
    if (folder.empty() || !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    const wxString target = MakeSyncedDatabasePath(folder, old);
    // Must be read before the switch: the same call further down answers for the new path.
    const wxString oldPortable = GetPortableDatabasePath();
    const bool automatic = IsAutomaticSyncEnabled();

    // An open database is copied through its store, which also picks up unsaved note text. A
    // closed one is copied below as a plain file.
    if (m_store && m_store->IsOpen())
    {
        if (!SyncRuntime::SwitchToCopy(*this, target))
            return false;
    }
    else
    {
        std::unique_ptr<wxSingleInstanceChecker> lock;
        SingleInstance* instance = GetInstance();
        if (instance && !(lock = instance->TryLockDatabase(target)))
            return false;
        ScopedTempFile temporary(target + ".tmp");
        const FileIdentity missing = MissingFile();
        // The identity of the old file is taken before the copying starts, so a change during the
        // copy makes it fail.
        if (!temporary.IsOk() ||
            !CopyFileIfUnchanged(old, temporary.GetPath(), GetFileIdentityWithHash(old)) ||
            !ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing))
            return false;
        temporary.Disarm();
        context.databasePath = target;
        if (instance)
            instance->UseDatabaseLock(target, std::move(lock));
        // Reaches the disk with the flush at the end of this method.
        StoreDatabasePath(target);
    }

    wxConfigBase* config = wxConfigBase::Get();
    SyncKeyMove move;
    move.oldPath = old;
    move.newPath = context.databasePath;
    move.oldPortablePath = oldPortable;
    move.newPortablePath = GetPortableDatabasePath();
    move.syncFolder = syncFolder;
    move.host = GetSyncHost();
    if (!MoveSyncKeys(*config, move))
        return false;
    // Only the off state is written out for the new path; when automatic synchronisation was on,
    // the key is left as the move made it.
    if (!automatic)
        config->Write(GetSyncAutomaticKey(move.newPortablePath), false);
    RestartSyncTimers();
    SetSyncStatus(0);
    return FlushConfig(config);
}
