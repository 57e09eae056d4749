// Backups of the working database into the backup folder; unsaved text of
// the note pane goes into the copy, never into the working file.
#include "app/AppContext.h"
#include "app/BackupNames.h"
#include "common/FileIdentity.h"
#include "store/MyDataProvider.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameDatabaseState.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/time.h>
#include <wx/filename.h>
#include <wx/log.h>

wxString MainFrame::GetBackupFolderPath()
{
    return BackupFolderPath();
}

// An empty result means the size is unknown, because the folder is missing or could not be
// measured. That stays distinct from an existing folder of size 0.
std::optional<uint64_t> MainFrame::MeasureBackupFolder()
{
    const wxString folder = GetBackupFolderPath();
    if (!wxDir::Exists(folder))
        return std::nullopt;
    const wxULongLong total = wxDir::GetTotalSize(folder);
    if (total == wxInvalidSize)
        return std::nullopt;
    return total.GetValue();
}

// An empty string means failure, and callers must test for it. With the full-path flag missing
// parents are created and an existing folder counts as success.
wxString MakeBackupFilePath()
{
    const wxString folder = BackupFolderPath();
    if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return wxString();
    return BackupNames::MakeBackupFileName(folder, GetAppContext().databasePath, wxDateTime::Now(),
                                           BackupNames::DiskNameState);
}

namespace
{
// Passed as the expected state of a backup target: the name must still be free when the file is
// put there, so an existing backup is not overwritten.
FileIdentity MissingFile()
{
    FileIdentity missing;
    missing.kind = FileKind::Missing;
    return missing;
}

// The working file as opened, or, when another program has replaced or
// removed it since, what the open connection still reads: the user's side.
bool BackupStore(MyDataProvider& store, const wxString& target, const FileIdentity* expected)
{
    if (store.BackupDatabase(target, expected))
        return true;
    // If the path still holds the file that was opened, the first attempt failed for some other
    // reason and that failure stands.
    if (IsSameFileIdentity(store.GetOpenedIdentity(), GetFileIdentity(store.GetPath())))
        return false;
    return store.BackupConnection(target, expected);
}
} // namespace

// Unsaved text takes the longer way through a temporary copy; otherwise the store is written
// straight to the target. savedAs is set only on success. A store that is not open returns false
// without a message, while later failures, an empty target included, are logged.
bool MainFrame::BackupDatabaseFile(bool showMessage, wxString* savedAs)
{
    if (!m_store || !m_store->IsOpen())
        return false;
    const wxString target = MakeBackupFilePath();
    bool ok = false;
    if (!target.empty() && m_notePane && m_notePane->IsModified())
    {
        ScopedTempFile temporary(target);
        if (temporary.IsOk() && BackupStore(*m_store, temporary.GetPath(), nullptr))
        {
            MyDataProvider copy;
            if (copy.OpenDatabase(temporary.GetPath(), m_store->GetKey(), false, false) == OpenConnectionOk)
            {
                wxString text;
                int pos = 0;
                bool written = false;
                // The load only tests whether the note exists in the copy; text and pos are not
                // used afterwards. A new note (id 0), or one that can't be loaded, has its text
                // added as a separate note so that it is not lost.
                if (m_selection->currentNoteId != 0 && copy.LoadNote(m_selection->currentNoteId, text, pos))
                    written = SaveCurrentNoteTo(copy);
                else
                    written = copy.AddNote(0, -1, _("Recovered note"), m_notePane->GetValue(),
                                           StoredNoteType(m_notePane->IsMarkdown()),
                                           m_notePane->GetPendingImages()) > 0;
                const FileIdentity missing = MissingFile();
                // The chain stops at the first failure, so nothing takes the target name until the
                // text is written and the copy is closed.
                ok = written && copy.CloseConnection() && !HasDatabaseSidecarFiles(target) &&
                     ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing);
            }
        }
    }
    else if (!target.empty())
    {
        const FileIdentity missing = MissingFile();
        ok = BackupStore(*m_store, target, &missing);
    }
    if (!ok)
    {
        wxLogError(_("Could not back up the database."));
        return false;
    }
    if (savedAs)
        *savedAs = target;
    if (showMessage)
        AskUser(_("Backup completed successfully."), _("Message"), wxOK | wxCENTRE);
    return true;
}

// Copies the file as it is, without opening it as a database, and only while it matches the
// expected identity. Failures return false without logging, so reporting is left to the caller.
bool MainFrame::BackupExternalDatabase(const wxString& path, const FileIdentity& expected, wxString* savedAs)
{
    const wxString target = MakeBackupFilePath();
    if (target.empty())
        return false;
    ScopedTempFile temporary(target);
    if (!temporary.IsOk() || !CopyFileIfUnchanged(path, temporary.GetPath(), expected))
        return false;
    const FileIdentity missing = MissingFile();
    if (HasDatabaseSidecarFiles(target) || !ReplaceFileIfUnchanged(temporary.GetPath(), target, &missing))
        return false;
    temporary.Disarm();
    if (savedAs)
        *savedAs = target;
    return true;
}

bool MainFrame::IsBackupFolderOverLimit() const
{
    return m_database->backupFolderOverLimit;
}

void MainFrame::OnBackupTimer(wxTimerEvent&)
{
    const int64_t now = wxGetUTCTimeMillis().GetValue();
    wxConfigBase* config = wxConfigBase::Get();
    // The backup is the last condition, so LastBackup moves only after a success and a failed
    // backup is due again at the next tick. The clock is in milliseconds but seconds are stored:
    // 1700000000000 becomes 1700000000.
    if (m_store && m_store->IsOpen() && !m_busyDatabaseFile && !m_busyReloading && !m_busyExiting &&
        config->ReadBool("/Options/Backup/EnableBackup", true) &&
        BackupNames::IsBackupDue(now, config->ReadLongLong("/Options/Backup/LastBackup", 0),
                                 config->ReadLong("/Options/Backup/Periodicity", 1)) &&
        BackupDatabaseFile(false))
        config->Write("/Options/Backup/LastBackup", static_cast<wxLongLong_t>(now / 1000));
    // Independent of the backup above, so the folder is checked even when backups are switched
    // off. The check time is stored even if the size could not be measured.
    if (BackupNames::IsFolderCheckDue(now, config->ReadLongLong("/Options/Backup/LastCheckSize", 0)))
    {
        m_database->backupFolderOverLimit = BackupNames::IsFolderOverLimit(
            MeasureBackupFolder(), config->ReadLong("/Options/Backup/LimitFolderSize", 100));
        config->Write("/Options/Backup/LastCheckSize", static_cast<wxLongLong_t>(now / 1000));
    }
    // One-shot and rearmed at the end, so the wait of 24 hours and one minute starts after the
    // work is done.
    m_backupTimer->StartOnce(86460000);
}

// LastBackup is left alone, so a manual backup does not postpone the scheduled one.
void MainFrame::OnBackupNowClick(wxCommandEvent&)
{
    BackupDatabaseFile(true);
}
