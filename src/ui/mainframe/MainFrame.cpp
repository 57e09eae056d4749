// Building the main window: its event table, timers, panes, menus and key
// hook, the settings it reads at start, desktop notifications, and its end.
#include <wx/notifmsg.h> // before the generic one

#include <wx/generic/notifmsg.h>

#include "ui/mainframe/MainFrame.h"

#include "common/begutils.h"

#include "app/AppContext.h"
#include "app/ConfigFile.h"
#include "hotkey/HotKeyAppsFilter.h"
#include "store/MyDataProvider.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/mainframe/MainFrameDatabaseState.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/MainFrameSearchState.h"
#include "ui/mainframe/StatusNotifierTray.h"
#include "ui/mainframe/TrayIcon.h"
#include "ui/mainframe/WindowManagerHelper.h"
#include "ui/platform/FocusRecovery.h"
#include "ui/platform/ModalLoops.h"
#include "ui/update/AppUpdater.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcbuffer.h>
#include <wx/fdrepdlg.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_ICONIZE(MainFrame::OnIconize)
    EVT_MENU(MainFrame::ID_MINIMIZE_TO_TRAY, MainFrame::OnMinimizeToTrayClick)
    EVT_MENU(wxID_EXIT, MainFrame::OnExitClick)
    EVT_BUTTON(MainFrame::ID_FORCED_EXIT, MainFrame::OnForcedExit)
    EVT_MENU(MainFrame::ID_ALWAYS_ON_TOP, MainFrame::OnAlwaysOnTopClick)
    EVT_TIMER(MainFrame::ID_AUTOSAVE_TIMER, MainFrame::OnAutoSaveTimer)
    EVT_TIMER(MainFrame::ID_SAVE_RETRY_TIMER, MainFrame::OnDelayedSaveTimer)
    EVT_TIMER(MainFrame::ID_NOTE_LOAD_TIMER, MainFrame::OnNoteLoadTimer)
    EVT_TIMER(MainFrame::ID_BACKUP_TIMER, MainFrame::OnBackupTimer)
    EVT_MENU(MainFrame::ID_SAVE_DATABASE, MainFrame::OnSaveDBClick)
    EVT_UPDATE_UI(MainFrame::ID_SAVE_DATABASE, MainFrame::OnUpdateSaveDB)
    EVT_MENU(MainFrame::ID_RELOAD_DATABASE, MainFrame::OnReloadDBClick)
    EVT_MENU(MainFrame::ID_LOCK_DATABASE, MainFrame::OnLockDBClick)
    EVT_MENU(MainFrame::ID_BACKUP_NOW, MainFrame::OnBackupNowClick)
    EVT_AUI_PANE_CLOSE(MainFrame::OnPaneClose)
    // Commands; their handlers live in the MainFrame*.cpp file of their topic.
    EVT_MENU(wxID_OPEN, MainFrame::OnLoadFromFileClick)
    EVT_UPDATE_UI(wxID_OPEN, MainFrame::OnUpdateLoadFromFile)
    EVT_MENU(wxID_SAVE, MainFrame::OnSaveToFileClick)
    EVT_UPDATE_UI(wxID_SAVE, MainFrame::OnUpdateNeedsNote)
    EVT_MENU(wxID_PRINT, MainFrame::OnPrintClick)
    EVT_MENU(wxID_PAGE_SETUP, MainFrame::OnPageSetupClick)
    EVT_MENU(wxID_PREVIEW, MainFrame::OnPrintPreviewClick)
    EVT_MENU(wxID_ABOUT, MainFrame::OnAboutClick)
    EVT_MENU(wxID_PREFERENCES, MainFrame::OnOptionsClick)
    EVT_MENU(wxID_CUT, MainFrame::OnCutClick)
    EVT_UPDATE_UI(wxID_CUT, MainFrame::OnUpdateCut)
    EVT_MENU(wxID_COPY, MainFrame::OnCopyClick)
    EVT_UPDATE_UI(wxID_COPY, MainFrame::OnUpdateCopy)
    EVT_MENU(wxID_PASTE, MainFrame::OnPasteClick)
    EVT_UPDATE_UI(wxID_PASTE, MainFrame::OnUpdatePaste)
    EVT_MENU(wxID_FIND, MainFrame::OnFindClick)
    EVT_MENU(wxID_REPLACE, MainFrame::OnReplaceClick)
    EVT_UPDATE_UI(wxID_REPLACE, MainFrame::OnUpdateNeedsEditor)
    EVT_MENU(wxID_HOME, MainFrame::OnHomepageClick)
    EVT_MENU(MainFrame::ID_FEEDBACK, MainFrame::OnFeedbackClick)
    EVT_MENU(MainFrame::ID_CHECK_FOR_UPDATES, MainFrame::OnCheckForUpdatesClick)
    EVT_MENU(MainFrame::ID_COPY_VERSION_INFO, MainFrame::OnCopyVersionInfoClick)
    EVT_MENU(MainFrame::ID_SET_PASSWORD, MainFrame::OnSetPasswordClick)
    EVT_MENU(MainFrame::ID_EXPORT_DATABASE, MainFrame::OnExportClick)
    EVT_MENU(MainFrame::ID_CHECK_IMAGES, MainFrame::OnCheckImagesClick)
    EVT_UPDATE_UI(MainFrame::ID_CHECK_IMAGES, MainFrame::OnUpdateCheckImages)
    EVT_MENU(MainFrame::ID_RESTORE_BACKUP, MainFrame::OnRestoreBackupClick)
    EVT_MENU(MainFrame::ID_BACKUP_OPTIONS, MainFrame::OnBackupOptionsClick)
    EVT_MENU(MainFrame::ID_OPEN_BACKUP_FOLDER, MainFrame::OnOpenBackupFolderClick)
    EVT_MENU(MainFrame::ID_SYNC_OPTIONS, MainFrame::OnSyncOptionsClick)
    EVT_MENU(MainFrame::ID_SEARCH_ALL, MainFrame::OnSearchAllClick)
    EVT_MENU(MainFrame::ID_FIND_NEXT, MainFrame::OnFindNextClick)
    EVT_MENU(MainFrame::ID_FIND_PREVIOUS, MainFrame::OnFindNextClick)
    EVT_MENU(MainFrame::ID_NEW_NOTE, MainFrame::OnNewNoteClick)
    EVT_MENU(MainFrame::ID_NEW_CHILD_NOTE, MainFrame::OnNewNoteClick)
    EVT_UPDATE_UI_RANGE(MainFrame::ID_NEW_NOTE, MainFrame::ID_SORT_NOTES, MainFrame::OnUpdateNeedsDatabase)
    EVT_MENU(MainFrame::ID_SORT_NOTES, MainFrame::OnSortNotesClick)
    EVT_MENU(MainFrame::ID_RENAME_NOTE, MainFrame::OnRenameNoteClick)
    EVT_UPDATE_UI_RANGE(MainFrame::ID_RENAME_NOTE, MainFrame::ID_RELOAD_NOTE, MainFrame::OnUpdateNeedsNote)
    EVT_MENU(MainFrame::ID_DELETE_NOTE, MainFrame::OnDeleteNoteClick)
    EVT_MENU(MainFrame::ID_RELOAD_NOTE, MainFrame::OnReloadNoteClick)
    EVT_MENU(MainFrame::ID_CAPTURE_CLIPBOARD, MainFrame::OnCaptureClipboardClick)
    EVT_UPDATE_UI(MainFrame::ID_CAPTURE_CLIPBOARD, MainFrame::OnUpdateNeedsEditor)
    EVT_MENU(MainFrame::ID_WORD_WRAP, MainFrame::OnWordWrapClick)
    EVT_MENU(MainFrame::ID_SOCIAL_PAGE, MainFrame::OnSocialPageClick)
    EVT_MENU(MainFrame::ID_MOVE_UP, MainFrame::OnMoveUpClick)
    EVT_UPDATE_UI(MainFrame::ID_MOVE_UP, MainFrame::OnUpdateMoveUp)
    EVT_MENU(MainFrame::ID_MOVE_DOWN, MainFrame::OnMoveDownClick)
    EVT_UPDATE_UI(MainFrame::ID_MOVE_DOWN, MainFrame::OnUpdateMoveDown)
    EVT_MENU(MainFrame::ID_OPEN_IN_BROWSER, MainFrame::OnOpenInBrowserClick)
    EVT_UPDATE_UI(MainFrame::ID_OPEN_IN_BROWSER, MainFrame::OnUpdateOpenInBrowser)
    EVT_BUTTON(MainFrame::ID_SEARCH_PREVIOUS, MainFrame::OnSearchPrevious)
    EVT_BUTTON(MainFrame::ID_SEARCH_NEXT, MainFrame::OnSearchNext)
    EVT_TEXT(MainFrame::ID_SEARCH_BOX, MainFrame::OnSearchTextChanged)
    EVT_TEXT_ENTER(MainFrame::ID_SEARCH_BOX, MainFrame::OnSearchNext)
    EVT_SEARCH(MainFrame::ID_SEARCH_BOX, MainFrame::OnSearchNext)
    EVT_SEARCH_CANCEL(MainFrame::ID_SEARCH_BOX, MainFrame::OnSearchCancel)
    EVT_BUTTON(MainFrame::ID_SEARCH_BOX, MainFrame::OnSearchCancel)
    EVT_CHECKBOX(MainFrame::ID_MATCH_CASE, MainFrame::OnMatchCaseClick)
    EVT_CHECKBOX(MainFrame::ID_FILTER_TREE, MainFrame::OnFilterTreeClick)
    EVT_MENU(MainFrame::ID_EDIT_INSERT_MENU, MainFrame::OnEditInsertMenuClick)
    EVT_MENU(MainFrame::ID_RECREATE_INSERT_MENU, MainFrame::OnRecreateInsertMenuClick)
    EVT_MENU(MainFrame::ID_SELECTION_LENGTH, MainFrame::OnSelectionLengthClick)
    EVT_UPDATE_UI(MainFrame::ID_SELECTION_LENGTH, MainFrame::OnUpdateSelectionLength)
    EVT_MENU(MainFrame::ID_LOWERCASE, MainFrame::OnLowercaseClick)
    EVT_UPDATE_UI(MainFrame::ID_LOWERCASE, MainFrame::OnUpdateLowercase)
    EVT_MENU(MainFrame::ID_UPPERCASE, MainFrame::OnUppercaseClick)
    EVT_UPDATE_UI(MainFrame::ID_UPPERCASE, MainFrame::OnUpdateUppercase)
    EVT_MENU(MainFrame::ID_CHOOSE_DATABASE, MainFrame::OnChooseDatabaseClick)
    EVT_MENU_RANGE(MainFrame::ID_RECENT_DATABASE_FIRST, MainFrame::ID_RECENT_DATABASE_LAST,
                   MainFrame::OnRecentDatabaseClick)
    EVT_MENU(MainFrame::ID_LOAD_FOLDER, MainFrame::OnLoadFolderClick)
    EVT_UPDATE_UI(MainFrame::ID_LOAD_FOLDER, MainFrame::OnUpdateNeedsDatabase)
    EVT_MENU_RANGE(MainFrame::ID_FORMAT_PLAIN_TEXT, MainFrame::ID_FORMAT_MARKDOWN, MainFrame::OnNoteFormat)
    EVT_UPDATE_UI_RANGE(MainFrame::ID_FORMAT_PLAIN_TEXT, MainFrame::ID_FORMAT_MARKDOWN,
                        MainFrame::OnUpdateNoteFormat)
    EVT_MENU(MainFrame::ID_MARKDOWN_MENU, MainFrame::OnMarkdownMenuClick)
    EVT_TOOL_DROPDOWN(MainFrame::ID_MARKDOWN_MENU, MainFrame::OnMarkdownMenuClick)
    EVT_UPDATE_UI(MainFrame::ID_MARKDOWN_MENU, MainFrame::OnUpdateMarkdownCommands)
    EVT_MENU(MainFrame::ID_MARKDOWN_PREVIEW, MainFrame::OnMarkdownPreviewClick)
    EVT_UPDATE_UI_RANGE(MainFrame::ID_MARKDOWN_PREVIEW, MainFrame::ID_MARKDOWN_IMAGE,
                        MainFrame::OnUpdateMarkdownCommands)
    EVT_MENU_RANGE(MainFrame::ID_MARKDOWN_BOLD, MainFrame::ID_MARKDOWN_IMAGE, MainFrame::OnMarkdownCommandClick)
    EVT_MENU(MainFrame::ID_SPELL_CHECK, MainFrame::OnSpellCheckClick)
    EVT_UPDATE_UI(MainFrame::ID_SPELL_CHECK, MainFrame::OnUpdateSpelling)
    EVT_MENU(MainFrame::ID_SPELLING_LANGUAGES, MainFrame::OnSpellingLanguagesClick)
    EVT_MENU(MainFrame::ID_SPELLING_BACKGROUND, MainFrame::OnSpellingBackgroundClick)
    EVT_UPDATE_UI(MainFrame::ID_SPELLING_BACKGROUND, MainFrame::OnUpdateSpelling)
    EVT_MENU(MainFrame::ID_PREVIOUS_NOTE, MainFrame::OnPreviousNoteClick)
    EVT_TIMER(MainFrame::ID_SYNC_CHECK_TIMER, MainFrame::OnSyncCheckTimer)
    EVT_TIMER(MainFrame::ID_SYNC_PUBLISH_TIMER, MainFrame::OnSyncPublishTimer)
    EVT_MENU(MainFrame::ID_SYNC_NOW, MainFrame::OnSyncNowClick)
    EVT_UPDATE_UI(MainFrame::ID_SYNC_NOW, MainFrame::OnUpdateSyncNow)
    EVT_FIND(wxID_ANY, MainFrame::OnFindDialogFind)
    EVT_FIND_NEXT(wxID_ANY, MainFrame::OnFindDialogFind)
    EVT_FIND_CLOSE(wxID_ANY, MainFrame::OnFindDialogClose)
    EVT_FIND_REPLACE(wxID_ANY, MainFrame::OnFindDialogReplace)
    EVT_FIND_REPLACE_ALL(wxID_ANY, MainFrame::OnFindDialogReplaceAll)
wxEND_EVENT_TABLE()
    // clang-format on

    MainFrame::MainFrame()
    : m_selection(std::make_unique<NoteSelection>()), m_database(std::make_unique<DatabaseState>()),
      m_options(std::make_unique<OptionState>()), m_search(std::make_unique<SearchState>())
{
    m_modalLoops = std::make_unique<ModalLoops>();
    m_focusRecovery = std::make_unique<FocusRecovery>();
    // The native window does not exist yet; Create makes it later. The timers here only receive
    // their owner and an id, which the event table uses to pick the handler, and none of them is
    // started at this point.
    m_backupTimer = new wxTimer(this, ID_BACKUP_TIMER);
    m_autoSaveTimer = new wxTimer(this, ID_AUTOSAVE_TIMER);
    m_selection->loadTimer.SetOwner(this, ID_NOTE_LOAD_TIMER);
    m_saveRetryTimer.SetOwner(this, ID_SAVE_RETRY_TIMER);
    Sync(); // its timers fire into this window
    // Bound without an id filter, because the event id varies: 1 or 2 for a key combination, 0 for
    // a tap gesture.
    Bind(QM_EVT_GLOBAL_HOTKEY, &MainFrame::OnHotKey, this);
}

// Builds the window in a fixed order: stored position, native frame, panes and menus, options and
// database, layout, and last of all visibility. InitDialog depends on the menu bar from
// CreatePanes, and m_windowCreated turns true only after the database step, so code run from there
// can still see that start-up is unfinished.
bool MainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
{
    m_windowHelper = std::make_unique<WindowManagerHelper>(this, "SelDlg");
    wxPoint position = pos;
    wxSize windowSize = size;
    // Works on copies of pos and size, so the stored placement can replace the caller's values
    // before the frame is created.
    m_windowHelper->LoadPosition(position, windowSize);

    const bool minimizeOnRun = StartsMinimized();
    if (m_windowHelper->IsMaximised())
        style |= wxMAXIMIZE;
    SetExtraStyle(0);
    wxFrame::Create(parent, id, title, position, windowSize, style, "frame");
    m_windowHelper->Attach();
    SetMinSize(wxSize(600, 600));
    ApplyWindowTheme(this);

    CreatePanes();
    InitDialog();
    m_windowCreated = true;
    RestartSyncTimers();
    m_updater = new AppUpdater(this);
    LoadLayout();
    m_windowHelper->HoldPlace();
    // The maximize style was already passed at creation; the state is requested again now that the
    // layout has been loaded.
    if (m_windowHelper->IsMaximised())
        Maximize();

    // While a database waits for its password the frame stays hidden, and this takes precedence
    // over the minimize setting. The result is still true because the window itself was created.
    if (m_database->passwordDialogPending)
    {
        Show(false);
        return true;
    }
    // A new frame is hidden until Show is called. Starting minimized with a usable tray therefore
    // needs no call at all and simply falls through to the end.
    if (!minimizeOnRun)
    {
        Show(true);
        return true;
    }
    // Kept out of sight; without a tray that is the taskbar, so it stays reachable.
    if (!CanHideToTray())
    {
        // Iconized before it is shown, so that the full window does not appear first.
        Iconize(true);
        Show(true);
    }
    return true;
}

bool MainFrame::StartsMinimized()
{
    const AppContext& context = GetAppContext();
    // A restart comes back into view, and so does the very first start.
    if (context.restarted || context.firstRun)
        return false;
    // A missing setting counts as true, so an ordinary start without it is minimized.
    return wxConfigBase::Get()->ReadBool("/Options/MinimizeOnRun", true);
}

void MainFrame::CreatePanes()
{
    // The manager must know its window before any pane is added, and the destructor undoes this
    // with UnInit.
    m_paneManager.SetManagedWindow(this);
    // Tells the toolkit not to erase the background. OnPaint then paints all of it, and its
    // buffered device context requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MainFrame::OnPaint, this);

    CreateMenus();

    int storedWidth = -1;
    {
        // Silences log messages about a missing or unreadable layout file, in which case the
        // default width applies. The inner block ends the silence, so later messages are reported
        // as usual.
        wxLogNull quiet;
        wxFileConfig layout(wxTheApp->GetAppName(), wxTheApp->GetVendorName(),
                            GetAppContext().dataFolder + "perspective.layout", wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        storedWidth = static_cast<int>(layout.ReadLong("NotesTreeWidth", FromDIP(170)));
    }
    const int lower = FromDIP(50);
    // std::clamp needs a lower bound that is not above the upper one, hence the max. At normal
    // scaling a client width of 900 allows 50 to 700, so a stored 800 becomes 700; a client width
    // of 200 would give 0, which is raised to 50, and the tree gets exactly 50.
    const int upper = std::max(GetClientSize().GetWidth() - FromDIP(200), lower);
    const int width = std::clamp(storedWidth, lower, upper);

    m_notesTree = new CMyQMTreeCtrl(this, ID_NOTES_TREE, wxDefaultPosition, wxSize(width, 300),
                                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    // The tree keeps a pointer back to this frame, which the destructor clears before the members
    // go.
    m_notesTree->SetHost(this);
    m_notesTree->Bind(wxEVT_TREE_SEL_CHANGING, &MainFrame::OnTreeSelChanging, this);
    m_notesTree->Bind(wxEVT_TREE_SEL_CHANGED, &MainFrame::OnTreeSelChanged, this);
    m_notesTree->Bind(wxEVT_TREE_ITEM_MENU, &MainFrame::OnTreeItemMenu, this);
    m_notesTree->Bind(wxEVT_KEY_DOWN, &MainFrame::OnTreeKeyDown, this);

    // The tree can sit only at the left or right edge: top and bottom docking, floating and the
    // close button are all off. Layer 5 puts it further out than the note pane in layer 0, so it
    // runs along the whole side of the notes.
    wxAuiPaneInfo info;
    info.Name("NotesTree")
        .Caption(_("Notes tree"))
        .CaptionVisible(false)
        .BestSize(width, 300)
        .MinSize(FromDIP(50), 300)
        .FloatingSize(150, 300)
        .TopDockable(false)
        .BottomDockable(false)
        .DestroyOnClose(false)
        .Resizable(true)
        .CloseButton(false)
        .Floatable(false)
        .Layer(5);
    // The side has to be settled before AddPane, which takes the pane description as it stands.
    if (wxConfigBase::Get()->ReadBool("/Options/NotesTreeOnRight", false))
        info.Right();
    else
        info.Left();
    m_paneManager.AddPane(m_notesTree, info);
    CreateSearchPanel();
    // Done after the tree and the search panel are made so that they can be included. The note
    // editor gets its own bindings in CreateNotePane.
    BindRecursive(this, wxID_ANY, wxEVT_KEY_DOWN, &MainFrame::OnKeyDown, this);
    BindRecursive(this, wxID_ANY, wxEVT_KEY_UP, &MainFrame::OnKeyUp, this);
    // The pane manager lays nothing out until Update, so the panes added so far appear in one
    // step.
    m_paneManager.Update();
}

// Builds the menu bar, then the accelerators, key hook, context menu and toolbar. Most commands
// are routed by the event table through their ids; those bound here have no entry there.
void MainFrame::CreateMenus()
{
    m_options->toolbarSetting = ToolbarIcons::ReadToolbarSetting();
    // A local copy lets the icon lambda capture the plain value instead of the frame.
    const int setting = m_options->toolbarSetting;
    // A null name gives an empty bitmap, which is how items without an icon are written below.
    const auto icon = [setting](const char* name)
    { return name ? ToolbarIcons::MenuBitmap(name, setting) : wxBitmapBundle(); };
    // Returns the new item so that a caller can go on with it, as word wrap does with Check. It
    // holds the icon lambda by reference and must not outlive this method.
    const auto add = [&icon](wxMenu* menu, int id, const wxString& text, const char* iconName,
                             wxItemKind kind = wxITEM_NORMAL)
    { return AppendMenuItem(menu, id, text, wxEmptyString, icon(iconName), wxBitmapBundle(), kind); };
    const auto addSubmenu = [](wxMenu* menu, wxMenu* submenu, const wxString& text)
    {
        AppendMenuItem(menu, wxID_ANY, text, wxEmptyString, wxBitmapBundle(), wxBitmapBundle(), wxITEM_NORMAL,
                       submenu);
    };

    auto* bar = new wxMenuBar;

    auto* file = new wxMenu;
    auto* print = new wxMenu;
    add(print, wxID_PRINT, _("&Print") + "\tCtrl+P", "print");
    // For a stock id with empty text the toolkit supplies its own translated label, as it does for
    // cut, copy and paste further down.
    add(print, wxID_PREVIEW, wxEmptyString, "printpreview");
    add(print, wxID_PAGE_SETUP, _("Page &setup"), "page_setup");
    addSubmenu(file, print, _("&Print"));
    file->AppendSeparator();
    add(file, wxID_PREFERENCES, _("&Options") + "...\tF4", "options");
    add(file, ID_ALWAYS_ON_TOP, _("&Always on top"), nullptr, wxITEM_CHECK);
    file->AppendSeparator();
    // The part of a label after the tab is the shortcut, not visible text. It is joined on outside
    // the translation, so translators cannot change the key by accident.
    add(file, ID_MINIMIZE_TO_TRAY, _("&Minimize to tray") + "\tEsc", "hide");
    add(file, wxID_EXIT, _("E&xit") + "\tAlt-x", "exit");
    bar->Append(file, _("&File"));

    auto* database = new wxMenu;
    add(database, ID_SAVE_DATABASE, _("&Save database"), "save");
    add(database, ID_RELOAD_DATABASE, _("&Reload database"), "reload");
    database->AppendSeparator();
    addSubmenu(database, CreateSwitchDatabaseMenu(), _("S&witch database"));
    auto* backup = new wxMenu;
    add(backup, ID_BACKUP_NOW, _("&Back up now"), "backup");
    add(backup, ID_RESTORE_BACKUP, _("&Restore"), "restore");
    add(backup, ID_BACKUP_OPTIONS, _("B&ackup options"), "options");
    add(backup, ID_OPEN_BACKUP_FOLDER, _("&Open backup folder"), "folder_open");
    // The ampersand is added outside the translated string, so the first letter becomes the
    // mnemonic in whatever language is shown and the plain text can be reused elsewhere.
    addSubmenu(database, backup, "&" + _("Back up"));
    auto* sync = new wxMenu;
    add(sync, ID_SYNC_NOW, _("Sync &now") + "\tCtrl+F4", "sync");
    add(sync, ID_SYNC_OPTIONS, _("&Options"), "options");
    addSubmenu(database, sync, "&" + _("Synchronize"));
    add(database, ID_EXPORT_DATABASE, _("&Export..."), "export_database");
    add(database, ID_CHECK_IMAGES, _("Check and delete unused images..."), nullptr);
    database->AppendSeparator();
    add(database, ID_SET_PASSWORD, _("Set password"), "password");
    add(database, ID_LOCK_DATABASE, _("&Lock database") + "\tCtrl+L", "lock");
    bar->Append(database, "&" + _("Database"));

    auto* edit = new wxMenu;
    add(edit, wxID_CUT, wxEmptyString, "cut_clipboard");
    add(edit, wxID_COPY, wxEmptyString, "copy_clipboard");
    add(edit, wxID_PASTE, wxEmptyString, "paste_clipboard");
    edit->AppendSeparator();
    // Ctrl+Up and Ctrl+Down are shown again on the Notes menu for moving a note, so the label
    // alone does not tell which command a key press runs. The key hook bound further down settles
    // that.
    add(edit, ID_MOVE_LINES_UP, _("Move lines up") + "\tCtrl+Up", nullptr);
    add(edit, ID_MOVE_LINES_DOWN, _("Move lines down") + "\tCtrl+Down", nullptr);
    edit->AppendSeparator();
    add(edit, ID_SEARCH_ALL, "&" + _("Search all notes") + "\tCtrl+G", "global_find");
    add(edit, wxID_FIND, _("Find") + "...\tCtrl+F", "find");
    add(edit, ID_FIND_NEXT, _("Find next") + "\tF3", "next");
    add(edit, ID_FIND_PREVIOUS, _("Find previous") + "\tShift+F3", "prev");
    add(edit, wxID_REPLACE, _("Find and replace") + "...\tCtrl+H", nullptr);
    edit->AppendSeparator();
    // Starts checked to agree with the default of the word wrap option, which InitOptions reads
    // only later.
    add(edit, ID_WORD_WRAP, _("&Word wrap") + "\tCtrl+W", nullptr, wxITEM_CHECK)->Check(true);
    edit->AppendSeparator();
    // Appended directly because this submenu needs an id of its own: the event table enables or
    // disables it through ID_MARKDOWN_MENU, while addSubmenu gives wxID_ANY.
    AppendMenuItem(edit, ID_MARKDOWN_MENU, _("Markdown"), wxEmptyString, wxBitmapBundle(), wxBitmapBundle(),
                   wxITEM_NORMAL, CreateMarkdownMenu());
    bar->Append(edit, _("&Edit"));

    auto* notes = new wxMenu;
    // The event table enables these items by id ranges, from ID_NEW_NOTE to ID_SORT_NOTES and from
    // ID_RENAME_NOTE to ID_RELOAD_NOTE. What counts is the numeric order of the ids, not the order
    // in this menu, so a new id placed inside a range inherits its enabling rule.
    add(notes, ID_NEW_NOTE, _("New note") + "\tCtrl+N", "new");
    add(notes, ID_NEW_CHILD_NOTE, _("New &child note") + "...\tCtrl+Shift+N", "new_sub");
    add(notes, ID_RENAME_NOTE, _("&Rename") + "...\tF2", "rename");
    add(notes, ID_DELETE_NOTE, _("&Delete"), "delete");
    AppendNoteFormatMenu(notes);
    notes->AppendSeparator();
    add(notes, ID_MOVE_UP, _("Move &up") + "\tCtrl+Up", "up");
    add(notes, ID_MOVE_DOWN, _("Move &down") + "\tCtrl+Down", "down");
    add(notes, ID_SORT_NOTES, _("&Sort notes") + "...", "sort_descending");
    notes->AppendSeparator();
    add(notes, ID_RELOAD_NOTE, _("&Reload current note"), "reload_page");
    add(notes, wxID_OPEN, _("&Load from file") + "...\tCtrl+O", "loadfromfile");
    add(notes, ID_LOAD_FOLDER, _("Load folder") + "...", "folder_open");
    add(notes, wxID_SAVE, _("&Save to file") + "...\tCtrl+S", "save");
    bar->Append(notes, _("&Notes"));

    bar->Append(CreateInsertMenu(), _("&Insert"));

    auto* tools = new wxMenu;
    add(tools, ID_OPEN_IN_BROWSER, _("Open in browser") + "\tAlt+G", "world_go");
    add(tools, ID_CAPTURE_CLIPBOARD, _("Capture clipboard"), "capture");
    tools->AppendSeparator();
    add(tools, ID_SELECTION_LENGTH, _("Length of &selected text") + "\tCtrl+F8", nullptr);
    add(tools, ID_LOWERCASE, _("Make &lowercase") + "\tCtrl+U", nullptr);
    add(tools, ID_UPPERCASE, _("Make &uppercase") + "\tCtrl+Shift+U", nullptr);
    tools->AppendSeparator();
    auto* spelling = new wxMenu;
    add(spelling, ID_SPELL_CHECK, _("Check spelling in notes") + "\tF7", nullptr, wxITEM_CHECK);
    add(spelling, ID_SPELLING_BACKGROUND, _("Highlight spelling errors with a background"), nullptr,
        wxITEM_CHECK);
    add(spelling, ID_SPELLING_LANGUAGES, _("Spelling languages..."), nullptr);
    addSubmenu(tools, spelling, _("Spelling"));
    bar->Append(tools, _("&Tools"));

    auto* help = new wxMenu;
    add(help, wxID_ABOUT, _("&About Quillmark") + "\tAlt+F1", "information");
    add(help, ID_CHECK_FOR_UPDATES, _("Check for &updates"), "updates");
    add(help, ID_QUICK_START, _("&Quick Start..."), nullptr);
    // Menu commands travel up to the frame, so binding here with the id as filter is enough.
    // What's new and the editor shortcuts are connected in the same way.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowQuickStart(); }, ID_QUICK_START);
    add(help, ID_WHATS_NEW, _("What's new..."), nullptr);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowWhatsNew(); }, ID_WHATS_NEW);
    add(help, ID_EDITOR_SHORTCUTS, _("Editor keyboard shortcuts..."), nullptr);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { ShowEditorShortcuts(event); }, ID_EDITOR_SHORTCUTS);
    help->AppendSeparator();
    add(help, wxID_HOME, _("&Visit homepage"), "home");
    add(help, ID_FEEDBACK, _("&Send feedback"), "mail");
    add(help, ID_SOCIAL_PAGE, "&Facebook", "facebook");
    help->AppendSeparator();
    add(help, ID_COPY_VERSION_INFO, _("Copy version information"), "copy_clipboard");
    bar->Append(help, _("&Help"));

    // The frame takes ownership of the bar. It must be attached before the theme call below and
    // before InitOptions looks up the always-on-top item through GetMenuBar.
    SetMenuBar(bar);

    // Shortcuts for commands whose labels in this method carry none. The second entry includes
    // Shift, so the two Tab combinations remain distinct.
    wxAcceleratorEntry entries[] = {
        wxAcceleratorEntry(wxACCEL_CTRL, WXK_TAB, ID_MARKDOWN_PREVIEW),
        wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, WXK_TAB, ID_PREVIOUS_NOTE),
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
    // Ctrl+Up/Down (also on the keypad) run 10082/10083 only for the tree and
    // the editor, and are the focused control's own keys elsewhere. The toolkit
    // has no event for an accelerator about to run, so they are not in the
    // table: the frame's key hook decides and sends the command (OnCharHook).
    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
    // The key that closes a menu is the menu's alone.
    Bind(wxEVT_MENU_CLOSE,
         [this](wxMenuEvent& event)
         {
             // Takes the time stamp of the GTK event being handled, which is on the same clock as
             // key events and can be compared with them. It is 0 when no event is current.
             m_menuClosedAt = static_cast<long>(gtk_get_current_event_time());
             // Passes the event on, so other handlers of the menu closing still run.
             event.Skip();
         });
    // This form of Bind covers a range of ids, so the up and down ids must stay in ascending order
    // with no unrelated command between them.
    Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateMoveLines, this, ID_MOVE_LINES_UP, ID_MOVE_LINES_DOWN);
    Bind(wxEVT_MENU, &MainFrame::OnMoveLinesClick, this, ID_MOVE_LINES_UP, ID_MOVE_LINES_DOWN);
    Bind(wxEVT_MENU, &MainFrame::OnMoveItemClick, this, ID_MOVE_ITEM_UP, ID_MOVE_ITEM_DOWN);

    ApplyMenuBarTheme(this);
    CreateTreeContextMenu();
    CreateNoteToolbar();
    // Comes last, when the menu bar, context menu and toolbar have all been set up.
    SetMenuIcons();
}

void MainFrame::CreateNotePane(bool wordWrap)
{
    // The pane is built on the first call only. Later calls skip straight to the word wrap setting
    // and keep the same editor and its bindings.
    if (!m_notePane)
    {
        m_notePane = new NotePane(this);
        // The lambda runs whenever the pane wants an image, possibly long after this call, so it
        // looks at m_store each time instead of capturing the store.
        m_notePane->SetImageProvider(
            [this](const wxString& id, uint64_t maximum) -> std::optional<wxMemoryBuffer>
            {
                // With no open store the result is an empty buffer inside a filled optional, which
                // the receiver can tell apart from an optional without a value.
                if (!m_store || !m_store->IsOpen())
                    return wxMemoryBuffer();
                return m_store->LoadImageWithinLimit(id, static_cast<size_t>(maximum));
            });
        // As the centre pane it takes whatever room the docked panes leave. Like the tree it
        // cannot be floated, docked elsewhere or closed by the user.
        m_paneManager.AddPane(m_notePane, wxAuiPaneInfo()
                                              .Name("Notes")
                                              .CaptionVisible(false)
                                              .CenterPane()
                                              .Layer(0)
                                              .Row(0)
                                              .Position(0)
                                              .Dockable(false)
                                              .DestroyOnClose(false)
                                              .Resizable(true)
                                              .Floatable(false)
                                              .CloseButton(false));
        ApplyFontsAndColours();
        BindEditorEvents(m_notePane->GetEditor());
    }
    m_notePane->SetWordWrap(wordWrap);
}

void MainFrame::OnCheckForUpdatesClick(wxCommandEvent&)
{
    // The updater is made late in Create, after the options and the database have been handled, so
    // it can still be null here.
    if (m_updater)
        m_updater->CheckNow();
}

void MainFrame::ShowNoteStatus(const wxString& text)
{
    // The text is passed as an argument and not as the format, so a percent sign in it, as in "50%
    // done", is shown literally.
    wxLogStatus(this, "%s", text);
}

void MainFrame::InitDialog()
{
    SetIcons(CTrayIcon::GetAppIcons());
    // The options come before the database, so the save interval, backup folder and other settings
    // are in place when notes are loaded.
    InitOptions();
    LoadDatabase(wxEmptyString);
}

void MainFrame::InitOptions()
{
    // Runs ahead of the reads below, so they see the settings as the migration left them.
    MigrateLegacySyncFolder();
    wxConfigBase* config = wxConfigBase::Get();
    {
        // The backup folder is kept without trailing separators.
        const wxString databaseFolder =
            wxFileName(GetAppContext().databasePath).GetPath(wxPATH_GET_SEPARATOR);
        // Both folders are joined directly to the name, so they must end in a separator; GetPath
        // was asked to keep it. A database at /home/u/notes.db gives /home/u/backup, while a
        // portable copy keeps its backups beside the program.
        const wxString defaultFolder =
            (GetAppContext().portable ? GetAppContext().programFolder : databaseFolder) + "backup";
        wxString folder = config->Read("/Options/Backup/Path", defaultFolder);
        // The default passed to Read applies only when the entry is missing, so an entry that is
        // present but empty needs this extra step.
        if (folder.empty())
            folder = defaultFolder;
        // Removes one character per pass: "/data/backup//" ends as "/data/backup". The length test
        // stops at one character, so the root folder "/" is not reduced to nothing.
        while (folder.length() > 1 && (folder.EndsWith("/") || folder.EndsWith("\\")))
            folder.RemoveLast();
        // Written back even when it came from the default, so other readers of this entry find a
        // usable folder.
        config->Write("/Options/Backup/Path", folder);
    }
    m_uses = config->ReadLong("/Stat/Uses", 0);
    // A run count of exactly 1 centres the window, whatever position was loaded earlier.
    if (config->ReadLong("/Stat/Runs", 0) == 1)
        Centre();
    // A refused hot key is reported but does not stop the start; the program goes on without it
    // until another is chosen.
    if (!m_hotKeys.Register(this, HotKey::Load()))
        wxLogError(_("Could not register the global hotkey.\nPlease choose another combination in Options."));

    m_options->minimizeOnClose = config->ReadBool("/Options/MinimizeOnClose", true);
    m_options->minimizeToTaskBar = config->ReadBool("/Options/MinimizeToTaskBar", false);
    if (config->ReadBool("/Options/AlwaysOnTop", false))
    {
        // The frame already exists, so the flag is added to its present style instead of being
        // passed at creation.
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
        // Check expects an existing item, so both the bar and the item are looked up first.
        if (GetMenuBar() && GetMenuBar()->FindItem(ID_ALWAYS_ON_TOP))
            GetMenuBar()->Check(ID_ALWAYS_ON_TOP, true);
    }
    ReloadOptionSwitches();
    const long interval = config->ReadLong("/Options/SaveDBInterval", 1);
    // Keeps the interval between 1 and 20 minutes: 0 becomes 1 and 45 becomes 20. The
    // configuration is rewritten only if the value had to be changed.
    m_options->saveIntervalMinutes = static_cast<int>(std::clamp(interval, 1L, 20L));
    if (m_options->saveIntervalMinutes != interval)
        config->Write("/Options/SaveDBInterval", m_options->saveIntervalMinutes);
    const bool wordWrap = config->ReadBool("/Options/WordWrap", true);

    SetWordWrap(wordWrap);
    ApplySpellingOptions();
    LoadHotKeyAppsFilter();
    UpdateTrayIcon(true, true);
    ApplyThemeIcons();
}

void MainFrame::ApplySpellingOptions()
{
    // Nothing is lost by leaving early, since the settings stay in the configuration and are read
    // afresh on each call.
    if (!m_notePane)
        return;
    wxConfigBase* config = wxConfigBase::Get();
    m_notePane->SetSpellingBackground(config->ReadBool("/Options/MarkdownSpellingBackground", false));
    std::vector<std::wstring> tags;
    // The languages are one string separated by semicolons, so "en_US;de_DE" yields two tags. With
    // spelling switched off the list stays empty.
    if (config->ReadBool("/Options/MarkdownSpelling", false))
        for (const wxString& tag :
             SplitString(config->Read("/Options/MarkdownSpellingLanguages", wxString()), ";", false))
            tags.push_back(std::wstring(tag.wc_str()));
    // Called with an empty list too, so that languages set by an earlier call are replaced when
    // spelling is switched off.
    m_notePane->SetSpellingLanguages(tags);
}

void MainFrame::ShowNotification(int slot, const wxString& message, int flags)
{
    // There are two slots, 0 and 1, and a request for another one is ignored.
    if (slot < 0 || slot > 1)
        return;
    // Each slot shows one message at a time: a new one closes its predecessor, while the other
    // slot is left alone.
    if (m_notifications[slot])
        m_notifications[slot]->Close();
    auto notification =
        std::make_unique<wxNotificationMessage>(wxTheApp->GetAppDisplayName(), message, this, flags);
    notification->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [this](wxCommandEvent&) { ShowMainWindow(); });
    // The object moves into its slot only if it could be shown, and it must live on there for a
    // click to reach the lambda. After a failure it is destroyed when this method returns.
    if (notification->Show())
    {
        m_notifications[slot] = std::move(notification);
        return;
    }
    // No notification service on this desktop: the program's own.
    auto generic =
        std::make_unique<wxGenericNotificationMessage>(wxTheApp->GetAppDisplayName(), message, this, flags);
    generic->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [this](wxCommandEvent&) { ShowMainWindow(); });
    generic->Show();
    // The slot holds either kind, so closing and replacing work the same way for both.
    m_notifications[slot] = std::move(generic);
}

void MainFrame::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // The whole area is cleared first in the docking background colour; the manager then draws its
    // borders and sashes over it. In the reverse order they would be wiped out.
    dc.SetBackground(wxBrush(m_paneManager.GetArtProvider()->GetColour(wxAUI_DOCKART_BACKGROUND_COLOUR)));
    dc.Clear();
    m_paneManager.Repaint(&dc);
}

// Shuts down in stages: first what could still call in, then saving while the store and controls
// exist, then the links from child windows. The toolkit destroys the children only after this body
// and the members are finished, so those links have to be cut here.
MainFrame::~MainFrame()
{
    delete m_updater;
    m_updater = nullptr;
    m_saveRetryTimer.Stop();
    StopSyncTimers();
    m_windowCreated = false;
    // The sync timers are stopped first, so none of them can start another scan while this one is
    // being ended.
    StopSyncScan(2000);
    m_selection->loadTimer.Stop();
    // Whatever is still unsaved goes to the store before the window goes.
    SaveCurrentNote(false);
    // Passing false asks for the existing configuration without creating one. If it has already
    // been torn down, the position, layout and options are not saved.
    if (wxConfigBase::Get(false))
    {
        // The helper exists only if Create was called, so a frame that was constructed but never
        // created skips this.
        if (m_windowHelper)
            m_windowHelper->SavePosition();
        SaveLayout();
        SaveOptions();
    }
    // The click handlers hold a pointer to this frame, so messages still on screen are closed and
    // released while it is valid.
    for (auto& notification : m_notifications)
    {
        if (notification)
            notification->Close();
        notification.reset();
    }
    // Releases the grabs and raw input and forgets the frame, so no further hot key event is
    // queued for it.
    m_hotKeys.Unregister(this);
    // Deleting a wxTimer also stops it, so these two need no separate Stop.
    delete m_backupTimer;
    delete m_autoSaveTimer;
    m_backupTimer = m_autoSaveTimer = nullptr;
    // The manager has hooked itself into the frame's event handling and must be removed before the
    // frame is destroyed.
    m_paneManager.UnInit();
    // The child windows outlive the members: nothing may reach back into them.
    if (m_notesTree)
    {
        // The data provider goes first and the host second; after both calls the tree has neither
        // to call during its own destruction.
        m_notesTree->SetDataProvider(nullptr);
        m_notesTree->SetHost(nullptr);
    }
    // Comes after SavePosition above, which still used the attached helper.
    if (m_windowHelper)
        m_windowHelper->Detach();
    m_trayIcon.reset();
    m_statusNotifier.reset();
}
