// The search panel: the search across all notes, the filtered notes tree and
// the panel's own layout.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include "markdown/MarkdownHtml.h"
#include "notes/NoteSearch.h"
#include "store/MyDataProvider.h"
#include "store/StoredTextSearch.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/controls/FluentSearchBox.h"

#include <algorithm>
#include <memory>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>

namespace
{
// Searches note names and texts from the search panel and moves the selection to the next or
// previous match. FindNext looks through the rest of the current note, then walks the tree until
// it is back at its start, asking ItemMatchesSearch about each item and FindInCurrentNote about
// the one it selects. With the filter on, ApplyTreeFilter first rebuilds the tree whenever
// filterStale is set. The markers lastTextMatch and lastNameMatch let a search move on from a note
// it has already reported. Long reads report to LongSearchProgress, which can stop them.
MainFrame::SearchProgressHook& ProgressHook()
{
    static MainFrame::SearchProgressHook hook;
    return hook;
}

// Returned by reference so that SetSearchProgressAtOnce can change it. When true, Step opens the
// dialog on its first call instead of waiting out the delay.
bool& ProgressAtOnce()
{
    static bool atOnce = false;
    return atOnce;
}

// A read of every note that takes longer than a moment shows its progress;
// the dialog's Cancel button and Esc stop the read.
class LongSearchProgress
{
public:
    // The stopwatch starts with this object, so the delay counts from here and not from the first
    // progress call. The flag is held by reference and must outlive the object.
    LongSearchProgress(wxWindow* parent, bool& modalFlag) : m_parent(parent), m_modalFlag(modalFlag) {}
    ~LongSearchProgress()
    {
        // The old flag value is known only if a dialog was opened. The dialog goes first, so the
        // flag still reads true while it closes.
        if (m_dialog)
        {
            m_dialog.reset();
            m_modalFlag = m_wasModal;
        }
    }
    LongSearchProgress(const LongSearchProgress&) = delete;
    LongSearchProgress& operator=(const LongSearchProgress&) = delete;

    // The returned function captures this, so it may be called only during the life of this
    // object.
    NoteReadProgress Callback()
    {
        return [this](size_t done, size_t total) { return Step(done, total); };
    }
    // Lets a caller tell the user's cancel from a read that ended early for another reason.
    bool Cancelled() const { return m_cancelled; }

private:
    static constexpr long kDelayMs = 400;
    static constexpr long kUpdateMs = 50;
    static constexpr int kSteps = 1000;

    // Returns false to stop the read. After a cancel it keeps returning false and leaves the
    // dialog alone.
    bool Step(size_t done, size_t total)
    {
        if (m_cancelled)
            return false;
        // A hook replaces the dialog, its delay and its update limit; a false result from it
        // counts as a cancel.
        if (ProgressHook())
        {
            m_cancelled = !ProgressHook()(done, total);
            return !m_cancelled;
        }
        const long now = m_watch.Time();
        if (!m_dialog)
        {
            if (now < kDelayMs && !ProgressAtOnce())
                return true;
            // The flag may already be set by an outer dialog, so its value is kept for the
            // destructor to put back.
            m_wasModal = m_modalFlag;
            m_modalFlag = true;
            m_dialog = std::make_unique<wxProgressDialog>(wxTheApp->GetAppDisplayName(),
                                                          _("Searching the notes..."), kSteps, m_parent,
                                                          wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_SMOOTH);
        }
        else if (now - m_lastUpdate < kUpdateMs)
            return true;
        m_lastUpdate = now;
        // Scales any number of notes to the dialog's range: 250 of 2000 gives 250 * 1000 / 2000 =
        // 125. A total of 0 gives 0, and a count above the total is held at the total.
        const size_t part = total > 0 ? std::min(done, total) * kSteps / total : 0;
        // Held at 999, because wxProgressDialog takes its maximum as finished and, without
        // wxPD_AUTO_HIDE, would then wait for the user to close it.
        m_cancelled = !m_dialog->Update(std::min(static_cast<int>(part), kSteps - 1));
        return !m_cancelled;
    }

    wxWindow* m_parent;
    bool& m_modalFlag;
    bool m_wasModal = false;
    bool m_cancelled = false;
    long m_lastUpdate = 0;
    wxStopWatch m_watch;
    std::unique_ptr<wxProgressDialog> m_dialog;
};
} // namespace

void MainFrame::SetSearchProgressHook(SearchProgressHook hook)
{
    ProgressHook() = std::move(hook);
}

void MainFrame::SetSearchProgressAtOnce(bool atOnce)
{
    ProgressAtOnce() = atOnce;
}

// The controls sit in nested sizers so that UpdateSearchPanelLayout can rearrange them by turning
// sizers, without creating anything again. The pane starts hidden until OnSearchAllClick shows it.
void MainFrame::CreateSearchPanel()
{
    auto* panel = new wxPanel(this, ID_SEARCH_PANEL, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    m_search->panel = panel;
    const int b = panel->FromDIP(6);
    m_search->mainSizer = new wxBoxSizer(wxHORIZONTAL);
    m_search->rowSizer = new wxBoxSizer(wxHORIZONTAL);
    m_search->buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_search->optionSizer = new wxBoxSizer(wxHORIZONTAL);
    panel->SetSizer(m_search->mainSizer);

    m_search->field =
        new FluentSearchBox(panel, ID_SEARCH_BOX, _("Search all notes"), true, wxTE_PROCESS_ENTER);
    m_search->box = m_search->field->GetTextCtrl();
    m_search->rowSizer->Add(m_search->field, 1, wxEXPAND | wxRIGHT, b);
    m_search->rowSizer->Add(m_search->buttonSizer, 0, wxEXPAND);

    m_search->nextButton = new wxButton(panel, ID_SEARCH_NEXT, _("Next"), wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, "button");
    m_search->nextButton->SetBitmap(ToolbarIcons::MenuBitmap("next", m_options->toolbarSetting), wxLEFT);
    m_search->buttonSizer->Add(m_search->nextButton, 1, wxEXPAND | wxRIGHT, b);
    m_search->previousButton = new wxButton(panel, ID_SEARCH_PREVIOUS, _("Previous"), wxDefaultPosition,
                                            wxDefaultSize, 0, wxDefaultValidator, "button");
    m_search->previousButton->SetBitmap(ToolbarIcons::MenuBitmap("prev", m_options->toolbarSetting), wxLEFT);
    m_search->buttonSizer->Add(m_search->previousButton, 1, wxEXPAND);

    wxConfigBase* config = wxConfigBase::Get();
    m_search->matchCaseBox = new wxCheckBox(panel, ID_MATCH_CASE, _("Match case"), wxDefaultPosition,
                                            wxDefaultSize, 0, wxDefaultValidator, "check");
    m_search->matchCaseBox->SetValue(config->ReadBool("/Options/SearchMatchCase", false));
    m_search->optionSizer->Add(m_search->matchCaseBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * b);
    m_search->filterTreeBox = new wxCheckBox(panel, ID_FILTER_TREE, _("Filter tree"), wxDefaultPosition,
                                             wxDefaultSize, 0, wxDefaultValidator, "check");
    m_search->filterTreeBox->SetValue(config->ReadBool("/Options/SearchFilterTree", false));
    m_search->optionSizer->Add(m_search->filterTreeBox, 0, wxALIGN_CENTER_VERTICAL);

    m_search->mainSizer->Add(m_search->rowSizer, 1, wxEXPAND | wxALL, b);
    m_search->mainSizer->Add(m_search->optionSizer, 0, wxEXPAND | wxALL, b);

    // DestroyOnClose(false) matters because m_search keeps plain pointers to the panel's controls,
    // which must outlast closing the pane.
    m_paneManager.AddPane(panel, wxAuiPaneInfo()
                                     .Name("SearchPanel")
                                     .Caption(_("Search all notes"))
                                     .CaptionVisible(true)
                                     .CloseButton(true)
                                     .Dockable(false)
                                     .DestroyOnClose(false)
                                     .Resizable(false)
                                     .Floatable(false)
                                     .Bottom()
                                     .Layer(4)
                                     .Hide());
    // Bound last, when the controls and the pane that the layout works on exist.
    panel->Bind(wxEVT_SIZE, &MainFrame::OnSearchPanelSize, this);
    UpdateSearchPanelLayout();
}

FluentSearchBox* MainFrame::GetSearchField() const
{
    return m_search->field;
}

bool MainFrame::IsTreeFiltered()
{
    return m_search->treeFiltered;
}

void MainFrame::OnSearchPanelSize(wxSizeEvent& event)
{
    // The layout changes the panel's height, which sends a further size event. Comparing widths
    // keeps that event from starting another layout.
    if (m_search->panel && m_search->panel->GetClientSize().GetWidth() != m_search->panelWidth)
        UpdateSearchPanelLayout();
    event.Skip();
}

void MainFrame::UpdateSearchPanelLayout()
{
    // Layout can send size events that lead back here, so a nested call returns at once.
    if (m_search->layoutRunning || !m_search->panel || !FindWindow(ID_SEARCH_PANEL))
        return;
    m_search->layoutRunning = true;
    ScopedFlag running(&m_search->layoutRunning);
    m_search->panelWidth = m_search->panel->GetClientSize().GetWidth();
    const int b = m_search->panel->FromDIP(6);
    int w = m_search->panelWidth;
    // A panel that has not been laid out yet reports a tiny width, so the frame's width is used in
    // its place.
    if (w <= m_search->panel->FromDIP(50))
        w = GetClientSize().GetWidth();
    const int s = m_search->field->GetBestSize().GetWidth();
    const int g = m_search->buttonSizer->GetMinSize().GetWidth();
    // The three gaps are the two outer borders and the space between field and buttons. With b 6,
    // s 150 and g 160 the limit is 328, so a width of 320 puts the buttons below the field.
    const bool vertical = w < 3 * b + s + g;
    wxSizerItem* boxItem = m_search->rowSizer->GetItem(m_search->field);
    // Turned before the row's minimum size is read below, because that size depends on the
    // orientation.
    m_search->rowSizer->SetOrientation(vertical ? wxVERTICAL : wxHORIZONTAL);
    boxItem->SetProportion(vertical ? 0 : 1);
    boxItem->SetFlag(wxEXPAND | (vertical ? wxBOTTOM : wxRIGHT));
    // The option row goes beside the search row when both fit.
    const bool beside = !vertical && w >= m_search->rowSizer->GetMinSize().GetWidth() +
                                              m_search->optionSizer->GetMinSize().GetWidth() + 4 * b;
    m_search->mainSizer->SetOrientation(beside ? wxHORIZONTAL : wxVERTICAL);
    m_search->mainSizer->GetItem(m_search->rowSizer)->SetProportion(beside ? 1 : 0);
    m_search->panel->Layout();
    // Read after both orientations are settled, since stacking the rows makes the panel taller.
    const int height = m_search->mainSizer->GetMinSize().GetHeight();
    wxAuiPaneInfo& pane = m_paneManager.GetPane(m_search->panel);
    if (!pane.IsOk())
        return;
    const bool changed = pane.min_size.GetHeight() != height;
    pane.BestSize(FromDIP(10), height).MinSize(FromDIP(10), height);
    // This can run inside a size event caused by the pane manager, so its update is put off until
    // that event is done. The pending flag joins several height changes into one update.
    if (changed && !m_search->layoutUpdatePending)
    {
        m_search->layoutUpdatePending = true;
        CallAfter(
            [this]
            {
                m_search->layoutUpdatePending = false;
                m_paneManager.Update();
            });
    }
}

bool MainFrame::PanelMatchCase() const
{
    return m_search->matchCaseBox && m_search->matchCaseBox->GetValue();
}

// The text is folded with the current case setting, ready to be compared with other folded text. A
// missing box gives an empty string, which FindNext takes as nothing to look for.
wxString MainFrame::PanelSearchText() const
{
    return m_search->box ? NoteSearch::Fold(m_search->box->GetValue(), PanelMatchCase()) : wxString();
}

void MainFrame::ClearTreeAndNote()
{
    // These point to tree items that are about to go, so they are reset first. Dropping the stored
    // matches makes the next walk read the notes again.
    m_search->lastTextMatch = m_search->lastNameMatch = wxTreeItemId();
    m_search->noteMatches.valid = false;
    m_notesTree->Freeze();
    ClearNotesView();
    m_notesTree->Thaw();
}

// Brings the tree in line with the text, where empty text means the whole tree. False means that
// the save failed, with the tree untouched, or that the user cancelled, with the whole tree shown.
// The direction matters only when the remembered note is not in the new tree.
bool MainFrame::ApplyTreeFilter(const wxString& text, bool forward)
{
    if (!m_search->filterStale)
        return true;
    if (text.empty() && !m_search->treeFiltered)
        return true;
    // Must come before the tree is cleared, because saving needs both the pane's text and the tree
    // selection that belongs to it.
    if (!SaveNote())
        return false;
    m_search->treeFiltered = true;
    m_search->filterStale = false;
    // A note id outlasts the tree items, so the note can be found again after the rebuild. With
    // nothing selected, as in an empty result, the id remembered earlier stays in use.
    const int selected = m_notesTree->GetItemDataID();
    if (selected > 0)
        m_search->filterNoteId = selected;
    ClearTreeAndNote();
    if (!m_store || !m_store->IsOpen())
        return true;
    bool cancelled = false;
    {
        // The block ends before a note is selected below, so the rebuild flag does not cover that
        // selection.
        m_selection->treeRebuild = true;
        ScopedFlag rebuild(&m_selection->treeRebuild);
        m_notesTree->Freeze();
        if (!text.empty())
        {
            LongSearchProgress progress(this, m_modalDialogOpen);
            if (!m_store->FillTreeForSearch(*m_notesTree, text, PanelMatchCase(), UsesMarkdownPreview(), 0,
                                            NotesTreeItem(), progress.Callback()) &&
                progress.Cancelled())
            {
                // A cancelled filter leaves the whole tree.
                cancelled = true;
                // The stopped fill may have added some notes already; without this they would
                // appear twice.
                m_notesTree->DeleteAllItems();
                m_store->FillTree(*m_notesTree, 0, NotesTreeItem());
            }
        }
        else
            m_store->FillTree(*m_notesTree, 0, NotesTreeItem());
        m_notesTree->Thaw();
    }
    const bool filtered = !text.empty() && !cancelled;
    wxTreeItemId item =
        m_search->filterNoteId > 0 ? m_notesTree->FindItemByID(m_search->filterNoteId) : wxTreeItemId();
    if (item.IsOk())
    {
        m_notesTree->SelectItem(item);
        FlushPendingNoteLoad();
    }
    else
    {
        const wxTreeItemId root = m_notesTree->GetRootItem();
        wxTreeItemIdValue cookie;
        // A backward search in a filtered tree starts from the tree's far end, other cases from
        // its first item.
        if (filtered && !forward)
            item = m_notesTree->GetPrevItemInTree(wxTreeItemId(), false);
        else if (root.IsOk())
            item = m_notesTree->GetFirstChild(root, cookie);
        if (item.IsOk())
        {
            m_notesTree->SelectItem(item);
            FlushPendingNoteLoad();
            if (filtered && m_notePane)
            {
                // The caret goes to the edge where the search enters, so the whole note still lies
                // ahead of it.
                const long caret = forward ? 0 : m_notePane->GetLastPosition();
                m_notePane->SetSelection(caret, caret);
            }
        }
    }
    // Empty text and a cancelled filter both end with the whole tree.
    if (!filtered)
        m_search->treeFiltered = false;
    if (cancelled)
    {
        // Without this, the next search for the same text would take the whole tree for the
        // filtered one.
        m_search->filterStale = true;
        return false;
    }
    return true;
}

// One walk of the search across notes: the notes near its start are read
// one by one as it tests them; past a few hundred (or a few megabytes) the
// rest are read in one ordered pass, which later walks reuse.
struct MainFrame::SearchState::NoteWalk
{
    static constexpr size_t kProbedNotes = 512;
    // This is 4194304 bytes. The limit that is reached first ends the probing, and it is tested
    // before a note is read, so one large note can go past it.
    static constexpr size_t kProbedBytes = 4 << 20;

    // Dropped before another note is selected and made again when needed. The count in probed runs
    // on, so the note limit holds for the whole walk.
    std::unique_ptr<NoteTextProbe> probe;
    size_t probed = 0;
    // The pass was read (or failed) in this walk, or before it.
    bool passRead = false;
    // Set when the user stops the ordered pass; the walk then ends without a message.
    bool cancelled = false;
};

// Stored ids serve again only if all they depend on is the same: the store, its commit count, the
// folded text and both options. The check for a changed database comes last, so it runs only when
// the rest agrees.
bool MainFrame::SearchState::NoteMatches::Answer(MyDataProvider* from, const wxString& text, bool withCase,
                                                 bool plainText) const
{
    return from && from->IsOpen() && valid && store == from && commits == from->GetCommitCounter() &&
           needle == text && matchCase == withCase && markdownAsPlainText == plainText &&
           !IsDatabaseChangedSafe(*from);
}

// Returns false only after a cancel. A read that fails otherwise gives true but leaves valid
// unset, so callers must test valid before they use the ids.
bool MainFrame::UpdateNoteMatches(const wxString& needle)
{
    SearchState::NoteMatches& matches = m_search->noteMatches;
    if (!m_store || !m_store->IsOpen())
    {
        matches.valid = false;
        matches.ids.clear();
        return true;
    }
    const bool matchCase = PanelMatchCase();
    const bool plain = UsesMarkdownPreview();
    if (matches.Answer(m_store.get(), needle, matchCase, plain))
        return true;
    // Cleared before reading, so that a cancelled or failed read cannot leave the ids of an
    // earlier search in use.
    matches.valid = false;
    LongSearchProgress progress(this, m_modalDialogOpen);
    std::optional<std::unordered_set<int>> found = NoteSearch::MatchingNotes(
        *m_store, needle, NoteSearch::Options{matchCase, plain}, progress.Callback());
    if (!found)
    {
        matches.ids.clear();
        return !progress.Cancelled();
    }
    matches.ids = std::move(*found);
    matches.valid = true;
    matches.store = m_store.get();
    matches.commits = m_store->GetCommitCounter();
    matches.needle = needle;
    matches.matchCase = matchCase;
    matches.markdownAsPlainText = plain;
    return true;
}

// Tries the nearest answer first: the filter's mark, the note's name, the pane's text, and at last
// the stored text. True says that the note matches somewhere; FindInCurrentNote then looks for the
// place.
bool MainFrame::ItemMatchesSearch(const wxTreeItemId& item, const wxString& needle, bool filtered)
{
    SearchState::NoteWalk* walk = m_search->walk;
    CMyQMTreeCtrl::MyItemData* data = item.IsOk() ? m_notesTree->GetMyItemData(item) : nullptr;
    if (!data)
        return false;
    // A filtered tree can also hold items that do not match themselves, so the mark made during
    // the fill decides.
    if (filtered)
        return data->m_matchesSearch;
    const bool matchCase = PanelMatchCase();
    if (NoteSearch::Contains(m_notesTree->GetItemText(item), needle, matchCase))
        return true;
    // The open note is judged by the pane's text alone; the stored text is not read for it.
    if (item == m_notesTree->GetSelection() && m_notePane && data->m_noteId == m_selection->currentNoteId)
        return NoteSearch::Contains(m_notePane->GetRange(0, m_notePane->GetLastPosition()), needle,
                                    matchCase);
    if (!walk || walk->cancelled || !m_store || !m_store->IsOpen())
        return false;
    if (!walk->passRead)
    {
        if (!walk->probe)
            walk->probe = std::make_unique<NoteTextProbe>(*m_store, needle, matchCase, UsesMarkdownPreview());
        // With small notes, the first 512 items that get this far are probed and the next one
        // starts the ordered pass. Items settled by their name or by the pane do not count.
        if (walk->probed < SearchState::NoteWalk::kProbedNotes &&
            walk->probe->BytesRead() < SearchState::NoteWalk::kProbedBytes)
        {
            ++walk->probed;
            return walk->probe->TextMatches(data->m_noteId);
        }
        walk->probe.reset();
        // Set before the result is known, so a failed pass is not started again for every later
        // item.
        walk->passRead = true;
        if (!UpdateNoteMatches(needle))
        {
            walk->cancelled = true;
            return false;
        }
    }
    return m_search->noteMatches.valid && m_search->noteMatches.ids.count(data->m_noteId) > 0;
}

// Looks for the text first and falls back to the note's name. With fromEdge the search enters the
// note from outside; otherwise it goes on from the present selection.
bool MainFrame::FindInCurrentNote(const wxString& needle, bool forward, bool fromEdge)
{
    const wxTreeItemId item = m_notesTree->GetSelection();
    if (!item.IsOk() || !m_notePane)
        return false;
    long start = 0;
    long end = 0;
    m_notePane->GetSelection(&start, &end);
    const bool matchCase = PanelMatchCase();
    // In a note of 100 characters, fromEdge passes 100 and 0 in place of the selection's start and
    // end. A forward search going on from the end thus begins at 0, and a backward one at 100.
    const bool found = fromEdge ? FindTextInNote(needle, m_notePane->GetLastPosition(), 0, forward, matchCase)
                                : FindTextInNote(needle, start, end, forward, matchCase);
    if (found)
    {
        m_search->lastTextMatch = item;
        return true;
    }
    // This note was already reported, so the search moves on. Otherwise a note matching by name
    // alone would be found again at each step and never left.
    if (item == m_search->lastTextMatch || item == m_search->lastNameMatch)
        return false;
    if (!NoteSearch::Contains(m_notesTree->GetItemText(item), needle, matchCase))
        return false;
    // For a name match there is no text to select, so the caret waits at the near edge for the
    // next search. Within the current note it stays where it is.
    if (fromEdge)
    {
        const long caret = forward ? 0 : m_notePane->GetLastPosition();
        m_notePane->SetSelection(caret, caret);
    }
    else
        m_notePane->ClearSearchMatch();
    m_search->lastNameMatch = item;
    return true;
}

void MainFrame::ShowNoMatches(bool withParent)
{
    if (withParent)
        InformUser(_("No matches found."), GetTitle(), wxOK | wxICON_INFORMATION);
    else
        InformUser(_("No matches found."), wxMessageBoxCaptionStr, wxOK);
}

void MainFrame::FindNext(bool forward)
{
    FlushPendingNoteLoad();
    m_search->panelSearch = true;
    const wxString needle = PanelSearchText();
    const bool filter = m_search->filterTreeBox && m_search->filterTreeBox->GetValue();
    // Edits can change whether the note belongs in the filtered tree, so the tree is built again;
    // ApplyTreeFilter saves the note before that.
    if (filter && m_notePane && m_notePane->IsModified())
        m_search->filterStale = true;
    // Both ways save pending edits, and a failed save ends the search before the selection moves.
    if (filter ? !ApplyTreeFilter(needle, forward) : !SaveNote())
        return;
    if (needle.empty())
        return;
    const wxTreeItemId start = m_notesTree->GetSelection();
    if (!start.IsOk())
    {
        ShowNoMatches(true);
        return;
    }
    // With the filter on, the selected note may be in the tree without matching, so its mark is
    // tested first.
    if ((!filter || ItemMatchesSearch(start, needle, true)) && FindInCurrentNote(needle, forward, false))
        return;
    // Forgotten here so that a walk coming back to the starting note may report its name or text
    // again, as it must when that is the only match.
    m_search->lastTextMatch = m_search->lastNameMatch = wxTreeItemId();
    SearchState::NoteWalk walk;
    // Ids from an earlier pass that still hold are used from the first item on, without probing. A
    // filtered tree needs neither.
    walk.passRead = !filter && m_search->noteMatches.Answer(m_store.get(), needle, PanelMatchCase(),
                                                            UsesMarkdownPreview());
    m_search->walk = &walk;
    // The walk lives on this call's stack, so the pointer to it is cleared on every way out of the
    // function.
    struct Forget
    {
        SearchState& search;
        ~Forget() { search.walk = nullptr; }
    } forget{*m_search};
    wxTreeItemId item =
        forward ? m_notesTree->GetNextItemInTree(start, true) : m_notesTree->GetPrevItemInTree(start, true);
    while (item.IsOk())
    {
        if (ItemMatchesSearch(item, needle, filter))
        {
            // The walk can come back to the note already selected, which needs no new load.
            if (m_notesTree->GetSelection() != item)
            {
                // Selecting saves the note being left and loads this one.
                walk.probe.reset();
                m_notesTree->SelectItem(item);
                FlushPendingNoteLoad();
            }
            // If the selection did not end up on the item, the pane holds another note's text and
            // must not be searched for it.
            if (m_notesTree->GetSelection() == item && FindInCurrentNote(needle, forward, true))
                return;
        }
        // Some notes were not read, so a message that nothing was found would be wrong.
        if (walk.cancelled)
            return;
        // Tested after the item itself, so the starting note is searched last, this time from its
        // edge. With notes A, B and C and a start at B, a forward walk tries C, A, B.
        if (item == start)
            break;
        item =
            forward ? m_notesTree->GetNextItemInTree(item, true) : m_notesTree->GetPrevItemInTree(item, true);
    }
    if (m_notePane)
        m_notePane->ClearSearchMatch();
    ShowNoMatches(false);
}

// Applies a changed filter or case setting and stays on the current match if it still holds. False
// means that the tree order could not be read or the filter was not applied, and the check box
// handlers then put their box back.
bool MainFrame::ReapplySearch()
{
    FlushPendingNoteLoad();
    const bool matchCase = PanelMatchCase();
    const bool filter = m_search->filterTreeBox && m_search->filterTreeBox->GetValue();
    const wxTreeItemId selected = m_notesTree->GetSelection();
    const int noteId = selected.IsOk() ? m_notesTree->GetItemDataID(selected) : 0;
    const bool wasPreview = m_notePane && m_notePane->IsPreviewMode();
    long start = 0;
    long end = 0;
    if (m_notePane)
        m_notePane->GetSelection(&start, &end);
    const wxString needle = PanelSearchText();
    const wxString selection = m_notePane && start < end
                                   ? NoteSearch::Fold(m_notePane->GetRange(start, end), matchCase)
                                   : wxString();
    const wxString name =
        selected.IsOk() ? NoteSearch::Fold(m_notesTree->GetItemText(selected), matchCase) : wxString();
    // Both sides are folded under the new setting, so a selected "Note" stops being a match for
    // "note" once case matters.
    const bool selectionIsMatch = selected.IsOk() && start < end && selection == needle;
    const bool nameStillMatches =
        selected.IsOk() && selected == m_search->lastNameMatch && name.find(needle) != wxString::npos;

    // Read before filtering, because a filtered tree may lack the current note and could not tell
    // what follows it. Needed only when the current match is lost.
    std::vector<int> treeOrder;
    if (filter && noteId > 0 && !selectionIsMatch && !nameStillMatches)
        if (!m_store || !m_store->GetNoteTreeOrder(treeOrder))
            return false;

    m_search->filterStale = true;
    if (filter && !ApplyTreeFilter(needle, true))
        return false;

    // The saved positions belong to one view of the note, so they are used again only if the pane
    // is still in the same mode.
    const bool samePane = m_notePane && m_notePane->IsPreviewMode() == wasPreview;
    const bool sameNote = noteId > 0 && m_notesTree->GetItemDataID() == noteId;
    if ((nameStillMatches || (selectionIsMatch && samePane)) && sameNote)
    {
        // The rebuild replaced the tree items, so the markers must take the new item and not the
        // one held from before.
        const wxTreeItemId item = m_notesTree->GetSelection();
        if (nameStillMatches)
        {
            m_search->lastNameMatch = item;
            m_search->lastTextMatch = wxTreeItemId();
        }
        else
        {
            m_notePane->SetSelection(start, end);
            m_search->lastTextMatch = item;
            m_search->lastNameMatch = wxTreeItemId();
        }
        m_search->panelSearch = true;
        return true;
    }
    if (filter && noteId > 0)
    {
        if (sameNote)
        {
            // The old selection is put back so that FindNext goes on from there and not from the
            // top of the note.
            if (samePane)
                m_notePane->SetSelection(start, end);
        }
        else
        {
            // The note was filtered out, so the search goes on from the next matching note in the
            // stored order. With order 4, 7, 9, 2, current note 7 and matches 4 and 2, that is
            // note 2.
            std::set<int> candidates;
            for (wxTreeItemId item = m_notesTree->GetNextItemInTree(wxTreeItemId(), false); item.IsOk();
                 item = m_notesTree->GetNextItemInTree(item, false))
                if (CMyQMTreeCtrl::MyItemData* data = m_notesTree->GetMyItemData(item);
                    data && data->m_matchesSearch)
                    candidates.insert(data->m_noteId);
            if (const auto next = NoteSearch::FirstCandidateAfter(treeOrder, noteId, candidates))
            {
                const wxTreeItemId item = m_notesTree->FindItemByID(*next);
                if (item.IsOk())
                {
                    m_notesTree->SelectItem(item);
                    FlushPendingNoteLoad();
                    // The caret at 0 lets the FindNext call below cover this note from its
                    // beginning.
                    if (m_notePane)
                        m_notePane->SetSelection(0, 0);
                }
            }
        }
    }
    FindNext(true);
    // The setting took effect even if FindNext found nothing, so the check box keeps its new
    // state.
    return true;
}

void MainFrame::OnSearchNext(wxCommandEvent&)
{
    FindNext(true);
}

void MainFrame::OnSearchPrevious(wxCommandEvent&)
{
    FindNext(false);
}

void MainFrame::OnSearchTextChanged(wxCommandEvent&)
{
    // Typing starts no search; the tree stays as it is until the next one, unless the box is
    // emptied while the tree is filtered.
    m_search->filterStale = true;
    m_search->lastTextMatch = m_search->lastNameMatch = wxTreeItemId();
    if (m_notePane)
        m_notePane->ClearSearchMatch();
    if (m_search->box && m_search->box->IsEmpty() && m_search->treeFiltered)
    {
        wxCommandEvent cancel;
        OnSearchCancel(cancel);
    }
}

void MainFrame::OnSearchCancel(wxCommandEvent&)
{
    m_search->filterStale = true;
    // If the note cannot be saved, the filter, the search text and the highlight all stay as they
    // were.
    if (!ApplyTreeFilter(wxString(), true))
        return;
    if (m_notePane)
        m_notePane->ClearSearchMatch();
    m_search->panelSearch = false;
    // ChangeValue sends no text event, so OnSearchTextChanged is not entered from here.
    if (m_search->box && !m_search->box->IsEmpty())
        m_search->box->ChangeValue(wxString());
}

void MainFrame::OnFilterTreeClick(wxCommandEvent&)
{
    m_search->filterStale = true;
    const bool checked = m_search->filterTreeBox->GetValue();
    wxConfigBase::Get()->Write("/Options/SearchFilterTree", checked);
    if (checked)
    {
        // Without text there is nothing to filter by; the stored setting takes effect with the
        // next search.
        if (m_search->box->IsEmpty())
            return;
        if (!ReapplySearch())
        {
            // SetValue on a check box sends no click event, so putting it back does not run this
            // handler again.
            m_search->filterTreeBox->SetValue(false);
            wxConfigBase::Get()->Write("/Options/SearchFilterTree", false);
        }
    }
    else if (m_search->treeFiltered && !ApplyTreeFilter(wxString(), true))
    {
        // With empty text the call fails only when the note cannot be saved. The tree is then
        // still filtered, and the box has to go on showing that.
        m_search->filterTreeBox->SetValue(true);
        wxConfigBase::Get()->Write("/Options/SearchFilterTree", true);
    }
}

void MainFrame::OnMatchCaseClick(wxCommandEvent&)
{
    m_search->filterStale = true;
    const bool checked = m_search->matchCaseBox->GetValue();
    wxConfigBase::Get()->Write("/Options/SearchMatchCase", checked);
    if (m_search->box->IsEmpty())
        return;
    if (!ReapplySearch())
    {
        // The box and the stored setting go back together, so they agree after a failed or
        // cancelled search.
        m_search->matchCaseBox->SetValue(!checked);
        wxConfigBase::Get()->Write("/Options/SearchMatchCase", !checked);
    }
}

// A hidden panel is shown and focused, a shown one without the focus just receives it, and one
// that has the focus is hidden again.
void MainFrame::OnSearchAllClick(wxCommandEvent&)
{
    wxAuiPaneInfo& pane = m_paneManager.GetPane("SearchPanel");
    if (!pane.IsOk())
        return;
    if (!pane.IsShown())
    {
        pane.Show();
        m_paneManager.Update();
        m_search->field->SetFocus();
        return;
    }
    if (m_search->field->IsFocusInside())
    {
        pane.Hide();
        // Hiding the panel also ends the search, or the tree would stay filtered with no panel to
        // explain it.
        wxCommandEvent cancel;
        OnSearchCancel(cancel);
        // A waiting note is loaded before the focus moves, so that the active control is asked for
        // after the load.
        FlushPendingNoteLoad();
        if (m_notePane && m_notePane->GetActiveControl())
            m_notePane->GetActiveControl()->SetFocus();
        m_paneManager.Update();
        return;
    }
    m_search->field->SetFocus();
}
