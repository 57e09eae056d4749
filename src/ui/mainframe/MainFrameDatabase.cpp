// The one working database: opening it (the password dialog when that
// fails), closing it (which stops the autosave timer), finishing a load (which
// starts the backup and autosave timers), reloading it after another program
// changed the file, read-only snapshots of it, and the Lock command.
#include "app/AppContext.h"
#include "common/FileIdentity.h"
#include "store/MyDataProvider.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

// Opens, closes, reloads and locks the working database and fills the notes view from it.
// LoadDatabase closes the current store before it opens the file, then ends either in
// SelectAfterLoad or in the password dialog, whose actions lead back to LoadDatabase.
// ReloadDatabase instead opens a second store beside the current one and swaps it in through
// ReplaceDataProvider once its checks pass. The notes tree is given a plain pointer to the store
// that m_store owns, so the two must change together. treeRebuild is raised while code, not the
// user, changes the tree.
PasswordDlg* MainFrame::GetPasswordDialog() const
{
    return m_database->passwordDialog;
}

void MainFrame::ReleasePasswordDialog()
{
    // Destroy() on a top-level window defers the deletion, so events still pending for the dialog
    // do not meet a deleted object.
    if (m_database->passwordDialog)
        m_database->passwordDialog->Destroy();
    m_database->passwordDialog = nullptr;
    m_database->passwordDialogPending = false;
}

// An empty password means trying without one. For an encrypted file that fails and brings up the
// password dialog, which is how OnLockDBClick locks.
void MainFrame::LoadDatabase(const wxString& password)
{
    wxWindowUpdateLocker freeze(this);
    // Read before m_store is filled below. Only the first load lets OpenDatabase create a missing
    // file; later a missing file is an error.
    const bool firstLoad = !m_store;
    // On refusal the old store and the view stay as they were, since nothing has been replaced
    // yet.
    if (!CloseDatabase())
        return;
    ReleasePasswordDialog();
    m_store = std::make_unique<MyDataProvider>();
    m_notesTree->SetDataProvider(m_store.get());

    // A database inside its own synchronisation folder is moved out first;
    // the first load of the process adopts a newer replica before opening.
    SyncStatus status = SyncStatus::Fine;
    bool moved = true;
    const wxString folder = GetSyncFolder();
    if (!folder.empty())
    {
        moved = MoveDatabaseOutOfSyncFolder(folder);
        if (!moved)
            status = SyncStatus::WorkingFileStuck;
    }
    const wxString path = GetAppContext().databasePath;
    wxString key = password;
    if (moved && m_syncOnFirstLoad)
    {
        // The synchronisation may hand back another key for the file it put in place; that one is
        // then used instead of the typed password.
        if (std::optional<wxString> swapped = SyncDatabaseOnLoad(password, status))
            key = *swapped;
    }
    // If the file could not be moved, it is not opened at all. The result counts as a failure, but
    // the log message below is left out.
    const int rc = moved ? m_store->OpenDatabase(path, key, firstLoad, false) : OpenConnectionFailed;
    if ((m_syncOnFirstLoad && rc == OpenConnectionOk) || status == SyncStatus::FolderUnavailable ||
        status == SyncStatus::WorkingFileStuck)
    {
        // Runs after the load has finished. The captured path and folder are compared with the
        // current ones, so a status for a database or folder since switched away is dropped.
        CallAfter(
            [this, path, folder, status]
            {
                if (!m_windowCreated || IsBeingDeleted() || GetAppContext().databasePath != path ||
                    GetSyncFolder() != folder)
                    return;
                SetSyncStatus(status);
            });
    }
    if (rc != OpenConnectionOk)
    {
        if (moved && rc == OpenConnectionFailed)
            wxLogError(_("Could not open the database: %s"), path);
        if (IsShown())
            MinimizeToTray();
        PasswordDlg::Actions actions;
        // LoadDatabase destroys the password dialog, so it must not run inside the dialog's own
        // handler. CallAfter postpones it, with the typed text copied.
        actions.tryPassword = [this](const wxString& typed)
        { CallAfter([this, typed] { LoadDatabase(typed); }); };
        actions.switchDatabase = [this] { SwitchFromPasswordDialog(); };
        actions.exit = [this]
        {
            if (m_database->passwordDialog)
                m_database->passwordDialog->Hide();
            CallAfter([this] { ExitApplication(true); });
        };
        m_database->passwordDialog = new PasswordDlg(
            this, 10000, "Quillmark", wxDefaultPosition, wxSize(400, 300),
            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL, path, actions);
        m_database->passwordDialogPending = true;
        Hide();
        // At start-up the dialog waits in the tray; without one it shows.
        if (m_windowCreated || !StartsMinimized() || !CanHideToTray())
            m_database->passwordDialog->Show();
        return;
    }
    // Cleared only after a successful open, so the next password attempt still runs the first-load
    // synchronisation.
    m_syncOnFirstLoad = false;
    // A load with a typed password has to bring back the window hidden for the dialog; one without
    // a password leaves its visibility alone.
    SelectAfterLoad(password.empty());
}

bool MainFrame::CloseDatabase()
{
    // Tested before SaveAll, so that saving cannot overwrite what another program wrote.
    if (m_store && m_store->IsOpen() && IsDatabaseChangedSafe(*m_store))
    {
        wxLogWarning(_("The working database changed on disk. Use Reload database to resolve the conflict."));
        return false;
    }
    if (m_store && !SaveAll(true))
        return false;
    if (m_store && m_store->IsOpen() && !m_store->CloseConnection())
        return false;
    ClearSyncScanCache(false);
    // The timers stop only once the connection is closed. After a refusal above, autosaving goes
    // on.
    m_autoSaveTimer->Stop();
    m_saveRetryTimer.Stop();
    ClearNotesView();
    return true;
}

void MainFrame::ClearNotesView()
{
    m_selection->loadTimer.Stop();
    // A note load still waiting had changed whether the pane can be edited; the remembered state
    // is put back before the load is dropped.
    if (m_selection->loadPending && m_notePane)
        m_notePane->SetEditable(m_selection->savedEditable);
    m_selection->loadPending = false;
    {
        m_selection->treeRebuild = true;
        ScopedFlag rebuild(&m_selection->treeRebuild);
        m_notesTree->DeleteAllItems();
    }
    // DeleteAllItems() made every item id invalid, so the remembered one must go too.
    m_selection->previousNoteItem = wxTreeItemId();
    m_selection->currentNoteId = 0;
    m_selection->currentNoteType = ToStored(NoteType::PlainText);
    if (m_notePane)
        m_notePane->Clear();
}

// Fills the tree from m_store, selects and loads a note, and starts the timers. The store must be
// open. With noShow the main window is not brought up.
void MainFrame::SelectAfterLoad(bool noShow)
{
    m_notesTree->SetDataProvider(m_store.get());
    {
        m_selection->treeRebuild = true;
        ScopedFlag rebuild(&m_selection->treeRebuild);
        m_notesTree->Freeze();
        m_notesTree->DeleteAllItems();
        m_store->FillTree(*m_notesTree, 0, NotesTreeItem());
        m_notesTree->Thaw();
    }
    // The last selected note again, else the first one.
    const int last = static_cast<int>(wxConfigBase::Get()->ReadLong("/Options/LastSelectedNote", 0));
    // Without a stored id, or when that note no longer exists, the first top-level note is taken.
    // An empty database leaves the item invalid, and the tree gets the focus.
    wxTreeItemId item = last > 0 ? m_notesTree->FindItemByID(last) : wxTreeItemId();
    if (!item.IsOk())
    {
        wxTreeItemIdValue cookie;
        item = m_notesTree->GetFirstChild(m_notesTree->GetRootItem(), cookie);
    }
    if (item.IsOk())
    {
        m_selection->treeRebuild = true;
        ScopedFlag rebuild(&m_selection->treeRebuild);
        m_notesTree->SelectItem(item);
        m_notesTree->EnsureVisible(item);
    }
    LoadSelectedNote(false);
    UpdateTitleAndLock();
    ReportForeignSchemaObjects();
    if (item.IsOk())
    {
        // Completes a load that LoadSelectedNote may have left pending, so the pane has its note
        // before it gets the focus.
        FlushPendingNoteLoad();
        if (m_notePane)
            m_notePane->SetFocus();
    }
    else
        m_notesTree->SetFocus();
    if (!noShow)
        ShowMainWindow();
    if (m_backupTimer && !m_backupTimer->IsRunning())
        m_backupTimer->StartOnce(30000);
    m_saveRetryTimer.Stop();
    // Minutes to milliseconds: 5 becomes 300000.
    m_autoSaveTimer->Start(m_options->saveIntervalMinutes * 60000);
    if (m_database->quickStartDeferred || m_database->whatsNewDeferred)
    {
        const bool quickStart = m_database->quickStartDeferred;
        const bool whatsNew = m_database->whatsNewDeferred;
        // Cleared before the call is queued, so a further load does not show the windows again.
        m_database->quickStartDeferred = m_database->whatsNewDeferred = false;
        // The frame may be gone by the time the call runs, or after the first window closes, so
        // the reference is tested before each use.
        wxWeakRef<MainFrame> self(this);
        CallAfter(
            [self, quickStart, whatsNew]
            {
                if (quickStart && self)
                    self->ShowQuickStart();
                if (whatsNew && self && !self->IsBeingDeleted())
                    self->ShowWhatsNew();
            });
    }
}

void MainFrame::UpdateTitleAndLock()
{
    SetTitle(_("Quillmark: a place for your quick notes") + " - " +
             wxFileName(GetAppContext().databasePath).GetFullName());
    if (wxMenuBar* bar = GetMenuBar())
    {
        // Locking makes sense only with a key; without one the file would simply open again.
        if (bar->FindItem(ID_LOCK_DATABASE))
            bar->Enable(ID_LOCK_DATABASE, m_store && m_store->IsOpen() && !m_store->GetKey().empty());
    }
}

void MainFrame::ReportForeignSchemaObjects()
{
    if (!m_store || !m_store->IsOpen() || m_store->GetForeignSchemaObjects().empty())
        return;
    const wxString path = m_store->GetPath();
    // insert() reports false for a path already in the set, so each database is reported once and
    // not on every reload.
    if (!m_database->foreignObjectsReported.insert(path).second)
        return;
    wxLogWarning(_("The database %s holds objects of another program: %s. Quillmark never runs them, and "
                   "while they are there it does not send this database to the synchronization folder."),
                 path, DescribeSchemaObjects(m_store->GetForeignSchemaObjects()));
}

// Stores the selected note's id before the view is cleared, because SelectAfterLoad reads it back
// to select the same note. Setting the save point drops the unsaved mark, so edits worth keeping
// must be dealt with before the call.
void MainFrame::FinishDatabaseLoad(bool noShow)
{
    wxWindowUpdateLocker freeze(this);
    wxConfigBase::Get()->Write("/Options/LastSelectedNote", m_notesTree->GetItemDataID());
    if (m_notePane)
        m_notePane->SetSavePoint();
    ClearNotesView();
    ReleasePasswordDialog();
    SelectAfterLoad(noShow);
}

void MainFrame::ReplaceDataProvider(std::unique_ptr<MyDataProvider> store, bool noShow)
{
    // The tree gets the new pointer first, as the next line deletes the old provider.
    m_notesTree->SetDataProvider(store.get());
    m_store = std::move(store);
    FinishDatabaseLoad(noShow);
}

// Tries no password, then the key of the open database, then, if interactive, one typed by the
// user. Returns null on failure or when the user cancels; only an interactive call logs an error.
// m_store is left untouched.
std::unique_ptr<MyDataProvider> MainFrame::OpenDatabaseSnapshot(const wxString& path, bool createIfMissing,
                                                                bool interactive)
{
    auto store = std::make_unique<MyDataProvider>();
    int rc = store->OpenDatabase(path, wxEmptyString, createIfMissing, true);
    if (rc == 1 && m_store && m_store->IsOpen() && !m_store->GetKey().empty())
        rc = store->OpenDatabase(path, m_store->GetKey(), false, true);
    if (rc == 1 && interactive)
    {
        const std::optional<wxString> typed = AskPassword(_("Enter the password for the incoming database:"));
        if (!typed)
            return nullptr;
        rc = store->OpenDatabase(path, *typed, false, true);
    }
    if (rc != OpenConnectionOk)
    {
        if (interactive)
            wxLogError(
                _("The selected file could not be opened as a Quillmark database. Check the file and its "
                  "password."));
        return nullptr;
    }
    return store;
}

// Every return before the last step leaves the current store in use and the edits in the pane.
void MainFrame::ReloadDatabase()
{
    if (!m_store || m_busyDatabaseFile || m_busyReloading || m_busyExiting)
        return;
    m_busyReloading = true;
    ScopedFlag busy(&m_busyReloading);
    if (m_store->HasPendingRollback())
    {
        if (!m_store->RecoverConnection())
        {
            ShowDatabaseRecoveryError();
            return;
        }
        // After the recovery, an unchanged file gives no reason to reload.
        if (!IsDatabaseChangedSafe(*m_store))
            return;
    }
    if (!m_store->IsOpen())
        return;
    const wxString path = GetAppContext().databasePath;
    // The reference for the later checks. The file is hashed again after the questions and after
    // opening, and a difference ends the reload, so the user's answer applies to the file it was
    // given for.
    const FileIdentity first = GetFileIdentityWithHash(path);
    if (HasDatabaseSidecarFiles(path))
    {
        wxLogWarning(
            _("The database has an active SQLite journal. Close the other application and try again."));
        return;
    }
    if (first.kind != FileKind::Regular)
    {
        wxLogError(_("The database file is missing or unavailable: %s"), path);
        return;
    }
    const bool modified = m_notePane && m_notePane->IsModified();
    const bool changed = IsDatabaseChangedSafe(*m_store);
    bool keepEdits = false;
    if (modified && changed)
    {
        ShowMainWindow();
        const int answer = AskUser(
            _("The database file was changed by another application, but you have unsaved changes. Reload "
              "the database?\nYes: back up your unsaved changes and reload the file.\nNo: back up the file "
              "and save your edits to the current note."),
            wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
        if (answer == wxCANCEL)
            return;
        // Yes reloads the file and No keeps the edits; Cancel has already left.
        keepEdits = answer == wxNO;
    }
    else if (modified)
    {
        if (AskUser(_("There are unsaved changes in memory. Reload anyway?"), wxTheApp->GetAppDisplayName(),
                    wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION) != wxYES)
            return;
    }
    if (!(GetFileIdentityWithHash(path) == first) || HasDatabaseSidecarFiles(path))
        return;
    std::unique_ptr<MyDataProvider> incoming = OpenDatabaseSnapshot(path, false, true);
    if (!incoming)
        return;
    if (!(GetFileIdentityWithHash(path) == first) || IsDatabaseChangedSafe(*incoming))
        return;
    if (keepEdits)
    {
        if (!BackupExternalDatabase(path, first))
        {
            wxLogError(_("Could not back up the external database."));
            return;
        }
        // The edits go into the incoming store, which then replaces the current one, so both the
        // other program's changes and this note survive.
        if (!(GetFileIdentityWithHash(path) == first) || !SaveCurrentNoteTo(*incoming))
        {
            wxLogWarning(_("The current note could not be updated. Your edits are still open."));
            return;
        }
    }
    else if (modified && changed && !BackupDatabaseFile(false))
        return;
    // The last check before the swap, since the backups above take time in which the file can
    // change.
    if (!IsDatabaseChangedSafe(*incoming))
        ReplaceDataProvider(std::move(incoming), true);
}

void MainFrame::OnReloadDBClick(wxCommandEvent&)
{
    ReloadDatabase();
}

void MainFrame::OnLockDBClick(wxCommandEvent&)
{
    LoadDatabase(wxEmptyString);
}
