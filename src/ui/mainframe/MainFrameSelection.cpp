// The road of one selection in the notes tree: the note being left is saved
// first, a click loads the new note at once, a keyboard walk loads only the
// note it stops at, 120 ms after the last move.
#include "store/MyDataProvider.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include <wx/time.h>

int MainFrame::GetCurrentNoteId() const
{
    return m_selection->currentNoteId;
}

bool MainFrame::IsNoteLoadPending() const
{
    return m_selection->loadPending;
}

void MainFrame::OnTreeKeyDown(wxKeyEvent& event)
{
    // The tree moves its selection while it handles this key; a change seen
    // meanwhile came from the keyboard.
    m_selection->keyboardSelection = true;
    CallAfter([this] { m_selection->keyboardSelection = false; });
    event.Skip();
}

void MainFrame::OnTreeSelChanging(wxTreeEvent& event)
{
    if (m_selection->treeRebuild || m_selection->loadPending)
        return;
    // The note being left is written first; it stays selected when that fails.
    if (!SaveNote())
        event.Veto();
}

void MainFrame::OnTreeSelChanged(wxTreeEvent& event)
{
    if (m_selection->treeRebuild)
        return;
    const wxLongLong now = wxGetUTCTimeMillis();
    if (now - m_selection->lastSelectionChange > 2000)
        m_selection->previousNoteItem = event.GetOldItem();
    m_selection->lastSelectionChange = now;
    if (m_selection->keyboardSelection && m_notePane)
    {
        if (!m_selection->loadPending)
        {
            m_selection->savedEditable = m_notePane->IsEditable();
            m_selection->loadPending = true;
            m_notePane->SetEditable(false);
        }
        m_selection->loadTimer.StartOnce(120);
        return;
    }
    LoadSelectedNote(false);
}

void MainFrame::OnNoteLoadTimer(wxTimerEvent&)
{
    FlushPendingNoteLoad();
}

void MainFrame::FlushPendingNoteLoad()
{
    if (!m_selection->loadPending)
        return;
    m_selection->loadTimer.Stop();
    m_selection->loadPending = false;
    if (m_notePane)
        m_notePane->SetEditable(m_selection->savedEditable);
    if (!m_selection->treeRebuild && m_notesTree && m_notesTree->GetSelection().IsOk() && m_store &&
        m_store->IsOpen())
        LoadSelectedNote(false);
}

void MainFrame::LoadSelectedNote(bool reload)
{
    m_selection->loadTimer.Stop();
    if (m_selection->loadPending)
    {
        m_selection->loadPending = false;
        if (m_notePane)
            m_notePane->SetEditable(m_selection->savedEditable);
    }
    if (!m_notePane)
        return;
    const wxTreeItemId item = m_notesTree ? m_notesTree->GetSelection() : wxTreeItemId();
    CMyQMTreeCtrl::MyItemData* data = item.IsOk() ? m_notesTree->GetMyItemData(item) : nullptr;
    m_notePane->Freeze();
    wxString text;
    int pos = 0;
    int64_t type = ToStored(NoteType::PlainText);
    if (data && m_store && m_store->IsOpen() && m_store->LoadNote(data->m_noteId, text, pos, &type))
    {
        m_selection->currentNoteId = data->m_noteId;
        m_selection->currentNoteType = StoredNoteType(IsMarkdownNoteType(type));
        m_notesTree->SetNoteFormatIcon(item, IsMarkdownNoteType(type));
        m_notePane->SetNoteText(text, reload ? 0 : pos, IsMarkdownNoteType(type), true,
                                reload ? -1 : data->m_firstVisibleLine, UsesMarkdownPreview());
    }
    else
    {
        m_selection->currentNoteId = 0;
        m_selection->currentNoteType = ToStored(NoteType::PlainText);
        m_notePane->Clear();
    }
    m_notePane->Thaw();
}
