// A working database inside its own synchronisation folder (where other
// computers' replicas are written) is moved to "Synced Databases" and the
// synchronisation keys follow it.
#include "ui/mainframe/MainFrameSyncRuntime.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/ConfigFile.h"
#include "store/MyDataProvider.h"
#include "sync/SyncWorkingFile.h"
#include "ui/platform/SingleInstance.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/snglinst.h>

namespace
{
FileIdentity MissingFile()
{
    FileIdentity missing;
    missing.kind = FileKind::Missing;
    return missing;
}
} // namespace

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
    const wxString oldPortable = GetPortableDatabasePath();
    const bool automatic = IsAutomaticSyncEnabled();

    if (m_store && m_store->IsOpen())
    {
        // The copy takes the pane's unsaved text; the file in the folder is not written.
        if (!SwitchDatabaseTo(target, 2))
            return false;
    }
    else
    {
        std::unique_ptr<DatabaseInstanceLock> lock;
        SingleInstance* instance = m_singleInstance;
        if (instance && !(lock = instance->TryLockDatabase(target)))
            return false;
        ScopedTempFile temporary(target);
        const FileIdentity missing = MissingFile();
        if (!temporary.IsOk() ||
            !CopyFileIfUnchanged(old, temporary.GetPath(), GetFileIdentityWithHash(old)) ||
            !ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing))
            return false;
        temporary.Disarm();
        context.databasePath = target;
        if (instance)
            instance->UseDatabaseLock(target, std::move(lock));
        StoreDatabasePath(*wxConfigBase::Get(), target, context.programFolder, context.portable);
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
    if (!automatic)
        config->Write(GetSyncAutomaticKey(move.newPortablePath), false);
    RestartSyncTimers();
    SetSyncStatus(SyncStatus::Fine);
    return FlushConfig(config);
}
