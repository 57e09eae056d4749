// Note files: loading text and Markdown files and folders as notes, saving
// the current note to a file.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"

#include "markdown/MarkdownImages.h"
#include "notes/NoteFiles.h"
#include "store/MyDataProvider.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/wupdlock.h>

namespace
{
// Moves notes between the store and files on disk. The menu handlers ask for a path and pass it to
// ImportNoteFile, ImportNoteFolder or SaveCurrentNoteToFile, which use no chooser themselves and
// report success as a bool. NoteFiles does the reading and writing, while these methods decide
// where the text goes: a new note, the current one or a whole branch. A load still waiting from a
// keyboard walk is finished before the pane is used, or the text could go to or come from the
// wrong note.
MainFrame::FileChooserHook& FileChooser()
{
    static MainFrame::FileChooserHook hook;
    return hook;
}
} // namespace

// One hook serves both the file and the folder chooser. Setting an empty one brings the real
// dialogs back.
void MainFrame::SetFileChooserHook(FileChooserHook hook)
{
    FileChooser() = std::move(hook);
}

// An empty result means the user cancelled. The hook receives only the caption and the proposed
// name, so the wildcard and style matter to the real dialog alone.
wxString MainFrame::ChooseNoteFile(const wxString& caption, const wxString& wildcard, long style,
                                   const wxString& proposed)
{
    if (FileChooser())
        return FileChooser()(caption, proposed);
    m_busyCommand = m_modalDialogOpen = true;
    ScopedFlag busy(&m_busyCommand);
    ScopedFlag modal(&m_modalDialogOpen);
    wxFileDialog dialog(this, caption, wxEmptyString, proposed, wildcard, style);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString MainFrame::ChooseNoteFolder(const wxString& caption)
{
    if (FileChooser())
        return FileChooser()(caption, wxString());
    m_busyCommand = m_modalDialogOpen = true;
    ScopedFlag busy(&m_busyCommand);
    ScopedFlag modal(&m_modalDialogOpen);
    wxDirDialog dialog(this, caption, wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void MainFrame::InsertCapturedText(const wxString& text)
{
    // CanEditCurrentNote finishes a waiting load first, so the text is appended to the note
    // selected in the tree. If that note can't be edited, the text is dropped.
    if (CanEditCurrentNote() && m_notePane)
        m_notePane->AppendText(text);
}

bool MainFrame::ImportNoteFile(const wxString& path, bool asNewNote)
{
    FlushPendingNoteLoad();
    if (!m_store || !m_store->IsOpen() || (!asNewNote && !IsNoteEditable()))
        return false;
    // The file is read before anything is changed, so an unreadable one leaves both the notes and
    // the pane alone.
    NoteFiles::NoteFileImport file = NoteFiles::ReadNoteFile(path, m_store.get());
    if (!file.ok)
        return false;
    if (asNewNote)
    {
        if (IsTreeFiltered() || !m_notesTree)
            return false;
        // The new note becomes a sibling of the selected one, or a top-level note when nothing is
        // selected.
        wxTreeItemId parent;
        const wxTreeItemId selected = m_notesTree->GetSelection();
        if (selected.IsOk())
            parent = m_notesTree->GetItemParent(selected);
        if (!parent.IsOk())
            parent = m_notesTree->GetRootItem();
        if (!parent.IsOk())
            return false;
        return AddNoteAt(parent, -1, file.name, file.text, file.type, file.images);
    }
    // Into the current note: the same format takes the text in place (one
    // undo step); the other format stores the text with its type, so the
    // note becomes a plain or a Markdown note.
    if (!m_notePane)
        return false;
    // The caret is placed at 0, as in the paths below that keep the format.
    if (IsMarkdownNoteType(file.type) != m_notePane->IsMarkdown())
        return ReplaceCurrentNoteText(file.text, 0, file.type, file.images);
    if (IsMarkdownNoteType(file.type))
    {
        // With everything selected, the paste replaces the whole note instead of adding to it, and
        // brings the file's images along.
        m_notePane->SelectAll();
        if (!m_notePane->PasteMarkdownImages(file.text, file.images))
            return false;
    }
    else
        m_notePane->Replace(0, m_notePane->GetLastPosition(), file.text);
    m_notePane->SetSelection(0, 0);
    return true;
}

void MainFrame::OnLoadFromFileClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    // A filter rules out a new note, but the text may still replace an editable current one. The
    // command stops only when neither is possible, and OnUpdateLoadFromFile applies the same rule.
    if (!m_store || !m_store->IsOpen() || (IsTreeFiltered() && !IsNoteEditable()))
        return;
    const wxString path =
        ChooseNoteFile(_("Open file"),
                       _("Text Documents (*.txt)") + "|*.txt|" + _("Markdown files (*.md, *.markdown)") +
                           "|*.md;*.markdown|" + _("All Files (*)") + "|*",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxString());
    if (path.empty())
        return;
    bool createNew = true;
    // Without an editable note there is nothing to replace, so the question is skipped and a new
    // note is made.
    if (IsNoteEditable())
        createNew = AskUser(_("Do you want to create a new note?\n   -  Yes: create a new note\n   -  No: "
                              "replace the text in the current note"),
                            "Quillmark", wxYES_NO | wxICON_QUESTION) == wxYES;
    ImportNoteFile(path, createNew);
}

void MainFrame::OnUpdateLoadFromFile(wxUpdateUIEvent& event)
{
    event.Enable(m_store && m_store->IsOpen() && (!IsTreeFiltered() || IsNoteEditable()));
}

// Works from the least to the most lasting step: read the folder, find the parent, save the open
// note, write the branch, then build the tree items. A failure at any step returns before the
// later ones, so no items appear for a branch the store refused.
bool MainFrame::ImportNoteFolder(const wxString& folder)
{
    if (IsTreeFiltered() || !m_store || !m_store->IsOpen() || !m_notesTree)
        return false;
    NoteFiles::FolderImport import = NoteFiles::ReadFolder(folder, m_store.get());
    if (!import.ok)
        return false;
    const wxTreeItemId selected = m_notesTree->GetSelection();
    wxTreeItemId parent = selected.IsOk() ? m_notesTree->GetItemParent(selected) : wxTreeItemId();
    if (!parent.IsOk())
        parent = m_notesTree->GetRootItem();
    if (!parent.IsOk() || !SaveNote())
        return false;
    if (!m_store->AddBranch(m_notesTree->GetItemDataID(parent), import.root, import.imageFiles))
        return false;
    wxTreeItemId item;
    {
        // The lock ends with this block, so the tree repaints once with the branch in place before
        // the focus moves. Only the top item is expanded here.
        wxWindowUpdateLocker frozen(m_notesTree);
        item = AppendBranchToTree(m_notesTree, import.root, parent, wxDateTime::Now());
        if (m_notesTree->ItemHasChildren(item))
            m_notesTree->Expand(item);
        m_notesTree->SelectItem(item);
        m_notesTree->EnsureVisible(item);
    }
    FocusNoteEditor();
    return true;
}

void MainFrame::OnLoadFolderClick(wxCommandEvent&)
{
    if (IsTreeFiltered() || !m_store || !m_store->IsOpen())
        return;
    const wxString folder = ChooseNoteFolder(_("Choose a directory"));
    if (!folder.empty())
        ImportNoteFolder(folder);
}

bool MainFrame::SaveCurrentNoteToFile(const wxString& path)
{
    // What goes to the file is the pane's text, not the stored copy. It is still saved to the
    // store first, so the file is not written when that save fails.
    FlushPendingNoteLoad();
    if (m_selection->currentNoteId == 0 || !m_notePane || !SaveNote())
        return false;
    NotePane* pane = m_notePane;
    // The lambda lets the writer fetch each image it needs by id from the pane.
    return NoteFiles::SaveNoteToFile(path, pane->GetValue(), pane->IsMarkdown(),
                                     [pane](const wxString& id) { return pane->GetImageData(id); });
}

void MainFrame::OnSaveToFileClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (m_selection->currentNoteId == 0 || !m_notePane || !m_notesTree || !SaveNote())
        return;
    const bool md = m_notePane->IsMarkdown();
    const wxTreeItemId selected = m_notesTree->GetSelection();
    // The name is built from the note's title and format; without a selection the title passed is
    // empty.
    const wxString proposed =
        NoteFiles::ProposedFileName(selected.IsOk() ? m_notesTree->GetItemText(selected) : wxString(), md);
    const wxString types =
        (md ? _("Markdown files (*.md)") + "|*.md|" : _("Text Documents (*.txt)") + "|*.txt|") +
        _("All Files (*)") + "|*";
    const wxString path = ChooseNoteFile(_("Save as..."), types, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, proposed);
    // SaveCurrentNoteToFile repeats the checks and the save, which matters because the dialog was
    // open in between.
    if (!path.empty())
        SaveCurrentNoteToFile(path);
}
