// The synchronisation procedure: deciding from a scan of the folder whether to
// accept, adopt or publish, and asking the user when computers disagree.
#include "ui/mainframe/MainFrameSyncRuntime.h"

#include "app/AppContext.h"
#include "store/MyDataProvider.h"
#include "sync/SyncLegacy.h"
#include "sync/SyncOnLoad.h"
#include "sync/SyncPublish.h"
#include "sync/SyncSameName.h"
#include "sync/SyncWorkingFile.h"
#include "text/InterfaceDates.h"
#include "ui/dialogs/SyncChoiceDialog.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textdlg.h>

namespace
{
MainFrame::SyncChoiceHook& ChoiceHook()
{
    static MainFrame::SyncChoiceHook hook;
    return hook;
}

MainFrame::SyncPasswordHook& PasswordHook()
{
    static MainFrame::SyncPasswordHook hook;
    return hook;
}

bool IsUnchangedSinceScan(const ReplicaInfo& replica)
{
    return GetFileIdentity(replica.path) == replica.identity;
}

// The replica's identity with content hash while its plain identity is still the scanned one.
FileIdentity HashScannedReplica(const ReplicaInfo& replica)
{
    FileIdentity hashed = GetFileIdentityWithHash(replica.path);
    FileIdentity plain = hashed;
    plain.hash = 0;
    if (hashed.kind != FileKind::Regular || !(plain == replica.identity))
        return FileIdentity{};
    return hashed;
}

void ClearPending(PendingSyncConflict& pending)
{
    pending = PendingSyncConflict{};
}
} // namespace

void MainFrame::SetSyncChoiceHook(SyncChoiceHook hook)
{
    ChoiceHook() = std::move(hook);
}

void MainFrame::SetSyncPasswordHook(SyncPasswordHook hook)
{
    PasswordHook() = std::move(hook);
}

MainFrame::SyncRuntime::Context MainFrame::SyncRuntime::MakeContext(MainFrame& frame, const wxString& folder)
{
    Context context;
    context.config = wxConfigBase::Get();
    context.databasePath = GetAppContext().databasePath;
    context.folder = folder.empty() ? frame.GetSyncFolder() : folder;
    context.folders = GetSyncFolders(context.folder);
    context.host = GetSyncHost();
    context.currentKey = GetCurrentVersionsKey(context.databasePath, context.folders, context.host);
    context.current = ReadSyncState(*context.config, context.currentKey);
    return context;
}

std::optional<FileFingerprint> MainFrame::SyncRuntime::GetFingerprint(MainFrame& frame)
{
    if (!frame.m_store || !frame.m_store->IsOpen())
        return std::nullopt;
    return frame.Sync().fingerprint.Get(*frame.m_store, GetAppContext().databasePath);
}

int MainFrame::SyncRuntime::AskChoice(MainFrame& frame, const wxArrayString& rows, bool conflict, bool legacy)
{
    if (ChoiceHook())
        return ChoiceHook()(rows);
    const bool wasOpen = frame.m_modalDialogOpen;
    frame.m_modalDialogOpen = true;
    int row = -1;
    if (legacy)
    {
        wxSingleChoiceDialog dialog(&frame, _("Choose a database from the previous synchronization folder."),
                                    _("Synchronize"), rows, nullptr, wxCHOICEDLG_STYLE | wxRESIZE_BORDER);
        if (dialog.ShowModal() == wxID_OK)
            row = dialog.GetSelection();
    }
    else
    {
        SyncChoiceDialog dialog(&frame, rows, conflict);
        if (dialog.ShowModal() == wxID_OK)
            row = std::max(dialog.GetSelection(), 0);
    }
    frame.m_modalDialogOpen = wasOpen;
    return row;
}

std::optional<wxString> MainFrame::SyncRuntime::AskPassword(MainFrame& frame, const wxString& prompt)
{
    if (PasswordHook())
        return PasswordHook()(prompt);
    const bool wasOpen = frame.m_modalDialogOpen;
    frame.m_modalDialogOpen = true;
    wxPasswordEntryDialog dialog(&frame, prompt, wxTheApp->GetAppDisplayName(), wxEmptyString,
                                 wxOK | wxCANCEL | wxCENTRE);
    const bool ok = dialog.ShowModal() == wxID_OK;
    frame.m_modalDialogOpen = wasOpen;
    if (!ok)
        return std::nullopt;
    return dialog.GetValue();
}

bool MainFrame::SyncNow(bool interactive, int modeNumber)
{
    const SyncMode mode = static_cast<SyncMode>(modeNumber);
    if (Sync().inProgress || m_busyDatabaseFile || m_busyReloading)
        return false;
    if (!interactive && !IsAutomaticSyncEnabled())
        return false;
    if (!m_store || !m_store->IsOpen())
        return false;
    const wxString folder = GetSyncFolder();
    if (folder.empty())
        return false;
    if (!MoveDatabaseOutOfSyncFolder(folder))
    {
        SetSyncStatus(SyncStatus::WorkingFileStuck);
        return false;
    }
    const SyncRuntime::Context context = SyncRuntime::MakeContext(*this, folder);
    if (mode == SyncMode::Publish && context.current)
    {
        const std::optional<FileFingerprint> fingerprint = SyncRuntime::GetFingerprint(*this);
        if (fingerprint && fingerprint->size == context.current->size &&
            fingerprint->hash == context.current->hash)
        {
            if (IsSyncPathAvailable(context.folders.sync))
                return true;
            SetSyncStatus(SyncStatus::FolderUnavailable);
            return false;
        }
    }
    std::optional<ReplicaScan> scan = SyncRuntime::RunWithin<ReplicaScan>(
        [sync = context.folders.sync, password = m_store->GetKey(), previous = Sync().lastScan]
        { return ScanReplicas(sync, password, previous); });
    if (scan && scan->valid)
        return SyncRuntime::SyncDatabase(*this, std::move(*scan), interactive, mode, false);
    if (interactive)
        AskUser(_("The synchronization folder is unavailable."), _("Synchronize"), wxOK | wxICON_INFORMATION);
    else
        SetSyncStatus(SyncStatus::FolderUnavailable);
    return false;
}

bool MainFrame::SyncRuntime::SyncDatabase(MainFrame& frame, ReplicaScan scan, bool interactive, SyncMode mode,
                                          bool userPresent)
{
    SyncRuntime& sync = frame.Sync();
    if (sync.inProgress || frame.m_busyDatabaseFile || frame.m_busyReloading || frame.m_busyCommand)
        return false;
    if (frame.m_modalDialogOpen || GetActiveModalDialog() || frame.m_busyExiting)
        return false;
    if (!frame.m_store || !frame.m_store->IsOpen() || IsDatabaseChangedSafe(*frame.m_store))
        return false;
    if (frame.m_notePane && frame.m_notePane->IsModified() &&
        !((interactive || userPresent) && frame.SaveNote()))
        return false;
    sync.inProgress = true;
    ScopedFlag running(&sync.inProgress);

    const wxString folder = frame.GetSyncFolder();
    if (folder.empty() || IsPathInFolder(GetAppContext().databasePath, folder))
        return false;
    const Context context = MakeContext(frame, folder);

    if (mode != SyncMode::Publish)
        DropKnownReplicaFiles(*context.config, scan.unreadable, context.databasePath, context.folders,
                              context.host, context.current, sync.hashCache);
    if (interactive)
    {
        const wxString ownName = ReadConfigString(
            *context.config, GetReplicaFileKey(context.databasePath, context.folders, context.host),
            wxString());
        for (const wxString& path : scan.unreadable)
        {
            const wxString prompt =
                wxFileName(path).GetFullName() == ownName
                    ? _("Enter the password for this computer's synchronization snapshot:")
                    : _("Enter the password for the incoming database:");
            const std::optional<wxString> password = AskPassword(frame, prompt);
            if (!password)
                return false;
            std::optional<ReplicaInfo> replica = ReadReplica(path, *password);
            if (!replica)
            {
                frame.ShowSyncMessage(
                    _("The selected file could not be opened as a Quillmark database. Check "
                      "the file and its password."),
                    interactive);
                return false;
            }
            scan.replicas.push_back(std::move(*replica));
        }
        scan.unreadable.clear();
        frame.SetSyncStatus(SyncStatus::Fine);
    }
    sync.lastScan = scan.replicas;
    if (!KeepSameNameWriters(frame, context, scan, interactive))
        return false;
    if (!interactive && mode != SyncMode::Publish)
        frame.SetSyncStatus(scan.unreadable.empty() ? SyncStatus::Fine : SyncStatus::ReplicaUnreadable);

    SyncDecisionInput input;
    input.replicas = scan.replicas;
    input.unreadableRemain = !scan.unreadable.empty();
    input.current = context.current;
    input.fingerprint = GetFingerprint(frame);
    input.mode = mode;
    input.interactive = interactive;
    const SyncDecision decision = DecideSync(input);
    switch (decision.action)
    {
    case SyncAction::Unreadable:
    case SyncAction::Fail:
        return false;
    case SyncAction::ClearConflict:
        ClearPending(sync.pending);
        return true;
    case SyncAction::Accept:
    {
        const ReplicaInfo& replica = decision.candidates.front();
        const FileIdentity hashed =
            IsUnchangedSinceScan(replica) ? HashScannedReplica(replica) : FileIdentity{};
        if (hashed.kind != FileKind::Regular ||
            !MarkReplicaVerified(*context.config, context.folders, replica, hashed))
            return false;
        ClearPending(sync.pending);
        return WriteSyncState(*context.config, context.currentKey, replica.versions, input.fingerprint->size,
                              input.fingerprint->hash);
    }
    case SyncAction::Adopt:
        if (mode == SyncMode::Publish)
            return true;
        if (!AdoptReplica(frame, context, decision.candidates.front(), false, interactive))
        {
            frame.ShowSyncMessage(_("Could not load the synchronized database. Use Sync now to try again."),
                                  interactive);
            return false;
        }
        ClearPending(sync.pending);
        sync.lastMessage.clear();
        return true;
    case SyncAction::InStep:
        if (decision.candidates.empty())
            sync.lastMessage.clear();
        return true;
    case SyncAction::Publish:
        if (!PublishReplica(frame, context, context.current->versions))
        {
            frame.ShowSyncMessage(_("Could not send the database to the synchronization folder."),
                                  interactive);
            return false;
        }
        sync.lastMessage.clear();
        return true;
    case SyncAction::FirstUse:
        if (input.unreadableRemain)
            return false;
        return FirstUse(frame, context, interactive, *input.fingerprint);
    case SyncAction::Conflict:
        sync.pending = PendingSyncConflict{context.databasePath, context.folder};
        if (!interactive && !userPresent)
            return false;
        return ResolveConflict(frame, context, decision.candidates);
    }
    return false;
}

bool MainFrame::SyncRuntime::KeepSameNameWriters(MainFrame& frame, const Context& context,
                                                 const ReplicaScan& scan, bool interactive)
{
    const SameNameFinding finding =
        FindSameNameWriter(*context.config, context.databasePath, context.folders, context.host, scan,
                           frame.m_store->GetKey(), frame.Sync().hashCache);
    if (!finding.reported && !finding.recordChanged)
        return true;
    SameNameBackups backups;
    backups.working = [&frame]() -> std::optional<wxString>
    {
        wxString saved;
        if (!frame.BackupDatabaseFile(false, &saved))
            return std::nullopt;
        return saved;
    };
    backups.external = [&frame](const wxString& path, const FileIdentity& expected) -> std::optional<wxString>
    {
        wxString saved;
        if (!frame.BackupExternalDatabase(path, expected, &saved))
            return std::nullopt;
        return saved;
    };
    const std::optional<SameNameReport> report = KeepBothWriters(
        *context.config, context.databasePath, context.folders, context.host, finding, backups);
    if (!finding.reported)
        return true; // only the record of examined copies was out of date
    if (!report)
    {
        frame.ShowSyncMessage(_("Another computer writes to the synchronization folder under the same name "
                                "as this computer, and the databases could not be backed up. Synchronization "
                                "waits until they can be."),
                              interactive);
        return false;
    }
    frame.ShowSyncMessage(FormatSameNameMessage(*report), interactive);
    return true;
}

bool MainFrame::SyncRuntime::ResolveConflict(MainFrame& frame, const Context& context,
                                             const std::vector<ReplicaInfo>& candidates)
{
    wxArrayString rows;
    for (const wxString& row : MakeSyncChoiceRows(candidates))
        rows.Add(row);
    const int row = AskChoice(frame, rows, context.current.has_value(), false);
    if (row < 0)
        return false;
    for (const ReplicaInfo& candidate : candidates)
        if (!IsUnchangedSinceScan(candidate))
            return false;
    const ConflictResolution resolution = ResolveSyncConflict(context.current, candidates, row);
    SyncRuntime& sync = frame.Sync();
    if (resolution.adoptWithBackup)
    {
        if (!AdoptReplica(frame, context, candidates[*resolution.adopt], true, true))
            return false;
        ClearPending(sync.pending);
        return true;
    }
    if (resolution.backupWorking && !frame.BackupDatabaseFile(false))
        return false;
    for (const ReplicaInfo& candidate : candidates)
    {
        const FileIdentity hashed = HashScannedReplica(candidate);
        if (hashed.kind != FileKind::Regular || !frame.BackupExternalDatabase(candidate.path, hashed) ||
            !MarkReplicaVerified(*context.config, context.folders, candidate, hashed))
            return false;
    }
    if (resolution.adopt && !AdoptReplica(frame, context, candidates[*resolution.adopt], false, true))
        return false;
    // The adoption wrote a new current state; publish on top of it.
    const Context after = MakeContext(frame, context.folder);
    if (!PublishReplica(frame, after, resolution.merged))
        return false;
    ClearPending(sync.pending);
    sync.lastMessage.clear();
    return true;
}

bool MainFrame::SyncRuntime::FirstUse(MainFrame& frame, const Context& context, bool interactive,
                                      const FileFingerprint& fingerprint)
{
    const auto publish = [&]
    {
        if (!PublishReplica(frame, context, VersionVector{}))
        {
            frame.ShowSyncMessage(_("Could not send the database to the synchronization folder."),
                                  interactive);
            return false;
        }
        frame.Sync().lastMessage.clear();
        return true;
    };
    const wxString portable = GetPortableDatabasePath();
    const wxString legacyName = ReadConfigString(*context.config, GetLegacyNameKey(portable),
                                                 wxFileName(context.databasePath).GetName());
    const wxString legacyPath = GetLegacyFilePath(context.folders, legacyName);
    const wxString cloneSource = ReadConfigString(
        *context.config, GetCloneSourceKey(context.databasePath, context.folder), wxString());
    FileIdentity legacy;
    legacy.kind = FileKind::Missing;
    if (!legacyPath.empty() && !(!cloneSource.empty() && IsSameFile(cloneSource, legacyPath)))
        legacy = GetFileIdentity(legacyPath);
    if (legacy.kind == FileKind::Other)
        return false;
    const bool manifests = HasManifestFiles(context.folders);
    if (!manifests && legacy.kind == FileKind::Missing)
        return publish();
    if (!interactive)
    {
        frame.ShowSyncMessage(_("Choose which database to synchronize with Sync now."), false);
        return false;
    }
    if (manifests)
    {
        const SyncManifestSet set = ReadManifestSet(context.folders);
        if (!set.valid || set.order.empty())
            return false;
        wxArrayString rows;
        rows.Add(_("Keep this computer's database"));
        for (const wxString& device : set.order)
        {
            const SyncManifest& manifest = set.manifests.at(device);
            rows.Add(wxString::Format(L"%s \u2014 %s [%s]", manifest.sender,
                                      FormatInterfaceTime("%c", manifest.time), device.Left(6)));
        }
        const int row = AskChoice(frame, rows, false, true);
        if (row < 0)
            return false;
        if (row > 0 && static_cast<size_t>(row) <= set.order.size())
        {
            const SyncManifest& manifest = set.manifests.at(set.order[row - 1]);
            const FileIdentity snapshot = VerifySnapshotFile(context.folders, manifest);
            if (snapshot.kind != FileKind::Regular ||
                !frame.RestoreDatabaseFile(GetSnapshotPath(context.folders, manifest.device), true, &snapshot,
                                           true, nullptr))
                return false;
        }
        return publish();
    }
    const FileIdentity hashed = GetFileIdentityWithHash(legacyPath);
    if (hashed.kind != FileKind::Regular)
        return false;
    if (hashed.size == fingerprint.size && hashed.hash == fingerprint.hash)
        return publish();
    const int answer = frame.AskUser(_("An existing synchronization file was found. Load it and back up the "
                                       "local database?\nChoose No to start synchronization with your local "
                                       "notes."),
                                     _("Synchronize"), wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
    if (answer == wxCANCEL)
        return false;
    if (answer == wxYES && !frame.RestoreDatabaseFile(legacyPath, true, &hashed, true, nullptr))
        return false;
    return publish();
}

bool MainFrame::SyncRuntime::AdoptReplica(MainFrame& frame, const Context& context,
                                          const ReplicaInfo& replica, bool backupFirst, bool interactive)
{
    if (!IsUnchangedSinceScan(replica))
        return false;
    const FileIdentity hashed = HashScannedReplica(replica);
    if (hashed.kind != FileKind::Regular ||
        !frame.RestoreDatabaseFile(replica.path, backupFirst, &hashed, interactive, &replica.password))
        return false;
    const std::optional<FileFingerprint> fingerprint = GetFingerprint(frame);
    MarkReplicaVerified(*context.config, context.folders, replica, hashed);
    return fingerprint && WriteSyncState(*context.config, context.currentKey, replica.versions,
                                         fingerprint->size, fingerprint->hash);
}

bool MainFrame::SyncRuntime::PublishReplica(MainFrame& frame, const Context& context, VersionVector versions)
{
    if (!EnsureDirectoryExists(context.folders.sync))
        return false;
    const std::optional<wxString> ownName =
        EnsureOwnReplicaFileName(*context.config, context.databasePath, context.folders, context.host);
    const std::optional<FileFingerprint> fingerprint = GetFingerprint(frame);
    if (!ownName || !fingerprint)
        return false;
    MyDataProvider* store = frame.m_store.get();
    PublishRequest request;
    request.folders = context.folders;
    request.ownFileName = *ownName;
    request.lastScan = frame.Sync().lastScan;
    request.published = ReadSyncState(
        *context.config, GetPublishedReplicaKey(context.databasePath, context.folders, context.host));
    request.versions = std::move(versions);
    request.fingerprint = *fingerprint;
    request.sender = GetSyncInstanceName(*context.config);
    request.password = store->GetKey();
    request.copy = [store](const wxString& path)
    { return store->BackupDatabase(path) && !IsDatabaseChangedSafe(*store); };
    const std::optional<PublishResult> result = PublishReplicaFile(request);
    return result && RecordPublication(*context.config, context.databasePath, context.folders, context.host,
                                       *result, *fingerprint);
}

std::optional<wxString> MainFrame::SyncDatabaseOnLoad(const wxString& password, SyncStatus& status)
{
    status = SyncStatus::Fine;
    if (!IsAutomaticSyncEnabled())
        return std::nullopt;
    const wxString folder = GetSyncFolder();
    const wxString databasePath = GetAppContext().databasePath;
    if (folder.empty() || IsPathInFolder(databasePath, folder))
        return std::nullopt;
    // The swap reads the folder on this thread: first make sure it answers.
    const std::optional<bool> available = SyncRuntime::RunWithin<bool>([sync = GetSyncFolders(folder).sync]
                                                                       { return IsSyncPathAvailable(sync); });
    if (!available || !*available)
    {
        status = SyncStatus::FolderUnavailable;
        return std::nullopt;
    }
    return SwapInNewerReplica(*wxConfigBase::Get(), databasePath, folder, GetSyncHost(), password,
                              Sync().hashCache, status);
}
