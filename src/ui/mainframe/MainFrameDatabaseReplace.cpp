// Replacing the contents of the working database by another file (a backup
// from the restore wizard, a replica adopted by the synchronisation): the
// file is copied beside the working database, checked, and swapped in by the
// store only while neither file changed since the operation began.
#include "app/AppContext.h"
#include "common/FileIdentity.h"
#include "store/MyDataProvider.h"
#include "sync/SyncWorkingFile.h"
#include "ui/mainframe/MainFrame.h"

#include <wx/app.h>
#include <wx/log.h>

// Replaces the working database by way of a checked copy and reports when the old one could not be
// put back. RestoreDatabaseFile records the identity of both files, copies the source, lets
// CheckDatabaseSnapshot find a password that opens the copy, makes the needed backups and then
// hands copy, password and recorded identity to the store. Identities are compared again after the
// steps that may wait for the user. When the store reports a pending rollback,
// ShowDatabaseRecoveryError tells where the previous data is.
void MainFrame::ShowDatabaseRecoveryError()
{
    const wxString rollback = m_store ? m_store->GetPendingRollbackFile() : wxString();
    // A non-empty path implies that m_store exists, so the pointer is not tested again.
    if (!rollback.empty())
        m_store->MarkPendingRollbackReported();
    if (!rollback.empty())
        wxLogError(_("Could not restore the working database. The previous database is saved at %s. Close "
                     "other applications using the file and retry with Reload database."),
                   rollback);
    else
        wxLogError(_("Could not reopen the working database. Close other applications using the file and "
                     "retry with Reload database."));
}

// Returns the password that opened the file, where an empty string is a success, or nullopt after
// a refusal or cancel. Passwords are tried in order: the known one or none, the working database's
// key, then one typed by the user.
std::optional<wxString> MainFrame::CheckDatabaseSnapshot(const wxString& path, bool interactive,
                                                         const wxString* knownPassword)
{
    wxString password = knownPassword ? *knownPassword : wxString();
    wxString foreign;
    DatabaseCheck result = TryOpenDatabaseReadOnly(path, password, &foreign);
    // NotADatabase may simply mean a wrong password, so it is the one result that leads to another
    // try. The store's key is skipped if it was the password just used.
    if (result == DatabaseCheck::NotADatabase && m_store && m_store->IsOpen() && !m_store->GetKey().empty() &&
        m_store->GetKey() != password)
    {
        password = m_store->GetKey();
        result = TryOpenDatabaseReadOnly(path, password, &foreign);
    }
    if (result == DatabaseCheck::NotADatabase && interactive)
    {
        // The user gets a single try. Cancelling ends without an error, while a wrong password
        // falls through to the general message below.
        const std::optional<wxString> typed = AskPassword(_("Enter the password for the incoming database:"));
        if (!typed)
            return std::nullopt;
        password = *typed;
        result = TryOpenDatabaseReadOnly(path, password, &foreign);
    }
    if (result == DatabaseCheck::ForeignObjects)
    {
        // Nothing of another program is ever copied into the working database.
        wxLogError(_("The selected file is not used: it holds %s, which Quillmark does not create."),
                   foreign);
        return std::nullopt;
    }
    if (result != DatabaseCheck::Valid)
    {
        wxLogError(_("The selected file could not be opened as a Quillmark database. Check the file and its "
                     "password."));
        return std::nullopt;
    }
    return password;
}

// Returns true only once the file was swapped and the window reloaded. A caller that passes
// expected names the exact source it examined; if that source or the working database has changed,
// the call gives up without a question or message.
bool MainFrame::RestoreDatabaseFile(const wxString& source, bool backupFirst, const FileIdentity* expected,
                                    bool interactive, const wxString* knownPassword)
{
    if (!m_store || !m_store->IsOpen() || m_busyDatabaseFile || m_busyReloading || m_busyExiting)
        return false;
    m_busyDatabaseFile = true;
    ScopedFlag busy(&m_busyDatabaseFile);
    const wxString workingPath = GetAppContext().databasePath;

    const FileIdentity sourceId = GetFileIdentityWithHash(source);
    if (expected && !(sourceId == *expected))
        return false;
    // Taken before copying and passed to the store at the end, so the whole operation is tied to
    // this one state of the working file.
    const FileIdentity workId = GetFileIdentityWithHash(workingPath);
    if (workId.kind == FileKind::Other || HasDatabaseSidecarFiles(workingPath))
    {
        wxLogWarning(_("The working database is unavailable or in use."));
        return false;
    }
    if (IsSameFile(source, workingPath))
    {
        wxLogError(_("Select a database file different from the working database."));
        return false;
    }
    ScopedTempFile copy(workingPath);
    if (!copy.IsOk() || sourceId.kind != FileKind::Regular ||
        !CopyFileIfUnchanged(source, copy.GetPath(), sourceId))
    {
        wxLogError(_("Could not read the incoming database: %s"), source);
        return false;
    }
    // The copy is checked, not the source, so what was examined is exactly what gets swapped in.
    const std::optional<wxString> password =
        CheckDatabaseSnapshot(copy.GetPath(), interactive, knownPassword);
    if (!password)
        return false;
    // A password prompt may have stayed open for minutes, so both files are hashed again before
    // anything is backed up.
    if (!(GetFileIdentityWithHash(source) == sourceId) || !(GetFileIdentityWithHash(workingPath) == workId))
    {
        wxLogWarning(_("A database file changed during this operation. Please try again."));
        return false;
    }
    const bool changed = IsDatabaseChangedSafe(*m_store);
    if (changed && expected)
        return false;
    // If the working file is gone there is no external version to keep, so the question is
    // skipped, but the backup below still runs.
    if (changed && workId.kind == FileKind::Regular)
    {
        if (AskUser(_("The working database changed on disk. Back up both versions and replace it with the "
                      "selected database?"),
                    wxTheApp->GetAppName(), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
            return false;
        if (!BackupExternalDatabase(workingPath, workId))
        {
            wxLogError(_("Could not back up the external database."));
            return false;
        }
    }
    // A changed file forces this backup even when backupFirst is false. Together with the external
    // backup above it keeps both versions: the one on disk and the one the store holds.
    if ((backupFirst || changed) && !BackupDatabaseFile(false))
        return false;
    bool replaced = false;
    // The question and the backups took time, so the source is compared once more. A mismatch
    // leaves replaced false and ends in the error below.
    if (GetFileIdentityWithHash(source) == sourceId && !HasDatabaseSidecarFiles(source))
        replaced = m_store->ReplaceDatabaseFile(copy.GetPath(), *password, workId);
    if (!replaced)
    {
        if (m_store->HasPendingRollback())
            ShowDatabaseRecoveryError();
        else
            wxLogError(_("Could not replace the working database: %s"), workingPath);
        return false;
    }
    // The pane's text was saved or written into a backup above; the rebuilt
    // window shows the incoming file.
    FinishDatabaseLoad(true);
    return true;
}
