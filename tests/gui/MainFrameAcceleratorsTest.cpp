// The menus' accelerators run their commands wherever the focus is in the
// main window: the note editor, the notes tree, the search box, the preview.
#include "gui/GtkKeyInput.h"
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "store/MyDataProvider.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/notepane/NotePane.h"

#include <functional>
#include <gdk/gdkkeysyms.h>
#include <memory>
#include <set>
#include <string>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

namespace
{
// One row serves three checks: the key's text is compared with the menus, the keyval and state are
// sent as a key press, and the id is the command that must arrive.
struct Accelerator
{
    // Must be spelled the way wxAcceleratorEntry::ToRawString() writes it, because the table test
    // compares plain strings: "Ctrl+Shift+I" matches, "Shift+Ctrl+I" would not.
    const char* keys;
    // For Shift with a letter this is the capital's keyval (GDK_KEY_I), which is what GDK reports
    // for a shifted letter.
    guint keyval;
    guint state;
    int id; // 0: the first snippet of the Insert menu
};

constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;

// A menu accelerator added, removed or changed without the same edit here fails the table test
// below, so the tests that walk this table keep covering the menus.
const Accelerator kAccelerators[] = {
    {"Ctrl+P", GDK_KEY_p, kCtrl, wxID_PRINT},
    {"F4", GDK_KEY_F4, 0, wxID_PREFERENCES},
    {"Esc", GDK_KEY_Escape, 0, MainFrame::ID_MINIMIZE_TO_TRAY},
    {"Alt+X", GDK_KEY_x, kAlt, wxID_EXIT},
    {"Ctrl+F4", GDK_KEY_F4, kCtrl, MainFrame::ID_SYNC_NOW},
    {"Ctrl+L", GDK_KEY_l, kCtrl, MainFrame::ID_LOCK_DATABASE},
    {"Ctrl+G", GDK_KEY_g, kCtrl, MainFrame::ID_SEARCH_ALL},
    {"Ctrl+F", GDK_KEY_f, kCtrl, wxID_FIND},
    {"F3", GDK_KEY_F3, 0, MainFrame::ID_FIND_NEXT},
    {"Shift+F3", GDK_KEY_F3, kShift, MainFrame::ID_FIND_PREVIOUS},
    {"Ctrl+H", GDK_KEY_h, kCtrl, wxID_REPLACE},
    {"Ctrl+W", GDK_KEY_w, kCtrl, MainFrame::ID_WORD_WRAP},
    {"Ctrl+B", GDK_KEY_b, kCtrl, MainFrame::ID_MARKDOWN_BOLD},
    {"Ctrl+Shift+I", GDK_KEY_I, kCtrl | kShift, MainFrame::ID_MARKDOWN_ITALIC},
    {"Ctrl+K", GDK_KEY_k, kCtrl, MainFrame::ID_MARKDOWN_LINK},
    {"Ctrl+Shift+H", GDK_KEY_H, kCtrl | kShift, MainFrame::ID_MARKDOWN_HEADING},
    {"Ctrl+Shift+K", GDK_KEY_K, kCtrl | kShift, MainFrame::ID_MARKDOWN_INLINE_CODE},
    {"Ctrl+Shift+C", GDK_KEY_C, kCtrl | kShift, MainFrame::ID_MARKDOWN_CODE_BLOCK},
    {"Ctrl+N", GDK_KEY_n, kCtrl, MainFrame::ID_NEW_NOTE},
    {"Ctrl+Shift+N", GDK_KEY_N, kCtrl | kShift, MainFrame::ID_NEW_CHILD_NOTE},
    {"F2", GDK_KEY_F2, 0, MainFrame::ID_RENAME_NOTE},
    {"Ctrl+O", GDK_KEY_o, kCtrl, wxID_OPEN},
    {"Ctrl+S", GDK_KEY_s, kCtrl, wxID_SAVE},
    {"Alt+1", GDK_KEY_1, kAlt, 0},
    {"Alt+G", GDK_KEY_g, kAlt, MainFrame::ID_OPEN_IN_BROWSER},
    {"Ctrl+F8", GDK_KEY_F8, kCtrl, MainFrame::ID_SELECTION_LENGTH},
    {"Ctrl+U", GDK_KEY_u, kCtrl, MainFrame::ID_LOWERCASE},
    {"Ctrl+Shift+U", GDK_KEY_U, kCtrl | kShift, MainFrame::ID_UPPERCASE},
    {"F7", GDK_KEY_F7, 0, MainFrame::ID_SPELL_CHECK},
    {"Alt+F1", GDK_KEY_F1, kAlt, wxID_ABOUT},
};

// Walks the submenus by recursion. The set merges a shortcut shown by two items, such as Ctrl+Up
// in both the Edit and the Notes menu, into one entry.
void CollectAccelerators(const wxMenu* menu, std::set<std::string>& keys)
{
    for (const wxMenuItem* item : menu->GetMenuItems())
    {
        // GetAccel() returns a new object that the caller must delete, hence the unique_ptr. It is
        // null for an item without an accelerator, and such an item adds nothing.
        if (const wxMenu* sub = item->GetSubMenu())
            CollectAccelerators(sub, keys);
        else if (const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel()); accel)
            keys.insert(accel->ToRawString().utf8_string());
    }
}

class MainFrameAcceleratorsTest : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // The Alt+1 row needs a snippet to run. The file is closed by its destructor when SetUp
        // ends, so the text is on disk before a test calls CreateFrame.
        wxFFile file(m_dir.File("insert.cfg"), "w");
        file.Write("Name=Greeting\nHello\n");
    }

    // Markdown note "alpha beta" with "alpha" selected, the search panel shown.
    void CreateMarkdownFrame()
    {
        CreateFrame();
        ASSERT_GT(Door().GetCurrentNoteId(), 0) << "a new database starts with a note";
        // Sent directly to the frame and before RecordCommands is called: the recording handler
        // would swallow this command and the note would not become Markdown.
        wxCommandEvent format(wxEVT_MENU, MainFrame::ID_FORMAT_MARKDOWN);
        m_frame->ProcessWindowEvent(format);
        ASSERT_TRUE(Door().GetNotePane()->IsMarkdown());
        TypeIntoNote("alpha beta");
        // Positions 0 to 5 cover "alpha". A key that slipped through to the editor as typing would
        // replace the selected word, which the text and selection checks in the tests then show.
        Door().GetNotePane()->GetEditor()->SetSelection(0, 5);
        // wxAUI applies a changed pane only at Update(), and the search box has to be visible
        // before it can take the focus.
        Door().GetPaneManager().GetPane("SearchPanel").Show();
        Door().GetPaneManager().Update();
        Pump(50);
    }

    // Records the menu commands and keeps them from running.
    void RecordCommands()
    {
        // wxWidgets asks the handler bound last first, and without Skip() the event ends here.
        // That is why Print, Exit or Lock can be pressed in a loop without a dialog opening or the
        // window closing.
        m_frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { m_commands.push_back(event.GetId()); });
    }

    // The snippet's id is not a constant the table could hold, so id 0 is looked up in the live
    // menu. The result is -1 when the Insert menu is missing or empty.
    int IdOf(const Accelerator& a) const
    {
        if (a.id != 0)
            return a.id;
        const wxMenu* insert = m_frame->GetMenuBar()->GetMenu(m_frame->GetMenuBar()->FindMenu("Insert"));
        return insert && insert->GetMenuItemCount() > 0 ? insert->FindItemByPosition(0)->GetId() : -1;
    }

    // Finds the state a command has right now by sending the frame an update event. The menu
    // item's own state counts only if no handler answered, and an id without a menu item is taken
    // as disabled.
    bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        update.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(update);
        // GetEnabled() means something only after a handler has called Enable(), which is what
        // GetSetEnabled() reports.
        if (update.GetSetEnabled())
            return update.GetEnabled();
        const wxMenuItem* item = m_frame->GetMenuBar()->FindItem(id);
        return item && item->IsEnabled();
    }

    // Ids in the order they arrived, cleared before each key press. A key that ran its command
    // twice leaves {id, id} and fails the comparison with {id}.
    std::vector<int> m_commands;
};

TEST_F(MainFrameAcceleratorsTest, TheTableHoldsEveryAcceleratorOfTheMenus)
{
    CreateMarkdownFrame();
    std::set<std::string> inMenus;
    for (size_t index = 0; index < m_frame->GetMenuBar()->GetMenuCount(); ++index)
        CollectAccelerators(m_frame->GetMenuBar()->GetMenu(index), inMenus);
    // The clipboard keys stay with the focused control, Ctrl+Up/Down are routed apart.
    for (const char* own : {"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+Up", "Ctrl+Down"})
        inMenus.erase(own);
    std::set<std::string> inTable;
    for (const Accelerator& a : kAccelerators)
        inTable.insert(a.keys);
    // Comparing whole sets catches both directions: a menu shortcut without a row, and a row whose
    // shortcut is gone from the menus.
    EXPECT_EQ(inTable, inMenus);
}

// Presses 30 shortcuts in four places, less the one skipped in the search box, so 119 presses. For
// each it checks both that the command arrived and that the focused control left its text alone.
TEST_F(MainFrameAcceleratorsTest, EveryAcceleratorRunsItsCommandWhereverTheFocusIs)
{
    CreateMarkdownFrame();
    NotePane* pane = Door().GetNotePane();
    wxStyledTextCtrl* editor = pane->GetEditor();
    ASSERT_TRUE(Door().GetSearchField());
    wxTextCtrl* searchText = Door().GetSearchField()->GetTextCtrl();
    ASSERT_TRUE(searchText);
    // ChangeValue sends no text event, unlike SetValue, so filling the box does not set off a
    // reaction to typing.
    searchText->ChangeValue("query");
    RecordCommands();

    struct Place
    {
        const char* name;
        // A function and not a pointer, because the preview's control is asked for only after
        // preview mode is switched on. The preview stands last so that the other places are tested
        // in edit mode.
        std::function<wxWindow*()> focus;
    };
    const Place places[] = {
        {"editor", [&] { return static_cast<wxWindow*>(editor); }},
        {"tree", [&] { return static_cast<wxWindow*>(Door().GetNotesTree()); }},
        {"search box", [&] { return static_cast<wxWindow*>(searchText); }},
        {"preview",
         [&]
         {
             if (!pane->IsPreviewMode())
                 pane->SetPreviewMode(true);
             return pane->GetActiveControl();
         }},
    };
    for (const Place& place : places)
    {
        wxWindow* target = place.focus();
        ASSERT_TRUE(target) << place.name;
        for (const Accelerator& a : kAccelerators)
        {
            // In a text field Ctrl+Shift+U is GTK's Unicode entry (KeyboardFocusTest).
            if (a.id == MainFrame::ID_UPPERCASE && target == searchText)
                continue;
            const std::string what = std::string(a.keys) + " in the " + place.name;
            GtkKeyInput::Focus(target);
            Pump(20);
            ASSERT_EQ(wxWindow::FindFocus(), target) << what;
            // The expected result is worked out with the focus already in place, so the command's
            // state is asked in the same situation in which the key is pressed.
            const int id = IdOf(a);
            const bool enabled = Enabled(id);
            m_commands.clear();
            GtkKeyInput::Press(target, a.keyval, a.state);
            Pump(20);
            EXPECT_EQ(m_commands, enabled ? std::vector<int>{id} : std::vector<int>{}) << what;
            // The focused control never acts on the key itself.
            EXPECT_EQ(editor->GetText(), "alpha beta") << what;
            EXPECT_EQ(editor->GetSelectionStart(), 0) << what;
            EXPECT_EQ(editor->GetSelectionEnd(), 5) << what;
            EXPECT_EQ(searchText->GetValue(), "query") << what;
        }
    }
}

// The same from the keyboard, on a desktop with a window manager.
TEST_F(MainFrameAcceleratorsTest, RealKeysInTheEditorRunTheirCommands)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateMarkdownFrame();
    m_frame->Move(50, 50);
    m_frame->ShowMainWindow();
    // Keys sent through XTest go to whichever window the desktop has made active, so nothing may
    // be pressed before the main window is.
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); }))
        << "the window manager did not activate the window";
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    RecordCommands();
    for (const Accelerator& a : kAccelerators)
    {
        editor->SetFocus();
        ASSERT_TRUE(PumpUntil([editor] { return wxWindow::FindFocus() == editor; }))
            << "no focus for " << a.keys;
        const int id = IdOf(a);
        const bool enabled = Enabled(id);
        m_commands.clear();
        std::vector<KeySym> modifiers;
        if (a.state & kCtrl)
            modifiers.push_back(XK_Control_L);
        if (a.state & kShift)
            modifiers.push_back(XK_Shift_L);
        if (a.state & kAlt)
            modifiers.push_back(XK_Alt_L);
        for (KeySym m : modifiers)
            XTestInput::Key(m, true);
        // The keyboard key is named by its unshifted symbol: GDK_KEY_I is lowered to i, and the
        // held Shift makes it a capital again. F4 or 1 pass through unchanged.
        XTestInput::Key(gdk_keyval_to_lower(a.keyval), true);
        XTestInput::Key(gdk_keyval_to_lower(a.keyval), false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            XTestInput::Key(*m, false);
        const std::vector<int> expected = enabled ? std::vector<int>{id} : std::vector<int>{};
        // For a disabled command this returns at once, as the list is already empty. The extra
        // pumping after it gives an unwanted or second command time to show up.
        PumpUntil([&] { return m_commands == expected; });
        PumpFor(20);
        EXPECT_EQ(m_commands, expected) << a.keys;
        EXPECT_EQ(editor->GetText(), "alpha beta") << a.keys;
    }
}

// The command really runs here, as RecordCommands is not called. Scintilla has its own Ctrl+L,
// which cuts the current line, so the saved text shows who got the key.
TEST_F(MainFrameAcceleratorsTest, CtrlLInTheEditorLocksAndKeepsTheLine)
{
    const wxString path = GetAppContext().databasePath;
    {
        // The inner scope ends this store's life before the frame opens the same database file.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(path, wxEmptyString, true, true), OpenConnectionOk);
        ASSERT_TRUE(store.ReKey("s3cret"));
    }
    CreateFrame();
    ASSERT_TRUE(Door().GetPasswordDialog());
    Door().LoadDatabase("s3cret");
    Pump(50);
    ASSERT_FALSE(Door().GetPasswordDialog());
    ASSERT_GT(Door().GetCurrentNoteId(), 0);
    TypeIntoNote("first\nsecond");
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    // Puts the caret inside "first". Had Scintilla taken the key, that line would be cut and only
    // "second" would be left to save.
    editor->GotoPos(2);
    GtkKeyInput::Focus(editor);
    Pump(20);
    ASSERT_EQ(wxWindow::FindFocus(), editor);
    GtkKeyInput::Press(editor, GDK_KEY_l, GDK_CONTROL_MASK);
    Pump(100);
    EXPECT_TRUE(Door().GetPasswordDialog()) << "not locked";
    // Reads the note back through a store of its own, so the check covers what was written to the
    // file and not what the editor still holds.
    MyDataProvider store;
    ASSERT_EQ(store.OpenDatabase(path, "s3cret", false, true), OpenConnectionOk);
    std::vector<int> ids;
    store.GetNoteTreeOrder(ids);
    ASSERT_FALSE(ids.empty());
    wxString text;
    int pos = 0;
    ASSERT_TRUE(store.LoadNote(ids[0], text, pos));
    EXPECT_EQ(text, "first\nsecond");
}

TEST_F(MainFrameAcceleratorsTest, ADisabledCommandTakesItsKeyAndDoesNothing)
{
    CreateFrame();
    ASSERT_GT(Door().GetCurrentNoteId(), 0);
    TypeIntoNote("Mixed Case");
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    editor->SetSelection(0, 10);
    editor->SetSelectionMode(wxSTC_SEL_RECTANGLE); // lowercase is off for a rectangle
    editor->SetSelection(0, 10);
    GtkKeyInput::Focus(editor);
    Pump(20);
    ASSERT_EQ(wxWindow::FindFocus(), editor);
    ASSERT_FALSE(Enabled(MainFrame::ID_LOWERCASE));
    // Scintilla's own Ctrl+U turns the selection to lowercase. If the frame let the key of a
    // disabled command pass, the text would become "mixed case".
    GtkKeyInput::Press(editor, GDK_KEY_u, GDK_CONTROL_MASK);
    Pump(50);
    EXPECT_EQ(editor->GetText(), "Mixed Case");
    editor->SetSelectionMode(wxSTC_SEL_STREAM);
}
} // namespace
