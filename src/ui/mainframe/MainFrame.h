// The program's one main window: the notes tree beside the note pane in a
// pane manager, the search panel below, the tray icon, the global hot key,
// its timers and the working note store. Mostly hidden; shown on demand.
#pragma once

#include "app/HandOverProtocol.h"
#include "store/MarkdownImageMap.h"
#include "sync/SyncStatus.h"
#include "ui/appearance/AppEventFilterHost.h"
#include "ui/hotkey/HotKeyManager.h"
#include "ui/mainframe/TrayIconHost.h"
#include "ui/notepane/NotePane.h"
#include "ui/tree/MyQMTreeCtrl.h"
#include "ui/update/AppUpdaterHost.h"
#include "ui/wizards/ExportDatabaseHost.h"
#include "ui/wizards/QuickStartHost.h"
#include "ui/wizards/RestoreBackupHost.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <wx/aui/aui.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class AppUpdater;
class PasswordDlg;
class SingleInstance;
struct FileIdentity;
class CTrayIcon;
class FocusRecovery;
class ModalLoops;
class StatusNotifierTray;
class MyDataProvider;
class NotePrinting;
class WindowManagerHelper;
class wxNotificationMessageBase;
class wxSearchCtrl;
class wxFindDialogEvent;
class wxFindReplaceData;
class wxFindReplaceDialog;
class FluentSearchBox;
class wxPanel;
class wxMenu;
class wxAuiToolBar;
class wxDialog;

// Clears one of the main window's busy flags when it ends; the owner sets the
// flag when it takes the guard.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool* flag) : m_flag(flag) {}
    ~ScopedFlag() { *m_flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool* m_flag;
};

// The window is the host of the panes, dialogs and wizards that act on it;
// each knows it only through its own host interface. Public are those
// interfaces' functions and what the application object calls; tests and
// benchmarks reach the rest through MainFrameTestDoor.
class MainFrame : public wxFrame,
                  public NotePaneHost,
                  public NotesTreeHost,
                  public TrayIconHost,
                  public AppUpdaterHost,
                  public AppEventFilterHost,
                  public QuickStartHost,
                  public RestoreBackupHost,
                  public ExportDatabaseHost
{
public:
    enum
    {
        ID_MAIN_WINDOW = 10000,
        ID_FORCED_EXIT = 10001,
        ID_NOTE_TOOLBAR = 10002,
        ID_BACKUP_TIMER = 10003,
        ID_AUTOSAVE_TIMER = 10004,
        ID_ALWAYS_ON_TOP = 10006,
        ID_FEEDBACK = 10007,
        ID_CHECK_FOR_UPDATES = 10008,
        ID_COPY_VERSION_INFO = 10009,
        ID_QUICK_START = 10010,
        ID_WHATS_NEW = 10011,
        ID_MINIMIZE_TO_TRAY = 10012,
        ID_RELOAD_DATABASE = 10013,
        ID_SAVE_DATABASE = 10014,
        ID_SET_PASSWORD = 10015,
        ID_LOCK_DATABASE = 10016,
        ID_EXPORT_DATABASE = 10017,
        ID_CHECK_IMAGES = 10018,
        ID_RESTORE_BACKUP = 10019,
        ID_BACKUP_NOW = 10020,
        ID_BACKUP_OPTIONS = 10021,
        ID_OPEN_BACKUP_FOLDER = 10022,
        ID_SYNC_OPTIONS = 10023,
        ID_SEARCH_ALL = 10024,
        ID_FIND_NEXT = 10025,
        ID_FIND_PREVIOUS = 10026,
        ID_NEW_NOTE = 10027,
        ID_NEW_CHILD_NOTE = 10028,
        ID_SORT_NOTES = 10029,
        ID_RENAME_NOTE = 10030,
        ID_DELETE_NOTE = 10031,
        ID_RELOAD_NOTE = 10032,
        ID_CAPTURE_CLIPBOARD = 10033,
        ID_WORD_WRAP = 10034,
        ID_SOCIAL_PAGE = 10035,
        ID_MOVE_UP = 10036,
        ID_MOVE_DOWN = 10037,
        ID_OPEN_IN_BROWSER = 10038,
        ID_NOTES_TREE = 10040,
        ID_SEARCH_PANEL = 10041,
        ID_SEARCH_PREVIOUS = 10042,
        ID_SEARCH_NEXT = 10043,
        ID_SEARCH_BOX = 10044,
        ID_MATCH_CASE = 10045,
        ID_FILTER_TREE = 10046,
        ID_EDIT_INSERT_MENU = 10047,
        ID_RECREATE_INSERT_MENU = 10048,
        ID_SELECTION_LENGTH = 10049,
        ID_LOWERCASE = 10050,
        ID_UPPERCASE = 10051,
        ID_CHOOSE_DATABASE = 10052,
        ID_RECENT_DATABASE_FIRST = 10053,
        ID_RECENT_DATABASE_LAST = 10057,
        ID_NOTE_LOAD_TIMER = 10058,
        ID_LOAD_FOLDER = 10059,
        ID_FORMAT_PLAIN_TEXT = 10060,
        ID_FORMAT_MARKDOWN = 10061,
        ID_MARKDOWN_MENU = 10062,
        ID_MARKDOWN_PREVIEW = 10063,
        ID_MARKDOWN_BOLD = 10064,
        ID_MARKDOWN_ITALIC = 10065,
        ID_MARKDOWN_LINK = 10066,
        ID_MARKDOWN_HEADING = 10067,
        ID_MARKDOWN_INLINE_CODE = 10068,
        ID_MARKDOWN_CODE_BLOCK = 10069,
        ID_MARKDOWN_QUOTE = 10070,
        ID_MARKDOWN_BULLETED_LIST = 10071,
        ID_MARKDOWN_NUMBERED_LIST = 10072,
        ID_MARKDOWN_IMAGE = 10073,
        ID_SPELL_CHECK = 10074,
        ID_SPELLING_LANGUAGES = 10075,
        ID_SPELLING_BACKGROUND = 10076,
        ID_PREVIOUS_NOTE = 10077,
        ID_SAVE_RETRY_TIMER = 10078,
        ID_SYNC_CHECK_TIMER = 10079,
        ID_SYNC_PUBLISH_TIMER = 10080,
        ID_SYNC_NOW = 10081,
        ID_MOVE_ITEM_UP = 10082,
        ID_MOVE_ITEM_DOWN = 10083,
        ID_MOVE_LINES_UP = 10084,
        ID_MOVE_LINES_DOWN = 10085,
        ID_EDITOR_SHORTCUTS = 10086,
    };

    class PaneManager : public wxAuiManager
    {
    public:
        PaneManager()
            : wxAuiManager(nullptr,
                           wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_LIVE_RESIZE)
        {
        }
        using wxAuiManager::Repaint;
    };

    // Questions and messages go through this when set (tests answer them).
    using MessageBoxHook = std::function<int(const wxString& message, const wxString& caption, long style)>;

    // The modal dialogs of the note commands (New note, Sort options, Rename)
    // go through this when set; it returns the dialog's result.
    using NoteDialogHook = std::function<int(wxDialog& dialog)>;

    // Answers the spelling-languages dialog in tests: gets the choices and the
    // initial selection, returns the chosen indices or nothing for Cancel.
    using SpellingDialogHook = std::function<std::optional<std::vector<int>>(
        const wxArrayString& choices, const std::vector<int>& initial)>;

    // Asked instead of the progress dialog of a long search (tests cancel
    // with it): notes read, notes in all; false cancels.
    using SearchProgressHook = std::function<bool(size_t done, size_t total)>;

    // File and folder choices come from this when set (tests): it gets the
    // dialog's caption and the proposed name and returns the path, empty for Cancel.
    using FileChooserHook = std::function<wxString(const wxString& caption, const wxString& proposed)>;

    // Password prompts go through this when set (tests answer them); nothing
    // means Cancel.
    using PasswordPromptHook = std::function<std::optional<wxString>(const wxString& message)>;

    // Test seams: the choice between databases (the chosen row, or -1 for
    // Cancel), password prompts (nothing for Cancel), and a call on the worker
    // thread before each read of the folder with the time the window waits for
    // a read it needs at once ("Sync now", loading).
    using SyncChoiceHook = std::function<int(const wxArrayString& rows)>;
    using SyncPasswordHook = std::function<std::optional<wxString>(const wxString& prompt)>;

    // Tests answer the settings dialog instead of its modal loop.
    using OptionsDialogHook = std::function<int(class COptionsDlg& dialog)>;

    // The start-up dialogs: the Quick Start on the first run or when resumed
    // after its restart, then What's new when the running version is newer
    // than the stored one (never on the first run).
    struct StartupDialogs
    {
        bool quickStart = false;
        bool whatsNew = false;
    };

    // Runs a wizard modally, or through the hook when one is set (tests).
    using WizardHook = std::function<int(wxDialog& dialog)>;

    MainFrame();
    ~MainFrame() override;

private:
    // The topics' own state.
    struct NoteSelection; // MainFrameNoteSelection.h
    struct DatabaseState; // MainFrameDatabaseState.h
    struct OptionState;   // MainFrameOptionState.h
    struct SearchState;   // MainFrameSearchState.h
    struct SyncRuntime;   // MainFrameSyncRuntime.h

    // MainFrame.cpp: building the window: its panes, menus, the settings read at start, notifications
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    // The running program's single-instance lock, which moves with a database
    // switch; set before Create. None in tests.
    void SetSingleInstance(SingleInstance* instance) { m_singleInstance = instance; }
    void InitDialog() override;
    bool IsWindowCreated() const { return m_windowCreated; }
    void ShowNoteStatus(const wxString& text) override;

private:
    // A desktop notification in one of two slots, replacing the slot's earlier
    // one; a click on it shows the main window.
    void ShowNotification(int slot, const wxString& message, int flags);
    AppUpdater* GetUpdater() const { return m_updater; }
    PaneManager& GetPaneManager() { return m_paneManager; }
    CMyQMTreeCtrl* GetNotesTree() const { return m_notesTree; }
    NotePane* GetNotePane() const { return m_notePane; }
    void CreatePanes();
    void CreateNotePane(bool wordWrap);
    void CreateMenus();
    void InitOptions();
    // Whether this start keeps the window out of sight (/Options/MinimizeOnRun,
    // except after a restart and on the first run).
    static bool StartsMinimized();
    void OnCheckForUpdatesClick(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    // Hands the spelling settings to the note pane.
    void ApplySpellingOptions();

    // MainFrameVisibility.cpp: showing, hiding and leaving the window, the tray icon, questions to the user
    // and the requests of other processes
public:
    bool IsIdle() const override;
    bool ExitApplication(bool force) override;
    // The forced exit of the end of the session and of another instance's
    // request: every modal loop ends first (cancelled), then everything is
    // saved and the program ends from the main loop.
    void ExitAfterModalLoops();
    void ShowMainWindow() override;
    void ShowFromTray() override;
    void OnTrayPointerMoved() override;
    int ChooseFromTrayMenu(wxMenu& menu) override;
    void UseActivationToken(const std::string& token) override;
    void UpdateTrayIcon(bool show, bool consultSetting) override;
    void ApplyMinimizeOnClose(bool value) override;
    bool SaveAllForRestart();
    // A request of a second start or of the update helper; false refuses it.
    // A Show request may carry the desktop's activation token of the second start.
    bool HandleHandOverRequest(HandOverRequest request, const std::string& activationToken = {});
    // A message box of the main window, through the hook when one is set.
    int ShowMessageBox(const wxString& message, const wxString& caption, long style) override
    {
        return AskUser(message, caption, style);
    }

private:
    void ToggleMainWindow(int virtualKey);
    void MinimizeToTray();
    // Shows the window in front, presented with the desktop's activation token when given.
    void ActivateMainWindow(const std::string& activationToken);
    bool ExitForUpdate();
    void SetTrayHoverWindow(wxWindow* window) { m_trayHoverWindow = window; }
    static void SetMessageBoxHook(MessageBoxHook hook);
    // Whether the desktop shows tray icons; tests may decide it.
    static void SetTrayAvailableForTesting(std::optional<bool> available);
    static bool IsTrayAvailable();
    void HideWindow();
    bool CanHideToTray() const;
    int AskUser(const wxString& message, const wxString& caption, long style, const wxString& yesLabel = {},
                const wxString& noLabel = {});
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnHotKey(wxCommandEvent& event);
    void OnMinimizeToTrayClick(wxCommandEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnForcedExit(wxCommandEvent& event);
    void OnAlwaysOnTopClick(wxCommandEvent& event);

    // MainFrameLayout.cpp: the layout file and the state kept between runs
public:
    void SaveState();

private:
    void LoadLayout();
    void SaveLayout();
    void SaveOptions();
    void OnPaneClose(wxAuiManagerEvent& event);

    // MainFrameDatabase.cpp: opening and closing the working database, finishing a load (which starts the
    // backup and autosave timers), reloading, snapshots and the Lock command
public:
    MyDataProvider* GetStore() const override { return m_store.get(); }

private:
    void LoadDatabase(const wxString& password);
    bool CloseDatabase();
    void ClearNotesView();
    void SelectAfterLoad(bool noShow);
    void FinishDatabaseLoad(bool noShow);
    void ReplaceDataProvider(std::unique_ptr<MyDataProvider> store, bool noShow);
    std::unique_ptr<MyDataProvider> OpenDatabaseSnapshot(const wxString& path, bool createIfMissing,
                                                         bool interactive);
    void ReloadDatabase();
    PasswordDlg* GetPasswordDialog() const;
    void OnReloadDBClick(wxCommandEvent& event);
    void OnLockDBClick(wxCommandEvent& event);
    void ReleasePasswordDialog();
    void UpdateTitleAndLock();
    // Says once per file and run which objects of other programs the working database holds.
    void ReportForeignSchemaObjects();

    // MainFrameDatabaseReplace.cpp: the working database's contents replaced by another file
private:
    // Logs why the working database could not be reopened after a failed
    // file replacement.
    void ShowDatabaseRecoveryError();
    // Puts the contents of source in place of the working database, whose path
    // stays. expected: source must still have exactly this identity, and an
    // outside change of the working file refuses silently (replicas); without
    // it the user is asked about such a change. knownPassword is tried first.
    // True when the working database now holds source's contents, is open and
    // the window was rebuilt (visibility unchanged). Never throws.
    bool RestoreDatabaseFile(const wxString& source, bool backupFirst, const FileIdentity* expected,
                             bool interactive, const wxString* knownPassword);
    // Opens a database copy read-only and validates it; the password that
    // worked, or nothing (logged, or the user cancelled).
    std::optional<wxString> CheckDatabaseSnapshot(const wxString& path, bool interactive,
                                                  const wxString* knownPassword);

    // MainFrameDatabaseSwitch.cpp: another file made the working database
private:
    // A new "S&witch database" submenu (the chooser and the recent databases)
    // for the caller to attach; after every switch the last one made is
    // rebuilt in place.
    wxMenu* CreateSwitchDatabaseMenu();
    // Makes the file at path the working database. mode 0 opens it (created
    // when missing), 1 replaces it with a copy of the working database after
    // saving the note, 2 the same copy with the unsaved text written only into
    // the copy.
    bool SwitchDatabaseTo(const wxString& path, int mode);
    bool SwitchDatabase(const wxString& path, bool copyWorking)
    {
        return SwitchDatabaseTo(path, copyWorking ? 1 : 0);
    }
    void OnChooseDatabaseClick(wxCommandEvent& event);
    void OnRecentDatabaseClick(wxCommandEvent& event);
    void SwitchFromPasswordDialog();
    void FillSwitchDatabaseMenu(wxMenu* menu);

    // MainFrameDatabaseCommands.cpp: the password, unused images, the backup folder and what waits for the
    // next load
private:
    // The set-password dialog, then the lock when it ended with OK.
    void SetDatabasePassword();
    // True when the database has no password, is not open, or the user typed it.
    bool AskDatabasePassword();
    // The question about a backup folder over its size limit, when the backup
    // timer found it so; clears the finding.
    void OfferBackupFolderCleanup();
    // Creates the backup folder and opens it with the desktop's handler.
    void OpenBackupFolder();
    // Quick Start and What's new asked for while the password dialog waits run
    // after the next successful load.
    void DeferUntilLoaded(bool quickStart, bool whatsNew);
    static void SetPasswordPromptHook(PasswordPromptHook hook);
    void OnSetPasswordClick(wxCommandEvent& event);
    void OnCheckImagesClick(wxCommandEvent& event);
    void OnUpdateCheckImages(wxUpdateUIEvent& event);
    void OnOpenBackupFolderClick(wxCommandEvent& event);
    std::optional<wxString> AskPassword(const wxString& message);

    // MainFrameBackup.cpp: backups of the working database
private:
    // savedAs, when given, receives the backup file's path.
    bool BackupDatabaseFile(bool showMessage, wxString* savedAs = nullptr);
    bool BackupExternalDatabase(const wxString& path, const FileIdentity& expected,
                                wxString* savedAs = nullptr);
    bool IsBackupFolderOverLimit() const;
    void OnBackupTimer(wxTimerEvent& event);
    void OnBackupNowClick(wxCommandEvent& event);
    // The backup folder (setting, else "backup" beside the database or, in
    // portable mode, in the program folder), ending with a separator.
    static wxString GetBackupFolderPath();
    // Total bytes below the backup folder; nothing when unreadable or missing.
    static std::optional<uint64_t> MeasureBackupFolder();

    // MainFrameCompaction.cpp: compaction of the working database
private:
    bool CompactDatabase(bool contentChanged, wxString& errorText);

    // MainFrameLeftovers.cpp: what the start-up cleanup left to the user
public:
    // Asks about what the start-up cleanup left to the user.
    void AskAboutLeftovers(const wxString& unreadableRecord);

    // MainFrameSaving.cpp: the note written into the working database: the autosave tick, the retry and
    // the save before other operations and at exit
public:
    bool SaveNote() override;
    bool SaveAll(bool force);
    void ApplySaveInterval(int minutes) override;
    int GetSaveIntervalMinutes() const override;

private:
    int SaveDatabaseNow();
    int AutoSave(bool quiet);
    bool SaveCurrentNoteTo(MyDataProvider& target);
    bool IsSaveRetryPending() const { return m_saveRetryTimer.IsRunning(); }
    int SaveCurrentNote(bool quietWhenBusy);
    void OnAutoSaveTimer(wxTimerEvent& event);
    void OnDelayedSaveTimer(wxTimerEvent& event);
    void OnSaveDBClick(wxCommandEvent& event);
    void OnUpdateSaveDB(wxUpdateUIEvent& event);

    // MainFrameSelection.cpp: the selection in the notes tree and the delayed note load
private:
    void LoadSelectedNote(bool reload);
    void FlushPendingNoteLoad();
    bool IsNoteLoadPending() const;
    int GetCurrentNoteId() const;
    void OnNoteLoadTimer(wxTimerEvent& event);
    void OnTreeKeyDown(wxKeyEvent& event);
    void OnTreeSelChanging(wxTreeEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);

    // MainFrameCommands.cpp: menus, icons, word wrap, the note toolbar, the key hook that runs every menu
    // accelerator (OnCharHook) and the switches of the Advanced page
private:
    wxMenu* CreateMarkdownMenu();
    void OnTreeItemMenu(wxTreeEvent& event);
    void OnWordWrapClick(wxCommandEvent& event);
    // Rebuilds the note toolbar's tools (the first call creates it and its pane).
    void CreateNoteToolbar();
    void AddToolbarTool(int id, const wxString& iconName, const wxString& tooltip, wxItemKind kind);
    // Enables the Markdown tools and sets the preview toggle for the current note.
    void UpdateMarkdownToolbar();
    void SetMenuIcons();
    void LoadHotKeyAppsFilter();
    void SetWordWrap(bool wrap);
    wxAuiToolBar* GetNoteToolbar() const { return m_noteToolbar; }
    wxMenu* GetTreeContextMenu() const { return m_treeMenu.get(); }
    const wxString& GetHotKeyAppsFilter() const;
    bool FillNewFromClipboard() const;
    bool AllowTabInTextEditor() const;
    bool HideFindDialogAfterFirstFind() const;
    bool ConfirmationExit() const;
    bool ConfirmationNewNote() const;
    const wxString& SearchString() const;
    // The default of /Options/SearchString.
    static wxString DefaultSearchString();
    // Reads the settings' switches of the commands again (after the settings
    // dialog saved them): new-note, Tab, find-dialog and confirmation switches
    // and the web-search address.
    void ReloadOptionSwitches();
    void CreateTreeContextMenu();
    void OnCharHook(wxKeyEvent& event);
    // Whether the key press is a menu's: one is open, or the press closed it.
    bool IsMenuKey(const wxKeyEvent& event) const;
    // Runs the menu command whose accelerator the key is; true when the key
    // was one (also of a disabled command, which then does nothing).
    bool RunMenuAccelerator(const wxKeyEvent& event);
    bool IsFromNoteControl(const wxObject* object) const;
    bool IsFromNotesTree(const wxObject* object) const;

    // MainFrameKeys.cpp: the keys no menu names, as the window's controls pass them up
private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void InsertTabIfAllowed();

    // MainFrameAppearance.cpp: theme, fonts, colours, icons and the side of the notes tree
public:
    int GetToolbarSetting() const override;
    void ApplyThemeIcons() override;
    void ApplyFonts() override;
    void ApplyNotesTreeSide() override;
    void DockNotesTree(bool onRight) override;

private:
    void RefreshIcons();
    void ApplyFontsAndColours();
    void ApplyTreeColours();
    void BindEditorEvents(wxWindow* window);
    const wxFont& GetNoteFont() const;
    const wxFont& GetTreeFont() const;
    void OnEditorActivity(wxEvent& event);
    void UpdateSearchButtonIcons();

    // MainFrameHosts.cpp: what the tray icon, the updater, the wizards and the event filter ask of the window
public:
    wxTopLevelWindow* GetUpdaterWindow() override { return this; }
    wxWindow* GetHostWindow() override { return this; }
    wxWindow* GetZoomWindow() override;
    bool RegisterGlobalHotKey(const HotKey& hotKey) override;
    bool StartHotKeyCapture(CMyHotKeyControlWrapper* field) override;
    void StopHotKeyCapture() override;
    void ReloadExternalImages() override;
    void PreviewTreeRowStyle(int rowHeight, int selectionStyle) override;
    void ApplyTreeOptions() override;
    bool RestoreDatabaseFromBackup(const wxString& path, bool backupFirst) override;

private:
    // The global hot key and the capture of its entry fields.
    HotKeyManager& GetHotKeyManager() { return m_hotKeys; }

    // MainFrameNoteCommands.cpp: new, rename, delete, move, sort, reload, format and the previous note; the
    // modal dialogs of the commands
public:
    void ShowMessage(const wxString& message) override;

private:
    // Modal dialogs of the commands: while one runs the window is not idle.
    bool IsModalDialogOpen() const { return m_modalDialogOpen; }
    void SetModalDialogOpen(bool open) { m_modalDialogOpen = open; }
    void MoveNote(bool up);
    // Stores a new text and type for the current note and shows it.
    bool ReplaceCurrentNoteText(const wxString& text, int caret, int type, const MarkdownImageMap& images);
    void OnNewNoteClick(wxCommandEvent& event);
    void OnSortNotesClick(wxCommandEvent& event);
    void OnRenameNoteClick(wxCommandEvent& event);
    void OnDeleteNoteClick(wxCommandEvent& event);
    void OnReloadNoteClick(wxCommandEvent& event);
    void OnMoveUpClick(wxCommandEvent& event);
    void OnMoveDownClick(wxCommandEvent& event);
    void OnUpdateMoveUp(wxUpdateUIEvent& event);
    void OnUpdateMoveDown(wxUpdateUIEvent& event);
    void OnNoteFormat(wxCommandEvent& event);
    void OnUpdateNoteFormat(wxUpdateUIEvent& event);
    void OnPreviousNoteClick(wxCommandEvent& event);
    void OnUpdateNeedsDatabase(wxUpdateUIEvent& event);
    void OnUpdateNeedsNote(wxUpdateUIEvent& event);
    void OnUpdateNeedsEditor(wxUpdateUIEvent& event);
    static void SetNoteDialogHook(NoteDialogHook hook);
    int RunModal(const std::function<int()>& run);
    int RunNoteDialog(wxDialog& dialog);
    int AskUserBusy(const wxString& message, const wxString& caption, long style);
    void FillNewNoteFromClipboard();

    // MainFrameNoteStates.cpp: what the note commands may do now, adding notes, Ctrl+Up/Down and the
    // editor shortcuts
public:
    // The tree's text drop takes the same road.
    bool AddNoteAt(CMyQMTreeCtrl& tree, const wxTreeItemId& parent, int position, const wxString& name,
                   const wxString& text, int type) override;

private:
    void AppendNoteFormatMenu(wxMenu* menu);
    // Creates a note under parent (position -1 last, 0 first, k before the k-th
    // child) and selects it.
    bool AddNoteAt(const wxTreeItemId& parent, int position, const wxString& name, const wxString& text,
                   int type, const MarkdownImageMap& images);
    // Appends the branch (its ids and types as stored) as last children,
    // each item with the given time; returns the branch's top item.
    static wxTreeItemId AppendBranchToTree(CMyQMTreeCtrl* tree, const struct NoteBranchNode& branch,
                                           const wxTreeItemId& parent, const wxDateTime& time);
    // Completes a pending load first.
    bool CanEditCurrentNote();
    bool IsNoteEditable() const;
    bool IsMarkdownNote() const;
    bool CanChangeNoteFormat(int id) const;
    bool CanMoveNote(bool up) const;
    void FocusNoteEditor();
    // Whether Ctrl+Up/Down (10082/10083) runs as a command for the key's
    // target; otherwise the key belongs to the control.
    bool AcceptsMoveAccelerator(const wxWindow* target) const;
    // 10082/10083 for the given focused window.
    void MoveItemFor(wxWindow* focus, bool up);
    void OnMoveLinesClick(wxCommandEvent& event);
    void OnUpdateMoveLines(wxUpdateUIEvent& event);
    void OnMoveItemClick(wxCommandEvent& event);
    void ShowEditorShortcuts(wxCommandEvent& event);
    wxDialog* GetEditorShortcutsDialog() const { return m_editorShortcuts; }
    bool TreeFiltered() const;
    bool UsesMarkdownPreview() const;
    // While a load waits: the data of the selected item, when it may be edited
    // in the filtered tree; else null.
    const NoteItemData* PendingNoteData() const;
    bool IsTreeItem(const wxTreeItemId& item) const;
    // The selected note's item; none for no selection or the hidden root.
    wxTreeItemId SelectedNote() const;

    // MainFrameNoteFiles.cpp: text and Markdown files and folders as notes, the note saved to a file
private:
    void InsertCapturedText(const wxString& text);
    // A text or Markdown file as a new note or into the current note.
    bool ImportNoteFile(const wxString& path, bool asNewNote);
    // A folder tree of text and Markdown files as a new branch of notes.
    bool ImportNoteFolder(const wxString& folder);
    bool SaveCurrentNoteToFile(const wxString& path);
    static void SetFileChooserHook(FileChooserHook hook);
    void OnLoadFromFileClick(wxCommandEvent& event);
    void OnUpdateLoadFromFile(wxUpdateUIEvent& event);
    void OnSaveToFileClick(wxCommandEvent& event);
    void OnLoadFolderClick(wxCommandEvent& event);
    wxString ChooseNoteFile(const wxString& caption, const wxString& wildcard, long style,
                            const wxString& proposed);
    wxString ChooseNoteFolder(const wxString& caption);

    // MainFramePrinting.cpp: printing, print preview and page setup
private:
    void PrintCurrentNote(bool preview);
    void CreateNotePrinting();
    void OnPrintClick(wxCommandEvent& event);
    void OnPageSetupClick(wxCommandEvent& event);
    void OnPrintPreviewClick(wxCommandEvent& event);

    // MainFrameCaptureAbout.cpp: the clipboard captured into the note, and the About box
private:
    void OnCaptureClipboardClick(wxCommandEvent& event);
    void OnAboutClick(wxCommandEvent& event);
    void OnCopyVersionInfoClick(wxCommandEvent& event);

    // MainFrameEditing.cpp: clipboard, letter case, selection length, Markdown, preview and spelling
private:
    void OnCutClick(wxCommandEvent& event);
    void OnCopyClick(wxCommandEvent& event);
    void OnPasteClick(wxCommandEvent& event);
    void OnUpdateCut(wxUpdateUIEvent& event);
    void OnUpdateCopy(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);
    void OnSelectionLengthClick(wxCommandEvent& event);
    void OnUpdateSelectionLength(wxUpdateUIEvent& event);
    void OnLowercaseClick(wxCommandEvent& event);
    void OnUpdateLowercase(wxUpdateUIEvent& event);
    void OnUppercaseClick(wxCommandEvent& event);
    void OnUpdateUppercase(wxUpdateUIEvent& event);
    void OnMarkdownMenuClick(wxCommandEvent& event);
    void OnMarkdownPreviewClick(wxCommandEvent& event);
    void OnMarkdownCommandClick(wxCommandEvent& event);
    void OnUpdateMarkdownCommands(wxUpdateUIEvent& event);
    void OnSpellCheckClick(wxCommandEvent& event);
    void OnSpellingLanguagesClick(wxCommandEvent& event);
    void OnSpellingBackgroundClick(wxCommandEvent& event);
    void OnUpdateSpelling(wxUpdateUIEvent& event);
    // Asks for an image file and inserts it at the caret of the Markdown note
    // as a pending image; false when cancelled or the file is no usable image.
    bool InsertMarkdownImage();
    // The word, character and line counts of the selection-length message.
    static wxString DescribeSelectionLength(const wxString& selection);
    void SetPreviewMode(bool preview, bool forceFocus);
    bool ShowSpellingLanguagesDialog();
    static void SetSpellingDialogHook(SpellingDialogHook hook);

    // MainFrameFind.cpp: the find and replace dialog over the current note
private:
    void OnFindClick(wxCommandEvent& event);
    void OnReplaceClick(wxCommandEvent& event);
    void OnFindNextClick(wxCommandEvent& event);
    void OnFindDialogFind(wxFindDialogEvent& event);
    void OnFindDialogClose(wxFindDialogEvent& event);
    void OnFindDialogReplace(wxFindDialogEvent& event);
    void OnFindDialogReplaceAll(wxFindDialogEvent& event);
    // One search of the current note from the selection; selects the match.
    bool FindTextInNote(const wxString& text, long from, long to, bool forward, bool matchCase);
    // The find dialog's search in the current note, wrapping round once.
    void FindWithDialogText(bool forward, bool report);
    // The find dialog's replace and replace all on the current note, without
    // the editability check of their handlers; replace all returns the count.
    void ReplaceInNote();
    int ReplaceAllInNote();
    wxFindReplaceData& GetFindData();
    wxFindReplaceDialog* GetFindDialog() const;
    void TakeFindTextFromSelection();
    void DestroyFindDialog();
    // A message of these commands, with the modal-dialog flag held.
    int InformUser(const wxString& message, const wxString& caption, long style);

    // MainFrameSearch.cpp: the search panel, the search across notes and the filtered tree
public:
    // The tree shows a search result rather than all notes.
    bool IsTreeFiltered() override;

private:
    void CreateSearchPanel();
    void OnSearchAllClick(wxCommandEvent& event);
    void OnSearchPrevious(wxCommandEvent& event);
    void OnSearchNext(wxCommandEvent& event);
    void OnSearchTextChanged(wxCommandEvent& event);
    void OnSearchCancel(wxCommandEvent& event);
    void OnMatchCaseClick(wxCommandEvent& event);
    void OnFilterTreeClick(wxCommandEvent& event);
    // Rebuilds the tree for a search text (already folded unless Match case),
    // or the whole tree for an empty text; false only when saving failed.
    bool ApplyTreeFilter(const wxString& text, bool forward);
    // Empties the note pane and the tree.
    void ClearTreeAndNote();
    // The search across notes of the search panel.
    void FindNext(bool forward);
    bool ReapplySearch();
    void UpdateSearchPanelLayout();
    FluentSearchBox* GetSearchField() const;
    static void SetSearchProgressHook(SearchProgressHook hook);
    // The progress dialog of a search shows at the first step (tests).
    static void SetSearchProgressAtOnce(bool atOnce);
    void OnSearchPanelSize(wxSizeEvent& event);
    bool ItemMatchesSearch(const wxTreeItemId& item, const wxString& needle, bool filtered);
    // The notes that match the search across notes, read once and kept while
    // the database and the search stay the same; false when cancelled.
    bool UpdateNoteMatches(const wxString& needle);
    bool FindInCurrentNote(const wxString& needle, bool forward, bool fromEdge);
    void ShowNoMatches(bool withParent);
    bool PanelMatchCase() const;
    wxString PanelSearchText() const;

    // MainFrameLinks.cpp: note links, web addresses, the web search and the product's pages
public:
    bool OpenInBrowser(const wxString& link) override;

private:
    void OnOpenInBrowserClick(wxCommandEvent& event);
    void OnUpdateOpenInBrowser(wxUpdateUIEvent& event);
    void OnHomepageClick(wxCommandEvent& event);
    void OnFeedbackClick(wxCommandEvent& event);
    void OnSocialPageClick(wxCommandEvent& event);
    // The web-search address from the settings (/Options/SearchString).
    void SetSearchString(const wxString& address);
    void OpenWebLink(const wxString& link);

    // MainFrameInsertMenu.cpp: the Insert menu and its file
private:
    wxMenu* CreateInsertMenu();
    void OnInsertMenuClick(wxCommandEvent& event);
    void OnEditInsertMenuClick(wxCommandEvent& event);
    void OnRecreateInsertMenuClick(wxCommandEvent& event);
    // Writes a snippet of the Insert menu over the selection.
    void InsertSnippet(const wxString& snippet);
    wxMenu* GetInsertMenu() const { return m_insertMenu; }
    void FillInsertMenu(wxMenu* menu);

    // MainFrameOptions.cpp: the settings dialog
private:
    void OnOptionsClick(wxCommandEvent& event);
    void OnBackupOptionsClick(wxCommandEvent& event);
    void OnSyncOptionsClick(wxCommandEvent& event);
    static void SetOptionsDialogHook(OptionsDialogHook hook);
    // Asks whether to restart for a new theme or language (through the
    // question hook) and restarts on OK; false when declined or refused.
    bool AskRestartForAppearance();
    static wxString GetAppearanceRestartQuestion();
    // Saves the note, runs the settings dialog at a page (empty: the page
    // shown last) and acts on what it asked for once it closed.
    void ShowOptionsDialog(const wxString& page);

    // MainFrameSync.cpp: synchronisation settings, status, commands, timers and the background check
private:
    wxString GetSyncFolderSetting() const;
    wxString GetSyncFolder() const;
    bool IsAutomaticSyncEnabled() const;
    void SetSyncStatus(SyncStatus code);
    SyncStatus GetSyncStatus() const;
    // Reasons: 0 a timer tick or changed settings, 1 the window was shown.
    void StartSyncCheck(int reason, bool force);
    bool IsSyncScanRunning() const;
    // Waits at most timeoutMs for a background scan; one still reading a
    // stuck folder after that is left to end on its own, its result dropped.
    void StopSyncScan(int timeoutMs);
    void RestartSyncTimers();
    // Forgets the last scan of the folder's replicas and, with hashes, the
    // cached content hashes of replica files (another database or folder).
    void ClearSyncScanCache(bool hashes);
    bool AreSyncTimersRunning() const;
    int GetSyncCheckMinutes() const;
    int GetSyncPublishMinutes() const;
    bool GetSyncCheckOnOpen() const;
    bool HasPendingSyncConflict() const;
    // The settings page's values, applied when the dialog is accepted.
    void SetSyncSchedule(int checkMinutes, int publishMinutes, bool checkOnOpen);
    void ApplySyncOptions(const wxString& folderText, bool automatic);
    void MigrateLegacySyncFolder();
    void ShowSyncMessage(const wxString& text, bool interactive);
    void OnSyncNowClick(wxCommandEvent& event);
    void OnUpdateSyncNow(wxUpdateUIEvent& event);
    void OnSyncCheckTimer(wxTimerEvent& event);
    void OnSyncPublishTimer(wxTimerEvent& event);
    static void SetSyncScanHook(std::function<void()> hook, int waitLimitMs = 20000);
    SyncRuntime& Sync();
    void StopSyncTimers();

    // MainFrameSyncRun.cpp: the synchronisation procedure
private:
    // Before the working file is opened: a returned password means a newer
    // replica was swapped in; status Fine, ReplicaUnreadable or FolderUnavailable.
    std::optional<wxString> SyncDatabaseOnLoad(const wxString& password, SyncStatus& status);
    // Modes: 0 background check, 1 publish timer, 2 "Sync now".
    bool SyncNow(bool interactive, int mode);
    static void SetSyncChoiceHook(SyncChoiceHook hook);
    static void SetSyncPasswordHook(SyncPasswordHook hook);

    // MainFrameSyncMove.cpp: the working database moved out of its synchronisation folder
private:
    bool MoveDatabaseOutOfSyncFolder(const wxString& syncFolder);

    // MainFrameWizards.cpp: restore, export, Quick Start, What's new and the start-up dialogs
public:
    void RunStartupDialogs(bool firstRun, bool resumeQuickStart);
    int RunWizard(wxDialog& dialog) override;

private:
    void OnRestoreBackupClick(wxCommandEvent& event);
    void OnExportClick(wxCommandEvent& event);
    void ShowQuickStart();
    void ShowWhatsNew();
    static StartupDialogs PlanStartupDialogs(bool firstRun, bool resumeQuickStart,
                                             const wxString& storedVersion, const wxString& runningVersion);
    static void SetWizardHook(WizardHook hook);
    bool CanShowWizard(bool quickStart);
    void FinishDestroyAfterWizard();

private:
    friend class MainFrameTestDoor;
    // Owned objects; the note store is released last.
    std::unique_ptr<MyDataProvider> m_store;
    std::unique_ptr<WindowManagerHelper> m_windowHelper;
    std::unique_ptr<CTrayIcon> m_trayIcon;
    std::unique_ptr<StatusNotifierTray> m_statusNotifier;
    AppUpdater* m_updater = nullptr; // the updater arrives with its own work
    SingleInstance* m_singleInstance = nullptr;
    HotKeyManager m_hotKeys;
    PaneManager m_paneManager;
    CMyQMTreeCtrl* m_notesTree = nullptr;
    NotePane* m_notePane = nullptr;
    wxTimer* m_backupTimer = nullptr;
    wxTimer* m_autoSaveTimer = nullptr;
    wxTimer m_saveRetryTimer;
    bool m_windowCreated = false;
    bool m_busyCommand = false;
    bool m_busyExitForUpdate = false;
    bool m_busyExiting = false;
    long m_menuClosedAt = 0; // the event time of the last menu's close
    bool m_busyReloading = false;
    bool m_busyDatabaseFile = false;
    std::unique_ptr<NoteSelection> m_selection;
    std::unique_ptr<DatabaseState> m_database;
    bool m_syncOnFirstLoad = true;
    long m_uses = 0;
    std::unique_ptr<wxNotificationMessageBase> m_notifications[2];
    wxWindow* m_trayHoverWindow = nullptr;
    // The token the tray's host gave with its click, for the showing it asks for.
    std::string m_trayActivationToken;
    bool m_modalDialogOpen = false;
    std::unique_ptr<ModalLoops> m_modalLoops;
    std::unique_ptr<FocusRecovery> m_focusRecovery;
    wxAuiToolBar* m_noteToolbar = nullptr;
    std::unique_ptr<wxMenu> m_treeMenu;
    std::unique_ptr<OptionState> m_options;
    wxWindow* m_lastBoundDisplay = nullptr;
    wxWeakRef<wxDialog> m_editorShortcuts;
    std::unique_ptr<SearchState> m_search;
    wxMenu* m_insertMenu = nullptr;
    struct NotePrintingDeleter
    {
        void operator()(NotePrinting* printing) const;
    };
    std::unique_ptr<NotePrinting, NotePrintingDeleter> m_notePrinting;
    std::shared_ptr<SyncRuntime> m_sync;
    friend class MainFrameOptionsHost;
    bool m_restartingForQuickStart = false;
    bool m_destroyAfterWizard = false;

    wxDECLARE_EVENT_TABLE();
};

// The shown, enabled modal dialog among the top-level windows (the last one), or null.
wxWindow* GetActiveModalDialog();
