// What the note commands may do now (the update handlers ask), adding notes,
// Ctrl+Up/Down for notes or lines, and the editor shortcuts dialog.
#include "store/MyDataProvider.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/dialogs/EditorShortcutsDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"

#include <wx/config.h>
#include <wx/menu.h>

// Answers what can be done with the selected note right now, adds notes, and routes the move keys
// to the tree or the editor. The const queries never load anything: while a keyboard walk is
// waiting they judge by the tree item, otherwise by the note in the pane. CanEditCurrentNote,
// FocusNoteEditor and AddNoteAt do finish the waiting load, because their callers are about to act
// on the pane. Update handlers should therefore stay with the const queries.
bool MainFrame::TreeFiltered() const
{
    // The search decides; the tree asks its host the same question.
    return const_cast<MainFrame*>(this)->IsTreeFiltered();
}

// Read from the settings at each call, so a changed option counts at once. The preview is off when
// nothing is stored.
bool MainFrame::UsesMarkdownPreview() const
{
    return wxConfigBase::Get()->ReadBool("/Options/MarkdownPreview", false);
}

// Tells whether a remembered item still exists. It walks the whole tree and only compares ids,
// never asking the tree about the item itself, which could be a deleted one. The cost grows with
// the number of items, so this suits single commands rather than loops.
bool MainFrame::IsTreeItem(const wxTreeItemId& item) const
{
    if (!m_notesTree || !item.IsOk())
        return false;
    std::vector<wxTreeItemId> pending{m_notesTree->GetRootItem()};
    while (!pending.empty())
    {
        const wxTreeItemId parent = pending.back();
        pending.pop_back();
        if (!parent.IsOk())
            continue;
        if (parent == item)
            return true;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_notesTree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_notesTree->GetNextChild(parent, cookie))
            pending.push_back(child);
    }
    return false;
}

void MainFrame::AppendNoteFormatMenu(wxMenu* menu)
{
    auto* formats = new wxMenu;
    // Adjacent radio items form one group, so marking one clears the other. Both must stay next to
    // each other.
    formats->AppendRadioItem(ID_FORMAT_PLAIN_TEXT, _("Plain text"));
    formats->AppendRadioItem(ID_FORMAT_MARKDOWN, _("Markdown"));
    menu->AppendSubMenu(formats, _("Note format"));
}

bool MainFrame::AddNoteAt(const wxTreeItemId& parent, int position, const wxString& name,
                          const wxString& text, int type, const MarkdownImageMap& images)
{
    if (!m_notesTree || !parent.IsOk() || !m_store || !m_store->IsOpen())
        return false;
    // No note is created while the one being left is unsaved.
    if (!SaveNote())
        return false;
    // The store, the item and the siblings' numbers change together.
    if (!m_notesTree->AddNoteAt(parent, position, name, text, type, images))
        return false;
    // Adding selects the new note, whose load may be waiting. It is finished here so that the
    // focus goes to the control that shows the new note.
    FlushPendingNoteLoad();
    if (m_notePane)
        if (wxWindow* window = m_notePane->GetActiveControl())
            window->SetFocus();
    return true;
}

// The form for callers that pass the tree itself; it adds the note without images.
bool MainFrame::AddNoteAt(CMyQMTreeCtrl&, const wxTreeItemId& parent, int position, const wxString& name,
                          const wxString& text, int type)
{
    return AddNoteAt(parent, position, name, text, type, MarkdownImageMap());
}

// Adds the node first and then its children under the new item. For A with children B and C, A
// goes under the parent, B and C go under A, and A's item is returned. Every item gets the same
// time.
wxTreeItemId MainFrame::AppendBranchToTree(CMyQMTreeCtrl* tree, const NoteBranchNode& branch,
                                           const wxTreeItemId& parent, const wxDateTime& time)
{
    const wxTreeItemId item =
        tree->InsertNoteItem(branch.name, branch.id, time, time, parent, -1, IsMarkdownNoteType(branch.type));
    for (const NoteBranchNode& child : branch.children)
        AppendBranchToTree(tree, child, item, time);
    return item;
}

wxTreeItemId MainFrame::SelectedNote() const
{
    // The toolkit's tree selects its hidden root when nothing else is.
    const wxTreeItemId item = m_notesTree ? m_notesTree->GetSelection() : wxTreeItemId();
    if (!item.IsOk() || item == m_notesTree->GetRootItem())
        return wxTreeItemId();
    const CMyQMTreeCtrl::MyItemData* data = m_notesTree->GetMyItemData(item);
    // Items without data or with an id of 0 or less don't count as notes, so callers need to test
    // only IsOk.
    return data && data->m_noteId > 0 ? item : wxTreeItemId();
}

// Gives null for an item that a filter shows only as context for a match, since such a note is not
// opened for editing.
const NoteItemData* MainFrame::PendingNoteData() const
{
    const wxTreeItemId item = SelectedNote();
    const CMyQMTreeCtrl::MyItemData* data = item.IsOk() ? m_notesTree->GetMyItemData(item) : nullptr;
    if (!data || (TreeFiltered() && !data->m_matchesSearch))
        return nullptr;
    return data;
}

// Before the load the pane still holds another note, so the answer is predicted from the tree.
// Icon 1 marks Markdown: with the preview option on, a waiting Markdown note counts as not
// editable and a plain one as editable.
bool MainFrame::IsNoteEditable() const
{
    if (m_selection->loadPending)
    {
        if (!PendingNoteData())
            return false;
        // A Markdown note opens in the preview when the option is on.
        return !UsesMarkdownPreview() || m_notesTree->GetItemImage(m_notesTree->GetSelection()) != 1;
    }
    return m_selection->currentNoteId != 0 && m_notePane && m_notePane->CanEdit();
}

bool MainFrame::IsMarkdownNote() const
{
    if (m_selection->loadPending)
        return PendingNoteData() && m_notesTree->GetItemImage(m_notesTree->GetSelection()) == 1;
    if (m_selection->currentNoteId == 0 || !m_notePane || !m_notePane->IsMarkdown())
        return false;
    // A pane with a disabled control doesn't count as showing a Markdown note, even if its format
    // says so.
    const wxWindow* window = m_notePane->GetActiveControl();
    return window && window->IsEnabled();
}

// For a Markdown note in the preview, the plain text entry is allowed and the Markdown entry is
// not. An editable note allows both.
bool MainFrame::CanChangeNoteFormat(int id) const
{
    if (IsNoteEditable())
        return true;
    // A Markdown note shown in the preview may still become plain text.
    const bool inPreview =
        m_selection->loadPending ? UsesMarkdownPreview() : (m_notePane && m_notePane->IsPreviewMode());
    return id == ID_FORMAT_PLAIN_TEXT && IsMarkdownNote() && inPreview;
}

bool MainFrame::CanMoveNote(bool up) const
{
    if (TreeFiltered() || !m_notesTree)
        return false;
    const wxTreeItemId item = SelectedNote();
    if (!item.IsOk())
        return false;
    // The first note has no previous sibling and the last no next one, so a note never leaves its
    // parent this way.
    return (up ? m_notesTree->GetPrevSibling(item) : m_notesTree->GetNextSibling(item)).IsOk();
}

// Not const, unlike IsNoteEditable: it loads the waiting note and then asks the pane itself.
bool MainFrame::CanEditCurrentNote()
{
    FlushPendingNoteLoad();
    return m_selection->currentNoteId != 0 && m_notePane && m_notePane->CanEdit();
}

void MainFrame::FocusNoteEditor()
{
    FlushPendingNoteLoad();
    if (m_notePane)
        if (wxWindow* window = m_notePane->GetActiveControl())
            window->SetFocus();
}

bool MainFrame::AcceptsMoveAccelerator(const wxWindow* target) const
{
    if (!target)
        return false;
    if (m_notesTree && IsWindowWithin(target, m_notesTree))
        return true;
    // In the editor the keys move lines, unless a rectangular selection
    // wants them; the preview keeps them.
    if (m_notePane && !m_notePane->IsPreviewMode() && IsWindowWithin(target, m_notePane->GetEditor()))
        return m_selection->loadPending || !m_notePane->HasRectangularSelection();
    return false;
}

void MainFrame::OnMoveItemClick(wxCommandEvent& event)
{
    MoveItemFor(FindFocus(), event.GetId() == ID_MOVE_ITEM_UP);
}

// The focus decides the meaning: in the tree the note moves among its siblings, in the pane's
// active control the selected lines move, and elsewhere nothing happens.
void MainFrame::MoveItemFor(wxWindow* focus, bool up)
{
    if (!focus)
        return;
    if (m_notesTree && IsWindowWithin(focus, m_notesTree))
        MoveNote(up);
    else if (m_notePane && focus == m_notePane->GetActiveControl() && CanEditCurrentNote())
        m_notePane->MoveSelectedLines(up);
}

void MainFrame::OnMoveLinesClick(wxCommandEvent& event)
{
    if (CanEditCurrentNote())
        m_notePane->MoveSelectedLines(event.GetId() == ID_MOVE_LINES_UP);
}

void MainFrame::OnUpdateMoveLines(wxUpdateUIEvent& event)
{
    // The pane can be used without a null test: when no load is waiting, IsNoteEditable has
    // already required it.
    event.Enable(IsNoteEditable() && (m_selection->loadPending || !m_notePane->HasRectangularSelection()));
}

void MainFrame::ShowEditorShortcuts(wxCommandEvent&)
{
    if (IsModalDialogOpen() || m_busyCommand || m_busyExitForUpdate || IsBeingDeleted())
        return;
    // A dialog that is already open is brought to the front instead of making a second one. One
    // that is being deleted can't be shown again, so a new one is created.
    if (m_editorShortcuts && !m_editorShortcuts->IsBeingDeleted())
    {
        m_editorShortcuts->Show();
        m_editorShortcuts->Raise();
        return;
    }
    m_editorShortcuts = CreateEditorShortcutsDialog(this);
}
