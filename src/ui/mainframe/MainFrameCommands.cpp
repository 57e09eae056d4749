// The main window's Markdown and context menus, its menu icons, word wrap and
// the note toolbar; the frame's key hook (OnCharHook), which runs every menu
// accelerator wherever the focus is (RunMenuAccelerator) and routes Ctrl+Tab
// and Ctrl+Up/Down itself; and the switches read from the Advanced page.
#include "settings/OptionsAdvanced.h"
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameOptionState.h"

#include "appearance/CommandIcons.h"
#include "hotkey/HotKeyAppsFilter.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/controls/FluentToolTip.h"
#include "ui/controls/NoteToolbarArt.h"
#include "ui/platform/GtkMenuAccelerators.h"

#include <gtk/gtk.h>
#include <iterator>
#include <memory>
#include <wx/aui/auibar.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/stc/stc.h>

namespace
{
using Entry = ToolbarIcons::MenuBitmapEntry;

// Menu icons by command; a submenu row names the item whose submenu holds the id.
const Entry kMenuIcons[] = {
    {wxID_PRINT, "print", false},
    {wxID_PRINT, "print", true},
    {wxID_PREVIEW, "printpreview", false},
    {wxID_PAGE_SETUP, "page_setup", false},
    {wxID_PREFERENCES, "options", false},
    {MainFrame::ID_MINIMIZE_TO_TRAY, "hide", false},
    {wxID_EXIT, "exit", false},
    {MainFrame::ID_SAVE_DATABASE, "save", false},
    {MainFrame::ID_RELOAD_DATABASE, "reload", false},
    {MainFrame::ID_CHOOSE_DATABASE, "switch_database", false},
    {MainFrame::ID_CHOOSE_DATABASE, "switch_database", true},
    {MainFrame::ID_BACKUP_NOW, "backup", false},
    {MainFrame::ID_BACKUP_NOW, "backup", true},
    {MainFrame::ID_RESTORE_BACKUP, "restore", false},
    {MainFrame::ID_BACKUP_OPTIONS, "options", false},
    {MainFrame::ID_OPEN_BACKUP_FOLDER, "folder_open", false},
    {MainFrame::ID_SYNC_OPTIONS, "options", false},
    {MainFrame::ID_SYNC_NOW, "sync", true},
    {MainFrame::ID_EXPORT_DATABASE, "export_database", false},
    {MainFrame::ID_SET_PASSWORD, "password", false},
    {MainFrame::ID_LOCK_DATABASE, "lock", false},
    {wxID_CUT, "cut_clipboard", false},
    {wxID_COPY, "copy_clipboard", false},
    {wxID_PASTE, "paste_clipboard", false},
    {MainFrame::ID_SEARCH_ALL, "global_find", false},
    {wxID_FIND, "find", false},
    {MainFrame::ID_FIND_NEXT, "next", false},
    {MainFrame::ID_FIND_PREVIOUS, "prev", false},
    {MainFrame::ID_NEW_NOTE, "new", false},
    {MainFrame::ID_NEW_CHILD_NOTE, "new_sub", false},
    {MainFrame::ID_RENAME_NOTE, "rename", false},
    {MainFrame::ID_DELETE_NOTE, "delete", false},
    {MainFrame::ID_MOVE_UP, "up", false},
    {MainFrame::ID_MOVE_DOWN, "down", false},
    {MainFrame::ID_SORT_NOTES, "sort_descending", false},
    {MainFrame::ID_RELOAD_NOTE, "reload_page", false},
    {wxID_OPEN, "loadfromfile", false},
    {MainFrame::ID_LOAD_FOLDER, "folder_open", false},
    {wxID_SAVE, "save", false},
    {MainFrame::ID_OPEN_IN_BROWSER, "world_go", false},
    {MainFrame::ID_CAPTURE_CLIPBOARD, "capture", false},
    {wxID_ABOUT, "information", false},
    {MainFrame::ID_CHECK_FOR_UPDATES, "updates", false},
    {wxID_HOME, "home", false},
    {MainFrame::ID_FEEDBACK, "mail", false},
    {MainFrame::ID_SOCIAL_PAGE, "facebook", false},
    {MainFrame::ID_COPY_VERSION_INFO, "copy_clipboard", false},
    {MainFrame::ID_EDIT_INSERT_MENU, "edit_menu", false},
    {MainFrame::ID_RECREATE_INSERT_MENU, "recreate_menu", false},
};

// An exact match: Ctrl+Shift+Up is not Ctrl alone.
bool IsOnlyCtrl(const wxKeyEvent& event)
{
    return event.GetModifiers() == wxMOD_CONTROL;
}

// Keys of the menus that stay with the focused control: the clipboard keys
// (the note pane's own, a text field's own) and Ctrl+Up/Down, routed apart.
bool IsControlOwnCommand(int id)
{
    switch (id)
    {
    case wxID_CUT:
    case wxID_COPY:
    case wxID_PASTE:
    // OnCharHook sends Ctrl+Up/Down on as other commands. When it declines, leaving these ids out
    // of the search lets the key go on to the focused control.
    case MainFrame::ID_MOVE_UP:
    case MainFrame::ID_MOVE_DOWN:
    case MainFrame::ID_MOVE_LINES_UP:
    case MainFrame::ID_MOVE_LINES_DOWN:
        return true;
    default:
        return false;
    }
}

// Searches depth first and returns the first match in menu order, or null. Flags must be equal, so
// an item on Ctrl+N is not found for Ctrl+Shift+N.
wxMenuItem* FindAcceleratorItem(const wxMenu* menu, int flags, int key)
{
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (const wxMenu* sub = item->GetSubMenu())
        {
            if (wxMenuItem* found = FindAcceleratorItem(sub, flags, key))
                return found;
            // An item that opens a submenu is never a match itself, only what lies below it.
            continue;
        }
        if (item->IsSeparator() || IsControlOwnCommand(item->GetId()))
            continue;
        // GetAccel() returns a new object that the caller must delete, or null for an item without
        // a key.
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && accel->GetFlags() == flags && accel->GetKeyCode() == key)
            return item;
    }
    return nullptr;
}
} // namespace

// Returns a raw pointer: the menu belongs to the caller until it is attached to another menu or
// handed to an owner.
wxMenu* MainFrame::CreateMarkdownMenu()
{
    auto* menu = new wxMenu;
    const auto add = [menu](int id, const wxString& text)
    { AppendMenuItem(menu, id, text, wxEmptyString, wxBitmapBundle(), wxBitmapBundle()); };
    // The key text stands outside the translated string, so a translation can change the label but
    // not the accelerator.
    add(ID_MARKDOWN_BOLD, _("Bold") + "\tCtrl+B");
    add(ID_MARKDOWN_ITALIC, _("Italic") + "\tCtrl+Shift+I");
    add(ID_MARKDOWN_LINK, _("Insert link") + "\tCtrl+K");
    add(ID_MARKDOWN_IMAGE, _("Insert image..."));
    add(ID_MARKDOWN_HEADING, _("Heading") + "\tCtrl+Shift+H");
    add(ID_MARKDOWN_INLINE_CODE, _("Inline code") + "\tCtrl+Shift+K");
    add(ID_MARKDOWN_CODE_BLOCK, _("Code block") + "\tCtrl+Shift+C");
    menu->AppendSeparator();
    add(ID_MARKDOWN_QUOTE, _("Quote"));
    add(ID_MARKDOWN_BULLETED_LIST, _("Bulleted list"));
    add(ID_MARKDOWN_NUMBERED_LIST, _("Numbered list"));
    return menu;
}

// Builds the menu apart and moves it into m_treeMenu at the end, which deletes the previous one.
// Pointers to the old menu or its items must not be kept across this call.
void MainFrame::CreateTreeContextMenu()
{
    auto menu = std::make_unique<wxMenu>();
    const int setting = m_options->toolbarSetting;
    const auto add = [&menu, setting](int id, const wxString& text, const char* icon)
    {
        AppendMenuItem(menu.get(), id, text, wxEmptyString, ToolbarIcons::MenuBitmap(icon, setting),
                       wxBitmapBundle());
    };
    add(ID_NEW_NOTE, _("New note") + "\tCtrl+N", "new");
    add(ID_NEW_CHILD_NOTE, _("&New child note") + "...\tCtrl+Shift+N", "new_sub");
    add(ID_RENAME_NOTE, _("&Rename") + "...\tF2", "rename");
    AppendNoteFormatMenu(menu.get());
    add(ID_DELETE_NOTE, _("&Delete"), "delete");
    menu->AppendSeparator();
    add(ID_MOVE_UP, _("Move &up") + "\tCtrl+Up", "up");
    add(ID_MOVE_DOWN, _("Move &down") + "\tCtrl+Down", "down");
    add(ID_SORT_NOTES, _("&Sort notes") + "...", "sort_descending");
    m_treeMenu = std::move(menu);
}

void MainFrame::OnTreeItemMenu(wxTreeEvent&)
{
    if (!m_treeMenu || !m_notesTree)
        return;
    // Themed at each opening, so a change of colours since the last one is picked up without
    // rebuilding the menu.
    ApplyMenuTheme(m_treeMenu.get());
    m_notesTree->PopupMenu(m_treeMenu.get());
}

// Takes the pictures from the current toolbar setting, so it has to run again when that setting
// changes or the menus are rebuilt.
void MainFrame::SetMenuIcons()
{
    if (wxMenuBar* bar = GetMenuBar())
        for (size_t index = 0; index < bar->GetMenuCount(); ++index)
            ToolbarIcons::SetMenuBitmaps(bar->GetMenu(index), m_options->toolbarSetting,
                                         std::begin(kMenuIcons), std::end(kMenuIcons));
    ToolbarIcons::SetMenuBitmaps(m_treeMenu.get(), m_options->toolbarSetting, std::begin(kMenuIcons),
                                 std::end(kMenuIcons));
    // Ctrl+Up/Down of these items are routed by OnCharHook, never by the menus.
    for (const int id : {ID_MOVE_UP, ID_MOVE_DOWN, ID_MOVE_LINES_UP, ID_MOVE_LINES_DOWN})
    {
        if (wxMenuBar* bar = GetMenuBar())
            GtkMenuAccelerators::KeepAcceleratorForDisplay(bar->FindItem(id));
        if (m_treeMenu)
            GtkMenuAccelerators::KeepAcceleratorForDisplay(m_treeMenu->FindItem(id));
    }
}

void MainFrame::OnWordWrapClick(wxCommandEvent& event)
{
    // The event carries the state after the click. RunMenuAccelerator keeps to this by toggling
    // the item before it sends the command.
    SetWordWrap(event.IsChecked());
}

// Also serves callers other than the menu, hence the check mark is set here. Check() sends no
// command event, so this does not come back through OnWordWrapClick.
void MainFrame::SetWordWrap(bool wrap)
{
    CreateNotePane(wrap);
    if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(ID_WORD_WRAP))
        bar->Check(ID_WORD_WRAP, wrap);
}

// Can be called again at any time: the first call creates the bar and its pane, and every call
// rebuilds the tools with the current icon size, colours and language. The pane's new size and
// visibility show only after the pane manager's Update(), which is not called here.
void MainFrame::CreateNoteToolbar()
{
    if (!m_noteToolbar)
    {
        m_noteToolbar =
            new wxAuiToolBar(this, ID_NOTE_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                             wxAUI_TB_HORIZONTAL | wxAUI_TB_NO_TOOLTIPS | wxAUI_TB_PLAIN_BACKGROUND);
        // The toolbar owns the art provider and deletes it.
        m_noteToolbar->SetArtProvider(new NoteToolbarArt);
        // The arrow of the drop-down tool arrives as the toolbar's own event;
        // the window's commands take it as the tool drop-down command.
        m_noteToolbar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
                            [this](wxAuiToolBarEvent& event)
                            {
                                // Pressing the button half of a drop-down tool raises this event
                                // too. Skipping it lets the toolbar carry on to the ordinary tool
                                // command; only the arrow half is turned into a drop-down command.
                                if (!event.IsDropDownClicked())
                                {
                                    event.Skip();
                                    return;
                                }
                                wxCommandEvent command(wxEVT_TOOL_DROPDOWN, event.GetId());
                                command.SetEventObject(m_noteToolbar);
                                ProcessWindowEvent(command);
                            });
        // ToolbarPane() resets the pane's flags, turning the gripper on and resizing off, so the
        // options that change those must come after it.
        m_paneManager.AddPane(m_noteToolbar, wxAuiPaneInfo()
                                                 .Name("TpplBarPane")
                                                 .ToolbarPane()
                                                 .Top()
                                                 .Layer(10)
                                                 .Resizable(true)
                                                 .Dockable(false)
                                                 .CaptionVisible(false)
                                                 .CloseButton(false)
                                                 .DestroyOnClose(false)
                                                 .Floatable(false)
                                                 .Gripper(false)
                                                 .Movable(false)
                                                 .PaneBorder(false));
    }
    // Frozen until the tools are complete, so the emptied bar is not painted. Each path from here
    // must reach the Thaw() below.
    m_noteToolbar->Freeze();
    m_noteToolbar->ClearTools();
    const int iconSize = ToolbarIcons::IconSizeForSetting(m_options->toolbarSetting);
    m_noteToolbar->SetToolBitmapSize(m_noteToolbar->FromDIP(wxSize(iconSize, iconSize)));
    m_noteToolbar->SetToolPacking(m_noteToolbar->FromDIP(4));
    m_noteToolbar->SetToolSeparation(m_noteToolbar->FromDIP(8));
    m_noteToolbar->SetMargins(m_noteToolbar->FromDIP(4), m_noteToolbar->FromDIP(4), m_noteToolbar->FromDIP(2),
                              m_noteToolbar->FromDIP(2));
    m_noteToolbar->SetBackgroundColour(GetThemeColours().WindowBackground);
    // The art provider outlives a rebuild, so its colours have to be read anew here for the bar to
    // follow a theme change.
    if (auto* art = dynamic_cast<NoteToolbarArt*>(m_noteToolbar->GetArtProvider()))
        art->UpdateColoursFromSystem();
    // The keys in the tooltips are text only and bind nothing. A key changed in the menus must be
    // changed here by hand.
    AddToolbarTool(ID_NEW_NOTE, "new", _("Add new note") + " (Ctrl+N)", wxITEM_NORMAL);
    AddToolbarTool(ID_RENAME_NOTE, "rename", _("Rename note") + " (F2)", wxITEM_NORMAL);
    AddToolbarTool(ID_DELETE_NOTE, "delete", _("Delete note") + " (Ctrl+Del)", wxITEM_NORMAL);
    AddToolbarTool(ID_MOVE_DOWN, "down", _("Move down") + " (Ctrl+arrow)", wxITEM_NORMAL);
    AddToolbarTool(ID_MOVE_UP, "up", _("Move up") + " (Ctrl+arrow)", wxITEM_NORMAL);
    AddToolbarTool(ID_OPEN_IN_BROWSER, "world_go", _("Open in browser") + " (Alt+G)", wxITEM_NORMAL);
    m_noteToolbar->AddSeparator();
    AddToolbarTool(ID_MARKDOWN_MENU, "markdown_format", _("Format Markdown"), wxITEM_NORMAL);
    // The tool must already have been added: the call looks it up by id.
    m_noteToolbar->SetToolDropDown(ID_MARKDOWN_MENU, true);
    // A check tool, so that UpdateMarkdownToolbar can show it pressed while the preview is up.
    AddToolbarTool(ID_MARKDOWN_PREVIEW, "markdown_preview", _("Preview / edit Markdown") + " (Ctrl+Tab)",
                   wxITEM_CHECK);
    // Lays out the added tools. The best size read further down is right only after this.
    m_noteToolbar->Realize();
    m_noteToolbar->Thaw();
    // ClearTools() threw away the enabled and pressed states together with the tools, so they are
    // set again from the current note.
    UpdateMarkdownToolbar();
    SuppressNativeToolTips(m_noteToolbar);
    const int height = m_noteToolbar->GetBestSize().GetHeight();
    wxAuiPaneInfo& pane = m_paneManager.GetPane(m_noteToolbar);
    // The measured height is also the minimum, so docking cannot squeeze the icons. With toolbar
    // setting 0 the tools are still built, but the pane is hidden.
    pane.BestSize(10000, height).MinSize(0, height).Show(m_options->toolbarSetting != 0);
}

void MainFrame::AddToolbarTool(int id, const wxString& iconName, const wxString& tooltip, wxItemKind kind)
{
    if (!m_noteToolbar)
        return;
    const wxBitmapBundle normal = ToolbarIcons::ToolbarBitmap(iconName, m_options->toolbarSetting, false);
    // Only the Fluent sets bring their own disabled picture. For the others an empty bundle makes
    // the toolbar derive a greyed one from the normal picture.
    const wxBitmapBundle disabled =
        ToolbarIcons::IsFluentSetting(m_options->toolbarSetting)
            ? ToolbarIcons::ToolbarBitmap(iconName, m_options->toolbarSetting, true)
            : wxBitmapBundle();
    m_noteToolbar->AddTool(id, wxEmptyString, normal, disabled, kind, tooltip, wxEmptyString, nullptr);
}

// Brings the Markdown tools in line with the current note and pane. The pressed state is taken
// from the pane's mode, not from the last click, so it has to be called after either of them
// changes.
void MainFrame::UpdateMarkdownToolbar()
{
    if (!m_noteToolbar)
        return;
    // A preview shown for the first time gets the window's key handlers.
    if (m_notePane && m_notePane->IsPreviewMode())
        BindEditorEvents(m_notePane->GetActiveControl());
    const bool markdown = IsMarkdownNote();
    m_noteToolbar->EnableTool(ID_MARKDOWN_MENU, markdown);
    m_noteToolbar->EnableTool(ID_MARKDOWN_PREVIEW, markdown);
    // A note that is not Markdown never shows the tool pressed, whatever mode the pane is in.
    m_noteToolbar->ToggleTool(ID_MARKDOWN_PREVIEW, markdown && m_notePane && m_notePane->IsPreviewMode());
    // EnableTool() changes the stored state without painting, so the bar is redrawn explicitly.
    m_noteToolbar->Refresh(false);
}

bool MainFrame::IsFromNoteControl(const wxObject* object) const
{
    if (!m_notePane || !object)
        return false;
    // The active control is asked for on each call because it differs between editing and preview.
    return IsWindowWithin(object, m_notePane->GetActiveControl());
}

bool MainFrame::IsFromNotesTree(const wxObject* object) const
{
    return m_notesTree && object && IsWindowWithin(object, m_notesTree);
}

// GTK hands a key to the focused window before the menu accelerators; the
// frame sees it here first and decides what the window-wide keys do.
void MainFrame::OnCharHook(wxKeyEvent& event)
{
    // The tests below run in order of priority. Returning without Skip() consumes the key; Skip()
    // passes it on to the focused control. A new window-wide key belongs after the menu test, or
    // it would fire while a menu is being used.
    const int key = event.GetKeyCode();
    if (IsMenuKey(event))
    {
        event.Skip();
        return;
    }
    if ((key == WXK_TAB || key == WXK_NUMPAD_TAB) &&
        (event.GetModifiers() == wxMOD_CONTROL || event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT)))
    {
        // Ctrl+Tab switches the preview and Ctrl+Shift+Tab goes to the previous note. The key is
        // used up even if no handler takes the command, so Tab does not also move the focus.
        wxCommandEvent command(wxEVT_MENU, event.ShiftDown() ? ID_PREVIOUS_NOTE : ID_MARKDOWN_PREVIEW);
        command.SetEventObject(this);
        ProcessWindowEvent(command);
        return;
    }
    const bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
    const bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
    if ((up || down) && IsOnlyCtrl(event))
    {
        // When the focused window keeps the key for itself, control falls through.
        // RunMenuAccelerator passes over the move items, and the final Skip() delivers the key.
        if (AcceptsMoveAccelerator(dynamic_cast<wxWindow*>(event.GetEventObject())))
        {
            wxCommandEvent command(wxEVT_MENU, up ? ID_MOVE_ITEM_UP : ID_MOVE_ITEM_DOWN);
            command.SetEventObject(this);
            ProcessWindowEvent(command);
            return;
        }
    }
    // Ctrl+Shift+U starts GTK's Unicode entry in a text field.
    if (key == 'U' && event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT) &&
        dynamic_cast<wxTextCtrl*>(event.GetEventObject()))
    {
        event.Skip();
        return;
    }
    if (RunMenuAccelerator(event))
        return;
    event.Skip();
}

bool MainFrame::IsMenuKey(const wxKeyEvent& event) const
{
    // A menu still open holds the grab; one closed by this key press names
    // the press's time.
    GtkWidget* grab = gtk_grab_get_current();
    // Zero means that no closing time is recorded. Without that test, a key event with timestamp 0
    // would count as a menu key.
    return (grab && GTK_IS_MENU_SHELL(grab)) ||
           (m_menuClosedAt != 0 && event.GetTimestamp() == m_menuClosedAt);
}

// Returns true when the key belongs to a command in the menu bar, even a disabled one, and the
// caller must then not skip the event. False means that nothing was done.
bool MainFrame::RunMenuAccelerator(const wxKeyEvent& event)
{
    wxMenuBar* bar = GetMenuBar();
    const int modifiers = event.GetModifiers();
    // A further modifier, such as the Super key, rules out a match: the accelerators compared here
    // use Ctrl, Alt and Shift only.
    if (!bar || (modifiers & ~(wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)) != 0)
        return false;
    wxMenuItem* item = nullptr;
    // The wxMOD_ and wxACCEL_ values agree (Alt 1, Ctrl 2, Shift 4), so the modifiers can be
    // compared with an item's flags directly. Ctrl+Shift+N gives 6 and does not match the 2 of
    // Ctrl+N. The loop stops at the first menu with a match.
    for (size_t index = 0; !item && index < bar->GetMenuCount(); ++index)
        item = FindAcceleratorItem(bar->GetMenu(index), modifiers, event.GetKeyCode());
    if (!item)
        return false;
    // The key is the command's wherever the focus is; a disabled command
    // takes the key and does nothing.
    wxUpdateUIEvent update(item->GetId());
    update.SetEventObject(this);
    ProcessWindowEvent(update);
    // The item's own state may be stale while its menu is closed, so the update handlers are asked
    // now. If none of them called Enable(), GetSetEnabled() is false and the stored state decides.
    const bool enabled = update.GetSetEnabled() ? update.GetEnabled() : item->IsEnabled();
    if (!enabled)
        return true;
    // -1 tells SendEvent() that the item is not checkable.
    int checked = -1;
    if (item->IsCheckable())
    {
        // Nobody clicked the item, so it is toggled here, before the event, as handlers read the
        // new state from it. An item that was off sends 1.
        item->Check(!item->IsChecked());
        checked = item->IsChecked() ? 1 : 0;
    }
    // Sent through the menu that holds the item, so the command takes the same route as a click on
    // it.
    item->GetMenu()->SendEvent(item->GetId(), checked);
    return true;
}

wxString MainFrame::DefaultSearchString()
{
    return Options::kDefaultSearchString;
}

// Refers to the string inside m_options, which LoadHotKeyAppsFilter overwrites. Copy it if the old
// value is still needed after a reload.
const wxString& MainFrame::GetHotKeyAppsFilter() const
{
    return m_options->appsFilter;
}

bool MainFrame::FillNewFromClipboard() const
{
    return m_options->fillNewFromClipboard;
}

bool MainFrame::AllowTabInTextEditor() const
{
    return m_options->allowTabInTextEditor;
}

bool MainFrame::HideFindDialogAfterFirstFind() const
{
    return m_options->hideFindDialogAfterFirstFind;
}

bool MainFrame::ConfirmationExit() const
{
    return m_options->confirmExit;
}

bool MainFrame::ConfirmationNewNote() const
{
    return m_options->confirmationNewNote;
}

// Also a reference into m_options; copy the string to keep it across ReloadOptionSwitches.
const wxString& MainFrame::SearchString() const
{
    return m_options->searchString;
}

// What is kept is the result of MakeHotKeyAppsFilter, not the raw setting. A missing setting is
// read as an empty string.
void MainFrame::LoadHotKeyAppsFilter()
{
    m_options->appsFilter =
        MakeHotKeyAppsFilter(wxConfigBase::Get()->Read("/Options/HotKeyAppsFilter", wxString()));
}

// Copies the stored switches into m_options, where the getters above read them without going to
// the configuration. Call it after the settings are written. The application filter is not
// included; LoadHotKeyAppsFilter reads that.
void MainFrame::ReloadOptionSwitches()
{
    const Options::AdvancedSettings s = Options::LoadAdvancedSettings(*wxConfigBase::Get());
    m_options->fillNewFromClipboard = s.fillNewFromClipboard;
    m_options->allowTabInTextEditor = s.allowTabInTextEditor;
    m_options->hideFindDialogAfterFirstFind = s.hideFindDialogAfterFirstFind;
    m_options->confirmationNewNote = s.confirmationNewNote;
    m_options->confirmExit = s.confirmationExit;
    // Goes through the setter, unlike the plain switches, which are assigned directly.
    SetSearchString(s.searchString);
}
