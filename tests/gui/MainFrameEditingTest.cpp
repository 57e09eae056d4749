// The main window's search panel and tree filter, the find dialog's search
// and replace, the Insert menu, and links and web searches.
#include "MainFrameTestSupport.h"
#include "WindowManagerDisplay.h"

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "platform/DesktopLauncher.h"
#include "spelling/MarkdownSpelling.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/notepane/NoteLinkOpener.h"

#include <gtk/gtk.h>
#include <set>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/fdrepdlg.h>
#include <wx/ffile.h>
#include <wx/progdlg.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

namespace
{
// Stands in for the opener that links go through, so a test sees what would have been opened while
// nothing leaves the process. Each call is appended to the list for its kind and the three that
// return a value answer true, so a path passes the question and goes on to the launch; one link
// can therefore add an entry to both asked and paths.
class RecordingOpener : public NoteLinkOpener
{
public:
    bool OpenWebAddress(const wxString& url) override
    {
        urls.push_back(url);
        return true;
    }
    bool ConfirmOpenPath(wxWindow*, const wxString& path) override
    {
        asked.push_back(path);
        return true;
    }
    bool LaunchPath(const wxString& path) override
    {
        paths.push_back(path);
        return true;
    }
    void ShowOpenFailure(wxWindow*, const wxString& path) override { failures.push_back(path); }
    std::vector<wxString> urls;
    std::vector<wxString> asked;
    std::vector<wxString> paths;
    std::vector<wxString> failures;
};

// One note to be put into the store before the frame exists. The strings are borrowed pointers, so
// a test that builds names at run time has to keep the owning strings alive and in place until
// CreateFrameWithNotes has returned.
struct NoteSpec
{
    const char* name;
    const char* text;
    // The tests below use 1 for plain notes and 2 for Markdown notes; the value is handed to the
    // store as it is.
    int type;
    // Index of the parent note in the list; -1 at the top.
    int parent = -1;
};

// Drives the frame through the events its controls would send and reads the outcome from the tree,
// the note pane and the recorded questions. Command and SetCheck process their event before they
// return, so a test can check the result on the next line without pumping the event loop.
class MainFrameEditingTest : public MainFrameTest
{
protected:
    // The application gives the store its Markdown renderer at start.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // The Markdown services are shared by the whole process. The old set is kept whole and a
        // copy with one member replaced is installed, so the other services go on working and
        // TearDown can put everything back.
        m_savedServices = GetStoreMarkdownServices();
        StoreMarkdownServices services = m_savedServices;
        services.toPlainText = MarkdownHtml::ToPlainText;
        SetStoreMarkdownServices(services);
    }
    void TearDown() override
    {
        // The base class tears down first, so whatever it still does with the frame and the store
        // runs with the renderer in place; only then do the saved services return.
        MainFrameTest::TearDown();
        SetStoreMarkdownServices(m_savedServices);
    }
    StoreMarkdownServices m_savedServices;

    // Notes in a new database, selected by name afterwards; the new file's
    // first note stays.
    void CreateFrameWithNotes(const std::vector<NoteSpec>& notes)
    {
        {
            // The store lives in its own block so that it is destroyed before CreateFrame opens
            // the same database file. The notes have to be written by then, because the frame
            // builds its tree from what it finds there.
            MyDataProvider store;
            ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                      OpenConnectionOk);
            std::vector<int> ids;
            for (const NoteSpec& n : notes)
            {
                // A parent is given as an index into the list and turned into the id the store
                // assigned, so it has to stand earlier in the list than its child; at() throws for
                // a later one. For example, parent 1 takes the id of the second note, and -1
                // becomes the id 0, which stands for the top level.
                const int pid = n.parent >= 0 ? ids.at(static_cast<size_t>(n.parent)) : 0;
                ids.push_back(
                    store.AddNote(pid, -1, wxString::FromUTF8(n.name), wxString::FromUTF8(n.text), n.type));
                ASSERT_GT(ids.back(), 0);
            }
        }
        CreateFrame();
        ASSERT_TRUE(m_frame);
    }

    CMyQMTreeCtrl* Tree() const { return Door().GetNotesTree(); }
    NotePane* Pane() const { return Door().GetNotePane(); }

    // Walks the tree from its first item and returns the first one whose visible label equals the
    // name, so with duplicate names the later ones are out of reach. The result is an invalid id
    // when no label fits, which the filter tests use to show that a note is absent.
    wxTreeItemId Item(const char* name) const
    {
        for (wxTreeItemId item = Tree()->GetNextItemInTree(wxTreeItemId(), false); item.IsOk();
             item = Tree()->GetNextItemInTree(item, false))
            if (Tree()->GetItemText(item) == wxString::FromUTF8(name))
                return item;
        return wxTreeItemId();
    }

    void Select(const char* name)
    {
        const wxTreeItemId item = Item(name);
        ASSERT_TRUE(item.IsOk()) << name;
        Tree()->SelectItem(item);
        // Selecting an item may leave the loading of its note pending. Carrying that out here
        // means that the current note id and the pane's text belong to the new item as soon as
        // Select returns.
        Door().FlushPendingNoteLoad();
        ASSERT_EQ(Tree()->GetItemText(Tree()->GetSelection()), wxString::FromUTF8(name));
    }

    // Collects the labels now in the tree, or only those of items flagged as matches of the
    // search. The result is a set, so comparisons ignore the order of the notes and cannot notice
    // a label that appears twice.
    std::set<wxString> Names(bool matchesOnly) const
    {
        std::set<wxString> names;
        for (wxTreeItemId item = Tree()->GetNextItemInTree(wxTreeItemId(), false); item.IsOk();
             item = Tree()->GetNextItemInTree(item, false))
            if (!matchesOnly || Tree()->GetMyItemData(item)->m_matchesSearch)
                names.insert(Tree()->GetItemText(item));
        return names;
    }

    // Gives null when the id is unknown or belongs to another kind of control. SetCheck and the
    // tests use the result directly, so the frame has to exist with its search panel built.
    wxCheckBox* Box(int id) const { return dynamic_cast<wxCheckBox*>(m_frame->FindWindow(id)); }

    void SetCheck(int id, bool value)
    {
        // SetValue changes the box without sending an event, unlike a user's click. The click
        // event is therefore made by hand with the new state in it, and the frame's handler runs
        // before SetCheck returns.
        Box(id)->SetValue(value);
        wxCommandEvent click(wxEVT_CHECKBOX, id);
        click.SetInt(value);
        m_frame->ProcessWindowEvent(click);
    }

    void Command(int id, wxEventType type = wxEVT_MENU)
    {
        wxCommandEvent e(type, id);
        m_frame->ProcessWindowEvent(e);
    }

    // SetValue on a text control sends a text event, so the frame reacts as it does to typing;
    // that is how emptying the box ends a filter. ChangeValue would alter the text silently.
    void SetSearchText(const wxString& text) { Door().GetSearchField()->GetTextCtrl()->SetValue(text); }

    // The two ends of the selection in the note; they are equal when there is only a caret.
    std::pair<long, long> Selection() const
    {
        long from = 0;
        long to = 0;
        Pane()->GetSelection(&from, &to);
        return {from, to};
    }

    // Fills the data that the find dialog and the find and replace commands share, so these can
    // run with no dialog open. Every call overwrites all three values: leaving out the replacement
    // empties it, and flags without wxFR_DOWN mean a search backwards.
    void SetFind(const wxString& text, int flags, const wxString& replacement = wxString())
    {
        wxFindReplaceData& data = Door().GetFindData();
        data.SetFindString(text);
        data.SetReplaceString(replacement);
        data.SetFlags(flags);
    }
};

TEST_F(MainFrameEditingTest, SearchPanelHoldsItsControlsWithTheStoredOptions)
{
    // The options are written before the frame is created, since the boxes take their state from
    // the configuration when the panel is built.
    m_config->Write("/Options/SearchMatchCase", true);
    m_config->Write("/Options/SearchFilterTree", false);
    CreateFrame();
    ASSERT_TRUE(Door().GetSearchField());
    EXPECT_EQ(Door().GetSearchField()->GetTextCtrl()->GetId(), MainFrame::ID_SEARCH_BOX);
    EXPECT_TRUE(Box(MainFrame::ID_MATCH_CASE)->GetValue());
    EXPECT_FALSE(Box(MainFrame::ID_FILTER_TREE)->GetValue());
    EXPECT_TRUE(m_frame->FindWindow(MainFrame::ID_SEARCH_NEXT));
    EXPECT_TRUE(m_frame->FindWindow(MainFrame::ID_SEARCH_PREVIOUS));
    // GetPane returns a reference to the manager's own record, not a copy, so the same variable
    // shows the new state after the command below has run.
    wxAuiPaneInfo& pane = Door().GetPaneManager().GetPane("SearchPanel");
    ASSERT_TRUE(pane.IsOk());
    EXPECT_FALSE(pane.IsShown());
    Command(MainFrame::ID_SEARCH_ALL);
    EXPECT_TRUE(pane.IsShown()) << "Ctrl+G shows the hidden panel";
}

TEST_F(MainFrameEditingTest, TreeFilterMatchesNamesAndTextsWithCaseAndMarkdownChoices)
{
    CreateFrameWithNotes({{"Alpha", "has Quokka inside", 1},
                          {"quokka notes", "plain", 1},
                          {"Other", "nothing here", 1},
                          {"Md", "**quo**kka", 2}});
    Select("Other");
    const int otherId = Door().GetCurrentNoteId();
    // The full tree to compare with later, which also holds the first note that a new file comes
    // with.
    const std::set<wxString> all = Names(false);
    const struct
    {
        const char* text;
        bool matchCase;
        bool markdownAsPlainText;
        std::set<wxString> matches;
    } cases[] = {
        {"quokka", false, false, {"Alpha", "quokka notes"}},
        {"QUOKKA", false, false, {"Alpha", "quokka notes"}},
        {"Quokka", true, false, {"Alpha"}},
        {"quokka", true, false, {"quokka notes"}},
        {"quokka", false, true, {"Alpha", "quokka notes", "Md"}},
        {"**quo**", false, false, {"Md"}},
        {"**quo**", false, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_config->Write("/Options/MarkdownPreview", c.markdownAsPlainText);
        // Only the state is set here, without an event. The search text, the case choice and the
        // Markdown option are all in place before the filter box is checked, so a single search
        // runs with the whole combination.
        Box(MainFrame::ID_MATCH_CASE)->SetValue(c.matchCase);
        SetSearchText(c.text);
        m_questions.clear();
        // Checking the box searches at once.
        SetCheck(MainFrame::ID_FILTER_TREE, true);
        EXPECT_TRUE(m_frame->IsTreeFiltered());
        EXPECT_EQ(Names(true), c.matches);
        EXPECT_EQ(Names(false), c.matches) << "top-level notes only: nothing but the matches is shown";
        // An empty result is reported with exactly one message, and a search that finds something
        // asks nothing.
        EXPECT_EQ(m_questions.size(), c.matches.empty() ? 1u : 0u);
        // Emptying the box brings back the whole tree with the found note
        // still selected (else the one selected before the search).
        const int found = Door().GetCurrentNoteId();
        SetSearchText("");
        EXPECT_FALSE(m_frame->IsTreeFiltered());
        EXPECT_EQ(Names(false), all);
        // When the filter left no note open, the current id is not above zero and the note
        // selected before the search has to come back, here "Other".
        EXPECT_EQ(Door().GetCurrentNoteId(), found > 0 ? found : otherId);
        // Puts the selection and the filter box back, so that each case starts from the same note
        // and checking the box is a real change again.
        Select("Other");
        SetCheck(MainFrame::ID_FILTER_TREE, false);
    }
}

TEST_F(MainFrameEditingTest, NothingFoundAcrossTheNotesShowsTheDefaultCaption)
{
    CreateFrameWithNotes({{"One", "wombat", 1}, {"Two", "none", 1}});
    SetSearchText("no such word");
    // The real box: its native title, read while it is shown, then answered.
    MainFrameTestDoor::SetMessageBoxHook(nullptr);
    std::vector<std::string> titles;
    // The search command does not return while the modal box is open. The timer fires inside the
    // box's own event loop, reads the title and answers OK, which lets the command go on; it has
    // to be started before the command for that reason.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   GList* windows = gtk_window_list_toplevels();
                   // Message dialogs are picked out of all top-level windows by their type and
                   // only while visible. The list belongs to the caller and is freed below, but
                   // the windows in it do not.
                   for (GList* l = windows; l; l = l->next)
                       if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                       {
                           const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
                           titles.push_back(title ? title : "");
                           gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
                       }
                   g_list_free(windows);
               });
    timer.Start(200);
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    timer.Stop();
    EXPECT_EQ(titles, std::vector<std::string>{"Message"});
}

TEST_F(MainFrameEditingTest, FilterIsRebuiltOnlyWhenTheSearchChanged)
{
    CreateFrameWithNotes({{"One", "wombat", 1}, {"Two", "wombat wombat", 1}, {"Three", "none", 1}});
    SetSearchText("wombat");
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    EXPECT_FALSE(m_frame->IsTreeFiltered()) << "searching without Filter tree rebuilt the tree";
    SetCheck(MainFrame::ID_FILTER_TREE, true);
    ASSERT_TRUE(m_frame->IsTreeFiltered());
    EXPECT_EQ(Names(false), (std::set<wxString>{"One", "Two"}));
    // A label changed on screen only shows whether the tree was built again.
    Tree()->SetItemText(Item("Two"), "Two (on screen)");
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    EXPECT_TRUE(Item("Two (on screen)").IsOk()) << "Next with the same text rebuilt the tree";
    // An edit of the open note makes the next search rebuild it.
    TypeIntoNote("wombat, edited");
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    // The edited text still contains "wombat", so the open note stays a match whichever of the two
    // it is. A rebuilt tree takes its labels from the notes again, so "Two" returns and the label
    // set on screen is gone.
    EXPECT_TRUE(Item("Two").IsOk());
    EXPECT_FALSE(Item("Two (on screen)").IsOk());
    // Unchecking restores the whole tree with the same note selected.
    const int selected = Door().GetCurrentNoteId();
    SetCheck(MainFrame::ID_FILTER_TREE, false);
    EXPECT_FALSE(m_frame->IsTreeFiltered());
    EXPECT_TRUE(Item("Three").IsOk());
    EXPECT_EQ(Door().GetCurrentNoteId(), selected);
}

TEST_F(MainFrameEditingTest, PanelSearchWalksTheNotesAndWrapsRound)
{
    CreateFrameWithNotes({{"A", "nothing", 1}, {"B", "the numbat lives here", 1}, {"C", "none", 1}});
    Select("A");
    SetSearchText("numbat");
    // Only B matches. The second round starts on that match and has to go past the last note,
    // through the first ones and back to the same place: "the " takes positions 0 to 3, so the
    // word covers 4 to 10. Coming round like that is not reported as a failure.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
        EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "B");
        EXPECT_EQ(Selection(), (std::pair<long, long>(4, 10)));
    }
    EXPECT_TRUE(m_questions.empty());
    SetSearchText("absent word");
    Command(MainFrame::ID_SEARCH_PREVIOUS, wxEVT_BUTTON);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "No matches found.");
}

// Next goes to the first match in the tree's depth-first order from the open
// note, within the open note first, round past the last note; it reads the
// notes as it tests them and reads all of them only when no match is near.
TEST_F(MainFrameEditingTest, NextStopsAtTheFirstMatchInTreeOrder)
{
    // The child names index 1, which is B, so in depth-first order it comes between B and C
    // although it could just as well be listed elsewhere after B. The different spellings of the
    // word show that the walk ignores case here.
    std::vector<NoteSpec> notes = {{"A", "numbat and numbat", 1},
                                   {"B", "nothing", 1},
                                   {"B child", "a Numbat", 1, 1},
                                   {"C", "the NUMBAT", 1}};
    // All names are made before the first pointer into them is taken. Growing the vector moves its
    // strings, and a short string keeps its characters inside the object, so a pointer taken
    // earlier would no longer be valid.
    std::vector<std::string> names;
    for (int i = 0; i < 700; ++i)
        names.push_back("Filler " + std::to_string(i));
    for (const std::string& name : names)
        notes.push_back({name.c_str(), "nothing to see", 1});
    notes.push_back({"Far", "numbat far away", 1});
    CreateFrameWithNotes(notes);
    Tree()->ExpandAll();
    int asked = 0;
    // The hook is asked while a search reads the notes in one pass, and answering true lets it
    // continue. The count tells whether such a pass took place. The lambda refers to a local
    // variable, so the hook is removed before the test ends.
    MainFrameTestDoor::SetSearchProgressHook(
        [&](size_t, size_t)
        {
            ++asked;
            return true;
        });
    Select("A");
    SetSearchText("numbat");
    // The steps build on each other: each starts from the note and selection the one before it
    // left. In A the word stands at 0 to 6 and 11 to 17, so the second Next stays in that note.
    // Only the way from C to Far crosses the 700 fillers and needs the full read; the later steps,
    // even the one back from A to Far, use what has been read.
    const struct
    {
        int command;
        const char* note;
        std::pair<long, long> selection;
        bool readAll;
    } steps[] = {
        {MainFrame::ID_SEARCH_NEXT, "A", {0, 6}, false},
        {MainFrame::ID_SEARCH_NEXT, "A", {11, 17}, false},
        {MainFrame::ID_SEARCH_NEXT, "B child", {2, 8}, false},
        {MainFrame::ID_SEARCH_NEXT, "C", {4, 10}, false},
        {MainFrame::ID_SEARCH_NEXT, "Far", {0, 6}, true},
        // Round past the last note to the first.
        {MainFrame::ID_SEARCH_NEXT, "A", {0, 6}, false},
        {MainFrame::ID_SEARCH_PREVIOUS, "Far", {0, 6}, false},
        {MainFrame::ID_SEARCH_PREVIOUS, "C", {4, 10}, false},
        {MainFrame::ID_SEARCH_PREVIOUS, "B child", {2, 8}, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.note);
        asked = 0;
        Command(step.command, wxEVT_BUTTON);
        EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), step.note);
        EXPECT_EQ(Selection(), step.selection);
        if (step.readAll)
            EXPECT_GE(asked, 1) << "the notes far from the start were not read in one pass";
        else
            EXPECT_EQ(asked, 0) << "a near match read every note";
    }
    EXPECT_TRUE(m_questions.empty());
    MainFrameTestDoor::SetSearchProgressHook(nullptr);
}

// The search across notes reads every note in one pass, asks its progress
// while it reads, stops quietly when cancelled and reads again only after a
// change; a cancelled filter leaves the whole tree.
TEST_F(MainFrameEditingTest, LongSearchesReportProgressAndCanBeCancelled)
{
    // As many notes as are needed for the read to ask about its progress more than once; the only
    // match is the last of them.
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i)
        names.push_back("Note " + std::to_string(i));
    std::vector<NoteSpec> notes;
    for (const std::string& name : names)
        notes.push_back({name.c_str(), "nothing to see", 1});
    notes.push_back({"Last", "the numbat lives here", 1});
    CreateFrameWithNotes(notes);
    Select("Note 0");
    const size_t all = Names(false).size();
    SetSearchText("numbat");

    int asked = 0;
    bool cancel = true;
    // The answer follows the cancel variable, which the test changes between searches without
    // installing the hook again. False stops the read.
    MainFrameTestDoor::SetSearchProgressHook(
        [&](size_t done, size_t total)
        {
            ++asked;
            EXPECT_LE(done, total);
            return !cancel;
        });
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    // The first answer already cancels, so a second question would mean that the read had
    // continued. The selection has not moved and no "not found" message appears, since the search
    // did not get to an answer.
    EXPECT_EQ(asked, 1) << "the read went on after the cancel";
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Note 0");
    EXPECT_TRUE(m_questions.empty()) << "a cancelled search reported";

    cancel = false;
    asked = 0;
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    EXPECT_GE(asked, 2);
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Last");
    // Round again to the same match: the notes are not read again.
    asked = 0;
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Last");
    EXPECT_EQ(asked, 0);
    // A saved edit is a change: the next walk reads them again.
    TypeIntoNote("the numbat moved out");
    Select("Note 0");
    Command(MainFrame::ID_SEARCH_NEXT, wxEVT_BUTTON);
    EXPECT_GE(asked, 2);
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Last");
    EXPECT_TRUE(m_questions.empty());

    cancel = true;
    asked = 0;
    // Checking the filter box starts a read of its own, even though the walk has just read the
    // notes, and the first question cancels it. The tree then stays complete and the box goes back
    // to unchecked, so that it agrees with what is shown.
    SetCheck(MainFrame::ID_FILTER_TREE, true);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_frame->IsTreeFiltered());
    EXPECT_FALSE(Box(MainFrame::ID_FILTER_TREE)->GetValue()) << "the box stays checked after a cancel";
    EXPECT_EQ(Names(false).size(), all);
    MainFrameTestDoor::SetSearchProgressHook(nullptr);
}

// Sees whether a progress dialog showed.
class ProgressDialogSeen : public wxEventFilter
{
public:
    ProgressDialogSeen() { wxEvtHandler::AddFilter(this); }
    ~ProgressDialogSeen() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        // An event without an object gives a null pointer here and counts as no sighting.
        // Returning Event_Skip leaves the event to its normal handling, so watching does not
        // change how the dialog behaves.
        if (dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
            seen = true;
        return Event_Skip;
    }
    bool seen = false;
};

// After the progress dialog of a search the search box has the keyboard
// focus again: Enter searches on and the next typed letters land there.
TEST_F(MainFrameEditingTest, TheSearchBoxKeepsTheFocusAcrossTheProgressDialog)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i)
        names.push_back("Note " + std::to_string(i));
    std::vector<NoteSpec> notes;
    for (const std::string& name : names)
        notes.push_back({name.c_str(), "nothing to see", 1});
    notes.push_back({"Last", "the numbat lives here", 1});
    notes.push_back({"After", "numbat again", 1});
    CreateFrameWithNotes(notes);
    Select("Note 0");
    // Typed keys can only reach a box that is visible in an active window. The pane is shown and
    // the layout applied first, then the window is brought up and activated, and only then is the
    // focus set.
    Door().GetPaneManager().GetPane("SearchPanel").Show();
    Door().GetPaneManager().Update();
    m_frame->Move(50, 50);
    m_frame->ShowMainWindow();
    ASSERT_TRUE(Eventually([this] { return XTestInput::IsDesktopActive(m_frame); }))
        << "the window manager did not activate the window";
    wxTextCtrl* box = Door().GetSearchField()->GetTextCtrl();
    box->SetFocus();
    ASSERT_TRUE(Eventually([box] { return wxWindow::FindFocus() == box; }));
    // ChangeValue sends no text event, so the frame does not react to the word before Enter is
    // pressed. The caret goes to the end because the letter typed last has to be appended there.
    box->ChangeValue("numbat");
    box->SetInsertionPointEnd();
    // Makes the dialog appear without its usual delay, so the test does not depend on how long
    // reading 600 notes takes.
    MainFrameTestDoor::SetSearchProgressAtOnce(true);
    {
        ProgressDialogSeen progress;
        XTestInput::Chord({}, XK_Return);
        EXPECT_TRUE(Eventually([this] { return Tree()->GetItemText(Tree()->GetSelection()) == "Last"; }))
            << "Enter did not search";
        EXPECT_TRUE(progress.seen) << "no progress dialog";
    }
    MainFrameTestDoor::SetSearchProgressAtOnce(false);
    // The notes read, Enter goes on to the next match without the dialog.
    XTestInput::Chord({}, XK_Return);
    EXPECT_TRUE(Eventually([this] { return Tree()->GetItemText(Tree()->GetSelection()) == "After"; }))
        << "Enter after the dialog did nothing";
    // The box can only read "numbats" if the letter reached it, the caret was still at the end and
    // the word was not selected, for then it would have been replaced.
    XTestInput::Type("s");
    EXPECT_TRUE(Eventually([box] { return box->GetValue() == "numbats"; }))
        << "the typed letter went elsewhere";
    EXPECT_EQ(wxWindow::FindFocus(), box);
}

TEST_F(MainFrameEditingTest, FindInTheNoteGoesBothWaysAndWrapsOnce)
{
    CreateFrameWithNotes({{"Find", "one two One two one", 1}});
    Select("Find");
    // The word stands at 0, 8 (as "One") and 16. A forward search takes the first match that
    // begins at or after the caret: from 1 it finds 8, and from 17 it goes round to 0. A backward
    // search takes a match that ends at or before the caret: from 16 it finds 8, or 0 when case
    // matters, and from 2 no whole match fits before the caret, so it goes round to 16.
    const struct
    {
        bool forward;
        long caret;
        bool matchCase;
        std::pair<long, long> expected;
    } cases[] = {
        {true, 0, false, {0, 3}},  {true, 1, false, {8, 11}},    {true, 9, true, {16, 19}},
        {true, 17, false, {0, 3}}, {false, 19, false, {16, 19}}, {false, 16, false, {8, 11}},
        {false, 16, true, {0, 3}}, {false, 2, false, {16, 19}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.forward << " from " << c.caret);
        Pane()->SetSelection(c.caret, c.caret);
        SetFind("one", (c.forward ? wxFR_DOWN : 0) | (c.matchCase ? wxFR_MATCHCASE : 0));
        // The event goes straight to the frame, so the search is tested without a dialog, using
        // only the shared find data.
        wxFindDialogEvent find(wxEVT_FIND_NEXT, wxID_ANY);
        m_frame->ProcessWindowEvent(find);
        EXPECT_EQ(Selection(), c.expected);
    }
    EXPECT_TRUE(m_questions.empty());
    SetFind("three", wxFR_DOWN);
    // The second argument decides whether a failed search is reported: false stays silent, true
    // gives one message.
    Door().FindWithDialogText(true, false);
    EXPECT_TRUE(m_questions.empty()) << "a quiet search reported";
    Door().FindWithDialogText(true, true);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].message, "Could not find \"three\".");
}

TEST_F(MainFrameEditingTest, FindDialogTakesTheSelectionAndMayCloseAfterTheFirstFind)
{
    CreateFrameWithNotes({{"Find", "alpha beta alpha", 1}});
    for (const bool hide : {true, false})
    {
        SCOPED_TRACE(hide);
        m_config->Write("/Options/HideFindDialogAfterFirstFind", hide);
        Select("Find");
        Pane()->SetSelection(0, 5);
        Command(wxID_FIND);
        ASSERT_TRUE(Door().GetFindDialog());
        EXPECT_EQ(Door().GetFindData().GetFindString(), "alpha") << "the selection is not the find text";
        wxFindDialogEvent find(wxEVT_FIND, Door().GetFindDialog()->GetId());
        find.SetEventObject(Door().GetFindDialog());
        m_frame->ProcessWindowEvent(find);
        // In "alpha beta alpha" the selection covers 0 to 5, and the search goes on behind it to
        // the match at 11 to 16 instead of finding the selected text again.
        EXPECT_EQ(Selection(), (std::pair<long, long>(11, 16)));
        EXPECT_EQ(Door().GetFindDialog() == nullptr, hide);
        // F3 repeats the dialog's search, round the end of the note.
        Command(MainFrame::ID_FIND_NEXT);
        EXPECT_EQ(Selection(), (std::pair<long, long>(0, 5)));
        if (wxFindReplaceDialog* dialog = Door().GetFindDialog())
        {
            wxFindDialogEvent close(wxEVT_FIND_CLOSE, dialog->GetId());
            close.SetEventObject(dialog);
            m_frame->ProcessWindowEvent(close);
            EXPECT_FALSE(Door().GetFindDialog());
        }
        Pump(20);
    }
}

TEST_F(MainFrameEditingTest, ReplaceAllIsOneEditUndoneInOneStep)
{
    CreateFrameWithNotes({{"Replace", "", 1}});
    Select("Replace");
    const struct
    {
        const char* text;
        const char* find;
        const char* replacement;
        bool matchCase;
        const char* result;
        int count;
    } cases[] = {
        {"Bob", "b", "x", false, "xox", 2},
        {"Bob", "b", "x", true, "Box", 1},
        {"aaa", "aa", "b", false, "ba", 1},
        {"one\ntwo\none", "one", "1", false, "1\ntwo\n1", 2},
        {"über Über", "ü", "ue", false, "ueber ueber", 2},
        {"nothing", "zz", "y", false, "nothing", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(TypeIntoNote(wxString::FromUTF8(c.text)));
        // Forgets the typing itself. The replacements are then the only thing left to undo, so one
        // Undo has to restore the text and leave nothing more to take back.
        Pane()->GetEditor()->EmptyUndoBuffer();
        SetFind(wxString::FromUTF8(c.find), wxFR_DOWN | (c.matchCase ? wxFR_MATCHCASE : 0),
                wxString::FromUTF8(c.replacement));
        m_questions.clear();
        EXPECT_EQ(Door().ReplaceAllInNote(), c.count);
        EXPECT_EQ(Pane()->GetValue(), wxString::FromUTF8(c.result));
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_EQ(m_questions[0].message, c.count ? wxString::Format("Replacements made: %i", c.count)
                                                  : wxString::Format("Could not find \"%s\".", c.find));
        if (c.count)
        {
            Pane()->GetEditor()->Undo();
            EXPECT_EQ(Pane()->GetValue(), wxString::FromUTF8(c.text));
            EXPECT_FALSE(Pane()->GetEditor()->CanUndo()) << "replace all took more than one undo step";
        }
    }
}

TEST_F(MainFrameEditingTest, ReplaceChangesAMatchingSelectionAndSelectsTheNext)
{
    CreateFrameWithNotes({{"Replace", "", 1}});
    Select("Replace");
    TypeIntoNote("cat dog cat");
    SetFind("CAT", wxFR_DOWN, "bird");
    // A selection that is no match is only moved to the next match.
    Pane()->SetSelection(4, 7);
    Door().ReplaceInNote();
    EXPECT_EQ(Pane()->GetValue(), "cat dog cat");
    EXPECT_EQ(Selection(), (std::pair<long, long>(8, 11)));
    Door().ReplaceInNote();
    EXPECT_EQ(Pane()->GetValue(), "cat dog bird");
    EXPECT_EQ(Selection(), (std::pair<long, long>(0, 3))) << "the next match is found round the end";
    // The last match goes and no other is left, but since something was replaced there is no
    // message. Only the next call, which finds nothing to replace or select, reports it.
    Door().ReplaceInNote();
    EXPECT_EQ(Pane()->GetValue(), "bird dog bird");
    EXPECT_TRUE(m_questions.empty());
    Door().ReplaceInNote();
    ASSERT_EQ(m_questions.size(), 1u) << "no match left is reported";
}

TEST_F(MainFrameEditingTest, InsertMenuComesFromInsertCfgWithBadLinesReported)
{
    // Two lines before the first entry belong to no name and have to be left out with a report.
    // The file is written in binary mode so that its line ends stay as given: the first snippet
    // has two lines, and the last entry ends without a line break.
    wxString file = "not an entry\r\nnor this\r\n";
    for (int i = 1; i <= 10; ++i)
        file << "Name=Snippet " << i << "\r\ntext " << i << (i == 1 ? "\r\nsecond line" : "") << "\r\n";
    file << "Name=Year\r\n%ExTime(#Y)%";
    ASSERT_TRUE(wxFFile(m_dir.File("insert.cfg"), "wb").Write(file, wxConvUTF8));
    // Capturing starts before the frame is created, so the report is caught whether the menu is
    // built with the frame or by the call below.
    TestSupport::LogCapture log;
    CreateFrame();
    wxMenu* menu = Door().GetInsertMenu();
    // The menu need not exist yet after creation. If it does not, it is built here and appended to
    // the menu bar, which owns it from then on.
    if (!menu)
    {
        menu = Door().CreateInsertMenu();
        m_frame->GetMenuBar()->Append(menu, "&Insert");
    }
    EXPECT_TRUE(log.Contains("insert.cfg")) << "the lines left out were not reported";
    // Reads the items anew at each call through the same pointer, so the checks after a recreation
    // also require that this menu object was refilled and not replaced by another.
    auto labels = [&]
    {
        std::vector<wxString> out;
        for (wxMenuItem* item : menu->GetMenuItems())
            out.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabel());
        return out;
    };
    std::vector<wxString> expected;
    // Only the first nine entries get a shortcut, Alt+1 to Alt+9; the tenth and later ones have a
    // plain label. With ten snippets at positions 0 to 9, "Year" is at position 10.
    for (int i = 1; i <= 9; ++i)
        expected.push_back(wxString::Format("Snippet %i\tAlt+%i", i, i));
    expected.push_back("Snippet 10");
    expected.push_back("Year");
    expected.push_back("-");
    expected.push_back("&Edit menu");
    expected.push_back("&Recreate menu");
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetHelp(), "text 1\nsecond line") << "line ends are \\n only";
    EXPECT_EQ(menu->FindItemByPosition(10)->GetHelp(), "%ExTime(#Y)%");

    // The snippet goes over the selection with its macros expanded.
    TypeIntoNote("[x]");
    Pane()->SetSelection(1, 2);
    Door().InsertSnippet(menu->FindItemByPosition(10)->GetHelp());
    EXPECT_EQ(Pane()->GetValue(), "[" + wxDateTime::Now().Format("%Y") + "]");

    // Recreate, twice, after the file lost all but one entry.
    const int oldId = menu->FindItemByPosition(0)->GetId();
    ASSERT_TRUE(wxFFile(m_dir.File("insert.cfg"), "wb").Write(wxString("Name=Only\nalone"), wxConvUTF8));
    log.Clear();
    Command(MainFrame::ID_RECREATE_INSERT_MENU);
    Command(MainFrame::ID_RECREATE_INSERT_MENU);
    EXPECT_EQ(labels(), (std::vector<wxString>{"Only\tAlt+1", "-", "&Edit menu", "&Recreate menu"}));
    EXPECT_FALSE(log.Contains("insert.cfg"));
    EXPECT_FALSE(menu->FindItem(oldId));

    // A missing file leaves the two commands.
    wxRemoveFile(m_dir.File("insert.cfg"));
    Command(MainFrame::ID_RECREATE_INSERT_MENU);
    EXPECT_EQ(labels(), (std::vector<wxString>{"-", "&Edit menu", "&Recreate menu"}));
}

TEST_F(MainFrameEditingTest, EditInsertMenuHandsThePathToTheLauncherAsOneArgument)
{
    std::vector<std::vector<std::string>> runs;
    DesktopLauncher::SetRunnerForTesting(
        [&](const std::vector<std::string>& argv)
        {
            runs.push_back(argv);
            return true;
        });
    CreateFrame();
    Command(MainFrame::ID_EDIT_INSERT_MENU);
    // The runner refers to the local list, so it is removed before the first assertion that could
    // leave the test early.
    DesktopLauncher::SetRunnerForTesting(nullptr);
    ASSERT_EQ(runs.size(), 1u);
    // One element for the program and one for the path: an argument list needs no quoting, so the
    // path has to arrive exactly as it is.
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(wxString::FromUTF8(runs[0][1]), m_dir.File("insert.cfg")) << "not the bare path, unquoted";
}

TEST_F(MainFrameEditingTest, OpenInBrowserSearchesOnlyThroughHttpAddresses)
{
    CreateFrameWithNotes({{"Plain", "c++ tips\nhttps://example.com/page\nmailto:a@example.com", 1},
                          {"Target note", "here", 1}});
    RecordingOpener opener;
    // The opener is a shared pointer to a local object. Set returns the one in use before, which
    // is put back at the end, before the local one is destroyed.
    NoteLinkOpener* previous = NoteLinkOpener::Set(&opener);
    Select("Plain");
    // Positions 0 to 8 cover the words, 9 to 33 the web address and 34 to 54 the mail address.
    // Selected words are escaped and put into the template, so "c++ tips" becomes
    // "c%2B%2B%20tips", but only if the template is an http or https address. A selection that is
    // an address itself is opened directly and the template is not used.
    const struct
    {
        const char* address;
        long from;
        long to;
        const char* opened; // nothing when null
    } cases[] = {
        {"https://s.example/search?q={SelectedText}", 0, 8, "https://s.example/search?q=c%2B%2B%20tips"},
        {"http://s.example/?q={SelectedText}", 0, 3, "http://s.example/?q=c%2B%2B"},
        {"ftp://s.example/?q={SelectedText}", 0, 8, nullptr},
        {"javascript:open('{SelectedText}')", 0, 8, nullptr},
        {"https://s.example/search?q={SelectedText}", 9, 33, "https://example.com/page"},
        {"https://s.example/search?q={SelectedText}", 34, 54, "mailto:a@example.com"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        opener.urls.clear();
        Door().SetSearchString(c.address);
        Pane()->SetSelection(c.from, c.to);
        Command(MainFrame::ID_OPEN_IN_BROWSER);
        if (c.opened)
            EXPECT_EQ(opener.urls, std::vector<wxString>{c.opened});
        else
            EXPECT_TRUE(opener.urls.empty());
    }
    // A note link selects its note, percent-escapes read as the name.
    opener.urls.clear();
    EXPECT_TRUE(m_frame->OpenInBrowser("qm://Target%20note"));
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Target note");
    EXPECT_TRUE(opener.urls.empty());
    // A bare path is not an address this method handles, and it says so by returning false.
    EXPECT_FALSE(m_frame->OpenInBrowser("C:\\notes"));
    NoteLinkOpener::Set(previous);
}

TEST_F(MainFrameEditingTest, EveryFormOfAFileUrlAsksAboutTheSamePath)
{
    CreateFrameWithNotes({{"Plain", "text", 1}});
    const wxString file = m_dir.File("linked doc.txt");
    ASSERT_TRUE(wxFFile(file, "w").Write("x"));
    // The URL carries the space as %20, while the opener has to be asked about the real name with
    // the space, so the test also covers the decoding. The forms differ in the case of the scheme,
    // the number of slashes and the local host name.
    wxString encoded = file;
    encoded.Replace(" ", "%20");
    const wxString rest = encoded.Mid(1); // without the leading "/"
    RecordingOpener opener;
    NoteLinkOpener* previous = NoteLinkOpener::Set(&opener);
    Select("Plain");
    for (const wxString& url : {"file:///" + rest, "FILE:///" + rest, "File:///" + rest, "file:/" + rest,
                                "file://localhost/" + rest, "FILE://LOCALHOST/" + rest})
    {
        SCOPED_TRACE(url);
        opener.asked.clear();
        opener.paths.clear();
        opener.failures.clear();
        EXPECT_TRUE(m_frame->OpenInBrowser(url));
        EXPECT_EQ(opener.asked, std::vector<wxString>{file});
        EXPECT_EQ(opener.paths, std::vector<wxString>{file});
        EXPECT_TRUE(opener.failures.empty());
        EXPECT_TRUE(opener.urls.empty());
    }
    // A file URL on another computer names no local path.
    opener.asked.clear();
    // The result is true although nothing was opened: the link was dealt with, by reporting a
    // failure that names the whole URL. No question about a path comes before that.
    EXPECT_TRUE(m_frame->OpenInBrowser("file://server/share/x.txt"));
    EXPECT_TRUE(opener.asked.empty());
    EXPECT_EQ(opener.failures, std::vector<wxString>{"file://server/share/x.txt"});
    NoteLinkOpener::Set(previous);
}

TEST(MainFrameSelectionLength, CountsWordsCharactersAndLines)
{
    // The counts follow fixed rules that the rows pin down. Characters are UTF-16 units, so the
    // emoji counts as 2 and its row has 4. In the third row 7 characters lose the two \n and leave
    // 5, as \r still counts; lines are the number of \n plus one, so a final line end adds an
    // empty line and gives 3. Words are runs between white space.
    const struct
    {
        const char* text;
        int words, all, withoutBreaks, lines;
    } cases[] = {
        {"ab cd\nef", 3, 8, 7, 2},
        {"  lone  ", 1, 8, 8, 1},
        {"a\tb\r\nc\n", 3, 7, 5, 3},
        {"😀 x", 2, 4, 4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            MainFrameTestDoor::DescribeSelectionLength(wxString::FromUTF8(c.text)),
            wxString::Format("\nSelected text:\n\n%i word(s)\n\n%i character(s), including line breaks\n%i "
                             "character(s), excluding line breaks\n\n%i line(s)",
                             c.words, c.all, c.withoutBreaks, c.lines))
            << c.text;
}

TEST_F(MainFrameEditingTest, SpellingLanguagesNeedAtLeastOneChoice)
{
    CreateFrame();
    int shown = 0;
    // The answers the dialog gives in turn: first nothing chosen, then the first language. Once
    // they run out, the last one is repeated, so a dialog that is shown too often raises the count
    // instead of reading past the end. An empty optional stands for Cancel.
    std::vector<std::optional<std::vector<int>>> answers = {std::vector<int>{}, std::vector<int>{0}};
    MainFrameTestDoor::SetSpellingDialogHook(
        [&](const wxArrayString& choices, const std::vector<int>&) -> std::optional<std::vector<int>>
        {
            EXPECT_FALSE(choices.empty());
            return answers[std::min<size_t>(shown++, answers.size() - 1)];
        });
    m_config->Write("/Options/MarkdownSpellingLanguages", "");
    // The dialog can only appear where dictionaries are installed, which depends on the machine.
    // Without them the method has to return false and never ask.
    const bool hasDictionaries = !MarkdownSpelling::GetSupportedLanguages().empty();
    const bool stored = Door().ShowSpellingLanguagesDialog();
    if (!hasDictionaries)
    {
        EXPECT_FALSE(stored);
        EXPECT_EQ(shown, 0);
    }
    else
    {
        EXPECT_TRUE(stored);
        EXPECT_EQ(shown, 2) << "an empty choice did not show the dialog again";
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_EQ(m_questions[0].message, "Select at least one spelling language.");
        EXPECT_FALSE(m_config->Read("/Options/MarkdownSpellingLanguages", "").empty());
        // Cancel keeps what is stored.
        const wxString before = m_config->Read("/Options/MarkdownSpellingLanguages", "");
        // The hook sees the variables by reference, so changing the answers and resetting the
        // count is enough to make the next dialog a cancelled one.
        answers = {std::nullopt};
        shown = 0;
        EXPECT_FALSE(Door().ShowSpellingLanguagesDialog());
        EXPECT_EQ(m_config->Read("/Options/MarkdownSpellingLanguages", ""), before);
    }
    EXPECT_FALSE(Door().IsModalDialogOpen());
    MainFrameTestDoor::SetSpellingDialogHook(nullptr);
}
} // namespace

TEST_F(MainFrameEditingTest, InsertImageStoresTheChosenFileUprightAndRefersToIt)
{
    TempDir files(true);
    const wxString photo = files.File("Foto.tif");
    ASSERT_TRUE(wxCopyFile(TestSupport::FixturePath("orientation/orientation-6.tif"), photo));
    const wxString text = files.File("notes.png");
    // The name ends like an image but the content is text, so the refusal has to come from reading
    // the file, not from its extension.
    ASSERT_TRUE(TestSupport::WriteBinary(text, "not an image"));
    CreateFrameWithNotes({{"Bilder", "before\n", 2}});
    Select("Bilder");
    ASSERT_TRUE(Pane()->IsMarkdown());
    // The reference goes in at the caret.
    Pane()->SetSelection(Pane()->GetLastPosition(), Pane()->GetLastPosition());

    std::vector<wxString> captions;
    // The hook returns this variable by the time it is asked, so each case sets the path just
    // before the command. An empty path is a cancelled chooser, which must neither insert anything
    // nor report an error.
    wxString chosen;
    MainFrameTestDoor::SetFileChooserHook(
        [&](const wxString& caption, const wxString&)
        {
            captions.push_back(caption);
            return chosen;
        });
    struct Case
    {
        const char* what;
        wxString path;
        bool inserted;
        bool error;
    };
    // The successful case comes last because an inserted image stays pending in the pane; after
    // it, the count for a refused file would no longer be zero.
    const Case cases[] = {
        {"cancelled", wxString(), false, false},
        {"no image", text, false, true},
        {"image", photo, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSupport::LogCapture log;
        chosen = c.path;
        const wxString before = Pane()->GetValue();
        Command(MainFrame::ID_MARKDOWN_IMAGE);
        EXPECT_EQ(captions.back(), "Insert image");
        EXPECT_EQ(Pane()->GetPendingImages().size(), c.inserted ? 1u : 0u);
        EXPECT_EQ(Pane()->GetValue() != before, c.inserted);
        EXPECT_EQ(log.Contains("Could not insert the image. The image may be too large or unsupported."),
                  c.error);
    }
    MainFrameTestDoor::SetFileChooserHook(nullptr);

    // A copy of the pending images, taken before the note is saved, so the id is still at hand to
    // load the image from the store afterwards.
    const MarkdownImageMap pending = Pane()->GetPendingImages();
    ASSERT_EQ(pending.size(), 1u);
    const wxString id = pending.begin()->first;
    // The text of the reference is the file name without its extension.
    EXPECT_NE(Pane()->GetValue().Find(MarkdownImages::MakeImageMarkdown(id, "Foto")), wxNOT_FOUND);
    EXPECT_TRUE(Pane()->GetValue().StartsWith("before\n"));

    // Saved with the note, turned upright as its orientation says.
    ASSERT_TRUE(m_frame->SaveNote());
    const wxMemoryBuffer stored = m_frame->GetStore()->LoadMarkdownImage(id);
    // The companion picture with orientation 1 needs no turning, so its size is the reference.
    // Orientation 6 means a quarter turn, which swaps the sides: if the reference were 40 by 20,
    // the stored picture would have to be 20 by 40. The check before it rules out a square
    // picture, where a missing turn would go unnoticed.
    const wxSize upright = MarkdownImages::GetPngSize(
        MarkdownImages::ConvertImageFileToPng(TestSupport::FixturePath("orientation/orientation-1.tif")));
    ASSERT_GT(upright.x, 0);
    ASSERT_NE(upright.x, upright.y);
    EXPECT_EQ(MarkdownImages::GetPngSize(stored), wxSize(upright.y, upright.x));
}
