// The note commands of the main window, posted as events: each must leave the
// tree and a fresh read of the database agreeing, and a refused write must
// leave both as they were and say why.
#include "MainFrameTestSupport.h"
#include "NotesTreeTestSupport.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/dialogs/AddNoteDlg.h"
#include "ui/dialogs/SortOptionsDlg.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stc/stc.h>
#include <wx/textdlg.h>
#include <wx/wxsqlite3.h>

namespace
{
// The notes of most tests: D, A, B with the children b1 b2 b3, C.
const char* const kStart = "D,A,B(b1,b2,b3),C";

// One row for StartWith to seed. The name doubles as the note's text ("b1" gets "b1 text") and as
// its key in m_ids, so it must be unique within a list. The parent is given by name. created is
// written to both date columns, and type is the stored format: the tests expect 2 with icon 1 for
// Markdown, 1 with icon 0 for plain text.
struct NoteSpec
{
    wxString name;
    wxString parent; // empty: top level
    wxString created;
    int type = 1;
};

// B must stand before its children, because StartWith looks the parent's id up while it adds the
// rows. The dates deliberately follow neither the names nor the positions: among B's children, by
// date b3, b1, b2 is right, by name b1, b2, b3, so a sort by the wrong key shows up.
const std::vector<NoteSpec> kNotes = {
    {"A", "", "2020-01-05 10:00:00"},   {"B", "", "2020-01-04 10:00:00"},
    {"b1", "B", "2020-01-02 10:00:00"}, {"b2", "B", "2020-01-03 10:00:00"},
    {"b3", "B", "2020-01-01 10:00:00"}, {"C", "", "2020-01-06 10:00:00"},
};

} // namespace

// Each test builds a known database and window with StartWith, selects a note in the tree, sends a
// command as a wxWidgets event and then compares the tree with what a separate connection reads
// from the file. Dialogs are answered by m_dialogHook, while message boxes are recorded in
// m_questions and answered with m_answer.
class NoteCommandsTest : public MainFrameTest
{
protected:
    // The settings are written before StartWith creates a window. With the clipboard and the
    // confirmation dialog off, a new note has a predictable text and needs no answer, and the name
    // "Fresh" is what the expected outlines contain.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        m_config->Write("/Options/FillNewFromClipboard", false);
        m_config->Write("/Options/ConfirmationNewNote", false);
        m_config->Write("/Macros/NewNoteName", "Fresh");
        // The lambda looks m_dialogHook up at each call, so a test can set or replace it at any
        // time. Without one the answer is Cancel, so a dialog the test did not expect is still
        // counted and changes nothing.
        MainFrameTestDoor::SetNoteDialogHook(
            [this](wxDialog& dialog)
            {
                ++m_dialogs;
                return m_dialogHook ? m_dialogHook(dialog) : wxID_CANCEL;
            });
    }

    void TearDown() override
    {
        // The installed hook captures this fixture and is held outside it, so it has to go before
        // the fixture is destroyed.
        MainFrameTestDoor::SetNoteDialogHook(nullptr);
        MainFrameTest::TearDown();
    }

    // A fresh database with kNotes (the first note renamed "D") and a window on it.
    void StartWith(const std::vector<NoteSpec>& notes = kNotes)
    {
        // Tests with a table of cases call this once per case. The old window must be completely
        // gone before its database file is removed, so the close is waited for rather than just
        // requested.
        if (m_frame)
        {
            m_frame->ExitApplication(true);
            ASSERT_TRUE(WaitUntilGone());
        }
        if (wxFileExists(GetAppContext().databasePath))
            wxRemoveFile(GetAppContext().databasePath);
        // Ids belong to one database file; those of the previous round could name other notes in
        // the new one.
        m_ids.clear();
        {
            // The block ends the provider's life before the dates are changed through a second
            // connection below.
            MyDataProvider store;
            ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                      OpenConnectionOk);
            // A new database comes with exactly one note. It is renamed rather than deleted, which
            // is why D stands first in the start outline.
            std::vector<int> order;
            ASSERT_TRUE(store.GetNoteTreeOrder(order));
            ASSERT_EQ(order.size(), 1u);
            ASSERT_TRUE(store.SetNoteName(order[0], "D"));
            m_ids["D"] = order[0];
            for (const NoteSpec& note : notes)
            {
                // Parent 0 is the top level. A parent that is not yet in m_ids would also give 0,
                // since operator[] inserts a zero, and the note would end up at the top level
                // without an error; hence parents come first in the list.
                const int parent = note.parent.empty() ? 0 : m_ids[note.parent];
                // Position -1 appends, so siblings are stored in the order of the list: b1, b2, b3
                // under B.
                m_ids[note.name] = store.AddNote(parent, -1, note.name, note.name + " text", note.type);
                ASSERT_GT(m_ids[note.name], 0);
            }
        }
        // The dates are written with plain SQL after the notes exist. D is not in the list and
        // keeps the date of its creation, which makes it newer than the 2020 notes: sorted by
        // date, the top level is B, A, C, D.
        wxSQLite3Database db;
        db.Open(GetAppContext().databasePath);
        for (const NoteSpec& note : notes)
            db.ExecuteUpdate(wxString::Format("UPDATE notes3 SET created='%s', modified='%s' WHERE id=%d",
                                              note.created, note.created, m_ids[note.name]));
        db.Close();
        // This has to be written before CreateFrame, so that the new window does not start from an
        // id left by the previous database.
        m_config->Write("/Options/LastSelectedNote", m_ids["D"]);
        CreateFrame();
        ASSERT_TRUE(m_frame);
        m_tree = Door().GetNotesTree();
    }

    // Goes through the tree as a user would and lets pending events run before it checks that the
    // window really shows the note. A command sent before that load would act in a state the test
    // did not mean.
    void Select(const wxString& name)
    {
        const wxTreeItemId item = m_tree->FindItemByID(m_ids[name]);
        ASSERT_TRUE(item.IsOk()) << name;
        m_tree->SelectItem(item);
        Pump(10);
        ASSERT_EQ(Door().GetCurrentNoteId(), m_ids[name]) << name;
    }

    // The handler runs synchronously inside ProcessWindowEvent, and the enabled state is not
    // consulted. A test can therefore send a disabled command on purpose and check that the
    // handler itself refuses it, as moving b1 up does.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        Pump(10);
    }

    // Asks the window's update handler directly with an event made for the purpose, so the answer
    // is current and does not wait for idle time or an open menu.
    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    // Types the text into the search box and checks "Filter tree".
    void FilterTree(const wxString& text)
    {
        // The text goes in first, so the filter already finds it when the box is checked. SetValue
        // on a checkbox sends no event; the click is therefore built by hand, and its int of 1 is
        // what the event reports as checked.
        Door().GetSearchField()->GetTextCtrl()->SetValue(text);
        auto* filter = dynamic_cast<wxCheckBox*>(m_frame->FindWindow(MainFrame::ID_FILTER_TREE));
        ASSERT_TRUE(filter);
        filter->SetValue(true);
        wxCommandEvent click(wxEVT_CHECKBOX, MainFrame::ID_FILTER_TREE);
        click.SetInt(1);
        m_frame->ProcessWindowEvent(click);
    }

    // Calls the update handler itself, where Enabled sends the event through the window, so the
    // answer does not depend on whether the id is bound at that moment.
    bool MoveLinesEnabled()
    {
        wxUpdateUIEvent event(MainFrame::ID_MOVE_LINES_UP);
        Door().OnUpdateMoveLines(event);
        return event.GetEnabled();
    }

    // An outline lists siblings with commas and children in parentheses, as in "B(b1,b2)". This
    // one is read from the control and StoredOutline from the file by its path, so a change that
    // reached just one side makes them differ.
    std::string TreeOutline() const { return NotesTreeTest::Outline(*m_tree); }
    static std::string StoredOutline() { return NotesTreeTest::FileOutline(GetAppContext().databasePath); }

    // Reads the row over a read-only connection of its own, so it sees what was committed and not
    // what the window holds in memory. When the row is missing, type is left untouched; the
    // callers give it a start value.
    static wxString StoredName(int id, int* type = nullptr)
    {
        wxSQLite3Database db;
        db.Open(GetAppContext().databasePath, wxEmptyString, WXSQLITE_OPEN_READONLY);
        wxSQLite3ResultSet rs =
            db.ExecuteQuery(wxString::Format("SELECT name, type FROM notes3 WHERE id=%d", id));
        // A marker that differs from an empty name, so a deleted note is not mistaken for one
        // whose name was cleared.
        if (!rs.NextRow())
            return "(none)";
        if (type)
            *type = rs.GetInt(1);
        return rs.GetAsString(0);
    }

    // Both sides show the outline.
    void ExpectOutline(const std::string& expected, const wxString& what)
    {
        EXPECT_EQ(TreeOutline(), expected) << what << ": tree";
        EXPECT_EQ(StoredOutline(), expected) << what << ": database";
    }

    // The selected item is the note shown, with its stored text.
    void ExpectSelectionLoaded(const wxString& what)
    {
        // Three things have to agree: the selected item, the id of the note the window regards as
        // current, and the text in the pane compared with a fresh load of that id. A stale pane
        // after a deletion fails here even when the outlines match.
        const wxTreeItemId selected = m_tree->GetSelection();
        ASSERT_TRUE(selected.IsOk()) << what;
        EXPECT_EQ(Door().GetCurrentNoteId(), m_tree->GetItemDataID(selected)) << what;
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, false),
                  OpenConnectionOk);
        wxString text;
        int pos = 0;
        ASSERT_TRUE(store.LoadNote(Door().GetCurrentNoteId(), text, pos)) << what;
        EXPECT_EQ(Door().GetNotePane()->GetValue(), text) << what;
    }

    // Maps the name a note was seeded with to its id. Renames and notes created by commands are
    // not entered, so after a rename the old name is still the key. Looking up an unknown name
    // gives 0.
    std::map<wxString, int> m_ids;
    // Owned by the window and fetched again by StartWith. Neither this pointer nor an item id may
    // be kept across a StartWith, because the old window is destroyed there.
    CMyQMTreeCtrl* m_tree = nullptr;
    // Stays in force until it is replaced, also across StartWith. Several tests capture loop
    // variables by reference, so those hooks are valid only within their own round and are set
    // anew in each.
    std::function<int(wxDialog&)> m_dialogHook;
    // Counts the dialogs that reached the hook, the default Cancel included. It is not reset by
    // StartWith; a test that compares it per case sets it to 0 itself.
    int m_dialogs = 0;
};

namespace
{
// Presses a dialog's button as a click does.
void Press(wxDialog& dialog, int id)
{
    // The dialog's own button handler runs this way, with whatever it checks or stores. Returning
    // an answer code from the hook alone would skip that.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog.FindWindow(id));
    dialog.ProcessWindowEvent(click);
}
} // namespace

TEST_F(NoteCommandsTest, MoveUpAndDownOnFirstMiddleLastSiblingAndBranch)
{
    struct Case
    {
        const char* note;
        int command;
        bool enabled;
        const char* outline;
    };
    // A move swaps the note with its neighbour among the siblings and never leaves the parent: b2
    // up turns b1,b2,b3 into b2,b1,b3, and B up takes its three children along past A. At either
    // end the command is disabled and the outline stays the start one.
    const Case cases[] = {
        {"b1", MainFrame::ID_MOVE_UP, false, kStart},
        {"b1", MainFrame::ID_MOVE_DOWN, true, "D,A,B(b2,b1,b3),C"},
        {"b2", MainFrame::ID_MOVE_UP, true, "D,A,B(b2,b1,b3),C"},
        {"b2", MainFrame::ID_MOVE_DOWN, true, "D,A,B(b1,b3,b2),C"},
        {"b3", MainFrame::ID_MOVE_UP, true, "D,A,B(b1,b3,b2),C"},
        {"b3", MainFrame::ID_MOVE_DOWN, false, kStart},
        {"B", MainFrame::ID_MOVE_UP, true, "D,B(b1,b2,b3),A,C"},
        {"B", MainFrame::ID_MOVE_DOWN, true, "D,A,C,B(b1,b2,b3)"},
        {"D", MainFrame::ID_MOVE_UP, false, kStart},
    };
    for (const Case& c : cases)
    {
        const wxString what =
            wxString::Format("%s %s", c.note, c.command == MainFrame::ID_MOVE_UP ? "up" : "down");
        StartWith();
        Select(c.note);
        EXPECT_EQ(Enabled(c.command), c.enabled) << what;
        Command(c.command);
        ExpectOutline(c.outline, what);
        // The item may be rebuilt by the move, so the selection is compared by note id, not by
        // item.
        EXPECT_EQ(m_tree->GetItemDataID(m_tree->GetSelection()), m_ids[c.note]) << what << ": selection lost";
        EXPECT_TRUE(m_questions.empty()) << what;
    }
}

TEST_F(NoteCommandsTest, DeleteAsksWithTheDescendantsCountAndRemovesTheBranch)
{
    // The answer is in message box terms (wxOK, wxCANCEL), unlike the dialog hook, which answers
    // with wxID_ values.
    struct Case
    {
        const char* note;
        int answer;
        const char* question;
        const char* outline;
        const char* selected; // afterwards
    };
    // The selection goes to the next sibling, or to the previous one when the last was deleted: b1
    // gives b2, b2 gives b3, but b3 gives b2. A note without children is asked about without a
    // count, and after Cancel the note stays selected.
    const Case cases[] = {
        {"b1", wxOK, "Delete 'b1'?", "D,A,B(b2,b3),C", "b2"},
        {"b2", wxOK, "Delete 'b2'?", "D,A,B(b1,b3),C", "b3"},
        {"b3", wxOK, "Delete 'b3'?", "D,A,B(b1,b2),C", "b2"},
        {"B", wxOK, "Delete 'B' and its 3 child notes?", "D,A,C", "C"},
        {"B", wxCANCEL, "Delete 'B' and its 3 child notes?", kStart, "B"},
        {"C", wxOK, "Delete 'C'?", "D,A,B(b1,b2,b3)", "B"},
    };
    for (const Case& c : cases)
    {
        const wxString what = wxString::Format("delete %s (answer %d)", c.note, c.answer);
        StartWith();
        Select(c.note);
        EXPECT_TRUE(Enabled(MainFrame::ID_DELETE_NOTE)) << what;
        // The list grows over the rounds, so it is emptied right before the command to make the
        // count of exactly one question mean this deletion.
        m_questions.clear();
        m_answer = c.answer;
        Command(MainFrame::ID_DELETE_NOTE);
        ASSERT_EQ(m_questions.size(), 1u) << what;
        EXPECT_EQ(m_questions[0].message, c.question) << what;
        // Cancel has to be the default button, so that a stray Enter does not delete a branch.
        EXPECT_TRUE(m_questions[0].style & wxCANCEL_DEFAULT) << what;
        ExpectOutline(c.outline, what);
        EXPECT_EQ(m_tree->GetItemText(m_tree->GetSelection()), c.selected) << what;
        ExpectSelectionLoaded(what);
    }
}

TEST_F(NoteCommandsTest, DeletingTheLastNoteLeavesOneNewNote)
{
    // An empty list leaves just D. Deleting it has to produce a new note in the tree and in the
    // file, named by the NewNoteName setting, so the database does not end up empty.
    StartWith({});
    Select("D");
    Command(MainFrame::ID_DELETE_NOTE);
    ExpectOutline("Fresh", "after deleting the only note");
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "Write your note here");
    ExpectSelectionLoaded("new note");
}

TEST_F(NoteCommandsTest, RenameTrimsTheNameAndIgnoresBlanksAndCancel)
{
    struct Case
    {
        const char* note;
        const char* typed; // null: Cancel
        const char* name;  // afterwards
    };
    // Blanks are trimmed at the ends only: "two  words" keeps both inner ones. A name that is
    // empty after trimming counts as no change. The cases share one database, which works because
    // each renames a different note.
    const Case cases[] = {
        {"b1", "  New b1  ", "New b1"},
        {"b2", "two  words", "two  words"},
        {"b3", "   ", "b3"},
        {"B", " Branch", "Branch"},
        {"C", nullptr, "C"},
    };
    StartWith();
    for (const Case& c : cases)
    {
        Select(c.note);
        wxString prompt;
        m_dialogHook = [&](wxDialog& dialog)
        {
            auto* entry = dynamic_cast<wxTextEntryDialog*>(&dialog);
            if (!entry || !c.typed)
                return int(wxID_CANCEL);
            // Must be read before SetValue replaces it; it is the proof that the dialog opened
            // with the old name.
            prompt = entry->GetValue();
            entry->SetValue(c.typed);
            return int(wxID_OK);
        };
        Command(MainFrame::ID_RENAME_NOTE);
        if (c.typed)
        {
            EXPECT_EQ(prompt, c.note) << "the field does not start with the old name";
        }
        // m_ids is still keyed by the old name, so the note is found by id whatever it is called
        // now.
        EXPECT_EQ(m_tree->GetItemText(m_tree->FindItemByID(m_ids[c.note])), c.name) << c.note;
        EXPECT_EQ(StoredName(m_ids[c.note]), c.name) << c.note;
    }
    EXPECT_EQ(StoredOutline(), TreeOutline());
}

TEST_F(NoteCommandsTest, NewNoteGoesWhereTheCommandAndTheDialogSay)
{
    struct Case
    {
        const char* note;
        int command;
        bool dialog;
        bool top;
        bool markdown;
        const char* outline;
    };
    // A new note goes behind the siblings of the selected one, a child note behind its children.
    // "Add at top" changes the place within that level, not the level: from b3, a new note at the
    // top becomes the first child of B. The rows without a dialog get plain text, the default
    // here.
    const Case cases[] = {
        {"b1", MainFrame::ID_NEW_NOTE, false, false, false, "D,A,B(b1,b2,b3,Fresh),C"},
        {"b2", MainFrame::ID_NEW_CHILD_NOTE, false, false, false, "D,A,B(b1,b2(Fresh),b3),C"},
        {"B", MainFrame::ID_NEW_NOTE, false, false, false, "D,A,B(b1,b2,b3),C,Fresh"},
        {"b3", MainFrame::ID_NEW_NOTE, true, true, true, "D,A,B(Fresh,b1,b2,b3),C"},
        {"B", MainFrame::ID_NEW_CHILD_NOTE, true, true, false, "D,A,B(Fresh,b1,b2,b3),C"},
        {"B", MainFrame::ID_NEW_CHILD_NOTE, true, false, true, "D,A,B(b1,b2,b3,Fresh),C"},
    };
    for (const Case& c : cases)
    {
        const wxString what = wxString::Format("%s %d dialog %d top %d", c.note, c.command, c.dialog, c.top);
        m_config->Write("/Options/ConfirmationNewNote", c.dialog);
        StartWith();
        Select(c.note);
        EXPECT_TRUE(Enabled(c.command)) << what;
        bool childPreset = false;
        m_dialogs = 0;
        m_dialogHook = [&](wxDialog& dialog)
        {
            auto* add = dynamic_cast<AddNoteDlg*>(&dialog);
            // The cast makes both returns an int, which the deduced return type of the lambda
            // requires, since GetReturnCode returns an int.
            if (!add)
                return int(wxID_CANCEL);
            // Taken before any control is touched: the command alone must have preset the child
            // choice.
            childPreset = add->IsAddAsChild();
            add->GetAddAtTopCheck()->SetValue(c.top);
            // A radio button is only ever switched on.
            if (c.markdown)
                add->GetMarkdownButton()->SetValue(true);
            else if (auto* plain =
                         dynamic_cast<wxRadioButton*>(wxWindow::FindWindowByLabel("Plain text", add)))
                plain->SetValue(true);
            Press(*add, wxID_OK);
            return add->GetReturnCode();
        };
        Command(c.command);
        EXPECT_EQ(m_dialogs, c.dialog ? 1 : 0) << what;
        if (c.dialog)
        {
            EXPECT_EQ(childPreset, c.command == MainFrame::ID_NEW_CHILD_NOTE) << what;
        }
        ExpectOutline(c.outline, what);
        const wxTreeItemId selected = m_tree->GetSelection();
        ASSERT_EQ(m_tree->GetItemText(selected), "Fresh") << what;
        int type = 0;
        StoredName(m_tree->GetItemDataID(selected), &type);
        EXPECT_EQ(type, c.markdown ? 2 : 1) << what;
        EXPECT_EQ(m_tree->GetItemImage(selected), c.markdown ? 1 : 0) << what;
        ExpectSelectionLoaded(what);
    }
}

TEST_F(NoteCommandsTest, CancelledNewNoteDialogCreatesNothing)
{
    m_config->Write("/Options/ConfirmationNewNote", true);
    StartWith();
    Select("b2");
    m_dialogHook = [](wxDialog&) { return wxID_CANCEL; };
    Command(MainFrame::ID_NEW_NOTE);
    EXPECT_EQ(m_dialogs, 1);
    ExpectOutline(kStart, "cancelled");
    // The Cancel path has to reset the open-dialog state too, not just the path that creates a
    // note.
    EXPECT_FALSE(Door().IsModalDialogOpen());
}

TEST_F(NoteCommandsTest, SortDialogChoicesReachTheSortAndTheStore)
{
    // Target 0 sorts the level of the selected note and 1 its children; sortBy 0 compares names
    // and 1 creation dates. For b2 with target 0, by name and descending, B's children become
    // b3,b2,b1 while the top level keeps its order.
    struct Case
    {
        const char* note;
        int target;
        int sortBy;
        bool descending;
        bool foldersFirst;
        bool recursive;
        const char* outline;
    };
    // Names at the top level: D A B C; created: b3 < b1 < b2 < B < A < C.
    const Case cases[] = {
        {"A", 0, 0, false, false, false, "A,B(b1,b2,b3),C,D"},
        {"A", 0, 0, true, false, false, "D,C,B(b1,b2,b3),A"},
        {"A", 0, 0, false, true, false, "B(b1,b2,b3),A,C,D"},
        {"B", 1, 1, false, false, false, "D,A,B(b3,b1,b2),C"},
        {"B", 1, 1, true, false, false, "D,A,B(b2,b1,b3),C"},
        {"b2", 0, 0, true, false, false, "D,A,B(b3,b2,b1),C"},
        {"C", 0, 1, false, false, true, "B(b3,b1,b2),A,C,D"},
    };
    for (const Case& c : cases)
    {
        const wxString what = wxString::Format("%s target %d by %d", c.note, c.target, c.sortBy);
        StartWith();
        Select(c.note);
        m_dialogHook = [&](wxDialog& dialog)
        {
            auto* sort = dynamic_cast<CSortOptionsDlg*>(&dialog);
            if (!sort)
                return wxID_CANCEL;
            // Sorting the children can be chosen only when the selected note has some, so the
            // radio button is enabled for B and disabled for A.
            EXPECT_EQ(sort->m_SubNotesRadio->IsEnabled(), m_tree->ItemHasChildren(m_tree->GetSelection()));
            // Every choice is set, also the ones that are off. The settings object outlives the
            // windows, so choices remembered from the previous case could otherwise slip into this
            // one.
            sort->SetTarget(c.target);
            sort->SetSortBy(c.sortBy);
            sort->m_DescendingCheck->SetValue(c.descending);
            sort->m_FoldersFirstCheck->SetValue(c.foldersFirst);
            sort->m_RecursiveCheck->SetValue(c.recursive);
            Press(*sort, wxID_OK);
            return wxID_OK;
        };
        Command(MainFrame::ID_SORT_NOTES);
        ExpectOutline(c.outline, what);
        // Each default differs from the expected value (-1, or the negated flag), so a setting
        // that was never written fails instead of matching by accident.
        EXPECT_EQ(m_config->ReadLong("/Options/SortOptions/Target", -1), c.target) << what;
        EXPECT_EQ(m_config->ReadLong("/Options/SortOptions/SortBy", -1), c.sortBy) << what;
        EXPECT_EQ(m_config->ReadBool("/Options/SortOptions/Descending", !c.descending), c.descending) << what;
        EXPECT_EQ(m_config->ReadBool("/Options/SortOptions/FolderFirst", !c.foldersFirst), c.foldersFirst)
            << what;
        EXPECT_EQ(m_config->ReadBool("/Options/SortOptions/Recursive", !c.recursive), c.recursive) << what;
        EXPECT_EQ(m_tree->GetItemDataID(m_tree->GetSelection()), m_ids[c.note]) << what;
    }
    // Cancel sorts nothing.
    StartWith();
    Select("A");
    m_dialogHook = [](wxDialog&) { return wxID_CANCEL; };
    Command(MainFrame::ID_SORT_NOTES);
    ExpectOutline(kStart, "cancelled sort");
}

TEST_F(NoteCommandsTest, NoteFormatSwitchesStoreTreeAndPane)
{
    StartWith();
    Select("b2");
    // The text is in the editor but not yet stored. The switch to Markdown has to save it along
    // with the type, which the IsModified check below relies on.
    Door().GetNotePane()->GetEditor()->SetText("a *b* c");
    EXPECT_TRUE(Enabled(MainFrame::ID_FORMAT_MARKDOWN));
    Command(MainFrame::ID_FORMAT_MARKDOWN);
    int type = 0;
    StoredName(m_ids["b2"], &type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(m_tree->GetItemImage(m_tree->GetSelection()), 1);
    EXPECT_TRUE(Door().GetNotePane()->IsMarkdown());
    EXPECT_FALSE(Door().GetNotePane()->IsModified()) << "the converted text was not stored";
    // Enabled returns only the enabled state; the check mark needs an event of its own that can be
    // read afterwards.
    wxUpdateUIEvent markdown(MainFrame::ID_FORMAT_MARKDOWN);
    m_frame->ProcessWindowEvent(markdown);
    EXPECT_TRUE(markdown.GetChecked());

    // Back to plain text from the preview.
    Door().GetNotePane()->SetPreviewMode(true);
    ASSERT_TRUE(Door().GetNotePane()->IsPreviewMode());
    EXPECT_FALSE(Enabled(MainFrame::ID_FORMAT_MARKDOWN));
    EXPECT_TRUE(Enabled(MainFrame::ID_FORMAT_PLAIN_TEXT));
    Command(MainFrame::ID_FORMAT_PLAIN_TEXT);
    StoredName(m_ids["b2"], &type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(m_tree->GetItemImage(m_tree->GetSelection()), 0);
    EXPECT_FALSE(Door().GetNotePane()->IsMarkdown());
    // The asterisks survive: going back changes the type, not the characters, and the text comes
    // from the source rather than from the rendered preview.
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "a *b* c");
}

TEST_F(NoteCommandsTest, ReloadShowsTheStoredTextAgain)
{
    StartWith();
    Select("A");
    // Left unsaved on purpose. "A text" is what StartWith stored for A, so the typed words must be
    // gone after the reload.
    TypeIntoNote("typed, not saved");
    Command(MainFrame::ID_RELOAD_NOTE);
    EXPECT_EQ(Door().GetNotePane()->GetValue(), "A text");
    EXPECT_FALSE(Door().GetNotePane()->IsModified());
}

// Another program rewrote the file, or holds it locked: every command fails,
// says so, and the tree and the database stay as they were.
TEST_F(NoteCommandsTest, RefusedWritesLeaveTreeAndDatabaseUnchanged)
{
    // The underscore keeps this type from hiding the fixture's Command method, which is called
    // further down.
    struct Command_
    {
        const char* name;
        const char* note;
        int id;
        std::function<int(wxDialog&)> dialog;
    };
    const auto renameTo = [](wxDialog& dialog)
    {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(&dialog))
            entry->SetValue("Renamed");
        return wxID_OK;
    };
    const auto sortDescending = [](wxDialog& dialog)
    {
        if (auto* sort = dynamic_cast<CSortOptionsDlg*>(&dialog))
            sort->m_DescendingCheck->SetValue(true);
        return wxID_OK;
    };
    // Rows with a null dialog are not expected to open one: deletion asks through a message box,
    // and new notes are created without confirmation. Should one appear all the same, the default
    // hook cancels it.
    const std::vector<Command_> commands = {
        {"move up", "b2", MainFrame::ID_MOVE_UP, nullptr},
        {"move down", "B", MainFrame::ID_MOVE_DOWN, nullptr},
        {"delete", "b3", MainFrame::ID_DELETE_NOTE, nullptr},
        {"delete branch", "B", MainFrame::ID_DELETE_NOTE, nullptr},
        {"rename", "b1", MainFrame::ID_RENAME_NOTE, renameTo},
        {"new note", "b1", MainFrame::ID_NEW_NOTE, nullptr},
        {"new child note", "C", MainFrame::ID_NEW_CHILD_NOTE, nullptr},
        {"sort", "A", MainFrame::ID_SORT_NOTES, sortDescending},
        {"to Markdown", "A", MainFrame::ID_FORMAT_MARKDOWN, nullptr},
    };
    for (const bool locked : {false, true})
    {
        for (const Command_& command : commands)
        {
            const wxString what =
                wxString::Format("%s, %s", command.name, locked ? "locked" : "changed outside");
            StartWith();
            Select(command.note);
            // Declared outside the branch so that the lock lasts until it is released after the
            // command. It stays null in the other mode, which the release below tests.
            std::unique_ptr<wxSQLite3Database> other;
            if (locked)
            {
                other = std::make_unique<wxSQLite3Database>();
                other->Open(GetAppContext().databasePath);
                other->SetBusyTimeout(0);
                // An exclusive transaction is held open while the command runs, so the window's
                // write cannot get in. It changes nothing itself.
                other->ExecuteUpdate("BEGIN EXCLUSIVE;");
            }
            else
            {
                MyDataProvider store;
                ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, false),
                          OpenConnectionOk);
                // A save through a second provider changes the file behind the window's back. It
                // touches only D's text, so the expected outline is still the start one.
                ASSERT_TRUE(store.SaveNote(m_ids["D"], "theirs", 0, wxDateTime::Now(), std::nullopt));
            }
            m_questions.clear();
            // The deletions must be confirmed; with Cancel nothing would be written and the
            // refusal would not be tested at all.
            m_answer = wxOK;
            m_dialogHook = command.dialog;
            // Created after the setup and the outside change, so it collects only what this
            // command reports.
            TestSupport::LogCapture log;
            Command(command.id);
            // Either way of telling the user counts: an error in the log or a message box with the
            // error icon. A plain question, such as the one before a deletion, does not.
            const bool told = !log.MessagesAt(wxLOG_Error).empty() ||
                              std::any_of(m_questions.begin(), m_questions.end(),
                                          [](const Question& q) { return (q.style & wxICON_ERROR) != 0; });
            EXPECT_TRUE(told) << what << ": the failure was not reported";
            // The tree is checked while the lock is still held, which needs no access to the file.
            // The database is compared after the rollback, because reading it during the exclusive
            // transaction could fail.
            EXPECT_EQ(TreeOutline(), kStart) << what << ": tree";
            if (other)
            {
                other->ExecuteUpdate("ROLLBACK;");
                other->Close();
            }
            EXPECT_EQ(StoredOutline(), kStart) << what << ": database";
            // The outline does not show a note's format, so A's type and icon are checked as well.
            // They are what a half-done switch to Markdown would have changed.
            int type = 0;
            StoredName(m_ids["A"], &type);
            EXPECT_EQ(type, 1) << what;
            EXPECT_EQ(m_tree->GetItemImage(m_tree->FindItemByID(m_ids["A"])), 0) << what;
            EXPECT_EQ(m_tree->GetItemText(m_tree->FindItemByID(m_ids["b1"])), "b1") << what;
        }
    }
}

TEST_F(NoteCommandsTest, CtrlUpDownMovesNotesInTheTreeAndLinesInTheEditor)
{
    StartWith();
    Select("b2");
    NotePane* pane = Door().GetNotePane();
    wxStyledTextCtrl* editor = pane->GetEditor();
    // The window that has the keys decides what they move: the tree moves the note, the editor
    // moves lines. Any other window, such as the frame, is refused.
    EXPECT_TRUE(Door().AcceptsMoveAccelerator(m_tree));
    EXPECT_TRUE(Door().AcceptsMoveAccelerator(editor));
    EXPECT_FALSE(Door().AcceptsMoveAccelerator(m_frame));

    Door().MoveItemFor(m_tree, false);
    ExpectOutline("D,A,B(b1,b3,b2),C", "Ctrl+Down in the tree");

    editor->SetText("one\ntwo\nthree");
    // The line with the caret is the one that moves. "one" goes down below "two" and the caret
    // goes with it, so the later move up brings "one" back to the first place.
    editor->GotoPos(0);
    Door().MoveItemFor(editor, false);
    EXPECT_EQ(pane->GetValue(), "two\none\nthree");
    // Still the outline from the move in the tree, so the editor's key did not move the note a
    // second time.
    ExpectOutline("D,A,B(b1,b3,b2),C", "Ctrl+Down in the editor");
    // 10082 to 10085 are bound at run time by the menus; call the handlers.
    wxCommandEvent up(wxEVT_MENU, MainFrame::ID_MOVE_LINES_UP);
    EXPECT_TRUE(MoveLinesEnabled());
    Door().OnMoveLinesClick(up);
    EXPECT_EQ(pane->GetValue(), "one\ntwo\nthree");

    // A rectangular selection keeps the keys in the editor.
    editor->SetRectangularSelectionAnchor(0);
    // Position 5 lies in the second line ("one" and its line break take 0 to 3), so the rectangle
    // spans two lines.
    editor->SetRectangularSelectionCaret(5);
    editor->SetSelectionMode(wxSTC_SEL_RECTANGLE);
    // The refusals are tested only when the control really reports a rectangular selection.
    if (pane->HasRectangularSelection())
    {
        EXPECT_FALSE(Door().AcceptsMoveAccelerator(editor));
        EXPECT_FALSE(MoveLinesEnabled());
    }
    // Back to an ordinary empty selection, otherwise the preview checks below could pass because
    // of the rectangle.
    editor->SetSelectionMode(wxSTC_SEL_STREAM);
    editor->SetEmptySelection(0);

    // The preview keeps them as well.
    Door().GetNotePane()->GetEditor()->SetText("md");
    Command(MainFrame::ID_FORMAT_MARKDOWN);
    pane->SetPreviewMode(true);
    ASSERT_TRUE(pane->IsPreviewMode());
    EXPECT_FALSE(Door().AcceptsMoveAccelerator(pane->GetActiveControl()));
    EXPECT_FALSE(Door().AcceptsMoveAccelerator(editor));
}

TEST_F(NoteCommandsTest, AWaitingLoadJudgesTheNoteAboutToBeShown)
{
    // With this setting a Markdown note opens in the preview and cannot be edited, which makes M
    // and A give opposite answers.
    m_config->Write("/Options/MarkdownPreview", true);
    StartWith({{"A", "", "2020-01-05 10:00:00"}, {"M", "", "2020-01-04 10:00:00", 2}});
    Select("D");
    struct Case
    {
        const char* note;
        bool editable;
        bool markdown;
    };
    // The order matters. D is on show while M waits, then M is on show while A waits. Each time
    // the note on show would give the opposite answer, so judging by it instead of the waiting one
    // fails.
    for (const Case& c : {Case{"M", false, true}, Case{"A", true, false}})
    {
        // A keyboard walk: the selection moves, the load waits.
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = WXK_DOWN;
        m_tree->ProcessWindowEvent(down);
        m_tree->SelectItem(m_tree->FindItemByID(m_ids[c.note]));
        ASSERT_TRUE(Door().IsNoteLoadPending()) << c.note;
        EXPECT_EQ(Door().IsNoteEditable(), c.editable) << c.note;
        EXPECT_EQ(Door().IsMarkdownNote(), c.markdown) << c.note;
        EXPECT_TRUE(Door().CanChangeNoteFormat(MainFrame::ID_FORMAT_PLAIN_TEXT)) << c.note;
        EXPECT_EQ(Door().CanChangeNoteFormat(MainFrame::ID_FORMAT_MARKDOWN), c.editable) << c.note;
        // This call carries out the waiting load before it answers, as the two checks after it
        // show. It therefore has to come after all the checks that need the load to be pending.
        EXPECT_EQ(Door().CanEditCurrentNote(), c.editable) << c.note << " (after the load)";
        EXPECT_FALSE(Door().IsNoteLoadPending());
        EXPECT_EQ(Door().GetCurrentNoteId(), m_ids[c.note]);
    }
}

TEST_F(NoteCommandsTest, AppendedBranchKeepsIdsTypesAndOrder)
{
    StartWith({});
    // The last two values are the id and the type. The ids 71 to 74 are made up and exist in no
    // database: the branch is put into the tree alone, so only the tree's outline is compared.
    NoteBranchNode branch{"top", "", {}, 71, 1};
    branch.children.push_back({"first", "", {}, 72, 2});
    branch.children.push_back({"second", "", {}, 73, 1});
    branch.children[0].children.push_back({"deep", "", {}, 74, 1});
    const wxDateTime time(1, wxDateTime::Feb, 2021, 8, 30);
    const wxTreeItemId top =
        MainFrameTestDoor::AppendBranchToTree(m_tree, branch, m_tree->GetRootItem(), time);
    EXPECT_EQ(TreeOutline(), "D,top(first(deep),second)");
    EXPECT_EQ(m_tree->GetItemDataID(top), 71);
    const wxTreeItemId first = m_tree->FindItemByID(72);
    EXPECT_EQ(m_tree->GetItemImage(first), 1);
    EXPECT_EQ(m_tree->GetItemImage(m_tree->FindItemByID(74)), 0);
    // A single time is given for the branch, and it becomes both the creation and the modification
    // date of an item.
    EXPECT_EQ(m_tree->GetMyItemData(first)->m_created, time);
    EXPECT_EQ(m_tree->GetMyItemData(first)->m_modified, time);
}

TEST_F(NoteCommandsTest, AddNoteAtAPositionKeepsTheSiblingsNumbered)
{
    StartWith();
    const wxTreeItemId b = m_tree->FindItemByID(m_ids["B"]);
    MarkdownImageMap images;
    // The position counts among the children of B: 1 puts x between b1 and b2, and 0 then puts y
    // before b1. The later siblings have to move up in the store too, or the fresh read would show
    // another order than the tree.
    ASSERT_TRUE(Door().AddNoteAt(b, 1, "x", "x text", 2, images));
    ExpectOutline("D,A,B(b1,x,b2,b3),C", "position 1");
    ASSERT_TRUE(Door().AddNoteAt(b, 0, "y", "", 1, images));
    ExpectOutline("D,A,B(y,b1,x,b2,b3),C", "position 0");
    EXPECT_EQ(m_tree->GetItemText(m_tree->GetSelection()), "y");
    ExpectSelectionLoaded("added note");
    // Added at the end, twice: each after the last stored position.
    ASSERT_TRUE(Door().AddNoteAt(b, -1, "z", "", 1, images));
    ASSERT_TRUE(Door().AddNoteAt(b, -1, "w", "", 1, images));
    ExpectOutline("D,A,B(y,b1,x,b2,b3,z,w),C", "at the end");
}

TEST_F(NoteCommandsTest, PreviousNoteSwitchesBackAndForth)
{
    StartWith();
    Select("A");
    Pump(2100); // a pause makes the note left the previous one
    Select("b2");
    Command(MainFrame::ID_PREVIOUS_NOTE);
    EXPECT_EQ(Door().GetCurrentNoteId(), m_ids["A"]);
    // Only the first stay needed the long pause. Command waits just briefly, so the way back to b2
    // must not depend on how long A was shown.
    Command(MainFrame::ID_PREVIOUS_NOTE);
    EXPECT_EQ(Door().GetCurrentNoteId(), m_ids["b2"]);

    // A deleted previous note is forgotten, not selected.
    Command(MainFrame::ID_PREVIOUS_NOTE);
    ASSERT_EQ(Door().GetCurrentNoteId(), m_ids["A"]);
    Select("b1");
    Command(MainFrame::ID_DELETE_NOTE);
    Command(MainFrame::ID_PREVIOUS_NOTE);
    // No particular note is expected here, only that whatever is selected is also the one shown,
    // with its stored text.
    ExpectSelectionLoaded("after the previous note was deleted");
}

// On a display of its own: the clipboard is shared with the other tests.
TEST_F(NoteCommandsTest, NewNoteIsFilledFromTheClipboard)
{
    int rc = 0;
    std::string out;
    // The name must match this test's suite and name exactly, since the child is to run this very
    // test. The first process gets true and only reports the result; in the child the call returns
    // false and the body runs.
    if (RunOnPrivateDisplay("NoteCommandsTest.NewNoteIsFilledFromTheClipboard", rc, out))
    {
        EXPECT_EQ(rc, 0) << out;
        return;
    }
    m_config->Write("/Options/FillNewFromClipboard", true);
    StartWith();
    for (const bool markdown : {false, true})
    {
        // A Markdown note opens in the preview and returns to it after the paste.
        m_config->Write("/Options/NewNoteMarkdown", markdown);
        // The window is not rebuilt inside the loop, so both settings have to take effect for the
        // next new note while it is open.
        m_config->Write("/Options/MarkdownPreview", markdown);
        const wxString text = markdown ? "markdown from the clipboard" : "text from the clipboard";
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
        Select("b1");
        Command(MainFrame::ID_NEW_NOTE);
        NotePane* pane = Door().GetNotePane();
        ASSERT_EQ(m_tree->GetItemText(m_tree->GetSelection()), "Fresh");
        EXPECT_EQ(pane->GetValue(), text) << markdown;
        EXPECT_EQ(pane->IsPreviewMode(), markdown);
        if (!markdown)
        {
            long from = 0, to = 0;
            // The whole pasted text is expected to be selected, from 0 to the last position. In
            // the preview this is not checked.
            pane->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, pane->GetLastPosition()) << "the pasted text is not selected";
        }
        // The text must be saved first, because the comparison below reads the file through
        // another provider.
        ASSERT_TRUE(m_frame->SaveNote());
        wxString stored;
        int pos = 0;
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, false),
                  OpenConnectionOk);
        ASSERT_TRUE(store.LoadNote(m_tree->GetItemDataID(m_tree->GetSelection()), stored, pos));
        EXPECT_EQ(stored, text) << markdown;
        m_ids.erase("Fresh");
    }
}

TEST_F(NoteCommandsTest, CommandsNeedASelectionOrAnOpenDatabase)
{
    StartWith();
    Select("b2");
    for (const int id : {MainFrame::ID_NEW_NOTE, MainFrame::ID_NEW_CHILD_NOTE, MainFrame::ID_SORT_NOTES,
                         MainFrame::ID_RENAME_NOTE, MainFrame::ID_DELETE_NOTE, MainFrame::ID_RELOAD_NOTE})
        EXPECT_TRUE(Enabled(id)) << id;

    m_tree->Unselect();
    Pump(20);
    // The toolkit may select the hidden root meanwhile; that is no note.
    for (const int id : {MainFrame::ID_RENAME_NOTE, MainFrame::ID_DELETE_NOTE, MainFrame::ID_RELOAD_NOTE,
                         MainFrame::ID_MOVE_UP, MainFrame::ID_MOVE_DOWN})
        EXPECT_FALSE(Enabled(id)) << id;
    // A child note without a selection goes to the top level.
    EXPECT_TRUE(Enabled(MainFrame::ID_NEW_CHILD_NOTE));
    Command(MainFrame::ID_NEW_CHILD_NOTE);
    // Sent without a parent to attach to, the command falls back to the end of the top level
    // instead of failing.
    ExpectOutline("D,A,B(b1,b2,b3),C,Fresh", "child note without a selection");

    ASSERT_TRUE(Door().CloseDatabase());
    for (const int id : {MainFrame::ID_NEW_NOTE, MainFrame::ID_NEW_CHILD_NOTE, MainFrame::ID_SORT_NOTES,
                         MainFrame::ID_LOAD_FOLDER})
        EXPECT_FALSE(Enabled(id)) << id;
    // The command is sent although it is disabled: without a database the handler must do nothing.
    // The file is then read by its path, which works without the window's connection.
    Command(MainFrame::ID_NEW_NOTE);
    EXPECT_EQ(StoredOutline(), "D,A,B(b1,b2,b3),C,Fresh");
}

TEST_F(NoteCommandsTest, NoteFormatMenuHoldsTwoRadioItems)
{
    StartWith({});
    wxMenu menu;
    Door().AppendNoteFormatMenu(&menu);
    // The menu gets one entry, whose submenu holds the two formats.
    ASSERT_EQ(menu.GetMenuItemCount(), 1u);
    wxMenuItem* sub = menu.FindItemByPosition(0);
    EXPECT_EQ(sub->GetItemLabelText(), "Note format");
    ASSERT_TRUE(sub->GetSubMenu());
    const std::pair<int, const char*> items[] = {{MainFrame::ID_FORMAT_PLAIN_TEXT, "Plain text"},
                                                 {MainFrame::ID_FORMAT_MARKDOWN, "Markdown"}};
    for (const auto& [id, label] : items)
    {
        wxMenuItem* item = sub->GetSubMenu()->FindItem(id);
        ASSERT_TRUE(item) << label;
        EXPECT_EQ(item->GetItemLabelText(), label);
        EXPECT_TRUE(item->IsRadio()) << label;
        EXPECT_TRUE(item->GetHelp().empty()) << label;
    }
}

TEST_F(NoteCommandsTest, DeleteInAFilteredTreeTakesContextOnlyAncestorsAlong)
{
    struct Case
    {
        const char* search;
        std::vector<const char*> deleted;
        const char* question; // of the last deletion
        const char* treeAfter;
        const char* storedAfter;
    };
    // The search also looks in the text, which is the name plus " text". "B text" therefore finds
    // B alone, as its children hold "b1 text" and so on. In the first case B leaves the filtered
    // tree with its last match but stays in the database with b1 and b2.
    const Case cases[] = {
        // B is shown only as the context of b3.
        {"b3", {"b3"}, "Delete 'b3'?", "", "D,A,B(b1,b2),C"},
        // B matches itself and stays without children.
        {"b", {"b1", "b2", "b3"}, "Delete 'b3'?", "B", "D,A,B,C"},
        // Only B matches; its children are hidden.
        {"B text",
         {"B"},
         "Delete 'B' and its 3 child notes?\n\nThis includes child notes hidden by the search filter.",
         "",
         "D,A,C"},
    };
    for (const Case& c : cases)
    {
        StartWith();
        FilterTree(c.search);
        ASSERT_TRUE(m_frame->IsTreeFiltered()) << c.search;
        EXPECT_FALSE(Enabled(MainFrame::ID_NEW_NOTE)) << c.search;
        EXPECT_FALSE(Enabled(MainFrame::ID_SORT_NOTES)) << c.search;
        for (const char* note : c.deleted)
        {
            m_tree->SelectItem(m_tree->FindItemByID(m_ids[note]));
            Pump(10);
            ASSERT_EQ(m_tree->GetItemDataID(m_tree->GetSelection()), m_ids[note]) << c.search;
            // The neighbours on screen need not be the stored ones: b3 may appear alone although
            // b1 and b2 stand before it.
            EXPECT_FALSE(Enabled(MainFrame::ID_MOVE_UP) || Enabled(MainFrame::ID_MOVE_DOWN)) << c.search;
            // Emptied for each deletion, so what remains after the loop is the question of the
            // last one.
            m_questions.clear();
            Command(MainFrame::ID_DELETE_NOTE);
        }
        ASSERT_EQ(m_questions.size(), 1u) << c.search;
        EXPECT_EQ(m_questions[0].message, c.question) << c.search;
        EXPECT_EQ(TreeOutline(), c.treeAfter) << c.search;
        EXPECT_EQ(StoredOutline(), c.storedAfter) << c.search;
        // The filter stays on even when nothing is left to show.
        EXPECT_TRUE(m_frame->IsTreeFiltered()) << c.search;
    }
}

TEST_F(NoteCommandsTest, FormatSwitchInAFilteredTreeFiltersAgain)
{
    StartWith();
    FilterTree("b2");
    ASSERT_EQ(TreeOutline(), "B(b2)");
    m_tree->SelectItem(m_tree->FindItemByID(m_ids["b2"]));
    Pump(10);
    ASSERT_EQ(Door().GetCurrentNoteId(), m_ids["b2"]);
    Command(MainFrame::ID_FORMAT_MARKDOWN);
    EXPECT_TRUE(m_frame->IsTreeFiltered());
    EXPECT_EQ(TreeOutline(), "B(b2)");
    // Fetched again after the command, since filtering anew may have replaced the items; an item
    // id from before the switch could be stale.
    const wxTreeItemId item = m_tree->GetSelection();
    ASSERT_EQ(m_tree->GetItemDataID(item), m_ids["b2"]);
    EXPECT_EQ(m_tree->GetItemImage(item), 1);
    int type = 0;
    StoredName(m_ids["b2"], &type);
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(Door().GetNotePane()->IsMarkdown());
}
