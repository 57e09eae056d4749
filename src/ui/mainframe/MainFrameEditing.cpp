// Editing commands on the note pane: clipboard, letter case, selection
// length, the Markdown commands and preview, and spelling.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include "app/ConfigFile.h"
#include "common/Utf16.h"
#include "common/begutils.h"
#include "markdown/MarkdownImageDecoding.h"
#include "spelling/MarkdownSpelling.h"
#include "spelling/SpellingLanguageChoices.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/platform/PointerPosition.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace
{
// The keyboard focus is in the pane's current window (editor or preview).
bool FocusInPane(const NotePane* pane)
{
    // Handles the editing commands of the note pane and the Markdown and spelling options. Command
    // handlers act on m_notePane after checking that the note can be edited or finishing a pending
    // load, and the matching update handlers enable or tick the menu items by similar tests.
    // Selection offsets are kept in UTF-16 units throughout. Spelling choices and the preview mode
    // are written to the configuration first and then applied to the pane, and the languages
    // dialog can be answered by a hook instead of a user.
    return pane && IsWindowWithin(wxWindow::FindFocus(), pane->GetActiveControl());
}

MainFrame::SpellingDialogHook& SpellingHook()
{
    static MainFrame::SpellingDialogHook hook;
    return hook;
}
} // namespace

void MainFrame::OnCutClick(wxCommandEvent&)
{
    if (CanEditCurrentNote())
        m_notePane->Cut();
}

void MainFrame::OnCopyClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    // Copying needs a selected note but no right to edit, so it also works on a note that cannot
    // be changed.
    if (m_selection->currentNoteId > 0 && m_notePane)
        m_notePane->Copy();
}

void MainFrame::OnPasteClick(wxCommandEvent&)
{
    if (CanEditCurrentNote())
        m_notePane->Paste();
}

void MainFrame::OnUpdateCut(wxUpdateUIEvent& event)
{
    event.Enable(FocusInPane(m_notePane) && m_notePane->CanCut());
}

void MainFrame::OnUpdateCopy(wxUpdateUIEvent& event)
{
    event.Enable(FocusInPane(m_notePane) && m_notePane->CanCopy());
}

void MainFrame::OnUpdatePaste(wxUpdateUIEvent& event)
{
    // While a load is pending the pane cannot answer for the new note yet, so the command is
    // offered on the note's editability alone, without asking for focus.
    event.Enable(IsNoteEditable() &&
                 (m_selection->loadPending || (FocusInPane(m_notePane) && m_notePane->CanPaste())));
}

// Counts words as runs of characters other than space, tab and line ends. For "ab cd\nef" it finds
// 3 words and 1 break, giving 8 characters with breaks, 7 without, and 2 lines. An empty selection
// gives 0 words, 0 characters and 1 line.
wxString MainFrame::DescribeSelectionLength(const wxString& selection)
{
    int words = 0;
    int breaks = 0;
    bool inWord = false;
    for (const wxUniChar c : selection)
    {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        // A word is counted at its first character, so several blanks in a row add nothing and a
        // last word without a blank after it is still counted.
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
        if (c == '\n')
            ++breaks;
    }
    // Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, counts
    // as two.
    const int all = static_cast<int>(Utf16Length(selection));
    return wxString::Format(_("\nSelected text:\n\n%i word(s)\n\n%i character(s), including line breaks\n%i "
                              "character(s), excluding line breaks\n\n%i line(s)"),
                            words, all, all - breaks, breaks + 1);
}

void MainFrame::OnSelectionLengthClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (!m_notePane)
        return;
    InformUser(DescribeSelectionLength(m_notePane->GetStringSelection()), wxTheApp->GetAppDisplayName(),
               wxOK);
}

void MainFrame::OnUpdateSelectionLength(wxUpdateUIEvent& event)
{
    event.Enable(m_notePane && m_notePane->CanCopy());
}

namespace
{
void ChangeSelectionCase(NotePane* pane, bool upper)
{
    long start = 0;
    long end = 0;
    pane->GetEditorSelection(&start, &end);
    // With nothing selected the text is left alone and no edit is made.
    if (start >= end)
        return;
    wxString text = pane->GetEditorRange(start, end);
    if (upper)
        MakeUpperCase(text);
    else
        MakeLowerCase(text);
    pane->Replace(start, end, text);
    // Replacing may drop the selection, so it is set again for the next command. The end comes
    // from the new text, as a case change can alter its length: start 10 with 5 units selects 10
    // to 15.
    pane->SetEditorSelection(start, start + static_cast<long>(Utf16Length(text)));
}
} // namespace

void MainFrame::OnLowercaseClick(wxCommandEvent&)
{
    // A rectangular selection is refused because the change works on one continuous range from
    // start to end and would also reach text outside the rectangle.
    if (CanEditCurrentNote() && !m_notePane->HasRectangularSelection())
        ChangeSelectionCase(m_notePane, false);
}

void MainFrame::OnUppercaseClick(wxCommandEvent&)
{
    if (CanEditCurrentNote() && !m_notePane->HasRectangularSelection())
        ChangeSelectionCase(m_notePane, true);
}

void MainFrame::OnUpdateLowercase(wxUpdateUIEvent& event)
{
    long start = 0;
    long end = 0;
    if (m_notePane)
        m_notePane->GetEditorSelection(&start, &end);
    // Both offsets stay 0 without a pane, so start < end is false and the item is off.
    event.Enable(IsNoteEditable() && m_notePane && !m_notePane->HasRectangularSelection() && start < end);
}

void MainFrame::OnUpdateUppercase(wxUpdateUIEvent& event)
{
    OnUpdateLowercase(event);
}

void MainFrame::OnMarkdownCommandClick(wxCommandEvent& event)
{
    if (!CanEditCurrentNote() || !m_notePane->IsMarkdown())
        return;
    const int id = event.GetId();
    // The identifiers from bold to numbered list must stay consecutive and in the order of the
    // pane's formats, because the offset is the format number: bold gives 0, the next one 1.
    if (id >= ID_MARKDOWN_BOLD && id <= ID_MARKDOWN_NUMBERED_LIST)
        m_notePane->ApplyMarkdownFormat(id - ID_MARKDOWN_BOLD);
    else if (id == ID_MARKDOWN_IMAGE)
        InsertMarkdownImage();
}

bool MainFrame::InsertMarkdownImage()
{
    const wxString path = ChooseNoteFile(_("Insert image"),
                                         _("Image files") + "|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff|" +
                                             _("All Files (*)") + "|*",
                                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxString());
    // The pane is tested after the chooser has closed, since events run while it is open. An empty
    // path means that the user cancelled.
    if (path.empty() || !m_notePane)
        return false;
    // The file name without its extension is the reference's text.
    const bool inserted =
        m_notePane->InsertImage(MarkdownImages::ConvertImageFileToPng(path), wxFileName(path).GetName());
    if (!inserted)
        wxLogError(_("Could not insert the image. The image may be too large or unsupported."));
    // Focus returns to the pane after a failure as well, so typing can go on after the chooser.
    FlushPendingNoteLoad();
    if (wxWindow* active = m_notePane->GetActiveControl())
        active->SetFocus();
    return inserted;
}

void MainFrame::OnMarkdownMenuClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (!IsMarkdownNote() || !IsNoteEditable())
        return;
    auto* toolbar = dynamic_cast<wxToolBar*>(FindWindow(ID_NOTE_TOOLBAR));
    if (!toolbar || !toolbar->FindById(ID_MARKDOWN_MENU))
        return;
    // The toolbar does not tell where a tool sits here: the menu opens below
    // the toolbar, under the pointer when it is over the toolbar.
    const wxRect bar = toolbar->GetScreenRect();
    // With a toolbar from 100 to 500, a pointer at 240 opens the menu at 240, and one at 620 opens
    // it at 100. An unknown pointer position also gives the left edge.
    int x = PointerPosition::Get().value_or(bar.GetTopLeft()).x;
    if (x < bar.GetLeft() || x > bar.GetRight())
        x = bar.GetLeft();
    std::unique_ptr<wxMenu> menu(CreateMarkdownMenu());
    // PopupMenu returns after the menu has closed, so the local owner may delete it then. The
    // position is relative to this window, hence the conversion from screen coordinates.
    if (menu)
        PopupMenu(menu.get(), ScreenToClient(wxPoint(x, bar.GetBottom())));
}

void MainFrame::SetPreviewMode(bool preview, bool forceFocus)
{
    if (!m_notePane)
        return;
    // Read before the mode changes, because the change can replace the active control, and the
    // test afterwards would look for focus in the wrong window.
    const bool focusInPane = FocusInPane(m_notePane);
    m_notePane->SetPreviewMode(preview);
    if (forceFocus || focusInPane)
    {
        // Focus moves only if the pane had it or the caller insists; otherwise a mode change would
        // pull the user out of another control, such as a list.
        FlushPendingNoteLoad();
        if (wxWindow* active = m_notePane->GetActiveControl())
            active->SetFocus();
    }
}

void MainFrame::OnMarkdownPreviewClick(wxCommandEvent&)
{
    FlushPendingNoteLoad();
    if (!IsMarkdownNote() || !m_notePane)
        return;
    m_search->filterStale = true;
    const bool preview = !m_notePane->IsPreviewMode();
    // The toggled value is stored before it is applied, so it also holds for later notes.
    wxConfigBase::Get()->Write("/Options/MarkdownPreview", preview);
    SetPreviewMode(preview, true);
}

void MainFrame::OnUpdateMarkdownCommands(wxUpdateUIEvent& event)
{
    const bool markdown = IsMarkdownNote();
    if (event.GetId() == ID_MARKDOWN_PREVIEW)
    {
        event.Enable(markdown);
        // A pending note is not in the pane yet, so the tick comes from the mode it will use, not
        // from the one the pane shows for the previous note.
        const bool preview =
            m_selection->loadPending ? UsesMarkdownPreview() : m_notePane && m_notePane->IsPreviewMode();
        event.Check(markdown && preview);
        return;
    }
    event.Enable(markdown && IsNoteEditable());
}

void MainFrame::SetSpellingDialogHook(SpellingDialogHook hook)
{
    SpellingHook() = std::move(hook);
}

// Returns true only after at least one language was written to the configuration. It neither
// flushes nor applies the choice; both callers do that.
bool MainFrame::ShowSpellingLanguagesDialog()
{
    const bool wasOpen = IsModalDialogOpen();
    SetModalDialogOpen(true);
    // The destructor puts the earlier flag back on each way out, including the returns inside the
    // loop.
    struct Restore
    {
        MainFrame* frame;
        bool open;
        ~Restore() { frame->SetModalDialogOpen(open); }
    } restore{this, wasOpen};

    const wxString caption = _("Spelling languages");
    const std::vector<std::wstring> supported = MarkdownSpelling::GetSupportedLanguages();
    if (supported.empty())
    {
        AskUser(_("The system has no spelling dictionaries available."), caption, wxOK | wxICON_INFORMATION);
        return false;
    }
    wxConfigBase* config = wxConfigBase::Get();
    const std::vector<SpellingLanguageChoice> choices = BuildSpellingLanguageChoices(
        supported, config->Read("/Options/MarkdownSpellingLanguages", wxString()),
        [](const std::wstring& tag) { return wxString(MarkdownSpelling::GetLanguageDisplayName(tag)); });
    // Names and choices share their order, so an index selected in the dialog is also the index
    // into choices.
    wxArrayString names;
    std::vector<int> selection;
    for (size_t i = 0; i < choices.size(); ++i)
    {
        names.Add(choices[i].displayName);
        if (choices[i].selected)
            selection.push_back(static_cast<int>(i));
    }
    // Three outcomes: nullopt is a cancel and leaves the setting as it was, an empty choice brings
    // a message and another round, and a filled one is saved.
    for (;;)
    {
        std::optional<std::vector<int>> chosen;
        if (SpellingHook())
            chosen = SpellingHook()(names, selection);
        else
        {
            wxMultiChoiceDialog dialog(this, _("Choose the languages you use in notes."), caption, names);
            wxArrayInt initial;
            for (int i : selection)
                initial.Add(i);
            dialog.SetSelections(initial);
            if (dialog.ShowModal() == wxID_OK)
            {
                chosen.emplace();
                for (int i : dialog.GetSelections())
                    chosen->push_back(i);
            }
        }
        if (!chosen)
            return false;
        if (!chosen->empty())
        {
            config->Write("/Options/MarkdownSpellingLanguages",
                          JoinChosenSpellingLanguages(choices, *chosen));
            return true;
        }
        AskUser(_("Select at least one spelling language."), caption, wxOK | wxICON_INFORMATION);
        // The next round opens with nothing ticked, matching what the user just confirmed.
        selection.clear();
    }
}

void MainFrame::OnSpellCheckClick(wxCommandEvent&)
{
    wxConfigBase* config = wxConfigBase::Get();
    const bool on = config->ReadBool("/Options/MarkdownSpelling", false);
    wxMenuBar* bar = GetMenuBar();
    const bool hasItem = bar && bar->FindItem(ID_SPELL_CHECK);
    // Languages are asked for only when spelling is being switched on and none were ever stored.
    // Switching off never opens the dialog.
    if (!on && config->Read("/Options/MarkdownSpellingLanguages", wxString()).empty() &&
        !ShowSpellingLanguagesDialog())
    {
        // The click has already ticked the menu item, so a cancelled dialog must untick it to
        // match the stored setting.
        if (hasItem)
            bar->Check(ID_SPELL_CHECK, false);
        return;
    }
    config->Write("/Options/MarkdownSpelling", !on);
    if (hasItem)
        bar->Check(ID_SPELL_CHECK, !on);
    FlushConfig(config);
    ApplySpellingOptions();
}

void MainFrame::OnSpellingLanguagesClick(wxCommandEvent&)
{
    if (!ShowSpellingLanguagesDialog())
        return;
    FlushConfig(wxConfigBase::Get());
    ApplySpellingOptions();
}

void MainFrame::OnSpellingBackgroundClick(wxCommandEvent& event)
{
    // Takes the new state from the clicked item, unlike OnSpellCheckClick, which inverts the
    // stored value.
    const bool background = event.IsChecked();
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Options/MarkdownSpellingBackground", background);
    FlushConfig(config);
    if (m_notePane)
        m_notePane->SetSpellingBackground(background);
}

void MainFrame::OnUpdateSpelling(wxUpdateUIEvent& event)
{
    event.Enable(true);
    const char* key =
        event.GetId() == ID_SPELL_CHECK ? "/Options/MarkdownSpelling" : "/Options/MarkdownSpellingBackground";
    // The tick follows the stored setting, so it is right even without a pane; a missing entry
    // counts as off.
    event.Check(wxConfigBase::Get()->ReadBool(key, false));
}
