// Switching the working database to another file: from the "S&witch database"
// submenu (the chooser and the recent databases), the Database settings page
// and the password dialog. The switch moves the single-instance lock along.
#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "app/DatabaseLockName.h"
#include "app/RecentDatabases.h"
#include "common/FileIdentity.h"
#include "store/DatabaseLeftovers.h"
#include "store/MyDataProvider.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/dialogs/DatabaseFileChooser.h"
#include "ui/dialogs/PasswordDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/platform/SingleInstance.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/snglinst.h>

// Builds the submenu of recent databases and carries out the switch to another file. The menu
// handlers turn a click into a path and pass it to SwitchDatabaseTo, which works in two halves:
// first it locks the target, saves the note and opens or clones the target, and can still give up
// with the old database in place; then it updates the configuration, the application's path, the
// lock and the store. The recent list lives in the configuration and is read again whenever it is
// needed, so menu positions and list indexes must stay in the same order.
wxMenu* MainFrame::CreateSwitchDatabaseMenu()
{
    auto* menu = new wxMenu;
    FillSwitchDatabaseMenu(menu);
    // Remembered so that a later switch can refill this same menu. The reference is weak and
    // becomes null when the menu is destroyed.
    m_database->switchDatabaseMenu = menu;
    return menu;
}

void MainFrame::FillSwitchDatabaseMenu(wxMenu* menu)
{
    // Destroying the first item moves the rest up, so position 0 is taken until the menu is empty.
    // This lets the same function fill a new menu and refresh an old one.
    while (menu->GetMenuItemCount() > 0)
        menu->Destroy(menu->FindItemByPosition(0));
    AppendMenuItem(menu, ID_CHOOSE_DATABASE, _("S&witch database") + "...", wxEmptyString,
                   ToolbarIcons::MenuBitmap("switch_database", m_options->toolbarSetting), wxBitmapBundle());
    const std::vector<wxString> recent =
        RecentDatabases::Split(wxConfigBase::Get()->Read(RecentDatabases::kConfigKey, wxString()));
    if (!recent.empty())
        menu->AppendSeparator();
    const bool portable = GetAppContext().portable;
    // The limit keeps the identifiers inside the range set aside for recent databases. A portable
    // installation shows the file name alone, otherwise the whole path is shown.
    for (size_t i = 0; i < recent.size() && i < RecentDatabases::kMaxEntries; ++i)
    {
        const wxString label = portable ? wxFileName(recent[i]).GetFullName() : recent[i];
        // Paths are shown as they are, never as mnemonics.
        wxString text = label;
        // A file named "R&D.db" is added as "R&&D.db" and appears with its single ampersand.
        text.Replace("&", "&&");
        menu->Append(ID_RECENT_DATABASE_FIRST + static_cast<int>(i), text);
    }
}

void MainFrame::OnRecentDatabaseClick(wxCommandEvent& event)
{
    const std::vector<wxString> recent =
        RecentDatabases::Split(wxConfigBase::Get()->Read(RecentDatabases::kConfigKey, wxString()));
    // The identifier's offset is the index into the list: the first identifier plus 2 means the
    // third entry. The bounds are tested because the list is read afresh and may be shorter than
    // when the menu was filled.
    const int index = event.GetId() - ID_RECENT_DATABASE_FIRST;
    if (index >= 0 && static_cast<size_t>(index) < recent.size())
        SwitchDatabaseTo(recent[index], 0);
}

void MainFrame::OnChooseDatabaseClick(wxCommandEvent&)
{
    m_modalDialogOpen = true;
    const wxString path = ChooseDatabaseFile(this);
    // Lowered before the switch starts, so the switch does not run as if the chooser were still
    // open.
    m_modalDialogOpen = false;
    if (!path.empty() && path != GetAppContext().databasePath)
        SwitchDatabaseTo(path, 0);
}

void MainFrame::SwitchFromPasswordDialog()
{
    if (!m_database->passwordDialog)
        return;
    const wxString path = ChooseDatabaseFile(m_database->passwordDialog);
    // Cancelling or choosing the current database leaves the password dialog on screen; it is
    // hidden only for a real switch.
    if (path.empty() || path == GetAppContext().databasePath)
        return;
    m_database->passwordDialog->Hide();
    SwitchDatabase(path, false);
    ShowMainWindow();
}

// Mode 0 opens the target as it is. Other modes first overwrite it with a copy of the working
// database, and mode 2 also leaves the working database without the pane's unsaved text, which
// goes into the copy alone. False means that the old database is still the current one.
bool MainFrame::SwitchDatabaseTo(const wxString& path, int mode)
{
    const wxString target = NormalizeDatabasePath(path);
    if (target.empty())
        return false;
    AppContext& context = GetAppContext();
    if (IsSameFile(context.databasePath, target) || context.databasePath == target || m_busyDatabaseFile ||
        m_busyReloading || m_busyExiting)
        return false;
    m_busyDatabaseFile = true;
    ScopedFlag busy(&m_busyDatabaseFile);

    SingleInstance* guard = m_singleInstance;
    std::unique_ptr<DatabaseInstanceLock> lock;
    if (guard)
    {
        // The new lock is held beside the old one until the switch is certain. An early return
        // drops it with the local pointer, and the old lock is untouched.
        lock = guard->TryLockDatabase(target);
        if (!lock)
        {
            wxLogWarning(_("The selected database is already in use or could not be locked."));
            return false;
        }
        // What an interrupted operation left beside it is settled before it is read.
        if (lock->database)
            CleanUpDatabaseLeftovers(*lock->database);
    }
    // Tested before SaveNote, so the note is not written over changes made to the file from
    // outside.
    if (m_store && IsDatabaseChangedSafe(*m_store))
    {
        wxLogWarning(_("The working database changed on disk. Use Reload database to resolve the conflict."));
        return false;
    }
    if (mode != 2 && !SaveNote())
    {
        wxLogWarning(_("Could not save the current database. It remains open."));
        return false;
    }

    std::unique_ptr<MyDataProvider> incoming;
    if (mode == 0)
    {
        incoming = OpenDatabaseSnapshot(target, true, true);
        if (!incoming)
            return false;
    }
    else
    {
        if (!m_store || !m_store->IsOpen() || IsDatabaseChangedSafe(*m_store))
        {
            wxLogWarning(_("Resolve external changes to the working database before cloning it."));
            return false;
        }
        // Taken before the question, so a target that changes while the user is deciding is not
        // replaced. A target that is not a regular file yet is created without a question.
        const FileIdentity targetId = GetFileIdentityWithHash(target);
        if (targetId.kind == FileKind::Regular &&
            AskUser(_("Replace the selected database with a copy of the working database?"),
                    wxTheApp->GetAppName(), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
            return false;
        // The clone is built in a temporary file and takes the target's place only when complete.
        ScopedTempFile temporary(target);
        if (temporary.IsOk() && m_store->BackupDatabase(temporary.GetPath()))
        {
            if (mode == 2 && m_notePane && m_notePane->IsModified())
            {
                std::unique_ptr<MyDataProvider> copy =
                    OpenDatabaseSnapshot(temporary.GetPath(), false, false);
                // The copy's connection has to close before its file is moved into place, so the
                // note's text is fully written. A failure in any of the three steps leaves the
                // target untouched.
                if (!copy || !SaveCurrentNoteTo(*copy) || !copy->CloseConnection())
                    return false;
            }
            if (targetId.kind != FileKind::Other && !IsDatabaseChangedSafe(*m_store) &&
                ReplaceFileIfUnchanged(temporary.GetPath(), target, &targetId))
                incoming = OpenDatabaseSnapshot(target, false, false);
        }
        if (!incoming)
        {
            wxLogError(_("Could not clone the database: %s"), target);
            return false;
        }
    }

    // From here on the switch always completes.
    wxConfigBase* config = wxConfigBase::Get();
    // Must run before context.databasePath is overwritten below, since the path being left is one
    // of the inputs to the new list.
    config->Write(RecentDatabases::kConfigKey,
                  RecentDatabases::AfterSwitch(config->Read(RecentDatabases::kConfigKey, wxString()), target,
                                               context.databasePath));
    if (m_database->switchDatabaseMenu)
        FillSwitchDatabaseMenu(m_database->switchDatabaseMenu);
    context.databasePath = target;
    SetSyncStatus(SyncStatus::Fine);
    ClearSyncScanCache(true);
    if (guard)
        guard->UseDatabaseLock(target, std::move(lock));
    StoreDatabasePath(*config, target, context.programFolder, context.portable);
    config->Flush();
    // The second argument is false while the password dialog is still pending.
    ReplaceDataProvider(std::move(incoming), !m_database->passwordDialogPending);
    // The new database has its own folder and schedule.
    RestartSyncTimers();
    return true;
}
