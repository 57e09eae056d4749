// Writing the note pane's note into the working database: the autosave
// timer's tick and the save retry, the save before other operations and at
// exit, and the copy of the pane's note into another open database. The
// autosave timer is first started when a load finishes (SelectAfterLoad in
// MainFrameDatabase.cpp) and stopped when the database closes; a successful
// save here starts its interval again.
#include "markdown/MarkdownSource.h"
#include "store/MyDataProvider.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>

// Writes the pane's note through SaveCurrentNote, whose result code decides what happens to the
// autosave and retry timers. AutoSave puts the busy checks in front of it for the timers and
// SaveDatabaseNow, while SaveNote calls it directly and turns the code into a bool. A busy result
// in SaveDatabaseNow arms the retry timer, and a later good save stops it. SaveCurrentNoteTo
// stands apart: it writes to another store and leaves the pane's modified mark and the timers
// alone.
int MainFrame::SaveCurrentNote(bool quietWhenBusy)
{
    if (!m_store || !m_notePane)
        return SaveNoteFailed;
    // A failed file replacement first gets its connection back; until then the
    // save is put off, not failed.
    if (m_store->HasPendingRollback() && !m_store->RecoverConnection())
        return SaveNoteBusy;
    // The note being left was saved when the keyboard walk began.
    if (m_selection->loadPending)
        return SaveNoteOk;
    // The text is written only while the tree still selects the note the pane holds. On a
    // mismatch, unsaved edits make this a failure, and an unmodified pane counts as saved.
    const wxTreeItemId item = m_notesTree ? m_notesTree->GetSelection() : wxTreeItemId();
    if (m_selection->currentNoteId == 0 || !item.IsOk() ||
        m_notesTree->GetItemDataID(item) != m_selection->currentNoteId)
        return m_notePane->IsModified() ? SaveNoteFailed : SaveNoteOk;
    CMyQMTreeCtrl::MyItemData* data = m_notesTree->GetMyItemData(item);
    wxCHECK_MSG(data, SaveNoteFailed, "SavedNote: item data is NULL");
    // Recorded before the early return below, so the scroll position is kept for unmodified notes
    // too.
    data->m_firstVisibleLine = m_notePane->GetFirstVisibleLine();
    if (!m_notePane->IsModified())
        return SaveNoteOk;
    const wxDateTime modified = wxDateTime::Now();
    // One copy serves both the save and the clean-up, so exactly the images that were stored are
    // dropped. After any other result they stay pending for the next try.
    const MarkdownImageMap images = m_notePane->GetPendingImages();
    const SaveNoteResult rc = m_store->TrySaveNote(m_selection->currentNoteId, m_notePane->GetValue(),
                                                   static_cast<int>(m_notePane->GetInsertionPoint()),
                                                   modified, std::nullopt, quietWhenBusy, images);
    if (rc == SaveNoteOk)
    {
        data->m_modified = modified;
        m_notePane->RemovePendingImages(images);
        m_notePane->SetSavePoint();
    }
    return rc;
}

// Refuses during exit, reload and database file work, so that a timer tick cannot write in the
// middle of them. A closed store with a pending rollback is let through, because SaveCurrentNote
// tries to recover its connection.
int MainFrame::AutoSave(bool quiet)
{
    if (m_busyExiting || m_busyReloading || m_busyDatabaseFile || !m_store)
        return SaveNoteFailed;
    if (m_store->IsOpen() || m_store->HasPendingRollback())
        return SaveCurrentNote(quiet);
    return SaveNoteFailed;
}

void MainFrame::OnAutoSaveTimer(wxTimerEvent&)
{
    // The autosave timer repeats by itself and needs no new start here.
    if (AutoSave(false) == SaveNoteOk)
        m_saveRetryTimer.Stop();
}

void MainFrame::OnDelayedSaveTimer(wxTimerEvent&)
{
    if (AutoSave(false) != SaveNoteOk)
        return;
    m_saveRetryTimer.Stop();
    // Minutes become milliseconds, so 5 gives 300000. The next autosave is then a full interval
    // away from this save.
    m_autoSaveTimer->Start(m_options->saveIntervalMinutes * 60000);
}

int MainFrame::SaveDatabaseNow()
{
    const int rc = AutoSave(true);
    if (rc == SaveNoteOk)
    {
        m_saveRetryTimer.Stop();
        m_autoSaveTimer->Start(m_options->saveIntervalMinutes * 60000);
    }
    else if (rc == SaveNoteBusy)
    {
        // Starting a running timer again would begin the two seconds anew, so repeated calls would
        // keep pushing the retry back.
        if (!m_saveRetryTimer.IsRunning())
            m_saveRetryTimer.StartOnce(2000);
    }
    else
        m_saveRetryTimer.Stop();
    return rc;
}

// False covers busy, changed and failed alike. AutoSave's busy checks are not made here; SaveAll
// makes them itself.
bool MainFrame::SaveNote()
{
    const int rc = SaveCurrentNote(false);
    if (rc == SaveNoteChanged)
        wxLogError(_("The database file changed on disk."));
    if (rc == SaveNoteOk && m_saveRetryTimer.IsRunning())
    {
        m_saveRetryTimer.Stop();
        m_autoSaveTimer->Start(m_options->saveIntervalMinutes * 60000);
    }
    return rc == SaveNoteOk;
}

bool MainFrame::SaveAll(bool showMessage)
{
    // These refusals show no message, even when showMessage is set.
    if (m_busyExiting || m_busyDatabaseFile || m_busyReloading)
        return false;
    if (SaveNote())
        return true;
    if (showMessage)
        AskUser(_("Could not save the notes. Quillmark will remain open."), wxTheApp->GetAppDisplayName(),
                wxOK | wxICON_ERROR);
    return false;
}

bool MainFrame::SaveCurrentNoteTo(MyDataProvider& target)
{
    if (!m_notePane || m_selection->currentNoteId == 0)
        return false;
    // For any type other than these two the value stays empty, and the target is given no type.
    std::optional<int> type;
    if (m_selection->currentNoteType == ToStored(NoteType::PlainText) ||
        m_selection->currentNoteType == ToStored(NoteType::Markdown))
        type = m_selection->currentNoteType;
    const wxString text = m_notePane->GetValue();
    MarkdownImageMap images = m_notePane->GetPendingImages();
    if (m_notePane->IsMarkdown())
    {
        // Referenced images that are not pending are added from the pane, so they travel with the
        // text. Pending bytes win when an id is in both, and ids without data are left out.
        for (const wxString& id : MarkdownImages::GetReferencedImageIds(text))
        {
            if (images.find(id) != images.end())
                continue;
            const wxMemoryBuffer bytes = m_notePane->GetImageData(id);
            if (bytes.GetDataLen() > 0)
                images[id] = bytes;
        }
    }
    return target.SaveNote(m_selection->currentNoteId, text,
                           static_cast<int>(m_notePane->GetInsertionPoint()), wxDateTime::Now(), type,
                           images);
}

int MainFrame::GetSaveIntervalMinutes() const
{
    return m_options->saveIntervalMinutes;
}

void MainFrame::ApplySaveInterval(int minutes)
{
    // Accepts 1 to 20 minutes. An unchanged value is ignored as well, so the running interval is
    // not started again for nothing.
    if (minutes < 1 || minutes > 20 || minutes == m_options->saveIntervalMinutes)
        return;
    m_options->saveIntervalMinutes = minutes;
    wxConfigBase::Get()->Write("/Options/SaveDBInterval", minutes);
    m_autoSaveTimer->Start(minutes * 60000);
}

void MainFrame::OnSaveDBClick(wxCommandEvent&)
{
    if (SaveDatabaseNow() == SaveNoteChanged)
        wxLogWarning(_("The working database changed on disk. Use Reload database to resolve the conflict."));
}

void MainFrame::OnUpdateSaveDB(wxUpdateUIEvent& event)
{
    // A pending rollback enables the command even without edits, since saving is what tries the
    // recovery.
    event.Enable(m_notePane && m_store && !m_busyDatabaseFile && !m_busyReloading &&
                 (m_store->HasPendingRollback() || (m_store->IsOpen() && m_notePane->IsModified())));
}
