// Note commands of the main window: new, rename, delete, move, sort, reload,
// format and the previous note. Each ends with the store and the tree
// agreeing; a refused store write leaves both as they were.
#include "store/MyDataProvider.h"
#include "text/ExTimeMacros.h"
#include "ui/dialogs/AddNoteDlg.h"
#include "ui/dialogs/SortOptionsDlg.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>
#include <wx/textdlg.h>

namespace
{
// Carries out the commands that create, rename, delete, move, sort, reload and reformat notes, and
// answers the matching menu update queries. Rename, delete and format write to the store first and
// touch the tree only after it has accepted the change, while add, move and sort hand the whole
// job to the tree control. Dialogs run through RunModal, which marks the window busy; events can
// still arrive meanwhile, so commands keep the note id and check or look up the tree item again
// afterwards. m_selection and m_search are shared by these methods and hold tree items, which must
// be cleared once those items are deleted.
MainFrame::NoteDialogHook& DialogHook()
{
    static MainFrame::NoteDialogHook hook;
    return hook;
}
} // namespace

// An empty hook brings the real dialogs back, because RunNoteDialog tests the hook at each call.
void MainFrame::SetNoteDialogHook(NoteDialogHook hook)
{
    DialogHook() = std::move(hook);
}

// Both flags are put back to their earlier values rather than to false, so a message shown from
// inside another modal step does not mark the window idle while the outer dialog is still open.
int MainFrame::RunModal(const std::function<int()>& run)
{
    // The window is busy (not idle, no hot-key toggling) while the user answers.
    const bool wasOpen = IsModalDialogOpen();
    const bool wasBusy = m_busyCommand;
    SetModalDialogOpen(true);
    m_busyCommand = true;
    const int result = run();
    m_busyCommand = wasBusy;
    SetModalDialogOpen(wasOpen);
    return result;
}

int MainFrame::RunNoteDialog(wxDialog& dialog)
{
    // The hook's return value stands in for that of ShowModal, so callers compare it with wxID_OK
    // in either case. The busy flags are set around the hook too.
    return RunModal([&dialog] { return DialogHook() ? DialogHook()(dialog) : dialog.ShowModal(); });
}

int MainFrame::AskUserBusy(const wxString& message, const wxString& caption, long style)
{
    return RunModal([&] { return AskUser(message, caption, style); });
}

void MainFrame::ShowMessage(const wxString& message)
{
    // wxTheApp is null when no application object exists, hence the fixed caption as a fallback.
    AskUserBusy(message, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Quillmark"),
                wxOK | wxICON_ERROR);
}

void MainFrame::OnNewNoteClick(wxCommandEvent& event)
{
    // SaveNote comes last so that it runs only when a note can really be added. If it fails the
    // command stops, and the unsaved text stays in the pane.
    if (TreeFiltered() || !m_notesTree || !m_store || !m_store->IsOpen() || !SaveNote())
        return;
    wxConfigBase* config = wxConfigBase::Get();
    // The menu entry only sets the starting value; when the confirmation dialog is shown, its
    // answer replaces this one.
    bool child = event.GetId() == ID_NEW_CHILD_NOTE;
    bool top = false;
    bool markdown = AddNoteDlg::IsMarkdownByDefault();
    wxString name = GetNewNoteName();
    if (config->ReadBool("/Options/ConfirmationNewNote", true))
    {
        AddNoteDlg dialog(this, name, child);
        if (RunNoteDialog(dialog) != wxID_OK)
            return;
        child = dialog.IsAddAsChild();
        top = dialog.IsAddAtTop();
        name = dialog.GetNoteName();
        markdown = dialog.IsMarkdown();
    }
    // The selection is read after the dialog has closed, so no tree item is held while it is open.
    const wxTreeItemId selected = SelectedNote();
    wxTreeItemId parent;
    // With note B selected under A, a child goes under B and a sibling goes under A. With nothing
    // selected, or no parent found, the new note lands under the root.
    if (selected.IsOk())
        parent = child ? selected : m_notesTree->GetItemParent(selected);
    if (!parent.IsOk())
        parent = m_notesTree->GetRootItem();
    if (!AddNoteAt(parent, top ? 0 : -1, name, wxString(), StoredNoteType(markdown), MarkdownImageMap()))
        return;
    // Reached only after the note was added, so a refused add can't paste the clipboard over the
    // note that was open before.
    if (config->ReadBool("/Options/FillNewFromClipboard", true))
        FillNewNoteFromClipboard();
}

// Leaves the pasted text selected, so the user can replace it by typing. Nothing is pasted when
// the clipboard holds nothing the editor accepts, but the preview is restored either way.
void MainFrame::FillNewNoteFromClipboard()
{
    if (!m_notePane)
        return;
    // The paste needs the editor; a note that opened in the preview returns to it.
    const bool preview = m_notePane->IsPreviewMode();
    if (preview)
        SetPreviewMode(false, false);
    if (m_notePane->CanPaste())
    {
        m_notePane->Paste();
        m_notePane->SelectAll();
    }
    if (preview)
        SetPreviewMode(true, false);
}

void MainFrame::OnRenameNoteClick(wxCommandEvent&)
{
    // The rename goes on even when the text could not be written.
    SaveNote();
    const wxTreeItemId item = SelectedNote();
    wxCHECK_RET(item.IsOk(), "OnRenameNoteClick: no note selected");
    // The id outlives the tree item: the store is addressed by it, and it finds the note again if
    // the tree was rebuilt during the dialog.
    const int noteId = m_notesTree->GetItemDataID(item);
    const wxString current = m_notesTree->GetItemText(item);
    wxTextEntryDialog dialog(this, wxString::Format(_("Enter a new name for '%s':"), current),
                             _("Rename note"), current, wxOK | wxCANCEL | wxCENTRE);
    if (RunNoteDialog(dialog) != wxID_OK)
        return;
    // Outer blanks are dropped before the test, so "  Plan " is stored as "Plan" and a name made
    // of blanks alone cancels the rename.
    const wxString name = dialog.GetValue().Strip(wxString::both);
    if (name.empty() || !m_store || !m_store->SetNoteName(noteId, name))
        return;
    // The dialog may have outlived the item (a reload while it was open).
    const wxTreeItemId renamed = IsTreeItem(item) && m_notesTree->GetItemDataID(item) == noteId
                                     ? item
                                     : m_notesTree->FindItemByID(noteId);
    // The store already has the new name here. If the note has no item in the tree now, there is
    // simply no label to update.
    if (renamed.IsOk())
        m_notesTree->SetItemText(renamed, name);
}

void MainFrame::OnDeleteNoteClick(wxCommandEvent&)
{
    const wxTreeItemId item = SelectedNote();
    if (!item.IsOk() || !m_store || !m_store->IsOpen() || !SaveNote())
        return;
    const int noteId = m_notesTree->GetItemDataID(item);
    // Kept only to notice a changed store: after the question it is compared with m_store before
    // anything is called through it.
    MyDataProvider* store = m_store.get();
    const int count = store->CountNoteDescendants(noteId);
    // A negative count means the descendants could not be counted, so the user can't be told what
    // would be lost and the command stops.
    if (count < 0)
        return;
    const wxString name = m_notesTree->GetItemText(item);
    wxString message = count == 0 ? wxString::Format(_("Delete '%s'?"), name)
                                  : wxString::Format(wxPLURAL("Delete '%s' and its %i child note?",
                                                              "Delete '%s' and its %i child notes?", count),
                                                     name, count);
    // The store counts all descendants, the tree only those the filter shows. With 5 in the store
    // and 2 in the tree, the extra sentence warns about the hidden ones.
    if (TreeFiltered() && static_cast<int>(m_notesTree->GetChildrenCount(item, true)) < count)
        message << "\n\n" << _("This includes child notes hidden by the search filter.");
    if (AskUserBusy(message, _("Confirm"), wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION) != wxOK)
        return;
    // Anything may have changed while the question was open.
    if (m_store.get() != store || !store->IsOpen() || m_notesTree->GetSelection() != item ||
        m_notesTree->GetItemDataID(item) != noteId || store->CountNoteDescendants(noteId) != count)
    {
        ShowMessage(_("The notes changed while you were asked. Nothing was deleted."));
        return;
    }
    if (!store->DeleteNote(noteId))
        return;

    // The parent and the neighbours must be read before Delete, which makes the item's own id
    // unusable.
    const wxTreeItemId root = m_notesTree->GetRootItem();
    wxTreeItemId parent = m_notesTree->GetItemParent(item);
    // Where the selection goes: as a native tree moves it, to the next
    // sibling, else the previous one, else the parent.
    wxTreeItemId next = m_notesTree->GetNextSibling(item);
    if (!next.IsOk())
        next = m_notesTree->GetPrevSibling(item);
    // Freezing holds back repainting, and treeRebuild tells the rest of the window that the tree
    // is in flux. Both must be undone before a note is selected below.
    m_notesTree->Freeze();
    m_selection->treeRebuild = true;
    m_notesTree->Delete(item);
    if (TreeFiltered())
    {
        // Ancestors shown only as the deleted note's context go with it.
        while (parent.IsOk() && parent != root && !m_notesTree->ItemHasChildren(parent))
        {
            const CMyQMTreeCtrl::MyItemData* data = m_notesTree->GetMyItemData(parent);
            if (data && data->m_matchesSearch)
                break;
            const wxTreeItemId up = m_notesTree->GetItemParent(parent);
            if (next == parent)
                next = wxTreeItemId();
            m_notesTree->Delete(parent);
            parent = up;
        }
    }
    if (!next.IsOk() && parent.IsOk() && parent != root)
        next = parent;
    // Any of these may refer to an item just deleted, and using such an id later would be invalid.
    m_selection->previousNoteItem = m_search->lastTextMatch = m_search->lastNameMatch = wxTreeItemId();
    m_selection->treeRebuild = false;
    m_notesTree->Thaw();

    wxTreeItemIdValue cookie;
    const wxTreeItemId first = m_notesTree->GetFirstChild(root, cookie);
    if (first.IsOk())
    {
        const wxTreeItemId target = next.IsOk() ? next : first;
        // Deleting the selected item can make the tree choose a new one by itself. That choice is
        // kept and loaded, and only without one is the target selected here.
        if (SelectedNote().IsOk())
            LoadSelectedNote(false);
        else
        {
            m_selection->currentNoteId = 0; // the deleted note is gone; nothing to save
            m_notesTree->SelectItem(target);
            // An id that is still 0 means the selection change did not load the target, so it is
            // loaded here. The check avoids loading the same note twice.
            if (m_notesTree->GetSelection() == target && m_selection->currentNoteId == 0)
                LoadSelectedNote(false);
        }
        m_notesTree->Refresh();
        return;
    }
    // No item is left in the tree. Without a filter that means no notes at all, so a starter note
    // is created; with one, hidden notes may remain and none is added.
    LoadSelectedNote(false);
    if (!TreeFiltered())
        AddNoteAt(root, -1, GetNewNoteName(), _("Write your note here"), ToStored(NoteType::PlainText),
                  MarkdownImageMap());
}

void MainFrame::MoveNote(bool up)
{
    // The update handlers ask CanMoveNote as well, but the command can also come from a key press,
    // so it is checked again here.
    if (!CanMoveNote(up) || !SaveNote())
        return;
    const wxTreeItemId item = m_notesTree->GetSelection();
    if (!m_notesTree->MoveSibling(item, up))
        return;
    if (!m_notesTree->IsVisible(item))
        m_notesTree->EnsureVisible(item);
    m_notesTree->Update();
}

void MainFrame::OnMoveUpClick(wxCommandEvent&)
{
    MoveNote(true);
}

void MainFrame::OnMoveDownClick(wxCommandEvent&)
{
    MoveNote(false);
}

void MainFrame::OnSortNotesClick(wxCommandEvent&)
{
    if (!m_notesTree || !SaveNote())
        return;
    const wxTreeItemId item = SelectedNote();
    wxCHECK_RET(item.IsOk(), "OnSortNotesClick: no note selected");
    // Remembered for the same reason as in a rename: the item is checked against this id once the
    // dialog has closed.
    const int noteId = m_notesTree->GetItemDataID(item);
    CSortOptionsDlg dialog(this, m_notesTree->ItemHasChildren(item), 10011, _("Sort options"),
                           wxDefaultPosition, wxSize(400, 300));
    if (RunNoteDialog(dialog) != wxID_OK)
        return;
    const int target = dialog.GetTarget();
    const bool foldersFirst = dialog.m_FoldersFirstCheck->GetValue();
    const bool descending = dialog.m_DescendingCheck->GetValue();
    const auto sortBy = static_cast<NoteSortKey>(dialog.GetSortBy());
    const bool recursive = dialog.m_RecursiveCheck->GetValue();
    const wxTreeItemId selected = IsTreeItem(item) && m_notesTree->GetItemDataID(item) == noteId
                                      ? item
                                      : m_notesTree->FindItemByID(noteId);
    if (!selected.IsOk())
        return;
    // Target 1 sorts the children of the selected note; any other value sorts the note together
    // with its siblings.
    const wxTreeItemId parent = target == 1 ? selected : m_notesTree->GetItemParent(selected);
    // A refused write puts the old order back on screen and says so.
    m_notesTree->SortNotesAndStore(parent, recursive, sortBy, descending, foldersFirst);
}

void MainFrame::OnReloadNoteClick(wxCommandEvent&)
{
    // After a keyboard walk the pane may still show the earlier note. Loading the waiting one
    // first makes the reload apply to the note selected in the tree.
    FlushPendingNoteLoad();
    LoadSelectedNote(true);
}

void MainFrame::OnNoteFormat(wxCommandEvent& event)
{
    FlushPendingNoteLoad();
    const int id = event.GetId();
    if (m_notePane && CanChangeNoteFormat(id))
    {
        const bool markdown = id == ID_FORMAT_MARKDOWN;
        // Choosing the format the note already has changes nothing and writes nothing.
        if (markdown != m_notePane->IsMarkdown())
        {
            wxString text;
            int caret = 0;
            // The converted text and caret come back through the arguments. They are stored with
            // type 2 for Markdown or 1 for plain text, together with the images that are still
            // pending in the pane.
            if (m_notePane->ConvertNoteFormat(text, caret))
                ReplaceCurrentNoteText(text, caret, markdown ? 2 : 1, m_notePane->GetPendingImages());
            else
                wxLogError(_("Could not convert the note."));
        }
    }
    // Clicking a radio item moves its mark at once, even if the conversion was refused or failed.
    // The mark is therefore set again from the format the pane really has.
    const int checked = m_notePane && m_notePane->IsMarkdown() ? ID_FORMAT_MARKDOWN : ID_FORMAT_PLAIN_TEXT;
    if (wxMenuBar* bar = GetMenuBar())
        if (wxMenuItem* item = bar->FindItem(checked))
            item->Check(true);
}

// Stores new text and format for the current note, then brings the tree item and the pane into
// line. Returns false before changing any of them if a precondition or the store write fails.
bool MainFrame::ReplaceCurrentNoteText(const wxString& text, int caret, int type,
                                       const MarkdownImageMap& images)
{
    const wxTreeItemId item = m_notesTree ? m_notesTree->GetSelection() : wxTreeItemId();
    CMyQMTreeCtrl::MyItemData* data = item.IsOk() ? m_notesTree->GetMyItemData(item) : nullptr;
    // The selected item must be the note in the pane. While a keyboard walk is waiting to load
    // they differ, and the text would go to one note and the icon to another. Under a filter, an
    // item shown only as context is refused.
    if (m_selection->currentNoteId == 0 || !data || data->m_noteId != m_selection->currentNoteId ||
        (TreeFiltered() && !data->m_matchesSearch) || !m_notePane || !m_store)
        return false;
    const wxDateTime now = wxDateTime::Now();
    if (!m_store->SaveNote(m_selection->currentNoteId, text, caret, now, type, images))
        return false;
    m_selection->currentNoteType = type;
    data->m_modified = now;
    // The remembered scroll line belonged to the old text and means nothing in the new one.
    data->m_firstVisibleLine = -1;
    m_notesTree->SetNoteFormatIcon(item, IsMarkdownNoteType(type));
    m_notePane->SetNoteText(text, caret, IsMarkdownNoteType(type), true, -1, UsesMarkdownPreview());
    if (TreeFiltered())
    {
        // The new text may match differently.
        m_search->filterStale = true;
        ApplyTreeFilter(PanelSearchText(), true);
    }
    // Filtering again may leave the pane without an enabled control. Focus then goes to the search
    // box if it is on screen, otherwise to the tree.
    wxWindow* active = m_notePane->GetActiveControl();
    if (active && active->IsEnabled())
        FocusNoteEditor();
    else if (m_search->box && m_search->box->IsShownOnScreen())
        m_search->box->SetFocus();
    else
        m_notesTree->SetFocus();
    return true;
}

// Works as a toggle: going back from B to A remembers B, so the next call returns to B.
void MainFrame::OnPreviousNoteClick(wxCommandEvent&)
{
    if (!m_notesTree || !m_selection->previousNoteItem.IsOk())
        return;
    // The remembered item may have gone with a rebuild or a move.
    const wxTreeItemId previous = m_selection->previousNoteItem;
    if (!IsTreeItem(previous) || previous == m_notesTree->GetRootItem())
    {
        m_selection->previousNoteItem = wxTreeItemId();
        return;
    }
    const wxTreeItemId current = m_notesTree->GetSelection();
    m_notesTree->SelectItem(previous);
    // The selection change can be refused, and then the remembered note must stay as it was.
    if (m_notesTree->GetSelection() == previous)
        m_selection->previousNoteItem = current;
}

void MainFrame::OnUpdateNeedsDatabase(wxUpdateUIEvent& event)
{
    // A filtered tree shows only part of the notes, so commands bound to this handler are off
    // until the filter is cleared.
    event.Enable(!TreeFiltered() && m_store && m_store->IsOpen());
}

void MainFrame::OnUpdateNeedsNote(wxUpdateUIEvent& event)
{
    event.Enable(SelectedNote().IsOk());
}

void MainFrame::OnUpdateNeedsEditor(wxUpdateUIEvent& event)
{
    event.Enable(IsNoteEditable());
}

void MainFrame::OnUpdateMoveUp(wxUpdateUIEvent& event)
{
    event.Enable(CanMoveNote(true));
}

void MainFrame::OnUpdateMoveDown(wxUpdateUIEvent& event)
{
    event.Enable(CanMoveNote(false));
}

void MainFrame::OnUpdateNoteFormat(wxUpdateUIEvent& event)
{
    event.Enable(CanChangeNoteFormat(event.GetId()));
    // The two sides agree for exactly one of the two entries: for a plain note, the Markdown entry
    // gives true == false and stays unmarked, while the plain entry gives false == false and is
    // marked.
    event.Check((event.GetId() == ID_FORMAT_MARKDOWN) == IsMarkdownNoteType(m_selection->currentNoteType));
}
