/*
 * Builds the main window, applies the stored options and takes everything down again in order. The
 * constructor only prepares timers and events; Create makes the window, then the menus and the
 * notes tree, then the options with the note pane, and only then loads the database. The event
 * table ties menu, timer and search ids to their handlers. The destructor saves the note, layout
 * and options while panes and settings still exist, and afterwards cuts the links that child
 * windows and notifications have back to the frame.
 */
#include <wx/notifmsg.h> // before the generic one

#include <wx/generic/notifmsg.h>

#include "MainFrame.h"

#include "Utility/begutils.h"

#include "AppContext.h"
#include "ConfigFile.h"
#include "Core/MyDataProvider.h"
#include "Gui/InterfaceFont.h"
#include "Gui/ThemeColours.h"
#include "HotKeyAppsFilter.h"
#include "TrayIcon.h"
#include "Utility/ToolbarIcons.h"
#include "Utility/WindowHelpers.h"
#include "WindowManagerHelper.h"
#include "updater/AppUpdater.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcbuffer.h>
#include <wx/fdrepdlg.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>

// The destructor clears it only if it still points to the frame being destroyed, so a pointer to
// another frame survives.
MainFrame* g_mainFrame = nullptr;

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
{
    // No timer is started here. Each gets its own id, by which the event table picks the handler.
    // These two are on the heap and are deleted by the destructor; the other four are members that
    // only need their owner set.
    m_backupTimer = new wxTimer(this, ID_BACKUP_TIMER);
    m_autoSaveTimer = new wxTimer(this, ID_AUTOSAVE_TIMER);
    m_noteLoadTimer.SetOwner(this, ID_NOTE_LOAD_TIMER);
    m_saveRetryTimer.SetOwner(this, ID_SAVE_RETRY_TIMER);
    m_syncCheckTimer.SetOwner(this, ID_SYNC_CHECK_TIMER);
    m_syncPublishTimer.SetOwner(this, ID_SYNC_PUBLISH_TIMER);
    Bind(QM_EVT_GLOBAL_HOTKEY, &MainFrame::OnHotKey, this);
}

// The second step of construction: until it runs there is no window, no pane and no open database.
// The order matters, as each step below uses what the earlier ones made.
bool MainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
{
    m_windowHelper = std::make_unique<WindowManagerHelper>(this, "SelDlg");
    wxPoint position = pos;
    wxSize windowSize = size;
    // Loaded before the window exists, because place, size and the maximised style are all handed
    // to wxFrame::Create.
    m_windowHelper->LoadPosition(position, windowSize);

    bool minimizeOnRun = wxConfigBase::Get()->ReadBool("/Options/MinimizeOnRun", true);
    const AppContext& context = GetAppContext();
    // A restart comes back into view, and so does the very first start.
    if (context.restarted || context.firstRun)
        minimizeOnRun = false;
    if (m_windowHelper->IsMaximised())
        style |= wxMAXIMIZE;
    SetExtraStyle(0);
    wxFrame::Create(parent, id, title, position, windowSize, style, "frame");
    m_windowHelper->Attach();
    SetMinSize(wxSize(600, 600));
    ApplyWindowTheme(this);

    // Must come before InitDialog, which ticks an item of the menu bar made here and loads the
    // database when the notes tree already exists.
    CreatePanes();
    InitDialog();
    m_windowCreated = true;
    m_updater = new AppUpdater(this);
    // Comes after both the "NotesTree" and the "Notes" pane have been added to the pane manager.
    LoadLayout();
    if (m_windowHelper->IsMaximised())
        Maximize();

    // While a password is still to be asked for the window stays hidden, whatever the options say;
    // creation nevertheless counts as successful.
    if (m_passwordDialogPending)
    {
        Show(false);
        return true;
    }
    if (!minimizeOnRun)
    {
        Show(true);
        return true;
    }
    // Kept out of sight; without a tray that is the taskbar, so it stays reachable.
    if (!CanHideToTray())
    {
        Iconize(true);
        Show(true);
    }
    return true;
}

// Builds the menus, the notes tree and the search panel. The note pane is not made here but in
// CreateNotePane, once the options are read.
void MainFrame::CreatePanes()
{
    m_paneManager.SetManagedWindow(this);
    // The framework then doesn't erase the background itself. OnPaint must fill the whole area,
    // and its buffered device context relies on this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MainFrame::OnPaint, this);

    CreateMenus();

    int storedWidth = -1;
    {
        // The layout file may not exist yet; the width then falls back to 170 units scaled for the
        // display, without a message.
        wxLogNull quiet;
        wxFileConfig layout(wxTheApp->GetAppName(), wxTheApp->GetVendorName(),
                            GetAppContext().dataFolder + "perspective.layout", wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE);
        storedWidth = static_cast<int>(layout.ReadLong("NotesTreeWidth", FromDIP(170)));
    }
    const int lower = FromDIP(50);
    // Leaves 200 units for the note. The max keeps upper from dropping below lower, which
    // std::clamp requires. Unscaled, a client width of 600 gives the range 50 to 400, so a stored
    // 900 becomes 400; a client width of 180 would give -20 and is raised to 50.
    const int upper = std::max(GetClientSize().GetWidth() - FromDIP(200), lower);
    const int width = std::clamp(storedWidth, lower, upper);

    m_notesTree = new CMyQMTreeCtrl(this, ID_NOTES_TREE, wxDefaultPosition, wxSize(width, 300),
                                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    // The tree keeps a way back to this frame, which the destructor takes away again.
    m_notesTree->SetHost(this);
    m_notesTree->Bind(wxEVT_TREE_SEL_CHANGING, &MainFrame::OnTreeSelChanging, this);
    m_notesTree->Bind(wxEVT_TREE_SEL_CHANGED, &MainFrame::OnTreeSelChanged, this);
    m_notesTree->Bind(wxEVT_TREE_ITEM_MENU, &MainFrame::OnTreeItemMenu, this);
    m_notesTree->Bind(wxEVT_KEY_DOWN, &MainFrame::OnTreeKeyDown, this);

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
    if (wxConfigBase::Get()->ReadBool("/Options/NotesTreeOnRight", false))
        info.Right();
    else
        info.Left();
    m_paneManager.AddPane(m_notesTree, info);
    CreateSearchPanel();
    // Called once, after the tree and the search panel are in place, as the manager lays out added
    // panes only on Update.
    m_paneManager.Update();
}

// Must run before InitOptions, which ticks "Always on top" in this menu bar. The menu bar takes
// ownership of the menus and the frame that of the menu bar.
void MainFrame::CreateMenus()
{
    // Read first, because the menu pictures below depend on it.
    m_toolbarSetting = ToolbarIcons::ReadToolbarSetting();
    auto* file = new wxMenu;
    // What follows the tab is the shortcut; it is kept out of the translated text so that a
    // translation can't change it.
    AppendMenuItem(file, ID_MINIMIZE_TO_TRAY, _("&Minimize to tray") + "\tEsc", wxEmptyString,
                   wxBitmapBundle(), wxBitmapBundle());
    AppendMenuItem(file, ID_ALWAYS_ON_TOP, _("&Always on top"), wxEmptyString, wxBitmapBundle(),
                   wxBitmapBundle(), wxITEM_CHECK);
    file->AppendSeparator();
    AppendMenuItem(file, wxID_EXIT, _("E&xit") + "\tAlt-x", wxEmptyString,
                   ToolbarIcons::MenuBitmap("power", m_toolbarSetting), wxBitmapBundle());
    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    auto* help = new wxMenu;
    AppendMenuItem(help, ID_CHECK_FOR_UPDATES, _("Check for &updates"), wxEmptyString, wxBitmapBundle(),
                   wxBitmapBundle());
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);
}

// The first call creates the pane with its image source, font and colours; later calls change only
// the word wrap, so it can be called again at any time.
void MainFrame::CreateNotePane(bool wordWrap)
{
    if (!m_notePane)
    {
        m_notePane = new NotePane(this);
        // The pane asks for images through this function, which looks at m_store on each call and
        // so follows a store that is opened, closed or replaced later. Without an open store the
        // answer is an empty buffer, not an empty optional.
        m_notePane->SetImageProvider(
            [this](const wxString& id, uint64_t maximum) -> std::optional<wxMemoryBuffer>
            {
                if (!m_store || !m_store->IsOpen())
                    return wxMemoryBuffer();
                return m_store->LoadImageWithinLimit(id, static_cast<size_t>(maximum));
            });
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
        // Stored colours count only when the theme's note colours are switched off, and even then
        // the theme's colour stands in for one that was not stored.
        m_notePane->SetFontAndColours(
            ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont()),
            UseThemeNoteColours()
                ? GetThemeColours().ControlBackground
                : ReadColourOption("/Options/BackgroundColour", GetThemeColours().ControlBackground),
            UseThemeNoteColours() ? GetThemeColours().Text
                                  : ReadColourOption("/Options/ForegroundColour", GetThemeColours().Text));
    }
    m_notePane->SetWordWrap(wordWrap);
}

void MainFrame::OnCheckForUpdatesClick(wxCommandEvent&)
{
    // The menu exists before Create makes the updater, so the command can arrive while there is
    // none.
    if (m_updater)
        m_updater->CheckNow();
}

void MainFrame::ShowNoteStatus(const wxString& text)
{
    // Passed as an argument, not as the format, so that a percent sign in the text is shown as it
    // is.
    wxLogStatus(this, "%s", text);
}

// The options come before the database because InitOptions creates the note pane, which then
// exists when notes are loaded.
void MainFrame::InitDialog()
{
    SetIcon(CTrayIcon::GetAppIcon(32));
    InitOptions();
    LoadDatabase(wxEmptyString);
}

// Reads the settings into members and applies them at once. It needs the menu bar and the pane
// manager from CreatePanes.
void MainFrame::InitOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    m_minimizeOnClose = config->ReadBool("/Options/MinimizeOnClose", true);
    m_minimizeToTaskBar = config->ReadBool("/Options/MinimizeToTaskBar", false);
    m_confirmExit = config->ReadBool("/Options/ConfirmationExit", true);
    // Kept within 1 to 20 minutes, whatever the settings hold: 0 becomes 1 and 90 becomes 20.
    m_saveIntervalMinutes =
        std::clamp(static_cast<int>(config->ReadLong("/Options/SaveDBInterval", 1)), 1, 20);
    m_uses = config->ReadLong("/Stat/Uses", 0);
    // Must precede ApplySpellingOptions, which does nothing without a note pane.
    CreateNotePane(config->ReadBool("/Options/WordWrap", true));
    ApplySpellingOptions();
    m_appsFilter = MakeHotKeyAppsFilter(config->Read("/Options/HotKeyAppsFilter", wxString()));
    // A combination that can't be registered is only reported; the program starts without it.
    if (!m_hotKeys.Register(this, HotKey::Load()))
        wxLogError(_("Could not register the global hotkey.\nPlease choose another combination in Options."));
    if (config->ReadBool("/Options/AlwaysOnTop", false))
    {
        // The style and the tick in the menu are set together so that they agree from the start.
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
        GetMenuBar()->Check(ID_ALWAYS_ON_TOP, true);
    }
    UpdateTrayIcon(true, true);
}

// Hands the spelling settings to the note pane, and does nothing while there is no pane.
void MainFrame::ApplySpellingOptions()
{
    if (!m_notePane)
        return;
    wxConfigBase* config = wxConfigBase::Get();
    m_notePane->SetSpellingBackground(config->ReadBool("/Options/MarkdownSpellingBackground", false));
    // Stays empty when spelling is switched off, and the empty list is still passed on below, so
    // that languages set earlier are dropped. A setting of "en-US;de-DE" gives two tags.
    std::vector<std::wstring> tags;
    if (config->ReadBool("/Options/MarkdownSpelling", false))
        for (const wxString& tag :
             SplitString(config->Read("/Options/MarkdownSpellingLanguages", wxString()), ";", false))
            tags.push_back(std::wstring(tag.wc_str()));
    m_notePane->SetSpellingLanguages(tags);
}

// Shows a message in one of two slots, 0 or 1; another slot number is ignored. A new message
// replaces the one in its own slot and leaves the other slot alone.
void MainFrame::ShowNotification(int slot, const wxString& message, int flags)
{
    if (slot < 0 || slot > 1)
        return;
    if (m_notifications[slot])
        m_notifications[slot]->Close();
    auto notification =
        std::make_unique<wxNotificationMessage>(wxTheApp->GetAppDisplayName(), message, this, flags);
    // The handler holds a pointer to this frame, which is why the destructor closes and releases
    // the notifications.
    notification->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [this](wxCommandEvent&) { ShowMainWindow(); });
    if (notification->Show())
    {
        // Kept in the slot so that the object outlives this call and can still deliver a click.
        m_notifications[slot] = std::move(notification);
        return;
    }
    // No notification service on this desktop: the program's own.
    auto generic =
        std::make_unique<wxGenericNotificationMessage>(wxTheApp->GetAppDisplayName(), message, this, flags);
    generic->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [this](wxCommandEvent&) { ShowMainWindow(); });
    generic->Show();
    m_notifications[slot] = std::move(generic);
}

// Fills the frame with the dock background and lets the pane manager draw its borders and sashes
// over it, all in one buffer to avoid flicker. Clearing after Repaint would wipe out what the
// manager drew.
void MainFrame::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(m_paneManager.GetArtProvider()->GetColour(wxAUI_DOCKART_BACKGROUND_COLOUR)));
    dc.Clear();
    m_paneManager.Repaint(&dc);
}

// Takes things down in an order that matters: first what could still start work, then saving, then
// the links between the frame and objects that outlive this body. Several members are tested for
// null, as a frame on which Create was never called has none of them.
MainFrame::~MainFrame()
{
    // Deleted first, since it was given a pointer to this frame.
    delete m_updater;
    m_updater = nullptr;
    // The retry and sync timers are stopped before the final save, so that none is left running
    // while the frame is taken apart.
    m_saveRetryTimer.Stop();
    m_syncCheckTimer.Stop();
    m_syncPublishTimer.Stop();
    m_windowCreated = false;
    m_noteLoadTimer.Stop();
    // Whatever is still unsaved goes to the store before the window goes.
    SaveCurrentNote(false);
    // The false argument keeps the call from creating a new configuration object; if there is none
    // any more, nothing is written.
    if (wxConfigBase::Get(false))
    {
        if (m_windowHelper)
            m_windowHelper->SavePosition();
        // Must run before UnInit below, while the pane manager still knows the panes.
        SaveLayout();
        SaveOptions();
    }
    for (auto& notification : m_notifications)
    {
        if (notification)
            notification->Close();
        notification.reset();
    }
    m_hotKeys.Unregister(this);
    delete m_backupTimer;
    delete m_autoSaveTimer;
    m_backupTimer = m_autoSaveTimer = nullptr;
    // The pane manager has to let go of the frame before the frame is destroyed, or it would
    // remain hooked into its events.
    m_paneManager.UnInit();
    // The child windows outlive the members: nothing may reach back into them.
    if (m_notesTree)
    {
        // The tree is destroyed later, by the base class, when the store and the other members of
        // this class are already gone.
        m_notesTree->SetDataProvider(nullptr);
        m_notesTree->SetHost(nullptr);
    }
    // Detached while the window still exists; the helper itself goes with the members.
    if (m_windowHelper)
        m_windowHelper->Detach();
    m_trayIcon.reset();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}
