// The find and find-and-replace dialog over the current note.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include "common/Utf16.h"
#include "markdown/MarkdownSource.h"
#include "notes/NoteSearch.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/fdrepdlg.h>
#include <wx/radiobox.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

// Searches and replaces text in the open note, with the find text, replacement and flags kept in
// one wxFindReplaceData that outlives the dialog. FindWithDialogText tries FindTextInNote from the
// current selection, then once more over the whole text. The replace methods work on editor ranges
// of the same note pane. Messages go through InformUser, which marks a modal dialog as open while
// it asks and then puts back the earlier state, so a call made inside another dialog does not
// clear the mark.
int MainFrame::InformUser(const wxString& message, const wxString& caption, long style)
{
    const bool wasOpen = IsModalDialogOpen();
    SetModalDialogOpen(true);
    const int answer = AskUser(message, caption, style);
    SetModalDialogOpen(wasOpen);
    return answer;
}

wxFindReplaceData& MainFrame::GetFindData()
{
    // Created on first use, searching downwards. The dialogs hold a pointer to this object, so it
    // has to live longer than they do.
    if (!m_search->findData)
        m_search->findData = std::make_unique<wxFindReplaceData>(wxFR_DOWN);
    return *m_search->findData;
}

wxFindReplaceDialog* MainFrame::GetFindDialog() const
{
    return m_search->findDialog;
}

// Looks only beyond the given selection: forward from its end to the end of the text, backward
// from 0 to its start. With 5 to 8 selected in a text of 20, forward covers 8 to 20 and backward 0
// to 5, so the present match is not found again.
bool MainFrame::FindTextInNote(const wxString& text, long from, long to, bool forward, bool matchCase)
{
    if (text.empty() || m_selection->currentNoteId <= 0 || !m_notePane)
        return false;
    const long last = m_notePane->GetLastPosition();
    const long rangeStart = forward ? std::clamp(to, 0L, last) : 0;
    const long rangeEnd = forward ? last : std::clamp(from, 0L, last);
    const wxString range = m_notePane->GetRange(rangeStart, rangeEnd);
    // A backward search starts at the end of the range, counted in UTF-16 units.
    const auto found = NoteSearch::FindInText(range, NormalizeLineEndings(text),
                                              forward ? 0 : Utf16Length(range), forward, matchCase);
    if (!found)
        return false;
    // The match is relative to the range, so its start is added back: a hit at 3 to 6 in a range
    // starting at 8 selects 11 to 14.
    m_notePane->SetSelection(rangeStart + static_cast<long>(found->start),
                             rangeStart + static_cast<long>(found->end));
    return true;
}

void MainFrame::FindWithDialogText(bool forward, bool report)
{
    // Completing the delayed load comes first, since the note id, the text and the selection used
    // below depend on it.
    FlushPendingNoteLoad();
    if (m_selection->currentNoteId <= 0 || !m_notePane)
        return;
    // Only the plain find dialog goes away after a search; the replace variant stays for the next
    // step. The text and flags read below are in the find data, not in the dialog, so they survive
    // this.
    if (m_search->findDialog && !m_search->findReplaceVariant &&
        wxConfigBase::Get()->ReadBool("/Options/HideFindDialogAfterFirstFind", true))
    {
        DestroyFindDialog();
        FocusNoteEditor();
    }
    const wxFindReplaceData& data = GetFindData();
    const wxString text = data.GetFindString();
    if (text.empty())
        return;
    const bool matchCase = (data.GetFlags() & wxFR_MATCHCASE) != 0;
    const long length = m_notePane->GetLastPosition();
    long start = 0;
    long end = 0;
    m_notePane->GetSelection(&start, &end);
    if (FindTextInNote(text, start, end, forward, matchCase))
        return;
    // Once more from the edge, unless the search already covered the whole text.
    const bool wholeText = forward ? end == 0 : start == length;
    // The arguments stand for a selection that starts at the end and finishes at 0, which makes
    // FindTextInNote take the whole text in either direction.
    if (!wholeText && FindTextInNote(text, length, 0, forward, matchCase))
        return;
    if (!report)
        return;
    m_notePane->ClearSearchMatch();
    InformUser(wxString::Format(_("Could not find \"%s\"."), text), _("Quillmark"),
               wxOK | wxICON_INFORMATION);
}

void MainFrame::DestroyFindDialog()
{
    if (!m_search->findDialog)
        return;
    // The member is cleared before Destroy, so code that runs from here on sees no dialog. Destroy
    // defers the deletion of a top-level window, which lets a dialog be closed from within its own
    // event.
    wxFindReplaceDialog* dialog = m_search->findDialog;
    m_search->findDialog = nullptr;
    dialog->Destroy();
}

// Makes the selected text the next find text. An open dialog is destroyed, because its fields are
// filled at creation, and the caller builds a new one. With nothing selected, both the dialog and
// the old find text stay.
void MainFrame::TakeFindTextFromSelection()
{
    if (!m_notePane)
        return;
    const wxString selection = m_notePane->GetStringSelection();
    if (selection.empty())
        return;
    wxFindReplaceData& data = GetFindData();
    if (m_search->findDialog)
    {
        // The dialog's current choices survive its re-creation.
        int flags = data.GetFlags() & ~(wxFR_DOWN | wxFR_MATCHCASE);
        // The stored flags are the starting values, so they stand if the dialog has no child
        // control of the expected class.
        bool down = (data.GetFlags() & wxFR_DOWN) != 0;
        bool matchCase = (data.GetFlags() & wxFR_MATCHCASE) != 0;
        std::vector<wxTextCtrl*> fields;
        for (wxWindow* child : m_search->findDialog->GetChildren())
        {
            // Controls are told apart by class alone; the second entry of the radio box means
            // down.
            if (auto* direction = dynamic_cast<wxRadioBox*>(child))
                down = direction->GetSelection() == 1;
            else if (auto* box = dynamic_cast<wxCheckBox*>(child))
                matchCase = box->GetValue();
            else if (auto* field = dynamic_cast<wxTextCtrl*>(child))
                fields.push_back(field);
        }
        if (down)
            flags |= wxFR_DOWN;
        if (matchCase)
            flags |= wxFR_MATCHCASE;
        data.SetFlags(flags);
        // The first text field is the find text, which the selection replaces below; the second is
        // the replacement, worth keeping only from a replace dialog.
        if (m_search->findReplaceVariant && fields.size() >= 2)
            data.SetReplaceString(fields[1]->GetValue());
        DestroyFindDialog();
    }
    data.SetFindString(selection);
}

void MainFrame::OnFindClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (m_selection->currentNoteId <= 0)
        return;
    // This must precede the test for an open dialog, as it may destroy that dialog. One that is
    // left is shown again, even if it is the replace variant.
    TakeFindTextFromSelection();
    m_search->panelSearch = false;
    if (!m_search->findDialog)
    {
        m_search->findDialog = new wxFindReplaceDialog(this, &GetFindData(), _("Find"), wxFR_NOWHOLEWORD);
        m_search->findDialog->CentreOnScreen();
        m_search->findReplaceVariant = false;
    }
    FlushPendingNoteLoad();
    if (m_notePane && m_notePane->GetActiveControl())
        m_notePane->GetActiveControl()->SetFocus();
    m_search->findDialog->Show();
    m_search->findDialog->SetFocus();
}

void MainFrame::OnReplaceClick(wxCommandEvent&)
{
    if (!CanEditCurrentNote())
        return;
    TakeFindTextFromSelection();
    m_search->panelSearch = false;
    // A plain find dialog has no replacement field, so it cannot be reused here and is rebuilt.
    if (m_search->findDialog && !m_search->findReplaceVariant)
        DestroyFindDialog();
    if (!m_search->findDialog)
    {
        m_search->findDialog = new wxFindReplaceDialog(this, &GetFindData(), _("Find and replace"),
                                                       wxFR_REPLACEDIALOG | wxFR_NOWHOLEWORD);
        m_search->findDialog->CentreOnScreen();
        m_search->findReplaceVariant = true;
    }
    FlushPendingNoteLoad();
    if (m_notePane && m_notePane->GetActiveControl())
        m_notePane->GetActiveControl()->SetFocus();
    m_search->findDialog->Show();
}

void MainFrame::OnFindNextClick(wxCommandEvent& event)
{
    const bool forward = event.GetId() == ID_FIND_NEXT;
    // The search panel's text takes precedence while the panel was the last to search; next comes
    // the dialog's text. With neither there is nothing to repeat, so the dialog opens.
    if (m_search->panelSearch && m_search->box && !m_search->box->IsEmpty())
        FindNext(forward);
    else if (!GetFindData().GetFindString().empty())
        FindWithDialogText(forward, true);
    else
    {
        wxCommandEvent find(wxEVT_MENU, wxID_FIND);
        OnFindClick(find);
    }
}

void MainFrame::OnFindDialogFind(wxFindDialogEvent&)
{
    m_search->panelSearch = false;
    FindWithDialogText((GetFindData().GetFlags() & wxFR_DOWN) != 0, true);
}

void MainFrame::OnFindDialogReplace(wxFindDialogEvent&)
{
    if (CanEditCurrentNote())
        ReplaceInNote();
}

void MainFrame::OnFindDialogReplaceAll(wxFindDialogEvent&)
{
    if (CanEditCurrentNote())
        ReplaceAllInNote();
}

void MainFrame::OnFindDialogClose(wxFindDialogEvent& event)
{
    // A late close event from a dialog already replaced must not destroy its successor.
    if (event.GetDialog() != m_search->findDialog)
        return;
    DestroyFindDialog();
}

// Replaces only when the selection already is the find text; otherwise it just finds the next
// match. From an unrelated selection the first call therefore selects a match and the second
// replaces it.
void MainFrame::ReplaceInNote()
{
    m_search->panelSearch = false;
    if (!m_notePane || !m_notePane->CanEdit())
        return;
    const wxFindReplaceData& data = GetFindData();
    const bool matchCase = (data.GetFlags() & wxFR_MATCHCASE) != 0;
    const bool down = (data.GetFlags() & wxFR_DOWN) != 0;
    const wxString needle = NoteSearch::Fold(data.GetFindString(), matchCase);
    if (needle.empty())
        return;
    long start = 0;
    long end = 0;
    m_notePane->GetEditorSelection(&start, &end);
    // Both sides go through the same Fold with the same case flag, so they compare like for like.
    if (start < end && NoteSearch::Fold(m_notePane->GetEditorRange(start, end), matchCase) == needle)
    {
        m_notePane->Freeze();
        m_notePane->Replace(start, end, data.GetReplaceString());
        // Going up, the caret is set before the new text, so the next search begins with what
        // precedes the replacement.
        if (!down)
            m_notePane->SetEditorSelection(start, start);
        m_notePane->Thaw();
        // A replacement has just been made, so finding no further match is not reported.
        FindWithDialogText(down, false);
        return;
    }
    FindWithDialogText(down, true);
}

int MainFrame::ReplaceAllInNote()
{
    m_search->panelSearch = false;
    if (!m_notePane || !m_notePane->CanEdit())
        return 0;
    const wxFindReplaceData& data = GetFindData();
    const bool matchCase = (data.GetFlags() & wxFR_MATCHCASE) != 0;
    if (data.GetFindString().empty())
        return 0;
    // The text is taken from position 0, so the offsets in the result serve directly as editor
    // positions.
    const wxString text = m_notePane->GetEditorRange(0, m_notePane->GetLastPosition());
    const NoteSearch::ReplaceAllResult result =
        NoteSearch::ReplaceAll(text, data.GetFindString(), data.GetReplaceString(), matchCase);
    if (result.count == 0)
    {
        InformUser(wxString::Format(_("Could not find \"%s\"."), data.GetFindString()), _("Quillmark"),
                   wxOK | wxICON_INFORMATION);
        return 0;
    }
    // One edit of the whole range: one step to undo.
    wxStyledTextCtrl* editor = m_notePane->GetEditor();
    editor->BeginUndoAction();
    m_notePane->Replace(static_cast<long>(result.range.start), static_cast<long>(result.range.end),
                        result.rangeText);
    editor->EndUndoAction();
    const int count = static_cast<int>(result.count);
    InformUser(wxString::Format(_("Replacements made: %i"), count), _("Quillmark"),
               wxOK | wxICON_INFORMATION);
    return count;
}
