// The dialogs of the note commands, driven without a modal loop: New note,
// Sort options and the editor shortcuts list.
#include "MainFrameTestSupport.h"
#include "support/TestSupport.h"
#include "ui/dialogs/AddNoteDlg.h"
#include "ui/dialogs/EditorShortcutsDlg.h"
#include "ui/dialogs/SortOptionsDlg.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace
{
// Hands a dialog its button event directly, so the handlers have run when Press() returns and a
// test can look at the controls and the configuration at once. The New note and Sort options tests
// share a fixture with a configuration and a parent frame, and check which entries a button press
// leaves behind. The shortcuts list is tested in two steps: its rows alone in a bare list control,
// then the whole dialog opened through the main window, which gives out a pointer to it while it
// is open.
void Press(wxDialog& dialog, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog.FindWindow(id));
    dialog.ProcessWindowEvent(click);
}

class NoteDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(4200, 0), wxSize(300, 200));
    }
    // A wxWidgets top-level window is ended with Destroy(), not delete. Dialogs built on a test's
    // stack are gone by now; child controls created with new go with the frame.
    void TearDown() override { m_parent->Destroy(); }

    // GoogleTest builds a new fixture object for each test, so this one serves a single test.
    // Loops over several cases must clear it themselves with DeleteAll().
    TestSupport::ScopedMemoryConfig m_config;
    wxFrame* m_parent = nullptr;
};

const char* const kMarkdownKey = "/Options/NewNoteMarkdown";
const char* const kTopKey = "/Options/DefaultPlaceForNewNoteAtTop";
} // namespace

TEST_F(NoteDialogsTest, NewNoteDialogRemembersFormatAndPlaceOnlyWhenChangedAndOk)
{
    struct Case
    {
        const char* what;
        bool markdown;
        bool top;
        int button;
        // Expected for both keys together: changing one choice and pressing OK writes the other
        // one too.
        bool written;
    };
    const Case cases[] = {
        {"no change", false, false, wxID_OK, false},
        {"format changed, cancel", true, false, wxID_CANCEL, false},
        {"place changed, cancel", false, true, wxID_CANCEL, false},
        {"format changed", true, false, wxID_OK, true},
        {"place changed", false, true, wxID_OK, true},
        {"both changed", true, true, wxID_OK, true},
    };
    for (const Case& c : cases)
    {
        // Without this, the choices stored by the previous row would preset the next dialog and
        // the two checks for false below would fail.
        m_config->DeleteAll();
        AddNoteDlg dialog(m_parent, "Name 1", false);
        EXPECT_FALSE(dialog.IsMarkdown()) << c.what;
        EXPECT_FALSE(dialog.IsAddAtTop()) << c.what;
        dialog.GetMarkdownButton()->SetValue(c.markdown);
        dialog.GetAddAtTopCheck()->SetValue(c.top);
        // Only the OK rows press a button. In the other rows the controls are changed and nothing
        // else happens, which must leave both keys absent.
        if (c.button == wxID_OK)
            Press(dialog, wxID_OK);
        EXPECT_EQ(m_config->HasEntry(kMarkdownKey), c.written) << c.what;
        EXPECT_EQ(m_config->HasEntry(kTopKey), c.written) << c.what;
        if (c.written)
        {
            EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
            // The default passed is the opposite of the expected value, so a missing entry cannot
            // pass. For "format changed" the place is read with default true and must come back
            // false.
            EXPECT_EQ(m_config->ReadBool(kMarkdownKey, !c.markdown), c.markdown) << c.what;
            EXPECT_EQ(m_config->ReadBool(kTopKey, !c.top), c.top) << c.what;
            EXPECT_EQ(AddNoteDlg::IsMarkdownByDefault(), c.markdown) << c.what;
            // The next dialog opens with the remembered choices; the child
            // choice always follows the command.
            for (const bool child : {true, false})
            {
                // Built while the entries of this row are still stored. The child flag differs
                // between the two rounds, while format and place must stay the same in both.
                AddNoteDlg next(m_parent, "Name 2", child);
                EXPECT_EQ(next.IsMarkdown(), c.markdown) << c.what;
                EXPECT_EQ(next.IsAddAtTop(), c.top) << c.what;
                EXPECT_EQ(next.IsAddAsChild(), child) << c.what;
            }
        }
    }
}

TEST_F(NoteDialogsTest, NewNoteDialogOffersTheDefaultNameSelectedAndReturnsItAsTyped)
{
    AddNoteDlg dialog(m_parent, "Note 12:00", true);
    EXPECT_TRUE(dialog.IsAddAsChild());
    wxTextCtrl* name = dialog.GetNameField();
    EXPECT_EQ(name->GetValue(), "Note 12:00");
    long from = 0, to = 0;
    name->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    // The selection runs from 0 to the last position, so the whole proposed name is selected and
    // the first typed character replaces it.
    EXPECT_EQ(to, name->GetLastPosition());
    EXPECT_EQ(name->GetName(), "Enter a name for the new note");
    for (const char* typed : {"  spaced  ", ""})
    {
        // ChangeValue() sends no text event, unlike SetValue(). The name must come back untrimmed,
        // and an empty one stays empty instead of turning into the default.
        name->ChangeValue(typed);
        EXPECT_EQ(dialog.GetNoteName(), typed);
    }
}

TEST_F(NoteDialogsTest, SortDialogLoadsAndStoresItsFiveChoices)
{
    struct Case
    {
        const char* what;
        bool hasSubNotes;
        // A negative stored value means that the entry is not written at all, so the dialog has to
        // use its default.
        long storedTarget;
        long storedSortBy;
        int target; // shown
        int sortBy; // shown
    };
    // A value that cannot be used falls back to 0 on its own, without touching the other one:
    // target 7 with sort key 1 shows 0 and 1, target 0 with sort key 3 shows 0 and 0. Target 1
    // means the sub-notes, so it also becomes 0 when there are none.
    const Case cases[] = {
        {"defaults", true, -1, -1, 0, 0},
        {"sub-notes stored", true, 1, 2, 1, 2},
        {"sub-notes stored, none there", false, 1, 1, 0, 1},
        {"sort key out of range", true, 0, 3, 0, 0},
        {"target out of range", true, 7, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        m_config->DeleteAll();
        if (c.storedTarget >= 0)
            m_config->Write("/Options/SortOptions/Target", c.storedTarget);
        if (c.storedSortBy >= 0)
            m_config->Write("/Options/SortOptions/SortBy", c.storedSortBy);
        // The only check box with a stored value; the other two have no entry and must therefore
        // open unchecked.
        m_config->Write("/Options/SortOptions/Descending", true);
        CSortOptionsDlg dialog(m_parent, c.hasSubNotes, 10011, "Sort options");
        EXPECT_EQ(dialog.m_SubNotesRadio->IsEnabled(), c.hasSubNotes) << c.what;
        EXPECT_EQ(dialog.GetTarget(), c.target) << c.what;
        EXPECT_EQ(dialog.GetSortBy(), c.sortBy) << c.what;
        EXPECT_TRUE(dialog.m_DescendingCheck->GetValue()) << c.what;
        EXPECT_FALSE(dialog.m_RecursiveCheck->GetValue()) << c.what;
        EXPECT_FALSE(dialog.m_FoldersFirstCheck->GetValue()) << c.what;
        // OK stores what the dialog shows, not what it read. In the last row the stored target 7
        // is replaced by 0.
        Press(dialog, wxID_OK);
        EXPECT_EQ(m_config->ReadLong("/Options/SortOptions/Target", -1), c.target) << c.what;
        EXPECT_EQ(m_config->ReadLong("/Options/SortOptions/SortBy", -1), c.sortBy) << c.what;
        EXPECT_TRUE(m_config->ReadBool("/Options/SortOptions/Descending", false)) << c.what;
        EXPECT_TRUE(m_config->HasEntry("/Options/SortOptions/Recursive")) << c.what;
        EXPECT_TRUE(m_config->HasEntry("/Options/SortOptions/FolderFirst")) << c.what;
    }
}

TEST_F(NoteDialogsTest, SortDialogCancelStoresNothing)
{
    CSortOptionsDlg dialog(m_parent, true, 10011, "Sort options");
    dialog.SetTarget(1);
    dialog.SetSortBy(2);
    dialog.m_RecursiveCheck->SetValue(true);
    Press(dialog, wxID_CANCEL);
    // Nothing was stored beforehand in this test, so an entry found here could only come from the
    // dialog.
    for (const char* key : {"Target", "SortBy", "Recursive", "FolderFirst", "Descending"})
        EXPECT_FALSE(m_config->HasEntry(wxString("/Options/SortOptions/") + key)) << key;
}

TEST_F(NoteDialogsTest, ShortcutListHidesWellKnownRowsAndEmptyGroups)
{
    std::vector<ShortcutRow> rows;
    // The last argument marks a row as well known, which is what the filter hides. G1 has only
    // such a row, G2 one of each kind, and G3 none.
    AddShortcutRow(rows, "G1", "K1", "known only", true);
    AddShortcutRow(rows, "G2", "K2", "known", true);
    AddShortcutRow(rows, "G2", "K3", "rare", false);
    AddShortcutRow(rows, "G3", "K4", "rare too", false);
    // The parent frame owns the list and deletes it with itself, so the test does not.
    auto* list = new wxListCtrl(m_parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    list->AppendColumn("Shortcut");
    list->AppendColumn("Action");
    const auto shown = [list]
    {
        wxString out;
        // A group heading has an empty first column and its name in the second, so it reads as
        // "[|G2]", while a shortcut reads as "[K3|rare]".
        for (int i = 0; i < list->GetItemCount(); ++i)
            out << "[" << list->GetItemText(i, 0) << "|" << list->GetItemText(i, 1) << "]";
        return out;
    };
    // With hiding on, K1 goes and takes the heading G1 with it, since no row is left below it. G2
    // loses K2 but keeps its heading for K3.
    FillShortcutList(list, rows, true);
    EXPECT_EQ(shown(), "[|G2][K3|rare][|G3][K4|rare too]");
    EXPECT_TRUE(list->GetItemFont(0).GetWeight() >= wxFONTWEIGHT_BOLD);
    // The same list is filled again, so the expected text also shows that the earlier rows were
    // removed first.
    FillShortcutList(list, rows, false);
    EXPECT_EQ(shown(), "[|G1][K1|known only][|G2][K2|known][K3|rare][|G3][K4|rare too]");
}

class EditorShortcutsTest : public MainFrameTest
{
};

TEST_F(EditorShortcutsTest, OneDialogIsRaisedAgainAndForgottenWhenClosed)
{
    CreateFrame();
    wxCommandEvent command(wxEVT_MENU, MainFrame::ID_EDITOR_SHORTCUTS);
    Door().ShowEditorShortcuts(command);
    wxDialog* dialog = Door().GetEditorShortcutsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    // Looks for the default window name of wxListCtrl first, then for the descriptive name the
    // list may carry instead.
    auto* list = dynamic_cast<wxListCtrl*>(dialog->FindWindow("listCtrl"));
    if (!list)
        list = dynamic_cast<wxListCtrl*>(wxWindow::FindWindowByName("Editor keyboard shortcuts", dialog));
    ASSERT_TRUE(list);
    // Row 0 is a group heading, with its text in the second column; row 1 is the first shortcut
    // left while well-known ones are hidden.
    EXPECT_EQ(list->GetItemText(0, 1), "Editing");
    EXPECT_EQ(list->GetItemText(1, 0), "Ctrl+D");
    // Both columns show whole, and no row is cut: every column is as wide as its text in every row, shown or
    // scrolled to.
    for (long i = 0; i < list->GetItemCount(); ++i)
        for (int column = 0; column < 2; ++column)
        {
            const wxFont itemFont = list->GetItemFont(i);
            // A row without a font of its own is drawn in the list's font. Headings have to be
            // measured in theirs, as bold text is wider.
            const wxFont font = itemFont.IsOk() ? itemFont : list->GetFont();
            wxCoord width = 0;
            list->GetTextExtent(list->GetItemText(i, column), &width, nullptr, nullptr, nullptr, &font);
            EXPECT_LT(width, list->GetColumnWidth(column)) << list->GetItemText(i, column);
        }
    EXPECT_GE(list->GetClientSize().x, list->GetColumnWidth(0) + list->GetColumnWidth(1));
    wxCheckBox* hide = nullptr;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(child))
            hide = box;
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->GetValue());
    // SetValue() sends no event, so the click is completed by hand. The event carries 0, the
    // unchecked state, for a handler that asks the event and not the box.
    hide->SetValue(false);
    wxCommandEvent toggled(wxEVT_CHECKBOX, hide->GetId());
    toggled.SetEventObject(hide);
    toggled.SetInt(0);
    hide->ProcessWindowEvent(toggled);
    EXPECT_EQ(list->GetItemText(1, 0), "Ctrl+Z / Alt+Backspace");

    Door().ShowEditorShortcuts(command);
    EXPECT_EQ(Door().GetEditorShortcutsDialog(), dialog) << "a second dialog was opened";

    dialog->Close();
    // Closing a modeless dialog may finish only in the event loop, so events are pumped before the
    // pointer is checked.
    Pump(50);
    EXPECT_FALSE(Door().GetEditorShortcutsDialog());

    // Not while a modal dialog of the commands runs.
    Door().SetModalDialogOpen(true);
    Door().ShowEditorShortcuts(command);
    EXPECT_FALSE(Door().GetEditorShortcutsDialog());
    Door().SetModalDialogOpen(false);
}
