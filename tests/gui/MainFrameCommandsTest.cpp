// The main window's menus, context menu, accelerators and key routing, the
// note toolbar, the theme applied to every part of the window, and the
// application's event filter (Ctrl + wheel zoom, new top-level windows).
#include "app/RecentDatabases.h"
#include "appearance/InterfaceScale.h"
#include "gui/AppearanceTestSupport.h"
#include "gui/GtkKeyInput.h"
#include "gui/MainFrameTestSupport.h"
#include "ui/appearance/AppEventFilter.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ToolbarIcons.h"

#include <gdk/gdkkeysyms.h>
#include <memory>
#include <string>
#include <wx/aui/auibar.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>
#include <wx/stockitem.h>
#include <wx/stc/stc.h>

namespace
{
// One line per menu item: "id|label|accelerator|kind", kind N normal, C check,
// R radio, S submenu (its items follow, indented by ">"), - separator.
std::string Line(int id, const wxString& label, const wxString& accel, char kind)
{
    // Both texts become UTF-8 so that the two sides compare as plain strings. The Print item, for
    // one, gives its id followed by "|Print|Ctrl+P|N".
    std::string line = (id == wxID_SEPARATOR ? std::string("-") : std::to_string(id)) + "|" +
                       label.utf8_string() + "|" + accel.utf8_string() + "|" + kind;
    return line;
}

// Brings a shortcut typed in a test to the spelling that Dump reads from the menu. Text that does
// not parse gives "(bad ...)", which matches no menu line and so shows a typing error in the
// failure.
wxString NormalAccel(const wxString& text)
{
    if (text.empty())
        return wxString();
    // FromString() expects a whole menu label and parses what follows the tab, hence the "x\t" in
    // front of the shortcut.
    wxAcceleratorEntry entry;
    return entry.FromString("x\t" + text) ? entry.ToRawString() : "(bad " + text + ")";
}

// The menu's items; the submenus built by other parts of the window (note
// format, database switching) are shown by their label only.
void Dump(const wxMenu* menu, const std::string& indent, std::vector<std::string>& lines)
{
    // Writes one line per item in menu order, depth first, so a submenu's items stand right below
    // its label with one more ">".
    for (const wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
        {
            lines.push_back(indent + "-");
            continue;
        }
        // The caller owns the entry that GetAccel() returns. Items without a shortcut give null
        // and are written with an empty field.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        const wxString accelText = accel ? accel->ToRawString() : wxString();
        if (const wxMenu* sub = item->GetSubMenu())
        {
            // GetItemLabelText() drops the "&" and the shortcut, so the two names compared below
            // are written without them.
            const wxString label = item->GetItemLabelText();
            lines.push_back(indent + "S|" + label.utf8_string());
            if (label != "Note format" && label != "Switch database")
                Dump(sub, indent + ">", lines);
            continue;
        }
        const char kind = item->IsCheck() ? 'C' : item->IsRadio() ? 'R' : 'N';
        lines.push_back(indent + Line(item->GetId(), item->GetItemLabelText(), accelText, kind));
    }
}

// Rows are flat: a nested item is given by its depth and not by nested lists. Submenu and
// separator rows still fill the accel and kind fields, but Expect does not read them.
struct Row
{
    int id;            // 0: submenu (label only), wxID_SEPARATOR: separator
    // For a submenu row this must be set and is taken as it stands, so it is written without "&".
    // For other rows the mnemonic codes are stripped.
    const char* label; // nullptr: the stock label
    const char* accel;
    char kind;
    // The number of ">" in front of the line, 1 for an item directly inside a submenu. The default
    // lets top-level rows end after the kind.
    int depth = 0;
};

// Builds the same strings as Dump from the expected rows, so a whole menu is compared in one
// EXPECT_EQ and a failure prints both lists.
std::vector<std::string> Expect(std::initializer_list<Row> rows)
{
    std::vector<std::string> lines;
    for (const Row& row : rows)
    {
        const std::string indent(row.depth, '>');
        if (row.id == wxID_SEPARATOR)
            lines.push_back(indent + "-");
        else if (row.id == 0)
            lines.push_back(indent + "S|" + std::string(row.label));
        else if (!row.label)
        {
            // A stock row takes its shortcut from wxWidgets as well, and the row's own accel field
            // is ignored. An id without a stock shortcut gives an entry that is not Ok and so an
            // empty field.
            const wxAcceleratorEntry accel = wxGetStockAccelerator(row.id);
            lines.push_back(indent + Line(row.id, wxGetStockLabel(row.id, wxSTOCK_NOFLAGS),
                                          accel.IsOk() ? accel.ToRawString() : wxString(), row.kind));
        }
        else
            lines.push_back(indent +
                            Line(row.id, wxStripMenuCodes(row.label), NormalAccel(row.accel), row.kind));
    }
    return lines;
}

// A missing menu gives an empty list, so the comparison fails with a readable difference instead
// of reading through a null pointer.
std::vector<std::string> DumpMenu(const wxMenu* menu)
{
    std::vector<std::string> lines;
    if (menu)
        Dump(menu, "", lines);
    return lines;
}

class MainFrameCommandsTest : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // Written before a test calls CreateFrame, so that the frame starts with the note
        // toolbar's pane shown; the value 0 would hide it.
        m_config->Write("/Options/ToolbarSettings", 6L);
    }

    // Records every menu command the frame sees and lets it go on.
    void RecordCommands()
    {
        // The handler bound last is asked first, so the id is noted before the frame's own handler
        // acts on it. Skip() then passes the event on, and the command takes effect.
        m_frame->Bind(wxEVT_MENU,
                      [this](wxCommandEvent& event)
                      {
                          m_commands.push_back(event.GetId());
                          event.Skip();
                      });
    }

    // Leaves in m_commands only what the key itself caused: the list is cleared after the focus
    // change has been worked off, just before the key is pressed.
    void PressKey(wxWindow* target, guint keyval, guint state)
    {
        GtkKeyInput::Focus(target);
        Pump(50);
        m_commands.clear();
        GtkKeyInput::Press(target, keyval, state);
        Pump(50);
    }

    std::vector<int> m_commands;
};

TEST_F(MainFrameCommandsTest, MenuBarHoldsTheCommandTable)
{
    CreateFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_TRUE(bar);
    const std::vector<wxString> titles = {"&File",   "&Database", "&Edit", "&Notes",
                                          "&Insert", "&Tools",    "&Help"};
    // An ASSERT, because the loops below use the position in this list as the menu's index and
    // would read past the end of the bar if menus were missing.
    ASSERT_EQ(bar->GetMenuCount(), titles.size());
    for (size_t index = 0; index < titles.size(); ++index)
        EXPECT_EQ(bar->GetMenuLabel(index), titles[index]) << index;

    using F = MainFrame;
    const char N = 'N', C = 'C';
    // Stands in the order of the titles above. The two empty lists, for Notes and Insert, are
    // skipped in the loop; Notes is compared on its own further down.
    const std::vector<std::vector<std::string>> expected = {
        Expect({{0, "Print", "", N},
                {wxID_PRINT, "&Print", "Ctrl+P", N, 1},
                {wxID_PREVIEW, nullptr, "", N, 1},
                {wxID_PAGE_SETUP, "Page &setup", "", N, 1},
                {wxID_SEPARATOR, "", "", N},
                {wxID_PREFERENCES, "&Options...", "F4", N},
                {F::ID_ALWAYS_ON_TOP, "&Always on top", "", C},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_MINIMIZE_TO_TRAY, "&Minimize to tray", "Esc", N},
                {wxID_EXIT, "E&xit", "Alt+X", N}}),
        Expect({{F::ID_SAVE_DATABASE, "&Save database", "", N},
                {F::ID_RELOAD_DATABASE, "&Reload database", "", N},
                {wxID_SEPARATOR, "", "", N},
                {0, "Switch database", "", N},
                {0, "Back up", "", N},
                {F::ID_BACKUP_NOW, "&Back up now", "", N, 1},
                {F::ID_RESTORE_BACKUP, "&Restore", "", N, 1},
                {F::ID_BACKUP_OPTIONS, "B&ackup options", "", N, 1},
                {F::ID_OPEN_BACKUP_FOLDER, "&Open backup folder", "", N, 1},
                {0, "Synchronize", "", N},
                {F::ID_SYNC_NOW, "Sync &now", "Ctrl+F4", N, 1},
                {F::ID_SYNC_OPTIONS, "&Options", "", N, 1},
                {F::ID_EXPORT_DATABASE, "&Export...", "", N},
                {F::ID_CHECK_IMAGES, "Check and delete unused images...", "", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_SET_PASSWORD, "Set password", "", N},
                {F::ID_LOCK_DATABASE, "&Lock database", "Ctrl+L", N}}),
        Expect({{wxID_CUT, nullptr, "", N},
                {wxID_COPY, nullptr, "", N},
                {wxID_PASTE, nullptr, "", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_MOVE_LINES_UP, "Move lines up", "Ctrl+Up", N},
                {F::ID_MOVE_LINES_DOWN, "Move lines down", "Ctrl+Down", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_SEARCH_ALL, "&Search all notes", "Ctrl+G", N},
                {wxID_FIND, "Find...", "Ctrl+F", N},
                {F::ID_FIND_NEXT, "Find next", "F3", N},
                {F::ID_FIND_PREVIOUS, "Find previous", "Shift+F3", N},
                {wxID_REPLACE, "Find and replace...", "Ctrl+H", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_WORD_WRAP, "&Word wrap", "Ctrl+W", C},
                {wxID_SEPARATOR, "", "", N},
                {0, "Markdown", "", N},
                {F::ID_MARKDOWN_BOLD, "Bold", "Ctrl+B", N, 1},
                {F::ID_MARKDOWN_ITALIC, "Italic", "Ctrl+Shift+I", N, 1},
                {F::ID_MARKDOWN_LINK, "Insert link", "Ctrl+K", N, 1},
                {F::ID_MARKDOWN_IMAGE, "Insert image...", "", N, 1},
                {F::ID_MARKDOWN_HEADING, "Heading", "Ctrl+Shift+H", N, 1},
                {F::ID_MARKDOWN_INLINE_CODE, "Inline code", "Ctrl+Shift+K", N, 1},
                {F::ID_MARKDOWN_CODE_BLOCK, "Code block", "Ctrl+Shift+C", N, 1},
                {wxID_SEPARATOR, "", "", N, 1},
                {F::ID_MARKDOWN_QUOTE, "Quote", "", N, 1},
                {F::ID_MARKDOWN_BULLETED_LIST, "Bulleted list", "", N, 1},
                {F::ID_MARKDOWN_NUMBERED_LIST, "Numbered list", "", N, 1}}),
        {},
        {},
        Expect({{F::ID_OPEN_IN_BROWSER, "Open in browser", "Alt+G", N},
                {F::ID_CAPTURE_CLIPBOARD, "Capture clipboard", "", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_SELECTION_LENGTH, "Length of &selected text", "Ctrl+F8", N},
                {F::ID_LOWERCASE, "Make &lowercase", "Ctrl+U", N},
                {F::ID_UPPERCASE, "Make &uppercase", "Ctrl+Shift+U", N},
                {wxID_SEPARATOR, "", "", N},
                {0, "Spelling", "", N},
                {F::ID_SPELL_CHECK, "Check spelling in notes", "F7", C, 1},
                {F::ID_SPELLING_BACKGROUND, "Highlight spelling errors with a background", "", C, 1},
                {F::ID_SPELLING_LANGUAGES, "Spelling languages...", "", N, 1}}),
        Expect({{wxID_ABOUT, "&About Quillmark", "Alt+F1", N},
                {F::ID_CHECK_FOR_UPDATES, "Check for &updates", "", N},
                {F::ID_QUICK_START, "&Quick Start...", "", N},
                {F::ID_WHATS_NEW, "What's new...", "", N},
                {F::ID_EDITOR_SHORTCUTS, "Editor keyboard shortcuts...", "", N},
                {wxID_SEPARATOR, "", "", N},
                {wxID_HOME, "&Visit homepage", "", N},
                {F::ID_FEEDBACK, "&Send feedback", "", N},
                {F::ID_SOCIAL_PAGE, "&Facebook", "", N},
                {wxID_SEPARATOR, "", "", N},
                {F::ID_COPY_VERSION_INFO, "Copy version information", "", N}}),
    };
    for (size_t index = 0; index < expected.size(); ++index)
    {
        if (!expected[index].empty())
        {
            EXPECT_EQ(DumpMenu(bar->GetMenu(index)), expected[index]) << titles[index];
        }
    }

    // The Notes menu, around the note-format submenu that the note commands fill.
    std::vector<std::string> notes = DumpMenu(bar->GetMenu(3));
    // Dump writes this submenu as its label only, so removing that one line takes out all trace of
    // it, wherever it stands in the menu.
    notes.erase(std::remove(notes.begin(), notes.end(), "S|Note format"), notes.end());
    EXPECT_EQ(notes, Expect({{F::ID_NEW_NOTE, "New note", "Ctrl+N", N},
                             {F::ID_NEW_CHILD_NOTE, "New &child note...", "Ctrl+Shift+N", N},
                             {F::ID_RENAME_NOTE, "&Rename...", "F2", N},
                             {F::ID_DELETE_NOTE, "&Delete", "", N},
                             {wxID_SEPARATOR, "", "", N},
                             {F::ID_MOVE_UP, "Move &up", "Ctrl+Up", N},
                             {F::ID_MOVE_DOWN, "Move &down", "Ctrl+Down", N},
                             {F::ID_SORT_NOTES, "&Sort notes...", "", N},
                             {wxID_SEPARATOR, "", "", N},
                             {F::ID_RELOAD_NOTE, "&Reload current note", "", N},
                             {wxID_OPEN, "&Load from file...", "Ctrl+O", N},
                             {F::ID_LOAD_FOLDER, "Load folder...", "", N},
                             {wxID_SAVE, "&Save to file...", "Ctrl+S", N}}));
    // No test code has set word wrap, so this checks that it is on by default and that the menu
    // item shows it.
    EXPECT_TRUE(bar->IsChecked(F::ID_WORD_WRAP));
}

// "Switch database" lists the recent databases below a separator, and has
// no separator without them.
TEST_F(MainFrameCommandsTest, TheSwitchDatabaseMenuEndsWithoutALoneSeparator)
{
    const wxString other = m_dir.File("other.db");
    // Two rounds: with nothing stored the menu must hold the single line "Switch database...",
    // with one path stored it must hold three, the command, the separator and the path.
    for (const wxString& stored : {wxString(), other + RecentDatabases::kSeparator})
    {
        SCOPED_TRACE(stored.utf8_string());
        m_config->Write(RecentDatabases::kConfigKey, stored);
        CreateFrame();
        // The submenu is reached through an item known to be in it, so the test depends neither on
        // its title nor on its place in the menu bar.
        wxMenuItem* choose = m_frame->GetMenuBar()->FindItem(MainFrame::ID_CHOOSE_DATABASE);
        ASSERT_TRUE(choose);
        std::vector<std::string> lines;
        for (const wxMenuItem* item : choose->GetMenu()->GetMenuItems())
            lines.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
        const std::vector<std::string> expected =
            stored.empty() ? std::vector<std::string>{"Switch database..."}
                           : std::vector<std::string>{"Switch database...", "-", other.utf8_string()};
        EXPECT_EQ(lines, expected);
        m_frame->ExitApplication(true);
        // The next round creates a new frame, so the old one has to be gone first. If it is not,
        // going on would mix the two.
        ASSERT_TRUE(WaitUntilGone());
    }
}

TEST_F(MainFrameCommandsTest, MenuItemsCarryTheirIcons)
{
    CreateFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    // The casts give the braces one element type, which a range-for over a braced list needs.
    for (const int id : {int(wxID_PRINT), int(wxID_EXIT), int(MainFrame::ID_SAVE_DATABASE), int(wxID_CUT),
                         int(MainFrame::ID_NEW_NOTE), int(MainFrame::ID_OPEN_IN_BROWSER), int(wxID_ABOUT)})
    {
        // FindItem() also searches submenus, which matters for Print: it sits one level down in
        // the File menu.
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_TRUE(item) << id;
        EXPECT_TRUE(item->GetBitmapBundle().IsOk()) << id;
    }
    // No icon where the table has none, and none on the Sync now item itself.
    for (const int id :
         {int(MainFrame::ID_MOVE_LINES_UP), int(MainFrame::ID_QUICK_START), int(MainFrame::ID_CHECK_IMAGES)})
        EXPECT_FALSE(bar->FindItem(id)->GetBitmapBundle().IsOk()) << id;
}

// The expected rows are the first eight of the Notes menu. "&New child note..." and "New &child
// note..." differ only in the mnemonic, which is stripped, so both menus give the same line.
TEST_F(MainFrameCommandsTest, TreeContextMenuReadsLikeTheNotesMenu)
{
    CreateFrame();
    std::vector<std::string> lines = DumpMenu(Door().GetTreeContextMenu());
    lines.erase(std::remove(lines.begin(), lines.end(), "S|Note format"), lines.end());
    using F = MainFrame;
    const char N = 'N';
    EXPECT_EQ(lines, Expect({{F::ID_NEW_NOTE, "New note", "Ctrl+N", N},
                             {F::ID_NEW_CHILD_NOTE, "&New child note...", "Ctrl+Shift+N", N},
                             {F::ID_RENAME_NOTE, "&Rename...", "F2", N},
                             {F::ID_DELETE_NOTE, "&Delete", "", N},
                             {wxID_SEPARATOR, "", "", N},
                             {F::ID_MOVE_UP, "Move &up", "Ctrl+Up", N},
                             {F::ID_MOVE_DOWN, "Move &down", "Ctrl+Down", N},
                             {F::ID_SORT_NOTES, "&Sort notes...", "", N}}));
}

TEST_F(MainFrameCommandsTest, NoteToolbarHoldsEightToolsAfterEveryRebuild)
{
    CreateFrame();
    // Builds the toolbar twice more on the finished frame. If a rebuild added its tools to the old
    // ones, the count below would show it.
    for (int round = 0; round < 2; ++round)
        Door().CreateNoteToolbar();
    // Fetched after the rebuilds, so the checks look at the toolbar the frame uses now even if a
    // rebuild replaced it.
    wxAuiToolBar* toolbar = Door().GetNoteToolbar();
    ASSERT_TRUE(toolbar);
    using F = MainFrame;
    const std::vector<std::pair<int, wxString>> tools = {
        {F::ID_NEW_NOTE, "Add new note (Ctrl+N)"},
        {F::ID_RENAME_NOTE, "Rename note (F2)"},
        {F::ID_DELETE_NOTE, "Delete note (Ctrl+Del)"},
        {F::ID_MOVE_DOWN, "Move down (Ctrl+arrow)"},
        {F::ID_MOVE_UP, "Move up (Ctrl+arrow)"},
        {F::ID_OPEN_IN_BROWSER, "Open in browser (Alt+G)"},
        {wxID_SEPARATOR, ""},
        {F::ID_MARKDOWN_MENU, "Format Markdown"},
        {F::ID_MARKDOWN_PREVIEW, "Preview / edit Markdown (Ctrl+Tab)"},
    };
    // GetToolCount() counts separators too, so the eight tools and one separator make nine. The
    // ASSERT keeps the loop's index within the toolbar.
    ASSERT_EQ(toolbar->GetToolCount(), static_cast<int>(tools.size()));
    for (size_t index = 0; index < tools.size(); ++index)
    {
        wxAuiToolBarItem* item = toolbar->FindToolByIndex(static_cast<int>(index));
        if (tools[index].first == wxID_SEPARATOR)
        {
            EXPECT_EQ(item->GetKind(), wxITEM_SEPARATOR);
            continue;
        }
        EXPECT_EQ(item->GetId(), tools[index].first) << index;
        EXPECT_EQ(item->GetShortHelp(), tools[index].second) << index;
        EXPECT_TRUE(item->GetLabel().empty());
    }
    EXPECT_TRUE(toolbar->FindTool(F::ID_MARKDOWN_MENU)->HasDropDown());
    EXPECT_EQ(toolbar->FindTool(F::ID_MARKDOWN_PREVIEW)->GetKind(), wxITEM_CHECK);
    // The drop-down tool's rectangle is known, for the menu under it.
    EXPECT_FALSE(toolbar->GetToolRect(F::ID_MARKDOWN_MENU).IsEmpty());
    EXPECT_TRUE(Door().GetPaneManager().GetPane("TpplBarPane").IsShown());

    // Setting 0 hides the toolbar's pane; another setting shows it again.
    m_config->Write("/Options/ToolbarSettings", 0L);
    // The changed setting is checked on a newly created frame, so the first one has to exit and
    // disappear before CreateFrame is called again.
    m_frame->ExitApplication(true);
    WaitUntilGone();
    CreateFrame();
    EXPECT_FALSE(Door().GetPaneManager().GetPane("TpplBarPane").IsShown());
}

// Keys go through GTK's own handling, menu accelerators included.
TEST_F(MainFrameCommandsTest, CtrlTabTogglesPreviewAndCtrlShiftTabGoesBack)
{
    CreateFrame();
    RecordCommands();
    for (wxWindow* target : {static_cast<wxWindow*>(Door().GetNotesTree()),
                             static_cast<wxWindow*>(Door().GetNotePane()->GetEditor())})
    {
        // The recorder passes commands on, so this really switches the preview. Comparing the
        // whole list also shows that the key sent one command and no second one.
        PressKey(target, GDK_KEY_Tab, GDK_CONTROL_MASK);
        EXPECT_EQ(m_commands, std::vector<int>{MainFrame::ID_MARKDOWN_PREVIEW}) << target->GetName();
        // GDK reports Tab with Shift held as ISO_Left_Tab, so the key has to be sent under that
        // name to look like one from a keyboard.
        PressKey(target, GDK_KEY_ISO_Left_Tab, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        EXPECT_EQ(m_commands, std::vector<int>{MainFrame::ID_PREVIOUS_NOTE}) << target->GetName();
    }
}

TEST_F(MainFrameCommandsTest, CtrlUpAndDownReachTheMoveCommandOnlyFromTreeOrEditor)
{
    CreateFrame();
    RecordCommands();
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    wxWindow* tree = Door().GetNotesTree();
    wxWindow* searchField = nullptr;
    // Keeps the last focusable child of the search panel. If there is none the pointer stays null,
    // and the ASSERT in the loop below names the case.
    for (wxWindow* child : m_frame->FindWindow(MainFrame::ID_SEARCH_PANEL)->GetChildren())
        if (child->IsFocusable())
            searchField = child;
    // The field can take the focus only when its pane is visible, and wxAUI shows the pane at
    // Update().
    Door().GetPaneManager().GetPane("SearchPanel").Show();
    Door().GetPaneManager().Update();
    Pump(50);

    struct Case
    {
        const char* name;
        wxWindow* target;
        bool rectangular;
        guint key;
        std::vector<int> expected;
    };
    // The ids expected here are neither of those on the menu items that show Ctrl+Up,
    // ID_MOVE_LINES_UP in Edit and ID_MOVE_UP in Notes. An empty list means that no menu command
    // reached the frame.
    const std::vector<Case> cases = {
        {"tree up", tree, false, GDK_KEY_Up, {MainFrame::ID_MOVE_ITEM_UP}},
        {"tree down", tree, false, GDK_KEY_Down, {MainFrame::ID_MOVE_ITEM_DOWN}},
        {"tree keypad down", tree, false, GDK_KEY_KP_Down, {MainFrame::ID_MOVE_ITEM_DOWN}},
        {"editor up", editor, false, GDK_KEY_Up, {MainFrame::ID_MOVE_ITEM_UP}},
        {"editor rectangular selection", editor, true, GDK_KEY_Down, {}},
        {"search field", searchField, false, GDK_KEY_Up, {}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.target) << c.name;
        // Set anew for each case, because the mode stays in the editor and the rectangular case
        // would otherwise spill over into the search field's.
        editor->SetSelectionMode(c.rectangular ? wxSTC_SEL_RECTANGLE : wxSTC_SEL_STREAM);
        PressKey(c.target, c.key, GDK_CONTROL_MASK);
        EXPECT_EQ(m_commands, c.expected) << c.name;
    }
    editor->SetSelectionMode(wxSTC_SEL_STREAM);
}

// Runs without touching the option that lets Tab into the text, so it covers the default: Tab in
// the editor moves the focus to the tree.
TEST_F(MainFrameCommandsTest, TabMovesBetweenTreeAndEditor)
{
    CreateFrame();
    wxWindow* tree = Door().GetNotesTree();
    GtkKeyInput::Focus(Door().GetNotePane()->GetEditor());
    Pump(50);
    GtkKeyInput::Press(Door().GetNotePane()->GetEditor(), GDK_KEY_Tab, 0);
    Pump(50);
    EXPECT_EQ(wxWindow::FindFocus(), tree);
}

// Everything is written before CreateFrame, so what is checked afterwards is what the frame made
// of the stored settings while starting.
TEST_F(MainFrameCommandsTest, InitOptionsCorrectsAndReadsTheSwitches)
{
    struct Case
    {
        long stored;
        int expected;
        bool rewritten;
    };
    // 0 is raised to 1, 45 is lowered to 20, and 20 is kept. In the first two cases the corrected
    // number must also be written back to the configuration.
    for (const Case c : {Case{0, 1, true}, Case{45, 20, true}, Case{20, 20, false}})
    {
        m_config->DeleteEntry("/Options/SaveDBInterval");
        m_config->Write("/Options/SaveDBInterval", c.stored);
        m_config->Write("/Options/FillNewFromClipboard", false);
        m_config->Write("/Options/AllowTabInTextEditor", true);
        m_config->Write("/Options/Backup/Path", "/tmp/somewhere//");
        m_config->Write("/Options/HotKeyAppsFilter", "/usr/bin/Gimp*calc.exe");
        CreateFrame();
        EXPECT_EQ(m_frame->GetSaveIntervalMinutes(), c.expected);
        EXPECT_EQ(m_config->ReadLong("/Options/SaveDBInterval", -1), c.rewritten ? c.expected : c.stored);
        EXPECT_FALSE(Door().FillNewFromClipboard());
        EXPECT_TRUE(Door().AllowTabInTextEditor());
        // Neither the confirmation nor the search string is set by this test, so these two lines
        // check their defaults.
        EXPECT_TRUE(Door().ConfirmationNewNote());
        EXPECT_TRUE(Door().SearchString().EndsWith("{SelectedText}"));
        // Both trailing slashes are gone, and the corrected path is stored in place of the one
        // written above.
        EXPECT_EQ(m_config->Read("/Options/Backup/Path", ""), "/tmp/somewhere");
        // The stored filter "/usr/bin/Gimp*calc.exe" has lost its folder and the ".exe", is in
        // lowercase, and has a star at either end.
        EXPECT_EQ(Door().GetHotKeyAppsFilter(), "*gimp*calc*");
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}

TEST_F(MainFrameCommandsTest, TreeFollowsNoteFontAndColoursWhenAsked)
{
    m_config->Write("/Options/UseThemeNoteColours", false);
    m_config->Write("/Options/UseThemeTreeColours", false);
    m_config->Write("/Options/BackgroundColour", "#102030");
    m_config->Write("/Options/ForegroundColour", "#E0D0C0");
    // A colour that must lose: with UseNoteFontColorForTree on, the tree has to take the note's
    // #102030 and not this white.
    m_config->Write("/Options/TreeBackgroundColour", "#FFFFFF");
    m_config->Write("/Options/UseNoteFontColorForTree", true);
    CreateFrame();
    EXPECT_EQ(Door().GetNotesTree()->GetBackgroundColour(), wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(Door().GetNotesTree()->GetForegroundColour(), wxColour(0xE0, 0xD0, 0xC0));
    EXPECT_EQ(Door().GetTreeFont(), Door().GetNoteFont());
}

TEST_F(MainFrameCommandsTest, DockingTheTreeSwitchesSidesOnce)
{
    CreateFrame();
    // A reference into the pane manager and not a copy, so each check below reads the side as the
    // last call left it.
    wxAuiPaneInfo& pane = Door().GetPaneManager().GetPane("NotesTree");
    ASSERT_EQ(pane.dock_direction, wxAUI_DOCK_LEFT);
    m_frame->DockNotesTree(true);
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_RIGHT);
    // Asking for the side the tree is already on must change nothing; a plain toggle would send it
    // back to the left.
    m_frame->DockNotesTree(true);
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_RIGHT);
    m_config->Write("/Options/NotesTreeOnRight", false);
    // Takes the side from the configuration entry written just before, where DockNotesTree is
    // given it as an argument.
    m_frame->ApplyNotesTreeSide();
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_LEFT);
}

// A theme change re-colours the tree, the editor, the toolbar and the menu bar.
class MainFrameThemeTest : public MainFrameCommandsTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The theme is held outside the fixture and would outlast it. It is set back to light after
    // the base class has finished, so the next test starts from a known appearance.
    void TearDown() override
    {
        MainFrameCommandsTest::TearDown();
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
    }
};

TEST_P(MainFrameThemeTest, ThemeChangeRecoloursTheWindow)
{
    using namespace AppearanceTest;
    const bool dark = GetParam();
    // Starts in the opposite appearance so that the switch below is a real change. The Light run
    // begins dark and the Dark run begins light.
    RequestThemeAppearance(dark ? THEME_APPEARANCE_LIGHT : THEME_APPEARANCE_DARK);
    UpdateThemeColours();
    CreateFrame();
    m_frame->Move(640, 380);
    m_frame->Raise();
    Pump(300);

    RequestThemeAppearance(dark ? THEME_APPEARANCE_DARK : THEME_APPEARANCE_LIGHT);
    UpdateThemeColours();
    const ThemeColours colours = GetThemeColours();
    ASSERT_EQ(colours.dark, dark);
    // Icons are drawn for one appearance, so they are applied again once the new colours are in
    // force and before the screen is captured.
    m_frame->ApplyThemeIcons();
    // The pictures are taken from the screen and not from the widgets, so the window has to be on
    // top and painted before the first shot.
    m_frame->Raise();
    Pump(400);

    // Covers the window's client area, turned into screen coordinates because the capture works on
    // the whole screen.
    const auto shot = [](wxWindow* window)
    { return CaptureScreen(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize())); };
    // True when more than half of the pixels are close to the colour. That leaves room for text,
    // icons and lines: a 200 by 100 picture needs more than 10000 matching pixels.
    const auto mostly = [](const wxImage& image, const wxColour& colour)
    { return CountNearPixels(image, colour, 2) > image.GetWidth() * image.GetHeight() / 2; };

    const wxImage tree = shot(Door().GetNotesTree());
    EXPECT_TRUE(mostly(tree, colours.ControlBackground)) << "tree " << Hex(colours.ControlBackground);
    const wxImage editor = shot(Door().GetNotePane()->GetEditor());
    EXPECT_TRUE(mostly(editor, colours.ControlBackground)) << "editor";
    const wxImage toolbar = shot(Door().GetNoteToolbar());
    EXPECT_TRUE(mostly(toolbar, colours.WindowBackground)) << "toolbar " << Hex(colours.WindowBackground);
    // Icons in the text colour, or the disabled icon colour while their command is off.
    EXPECT_GT(CountNearPixels(toolbar, colours.Text, 40) +
                  CountNearPixels(toolbar, ToolbarIcons::GetDisabledIconColour(), 40),
              20)
        << "toolbar icons";
    const wxImage bar = shot(m_frame->GetMenuBar());
    EXPECT_TRUE(mostly(bar, colours.SurfaceBackground)) << "menu bar " << Hex(colours.SurfaceBackground);
}

// The names end up in the test's name, so a failure shows whether the switch to Light or to Dark
// went wrong.
INSTANTIATE_TEST_SUITE_P(LightAndDark, MainFrameThemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// The application's event filter, installed as the program installs it.
class AppEventFilterTest : public MainFrameCommandsTest
{
protected:
    void SetUp() override
    {
        MainFrameCommandsTest::SetUp();
        // wxWidgets keeps just the pointer and does not own the filter, so it must be removed
        // again before m_filter is destroyed. It is in place before a test creates a window, as in
        // the program.
        wxEvtHandler::AddFilter(&m_filter);
    }
    void TearDown() override
    {
        // Removed before the base class cleans up, so events sent during that cleanup no longer
        // pass through the filter.
        wxEvtHandler::RemoveFilter(&m_filter);
        MainFrameCommandsTest::TearDown();
    }

    // True when the window's own handler saw the wheel event.
    bool Wheel(wxWindow* window, int modifiers, wxMouseWheelAxis axis, int rotation)
    {
        // Stays false when the filter takes the event, because wxWidgets asks the filters before
        // any handler of the window.
        bool reached = false;
        // Kept in a variable because Unbind() finds a functor only when given the same object that
        // was bound. Without Skip() the event ends here and the window does not scroll.
        const auto handler = [&reached](wxMouseEvent&) { reached = true; };
        window->Bind(wxEVT_MOUSEWHEEL, handler);
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(window);
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        event.SetAltDown((modifiers & wxMOD_ALT) != 0);
        event.m_wheelAxis = axis;
        event.m_wheelRotation = rotation;
        // 120 is one notch of an ordinary wheel, so a rotation of 120 is one step up and -120 one
        // step down.
        event.m_wheelDelta = 120;
        // Gives each event a time 1000 later than the one before, so no two events of a test carry
        // the same timestamp.
        m_time += 1000;
        event.SetTimestamp(m_time);
        window->GetEventHandler()->ProcessEvent(event);
        window->Unbind(wxEVT_MOUSEWHEEL, handler);
        return reached;
    }

    // The frame is looked up through a function because it does not exist yet when the filter is
    // built, and one test below never creates it.
    AppEventFilter m_filter{[this]() -> AppEventFilterHost* { return m_frame.get(); }};
    long m_time = 1000;
};

TEST_F(AppEventFilterTest, CtrlWheelOverTheMainWindowStepsTheScale)
{
    CreateFrame();
    wxWindow* tree = Door().GetNotesTree();
    struct Case
    {
        const char* name;
        int modifiers;
        wxMouseWheelAxis axis;
        int rotation;
        // A running value and not a fresh start for each case, so the order matters: 1.0 goes up
        // one step to 1.05, back to 1.0, and stays there for the three events that must not zoom.
        double scaleAfter;
        bool reaches;
    };
    const Case cases[] = {
        {"ctrl up", wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, 120, 1.05, false},
        {"ctrl down", wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, -120, 1.0, false},
        {"ctrl shift", wxMOD_CONTROL | wxMOD_SHIFT, wxMOUSE_WHEEL_VERTICAL, 120, 1.0, true},
        {"horizontal", wxMOD_CONTROL, wxMOUSE_WHEEL_HORIZONTAL, 120, 1.0, true},
        {"no ctrl", wxMOD_NONE, wxMOUSE_WHEEL_VERTICAL, 120, 1.0, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Wheel(tree, c.modifiers, c.axis, c.rotation), c.reaches) << c.name;
        EXPECT_NEAR(ReadInterfaceFontScale(*m_config), c.scaleAfter, 1e-9) << c.name;
    }
    // The zoom reaches the window's fonts.
    Wheel(tree, wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, 120);
    EXPECT_EQ(m_frame->GetFont(), GetInterfaceFont());

    // At the upper end the events are taken without writing anything.
    m_config->Write("/Options/InterfaceFontScale", 1.5);
    // At 1.5 a further step has no room. The event must still not reach the tree, which would
    // scroll while the user is zooming.
    EXPECT_FALSE(Wheel(tree, wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, 120));
    EXPECT_NEAR(ReadInterfaceFontScale(*m_config), 1.5, 1e-9);
}

TEST_F(AppEventFilterTest, CtrlWheelElsewhereDoesNotZoom)
{
    CreateFrame();
    // A second top-level window that is not the main one. The event must arrive at its own handler
    // and leave the scale alone.
    wxFrame other(nullptr, wxID_ANY, "other", wxPoint(10, 10), wxSize(100, 80));
    EXPECT_TRUE(Wheel(&other, wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, 120));
    m_frame->Enable(false); // as under a modal dialog
    EXPECT_TRUE(Wheel(Door().GetNotesTree(), wxMOD_CONTROL, wxMOUSE_WHEEL_VERTICAL, 120));
    m_frame->Enable(true);
    // Neither of the two events may have changed the scale, so one check after both is enough.
    EXPECT_NEAR(ReadInterfaceFontScale(*m_config), 1.0, 1e-9);
}

TEST_F(AppEventFilterTest, NewTopLevelWindowsGetThemeAndFont)
{
    m_config->Write("/Options/InterfaceFontScale", 1.25);
    RequestThemeAppearance(THEME_APPEARANCE_DARK);
    UpdateThemeColours();
    // Made with new because wxWidgets deletes a top-level window itself after Destroy(). There is
    // no main frame in this test, so the dialog's look cannot come from one.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "A dialog", wxPoint(20, 20), wxSize(200, 100));
    dialog->Show(); // the toolkit creates (realizes) the window now
    Pump(100);
    EXPECT_EQ(dialog->GetFont(), GetInterfaceFont());
    EXPECT_EQ(dialog->GetBackgroundColour(), GetThemeColours().WindowBackground);
    dialog->Destroy();
    // This fixture does not reset the theme in its TearDown, so the test has to put the light
    // appearance back itself.
    RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
    UpdateThemeColours();
}
} // namespace

namespace
{
// The key has to do exactly one of two things, insert a tab or move the focus, so both the text
// and the focus are checked for either setting.
TEST_F(MainFrameCommandsTest, TabInTheEditorFollowsTheAllowTabOption)
{
    struct Case
    {
        bool allowTab;
        bool insertsTab;
    };
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        m_config->Write("/Options/AllowTabInTextEditor", c.allowTab);
        CreateFrame();
        ASSERT_GT(Door().GetCurrentNoteId(), 0) << "a new database starts with a note";
        wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
        TypeIntoNote("ab");
        // Position 2 is the end of "ab", so an inserted tab gives "ab\t". With the option off the
        // text stays "ab" and the focus leaves the editor.
        editor->GotoPos(2);
        GtkKeyInput::Focus(editor);
        Pump(50);
        GtkKeyInput::Press(editor, GDK_KEY_Tab, 0);
        Pump(50);
        EXPECT_EQ(editor->GetText(), c.insertsTab ? "ab\t" : "ab") << c.allowTab;
        EXPECT_EQ(wxWindow::FindFocus() == editor, c.insertsTab) << c.allowTab;
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}

TEST_F(MainFrameCommandsTest, EscapeHidesTheWindowFromAnyPart)
{
    // Escape is the shortcut of "Minimize to tray", so the test provides a tray before the frame
    // is created.
    SetTrayAvailable(true);
    for (int target = 0; target < 2; ++target)
    {
        CreateFrame();
        wxWindow* window = target == 0 ? static_cast<wxWindow*>(Door().GetNotesTree())
                                       : static_cast<wxWindow*>(Door().GetNotePane()->GetEditor());
        GtkKeyInput::Focus(window);
        Pump(50);
        GtkKeyInput::Press(window, GDK_KEY_Escape, 0);
        Pump(100);
        EXPECT_FALSE(m_frame->IsShown()) << target;
        // The hidden frame still exists, so it has to be closed for good before the next round
        // creates another.
        m_frame->ExitApplication(true);
        WaitUntilGone();
    }
}
} // namespace

namespace
{
// The system's appearance changes while the program follows it.
TEST_F(AppEventFilterTest, SystemDarkModeIsFollowedLive)
{
    GtkSettings* settings = gtk_settings_get_default();
    // g_object_get() hands over a newly allocated string. It is copied into saved and then
    // released; if it is null, "Adwaita" is used for restoring.
    gchar* original = nullptr;
    g_object_get(settings, "gtk-theme-name", &original, nullptr);
    const std::string saved = original ? original : "Adwaita";
    g_free(original);
    // Fixes a light theme as the starting point, so the result does not depend on the theme of the
    // machine that runs the test.
    g_object_set(settings, "gtk-theme-name", "Adwaita", nullptr);
    m_config->Write("/Options/Theme", 0L);
    RequestThemeAppearance(THEME_APPEARANCE_SYSTEM);
    UpdateThemeColours();
    ASSERT_FALSE(GetThemeColours().dark);
    CreateFrame();

    // Changes the setting alone and calls neither UpdateThemeColours nor ApplyThemeIcons, so the
    // new colours can come only from the program noticing the change.
    g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
    Pump(200);
    EXPECT_TRUE(GetThemeColours().dark);
    EXPECT_EQ(Door().GetNotesTree()->GetBackgroundColour(), GetThemeColours().ControlBackground);
    EXPECT_EQ(m_frame->GetBackgroundColour(), GetThemeColours().WindowBackground);

    // GTK's settings are shared by the whole process, so the theme name is put back for the tests
    // that follow.
    g_object_set(settings, "gtk-theme-name", saved.c_str(), nullptr);
    Pump(100);
    RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
    UpdateThemeColours();
}
} // namespace

namespace
{
TEST_F(MainFrameCommandsTest, SpellingLanguagesReachTheEditorOnlyWhileCheckingIsOn)
{
    m_config->Write("/Options/MarkdownSpellingLanguages", "en_US;de_DE");
    m_config->Write("/Options/MarkdownSpelling", false);
    CreateFrame();
    // With checking off the editor gets no languages, but the stored choice must survive, as the
    // next line checks.
    EXPECT_TRUE(Door().GetNotePane()->GetSpellingLanguages().empty());
    EXPECT_EQ(m_config->Read("/Options/MarkdownSpellingLanguages", ""), "en_US;de_DE");
    m_config->Write("/Options/MarkdownSpelling", true);
    // Applies the changed setting to the running frame. The stored text is split at the semicolon
    // and keeps its order, en_US before de_DE.
    Door().ApplySpellingOptions();
    EXPECT_EQ(Door().GetNotePane()->GetSpellingLanguages(), (std::vector<std::wstring>{L"en_US", L"de_DE"}));
}

TEST_F(MainFrameCommandsTest, PaneCaptionsKeepTheirMinimumHeightAtTheSmallestScale)
{
    m_config->Write("/Options/InterfaceFontScale", 0.75);
    CreateFrame();
    m_frame->ApplyFonts();
    // A caption height that simply followed the font would shrink at a scale of 0.75, so a floor
    // of 18 device-independent pixels is checked, converted for the frame's display.
    EXPECT_GE(Door().GetPaneManager().GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE),
              m_frame->FromDIP(18));
    EXPECT_EQ(m_frame->GetFont(), GetInterfaceFont());
}
} // namespace

namespace
{
TEST_F(MainFrameCommandsTest, DropDownArrowOfTheFormatToolSendsTheDropDownCommand)
{
    CreateFrame();
    std::vector<int> dropDowns;
    // Bound last and without Skip(), so the event stops here and an earlier handler of the frame
    // does not get to open a menu.
    m_frame->Bind(wxEVT_TOOL_DROPDOWN,
                  [&dropDowns](wxCommandEvent& event) { dropDowns.push_back(event.GetId()); });
    wxAuiToolBar* toolbar = Door().GetNoteToolbar();
    // The toolbar event comes for a click on either part of the tool, and its flag tells whether
    // the arrow was hit. Two events are sent and just the second may lead to a command.
    for (const bool arrow : {false, true})
    {
        wxAuiToolBarEvent event(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, MainFrame::ID_MARKDOWN_MENU);
        event.SetEventObject(toolbar);
        event.SetDropDownClicked(arrow);
        toolbar->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(dropDowns, std::vector<int>{MainFrame::ID_MARKDOWN_MENU});
}
} // namespace

namespace
{
TEST_F(MainFrameCommandsTest, AltArrowsInTheEditorMoveTheTreeSelection)
{
    {
        // Adds two notes so that the tree has a neighbour to move to. The scope ends the store's
        // life before the frame opens the same file.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        for (const char* name : {"First", "Second"})
            ASSERT_GT(store.AddNote(0, -1, name, "text", 1), 0);
    }
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    // Starts from the top of the tree, so there is a sibling below for Alt+Down, and Alt+Up has to
    // come back to the same item.
    tree->SelectItem(tree->GetFirstVisibleItem());
    Pump(50);
    const wxTreeItemId first = tree->GetSelection();
    ASSERT_TRUE(first.IsOk());
    wxStyledTextCtrl* editor = Door().GetNotePane()->GetEditor();
    // The key goes to the editor and not the tree, so the selection moves only if the shortcut is
    // handled outside the tree's own keyboard control.
    PressKey(editor, GDK_KEY_Down, GDK_MOD1_MASK);
    EXPECT_EQ(tree->GetSelection(), tree->GetNextSibling(first));
    PressKey(editor, GDK_KEY_Up, GDK_MOD1_MASK);
    EXPECT_EQ(tree->GetSelection(), first);
}
} // namespace

namespace
{
// Previewing the other side and going back leaves the tree the whole height
// of its side, also when the window grows afterwards.
TEST_F(MainFrameCommandsTest, TheTreeFillsTheHeightOfItsSideAfterDocking)
{
    CreateFrame();
    wxWindow* tree = Door().GetNotesTree();
    const int height = tree->GetSize().y;
    // Guards the comparisons below: a tree that was already squeezed at the start would make equal
    // heights prove nothing.
    ASSERT_GT(height, 400);
    // Goes to the right and back to the left, and the height must match the first one after both
    // moves.
    for (const bool right : {true, false})
    {
        m_frame->DockNotesTree(right);
        Pump(50);
        EXPECT_EQ(tree->GetSize().y, height) << (right ? "right" : "back on the left");
    }
    // Makes the window 100 taller. The tree must gain the full 100, which it would not if another
    // pane shared its side and took part of it.
    m_frame->SetSize(m_frame->GetSize() + wxSize(0, 100));
    Pump(100);
    EXPECT_EQ(tree->GetSize().y, height + 100);
}
} // namespace
