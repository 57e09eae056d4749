// Database commands: the password (set, change, remove, ask), unused images,
// the backup folder and what waits for the next load.
#include "app/AppContext.h"
#include "platform/PosixProcess.h"
#include "store/MyDataProvider.h"
#include "ui/dialogs/SetPasswordDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"

#include <sys/wait.h>
#include <thread>
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace
{
// Runs the database commands of the main window on the shared store m_store, with prompts that a
// hook can answer in place of a dialog. The busy flags m_busyDatabaseFile, m_busyCommand and
// m_modalDialogOpen are the state shared by these handlers: each command tests the ones that
// matter to it before it starts, then sets its own. Commands that read or rewrite the file save
// the open note first, so the store holds the pane's text. Start-up dialogs and the backup
// folder's size warning are kept as flags in m_database until they can be shown.
MainFrame::PasswordPromptHook& PromptHook()
{
    static MainFrame::PasswordPromptHook hook;
    return hook;
}

// Gives one decimal in units of 1024, so 1536 becomes "1.5 KB". Zero and negative sizes both
// become "Not available", which also keeps a negative number from turning into a huge unsigned
// one.
wxString FormatImageSize(int64_t bytes)
{
    if (bytes <= 0)
        return _("Not available");
    return wxFileName::GetHumanReadableSize(wxULongLong(static_cast<wxULongLong_t>(bytes)),
                                            _("Not available"), 1, wxSIZE_CONV_TRADITIONAL);
}

// The desktop's handler for a folder, started without a shell; the folder is
// one argument.
void LaunchFolder(const wxString& folder)
{
    // The opener is looked up in PATH first, so a desktop without it gets the same error as a
    // failed start and no process is created.
    wxPathList path;
    path.AddEnvList("PATH");
    const wxString opener = path.FindAbsoluteValidPath("xdg-open");
    if (opener.empty())
    {
        wxLogError(_("Could not open the folder: %s"), folder);
        return;
    }
    wxBusyCursor cursor;
    const pid_t pid =
        PosixProcess::Spawn({std::string(opener.utf8_str()), std::string(folder.utf8_str())}, std::string());
    if (pid <= 0)
    {
        wxLogError(_("Could not open the folder: %s"), folder);
        return;
    }
    // The opener ends as soon as it has handed the folder over; reap it.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}
} // namespace

void MainFrame::SetPasswordPromptHook(PasswordPromptHook hook)
{
    PromptHook() = std::move(hook);
}

// Returns nullopt on cancel, while an empty string is a real answer. Callers must keep the two
// apart.
std::optional<wxString> MainFrame::AskPassword(const wxString& message)
{
    // The earlier value is put back at the end, so a prompt opened from within another modal
    // dialog does not mark that outer dialog as closed.
    const bool wasOpen = m_modalDialogOpen;
    m_modalDialogOpen = true;
    std::optional<wxString> typed;
    if (PromptHook())
        typed = PromptHook()(message);
    else
    {
        wxPasswordEntryDialog ask(this, message, wxTheApp->GetAppName(), wxEmptyString,
                                  wxOK | wxCANCEL | wxCENTRE);
        if (ask.ShowModal() == wxID_OK)
            typed = ask.GetValue();
    }
    m_modalDialogOpen = wasOpen;
    return typed;
}

void MainFrame::SetDatabasePassword()
{
    // The dialog reaches the window only through these callbacks. They capture this, so the window
    // has to outlive the dialog, which holds here because RunModal returns before the function
    // does.
    SetPasswordDlg::Host host;
    host.store = m_store.get();
    host.saveNote = [this] { return SaveNote(); };
    host.showRecoveryError = [this] { ShowDatabaseRecoveryError(); };
    host.backupNow = [this] { BackupDatabaseFile(true); };
    host.openBackupFolder = [this] { OpenBackupFolder(); };
    host.showError = [this](const wxString& message)
    { AskUser(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR); };
    int result = wxID_CANCEL;
    {
        SetPasswordDlg dialog(this, 10000, "Quillmark", wxDefaultPosition, wxSize(400, 300),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
                              std::move(host));
        m_modalDialogOpen = true;
        m_busyCommand = true;
        result = dialog.RunModal();
        m_busyCommand = false;
        m_modalDialogOpen = false;
    }
    // Locking waits until the dialog has been destroyed by the end of its block and both flags are
    // down. The ordinary lock handler is reused with a made-up menu event.
    if (result == wxID_OK)
    {
        wxCommandEvent lock(wxEVT_MENU, ID_LOCK_DATABASE);
        OnLockDBClick(lock);
    }
}

void MainFrame::OnSetPasswordClick(wxCommandEvent&)
{
    // The dialog itself recovers a store left closed by a failed replacement.
    if (m_modalDialogOpen || GetActiveModalDialog() || m_busyCommand || !m_store || m_busyDatabaseFile ||
        m_busyReloading || m_busyExiting)
        return;
    SetDatabasePassword();
}

// Returns true when there is nothing to ask: no store, a closed one, or one without a password.
// Otherwise it repeats until the typed text equals the store's key or the user cancels, which
// gives false.
bool MainFrame::AskDatabasePassword()
{
    if (!m_store || !m_store->IsOpen() || m_store->GetKey().empty())
        return true;
    for (;;)
    {
        // The flag is up only while the prompt is open; it is down again before the error message
        // and before the next round.
        m_busyCommand = true;
        const std::optional<wxString> typed = AskPassword(_("Enter the database password:"));
        m_busyCommand = false;
        if (!typed)
            return false;
        if (*typed == m_store->GetKey())
            return true;
        AskUser(_("Incorrect password."), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR);
    }
}

void MainFrame::OnCheckImagesClick(wxCommandEvent&)
{
    if (!m_store || !m_store->IsOpen() || m_busyDatabaseFile || m_busyReloading || m_busyExiting)
        return;
    // A pending note load is finished before saving. The save must come before the search for
    // unused images, since an image linked only in unsaved text would otherwise count as unused.
    FlushPendingNoteLoad();
    if (!SaveNote())
        return;
    m_busyDatabaseFile = true;
    ScopedFlag busy(&m_busyDatabaseFile);
    UnusedImageMap unused;
    if (!m_store->FindUnusedImages(unused))
        return;
    m_busyCommand = true;
    ScopedFlag command(&m_busyCommand);
    const wxString caption = _("Check images");
    bool deleted = false;
    if (!unused.empty())
    {
        // The sizes are summed for the question only; images of 1024 and 512 bytes are shown as
        // 1.5 KB.
        int64_t total = 0;
        for (const auto& [id, size] : unused)
            total += size;
        const wxString question =
            wxString::Format(_("Unused images: %llu\nImage data: %s"),
                             static_cast<unsigned long long>(unused.size()), FormatImageSize(total)) +
            "\n\n" +
            _("Images with broken or incomplete links are also considered unused. Deleting images cannot be "
              "undone. The database will then be compacted; this may take time and require free disk space. "
              "Delete these images?");
        if (AskUser(question, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
            return;
        // The list found before the question is handed back to the store. Result 0 means deleted,
        // 1 means the data changed while the user was deciding, and other values end the command
        // without a message here.
        const int rc = m_store->DeleteUnusedImages(unused);
        if (rc == 1)
            AskUser(_("The database or image list changed. Please check again."), caption,
                    wxOK | wxICON_WARNING);
        if (rc != 0)
            return;
        deleted = true;
    }
    else if (AskUser(_("No unused images were found. Compact the database anyway?"), caption,
                     wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;

    wxString errorText;
    // Reached after a deletion or after the user agreed to compact with nothing to delete. The
    // deleted flag picks the wording below, because a failed compaction does not bring the images
    // back.
    const bool ok = CompactDatabase(deleted, errorText);
    if (ok)
    {
        AskUser(deleted ? _("Unused images were deleted and the database was compacted.")
                        : _("The database was compacted."),
                caption, wxOK | wxICON_INFORMATION);
        return;
    }
    wxString message = deleted ? _("Unused images were deleted, but the database could not be compacted.")
                               : _("The database could not be compacted.");
    if (!errorText.empty())
        message += "\n\n" + errorText;
    AskUser(message, caption, wxOK | wxICON_WARNING);
    // A rollback still pending after the failed compaction gets its own error, which names the
    // saved file.
    if (m_store->HasPendingRollback())
        ShowDatabaseRecoveryError();
}

void MainFrame::OnUpdateCheckImages(wxUpdateUIEvent& event)
{
    // Mirrors the test at the start of OnCheckImagesClick; change both together or the item will
    // be enabled and do nothing.
    event.Enable(m_store && m_store->IsOpen() && !m_busyDatabaseFile && !m_busyReloading && !m_busyExiting);
}

void MainFrame::OpenBackupFolder()
{
    const wxString folder = GetBackupFolderPath();
    // Creates missing parent folders too, so the folder can be opened before the first backup was
    // made.
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    LaunchFolder(folder);
}

void MainFrame::OnOpenBackupFolderClick(wxCommandEvent&)
{
    OpenBackupFolder();
}

void MainFrame::OfferBackupFolderCleanup()
{
    if (!m_database->backupFolderOverLimit)
        return;
    // Cleared before the question, so one finding leads to one question whatever the answer, and a
    // nested event cannot ask it again.
    m_database->backupFolderOverLimit = false;
    const wxString folder = GetBackupFolderPath();
    const std::optional<uint64_t> total = MeasureBackupFolder();
    const wxString size = total ? wxFileName::GetHumanReadableSize(wxULongLong(*total), _("Not available"), 1,
                                                                   wxSIZE_CONV_TRADITIONAL)
                                : _("Not available");
    if (AskUser(
            wxString::Format(_("Your Quillmark backups use %s of disk space. \n\nWould you like to open the "
                               "backup folder to delete old backups?"),
                             size),
            wxTheApp->GetAppName(), wxYES_NO | wxICON_INFORMATION) == wxYES)
        LaunchFolder(folder);
}

void MainFrame::DeferUntilLoaded(bool quickStart, bool whatsNew)
{
    // Requests add up: a call with (true, false) followed by (false, true) leaves both set, and a
    // later false does not withdraw an earlier request.
    m_database->quickStartDeferred = m_database->quickStartDeferred || quickStart;
    m_database->whatsNewDeferred = m_database->whatsNewDeferred || whatsNew;
}
